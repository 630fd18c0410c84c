/*
 * Opens the command references as PDF files with the desktop's viewer, reached through the
 * OpenDocumentationA action and the SelectHelpAPM menu that the tool bars' Open buttons use as a
 * drop-down. It also shows a note, once per form, that an editor's auto-help option is on.
 * CreateDocumentationActions must run before SetUpDocumentationButton, because the button finds
 * the menu by name among the form's direct children. The note reuses the program's single pop-up
 * and marks it with a tag, so its link handler acts only while that pop-up still shows this note.
 */
#include "mainwindow/Documentation.h"

#include "foundation/FileVersion.h"
#include "foundation/FolderUtils.h"
#include "foundation/UserInteraction.h"
#include "foundation/widgets/WindowHelpers.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainHelp.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "command_editor/frame/EditFrame.h"
#include "ui/Popup.h"
#include "ui/html/HtmlLabel.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/memo/SyntaxMemo.h"

#include <QMenu>
#include <QPointer>

bool OpenPdf(const QString &file)
{
    // Only a result above 32 counts as success; the empty-file case sets 0 so that it ends in the
    // failure box.
    int result;
    {
        // The inner braces end the wait cursor's scope before the message box can appear.
        TWaitCursor wait;
        // No file (one the caller refused) is a failure, never an open of nothing.
        result = file.isEmpty() ? 0 : ShellOpenFile(file, true);
    }
    if (result > 32)
        return true;
    // The path tells the user which file to look for (or to open by hand).
    ShowMsgBox(QStringLiteral("Failed to display PDF file\fEither the file does not exist or the desktop's PDF viewer "
                              "is not working properly.\n\nFile: '%1'")
                   .arg(file.toHtmlEscaped()),
               MB_OK | MB_ICONHAND);
    return false;
}

void CreateDocumentationActions(TMForm &form)
{
    auto *open = new TKitAction(QStringLiteral("Open File"), &form);
    open->setObjectName(QStringLiteral("OpenDocumentationA"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F1));
    // On any page other than Macros or Device the shortcut does nothing, and no box appears.
    open->OnExecute = [&form](QObject *) {
        const int page = form.GetRibbonPageIndex();
        if (page != RibbonPage::Macros && page != RibbonPage::Device)
            return;
        OpenPdf(DocumentationRoot() + QStringLiteral("Color Vyla Commands.pdf"));
    };
    form.AddAction(open);

    auto *menu = new QMenu(&form);
    menu->setObjectName(QStringLiteral("SelectHelpAPM"));
    QAction *color = menu->addAction(QStringLiteral("Vyla &Commands for QKT6350 and Higher"));
    color->setObjectName(QStringLiteral("OpenColorDocMI"));
    // The colour entry runs the action's own handler, so it keeps the page check; the entry for
    // the older controllers opens its file on any page.
    QObject::connect(color, &QAction::triggered, open, [open] { open->OnExecute(open); });
    QAction *mono = menu->addAction(QStringLiteral("Vyla C&ommands for QKT6320 and Lower"));
    mono->setObjectName(QStringLiteral("OpenMonoDocMI"));
    QObject::connect(mono, &QAction::triggered, menu,
                     [] { OpenPdf(DocumentationRoot() + QStringLiteral("Vyla Commands.pdf")); });
}

QMenu *DocumentationMenu(const TMForm &form)
{
    return form.findChild<QMenu *>(QStringLiteral("SelectHelpAPM"), Qt::FindDirectChildrenOnly);
}

void SetUpDocumentationButton(TGlowButton *button, const TMForm &form)
{
    button->SetOfficeHint({QStringLiteral("Open Documentation (Ctrl+Shift+F1)"),
                           {QStringLiteral("Open the reference of the Vyla commands.")},
                           QPixmap()});
    // Before CreateDocumentationActions has run, the button still gets its hint but no split
    // drop-down.
    if (QMenu *menu = DocumentationMenu(form)) {
        button->SetDropDownMenu(menu);
        button->SetDropDownSplit(true);
    }
}

void TMForm::ShowAutoHelpNotice(TEditFrame *editor, const QPoint &at)
{
    TPopup *popup = TPopup::Instance();
    // The flag is set before the pop-up is set up, so the note appears at most once per form,
    // whatever happens after.
    if (autoHelpNoticeShown_ || !editor || !popup)
        return;
    autoHelpNoticeShown_ = true;
    const QString key = QStringLiteral("AutoHelpOpen");
    popup->SetTitle(QStringLiteral("Information"));
    popup->Timeout = 10000;
    popup->PointArrow = 3;
    popup->Tag = key;
    // The link stands for "click here": the option goes off in that editor.
    static QMetaObject::Connection link;
    QObject::disconnect(link);
    QPointer<TEditFrame> target(editor);
    QPointer<TPopup> note(popup);
    // By the time of the click the pop-up may show another text under another tag, or the editor
    // may be gone; both guards make the click do nothing then, and the option is switched only
    // while it is still on.
    link = QObject::connect(popup->TextLabel(), &THtmlLabel::anchorClicked, popup, [target, note, key] {
        if (!note || note->Tag != key)
            return;
        if (target && target->AutoHelpEnabled())
            target->AutoHelpMIClick();
        note->CloseNow();
    });
    popup->ShowAt(at.x(), at.y(),
                  QStringLiteral("Option \"Auto Help Open\" is on.<br>To disable this option, <A "
                                 "href=\"AutoHelpOff\">click here</A>."),
                  key);
    // Hanging below the commands button, the note lies over the editor's
    // first lines: when the caret stands on one of them, the note stands
    // above the button instead and points down at it.
    const TGlowButton *button = editor->ParamButton();
    const QRect caretLine = CaretLineOnScreen(editor->EntryAM());
    // Repoints only when the note is still up under this tag, the caret line is known, and the
    // note's body really covers that line.
    if (popup->IsShowing() && popup->Tag == key && button && !caretLine.isEmpty() &&
        popup->BodyOnScreen().intersects(caretLine))
        popup->Repoint(QPoint(at.x(), button->mapToGlobal(QPoint(0, 0)).y()), 9);
}
