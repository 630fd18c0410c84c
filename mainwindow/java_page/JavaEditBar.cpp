/*
 * Builds the Java page's Edit tool bar from a table: each row yields a named action and a ribbon
 * button bound to it. Each action's update rule looks up the active Java tab only while the Java
 * ribbon page is in front, and enables the action when the row's TEditRule holds for that tab's
 * memo. Executing brings the tab to the front, focuses its memo and runs the row's memo command;
 * Find Next instead triggers the find-again action of the tab's own frame. Every action is also
 * added to the form and entered in the caller's map under its object name.
 */
#include "mainwindow/java_page/JavaEditBar.h"

#include "java/editor/JavaSourceFrame.h"
#include "java/editor/JavaTab.h"
#include "java/ide/JavaIDE.h"
#include "java/ide/JavaTabList.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/ribbon/FieldConventions.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/Ribbon.h"
#include "ui/memo/SyntaxMemo.h"

#include <QAction>
#include <QPointer>

namespace {

// When a command may run on the active tab's memo.
enum class TEditRule { Tab, Writable, Selection, Cut, Undo, Redo };

// Find again has no numbered command: the frame's key for it does it.
constexpr int kFindAgain = -1;

// One row of the bar: the button's and the action's object names, the caption, the hint text, the
// memo command number (or kFindAgain), and the rule that decides when the action is enabled.
struct TEditCommand {
    const char *button;
    const char *action;
    const char *caption;
    const char *hint;
    int command;
    TEditRule rule;
};
const TEditCommand kEditCommands[] = {
    {"FindAGB", "JavaFindA", "Find", "Find text in the active Java source tab (Ctrl+F).", mc_FindDialog, TEditRule::Tab},
    {"CutAGB", "JavaCutA", "Cut", "Cut the selected text to the clipboard.", mc_Cut, TEditRule::Cut},
    {"CopyAGB", "JavaCopyA", "Copy", "Copy the selected text to the clipboard.", mc_Copy, TEditRule::Selection},
    {"PasteAGB", "JavaPasteA", "Paste", "Paste the clipboard's text at the caret.", mc_Paste, TEditRule::Writable},
    {"FindNextAGB", "JavaFindNextA", "Find Next", "Find the text again (F3).", kFindAgain, TEditRule::Tab},
    {"ReplaceAGB", "JavaReplaceA", "Replace", "Replace text in the active Java source tab (Ctrl+R).", mc_ReplaceDialog,
     TEditRule::Writable},
    {"UndoAGB", "JavaUndoA", "Undo", "Undo the last change (Ctrl+Z).", mc_Undo, TEditRule::Undo},
    {"RedoAGB", "JavaRedoA", "Redo", "Redo the last undone change (Shift+Ctrl+Z).", mc_Redo, TEditRule::Redo},
    {"IndentAGB", "JavaIndentA", "Indent", "Indent the selected lines by one step.", mc_BlockIndent,
     TEditRule::Writable},
    {"UnindentAGB", "JavaUnindentA", "Unindent", "Unindent the selected lines by one step.", mc_BlockUnindent,
     TEditRule::Writable},
    {"CommentAGB", "JavaCommentA", "Comment", "Comment out the selected lines (Ctrl+K).", mc_CommentLines,
     TEditRule::Writable},
    {"UncommentAGB", "JavaUncommentA", "Uncomment", "Remove the line comment of the selected lines (Shift+Ctrl+K).",
     mc_UncommentLines, TEditRule::Writable},
};

// Only Tab and Selection ignore the memo's read-only state; the other four rules also need a
// writable memo. For example, with text selected in a read-only memo, Copy's rule gives true but
// Cut's gives false.
bool RuleHolds(TEditRule rule, const TSyntaxMemo &memo)
{
    switch (rule) {
    case TEditRule::Tab: return true;
    case TEditRule::Writable: return !memo.isReadOnly();
    case TEditRule::Selection: return memo.HasSelection();
    case TEditRule::Cut: return memo.HasSelection() && !memo.isReadOnly();
    case TEditRule::Undo: return memo.isUndoAvailable() && !memo.isReadOnly();
    case TEditRule::Redo: return memo.isRedoAvailable() && !memo.isReadOnly();
    }
    // Reached only for a value outside the enum's six members.
    return false;
}

} // namespace

void InstallJavaEditBar(TMForm &form, TJavaIDE &ide, TRibbonToolBar &bar, std::map<QString, TKitAction *> &actions)
{
    // The IDE is held through a QPointer because the lambdas below outlive this call; once the IDE
    // is gone they see null instead of a dangling pointer.
    QPointer<TJavaIDE> guard(&ide);
    TMForm *owner = &form;
    // The memo the commands work on: the active tab's, on the Java page.
    auto memoOf = [guard, owner]() -> TJavaTab * {
        // Off the Java page no tab counts, so every action on this bar greys out and executing one
        // does nothing.
        if (!guard || owner->GetRibbonPageIndex() != RibbonPage::Java)
            return nullptr;
        return guard->Tabs()->GetActiveJavaTab();
    };
    for (const TEditCommand &c : kEditCommands) {
        auto *action = new TKitAction(QString::fromLatin1(c.caption), &form);
        action->setObjectName(QString::fromLatin1(c.action));
        action->setEnabled(false);
        const TEditRule rule = c.rule;
        const int command = c.command;
        // The rule is evaluated again on every update pass, so the action follows tab switches,
        // selection changes and the undo stack without any signals of its own.
        action->OnUpdate = TNotifyEvent([action, memoOf, rule](QObject *) {
            TJavaTab *tab = memoOf();
            action->setEnabled(tab && RuleHolds(rule, *tab->GetMemo()));
        });
        action->OnExecute = TNotifyEvent([guard, memoOf, command](QObject *) {
            TJavaTab *tab = memoOf();
            if (!tab)
                return;
            // The command goes on in the tab, as if typed there.
            guard->Tabs()->SelectTab(tab);
            TSyntaxMemo *memo = tab->GetMemo();
            memo->setFocus();
            // Find Next has no memo command number. It is found by object name among the tab
            // frame's children, and if no such action exists the press does nothing.
            if (command == kFindAgain) {
                if (QAction *again = tab->Frame()->findChild<QAction *>(QStringLiteral("MemoFindNextA")))
                    again->trigger();
                return;
            }
            memo->ExecuteCommand(command);
        });
        form.AddAction(action);
        // Keyed by object name, for example "JavaCutA", so later steps of the page can look the
        // action up by that name.
        actions[action->objectName()] = action;
        // The button's caption is taken from the action's text, and the button is not checkable.
        TGlowButton *button = AddRibbonButton(&bar, QString::fromLatin1(c.button), action->text(), false);
        button->SetAction(action);
        button->SetOfficeHint({action->text(), {QString::fromLatin1(c.hint)}, QPixmap()});
    }
}
