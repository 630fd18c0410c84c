// The editor commands of the frame: the entry editor's command hook that
// protects the ends of macro and message blocks, the bookmarks, the context
// and drop-down menus, and the actions with their keys.
#include "command_editor/frame/EditFrame.h"

#include "command_editor/editing/MemoMenus.h"
#include "command_editor/services/BookmarkList.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/kit/GlowButton.h"
#include "ui/memo/SyntaxMemo.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QToolBar>

namespace {

// Set while the hook runs Delete Line itself: the nested command passes.
bool commandHookBusy = false;

} // namespace

// Must run after the four editors, the tool bar panel commandATBP_ and the erase button
// entryEraseAGB_ exist, since all of them are used directly here. The editors get their command
// hook and caret menu, the frame gets its keyed actions, and the tool bar gets its buttons.
void TEditFrame::InstallCommandServices()
{
    InstallHexServices();
    InstallFind();
    entryAM_->EnableBookmarks(true);
    // The entry editor asks the frame before it sets a bookmark; the bool that AcceptBookmark
    // returns is passed back to the editor as the answer.
    entryAM_->OnSetBookmark = [this](int number, int position) { return EntryAMSetBookmark(number, position); };
    for (TSyntaxMemo *m : {entryAM_, entryHexAM_, responseAM_, responseHexAM_}) {
        // All four editors share one hook. The editor is captured so that MemoExecuteCommand can
        // tell the entry editor, whose block ends it protects, from the three views that only get
        // the find and Replace All handling.
        m->OnExecuteCommand = [this, m](int number, bool &handled) { MemoExecuteCommand(m, number, handled); };
        m->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m, &QWidget::customContextMenuRequested, this, [this, m](const QPoint &) {
            // The menu opens at the caret, not at the mouse.
            const long byte = m->ByteOfPos(m->CaretPos());
            // The point queries take a byte position, so the caret's position is converted by
            // ByteOfPos first. The results are viewport coordinates, which are mapped to the
            // screen below after a shift of 2 pixels right and 15 down.
            const int x = int(m->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, byte));
            const int y = int(m->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, byte));
            ShowEditMenu(m, m->viewport()->mapToGlobal(QPoint(x + 2, y + 15)));
        });
    }

    // Each action belongs to the frame, and its key has the WidgetWithChildrenShortcut context, so
    // it fires only while the focus is inside the frame. execute is generic so that any lambda can
    // be connected to triggered.
    auto makeAction = [this](const QString &name, const QString &text, const QKeySequence &key, auto execute) {
        auto *a = new QAction(text, this);
        a->setObjectName(name);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, execute);
        QWidget::addAction(a);
        return a;
    };
    searchA_ = makeAction(QStringLiteral("SearchA"), tr("&Find..."), QKeySequence(Qt::CTRL | Qt::Key_F),
                         [this] { SearchAExecute(); });
    replaceA_ = makeAction(QStringLiteral("ReplaceA"), tr("&Replace..."), QKeySequence(Qt::CTRL | Qt::Key_R),
                          [this] { ReplaceAExecute(); });
    searchAgainA_ = makeAction(QStringLiteral("SearchAgainA"), tr("Find &Next"), QKeySequence(Qt::Key_F3),
                              [this] { SearchAgainAExecute(); });
    // The key is left empty here; EraseEntryAUpdate gives it one only while the entry editor has
    // the focus.
    eraseEntryA_ = makeAction(QStringLiteral("EraseEntryA"), tr("Erase"), QKeySequence(),
                             [this] { EraseEntryAExecute(); });
    // The erase button's hint title shows the action's key.
    entryEraseAGB_->addAction(eraseEntryA_);
    nextSyntaxErrorA_ = makeAction(QStringLiteral("NextSyntaxErrorA"), tr("Goto Next Syntax Error"), QKeySequence(),
                                  [this] { NextSyntaxErrorAExecute(); });
    // Undo and Replace All can change items other than the current one: the
    // items they touch are marked for the check that follows them.
    auto markChanged = [this](int position, int) {
        // checkOnTextChange_ is on only for the span in which EntryAMExecuteCommand runs Undo,
        // Redo or Replace All. Only the item at the start position of each edit is marked, and the
        // length argument is ignored.
        if (!checkOnTextChange_)
            return;
        // ItemIndexAtPos returns -1 when the position is in no item's range, and the bounds test
        // then skips the marking.
        const int n = ItemIndexAtPos(position);
        if (n >= 0 && n < int(items_.size()))
            items_[size_t(n)].Changed = true;
    };
    connect(entryAM_, &TSyntaxMemo::TextInserted, this, markChanged);
    connect(entryAM_, &TSyntaxMemo::TextDeleted, this, markChanged);
    // The erase key works only while the entry editor has the focus.
    connect(entryAM_, &TSyntaxMemo::FocusEntered, this, [this] { EraseEntryAUpdate(); });
    connect(entryAM_, &TSyntaxMemo::FocusLeft, this, [this] { EraseEntryAUpdate(); });
    // Called once here so that the action's state and key match the focus the entry editor has at
    // start-up.
    EraseEntryAUpdate();

    // The tool bar's find buttons and the drop-down of editor commands.
    findAGB_ = new TGlowButton(tr("Find"), commandATBP_);
    findAGB_->SetOfficeHint(
        {QStringLiteral("Find Text (Ctrl+F)"), {QStringLiteral("Find text in the current editor window.")}, QPixmap()});
    findNextAGB_ = new TGlowButton(tr("Find Next"), commandATBP_);
    findNextAGB_->SetOfficeHint(
        {QStringLiteral("Find Again (F3)"), {QStringLiteral("Find text again in the current editor window.")}, QPixmap()});
    replaceAGB_ = new TGlowButton(tr("Replace"), commandATBP_);
    replaceAGB_->SetOfficeHint({QStringLiteral("Replace Text (Ctrl+R)"),
                                {QStringLiteral("Replace text in the current editor window.")},
                                QPixmap()});
    editDropDownAGB_ = new TGlowButton(tr("Edit"), commandATBP_);
    editDropDownAGB_->setObjectName(QStringLiteral("EditDropDownAGB"));
    editDropDownAGB_->SetOfficeHint(
        {QStringLiteral("Editor Commands"),
         {QStringLiteral("Use miscellaneous editor commands."),
          QStringLiteral("Please note the hotkeys to learn how to use the commands via keyboard.")},
         QPixmap()});
    findAGB_->setObjectName(QStringLiteral("FindAGB"));
    findNextAGB_->setObjectName(QStringLiteral("FindNextAGB"));
    replaceAGB_->setObjectName(QStringLiteral("ReplaceAGB"));
    // The order of this list sets the order on the tool bar: Find Next, Find, Replace, then the
    // Edit drop-down.
    for (TGlowButton *b : {findNextAGB_, findAGB_, replaceAGB_, editDropDownAGB_}) {
        // Clicked, they act on the editor that keeps the focus.
        b->setFocusPolicy(Qt::TabFocus);
        commandATBP_->addWidget(b);
    }
    connect(findAGB_, &QAbstractButton::clicked, this, [this] { SearchAExecute(); });
    connect(findNextAGB_, &QAbstractButton::clicked, this, [this] { SearchAgainAExecute(); });
    connect(replaceAGB_, &QAbstractButton::clicked, this, [this] { ReplaceAExecute(); });
    connect(editDropDownAGB_, &QAbstractButton::clicked, this, [this] {
        // The drop-down opens at the button's bottom left corner, so it hangs just below the
        // button.
        ShowEditDropDown(editDropDownAGB_->mapToGlobal(QPoint(0, editDropDownAGB_->height())));
    });
}

// ------------------------------------------------------------ command hook

bool TEditFrame::HasCurrentItem() const
{
    // The commands page has no items, so no block ends need protecting there. currentItem_ must
    // also index items_, and -1 means no item is current.
    return pageKind_ != em_commands && currentItem_ >= 0 && currentItem_ < int(items_.size());
}

// Find and Replace open the dialog for whichever editor sent them. On the other three editors the
// frame takes only Replace All, and every other command stays unhandled, so the editor runs it
// itself. An exception is reported and marks the command handled, so it goes no further.
void TEditFrame::MemoExecuteCommand(TSyntaxMemo *memo, int number, bool &handled)
{
    try {
        if (number == mc_FindDialog || number == mc_ReplaceDialog) {
            handled = true;
            ShowFindWindow(memo, number == mc_ReplaceDialog);
            return;
        }
        if (memo != entryAM_) {
            if (number == mc_ReplaceAll) {
                handled = true;
                ReplaceAllNow(memo);
            }
            return;
        }
        EntryAMExecuteCommand(number, handled);
    } catch (const std::exception &e) {
        handled = true;
        ReportInternalError(e);
    }
}

void TEditFrame::EntryAMExecuteCommand(int number, bool &handled)
{
    // Set while this hook re-issues a command through ExecuteCommand (Delete Line, Undo, Redo).
    // The nested call returns here with handled left as it is, so the editor runs its own command.
    if (commandHookBusy)
        return;
    // Ten consecutive numbers stand for bookmarks 0 to 9. For example, mc_ToggleBookmark0 + 3
    // toggles bookmark 3 at the caret.
    if (number >= mc_ToggleBookmark0 && number <= mc_ToggleBookmark0 + 9) {
        handled = true;
        SetBookmarkClick(number - mc_ToggleBookmark0);
        return;
    }
    if (number == mc_BackDeleteChar && HasCurrentItem()) {
        // Backspace at the start of the end line takes the body's last
        // character, not the line break the end line stands on.
        const int endRangeStart = GetItemBodyEnd(currentItem_) + 2;
        // Trace: the body ends at index 40, the line break takes 41 and 42, and the end line
        // starts at 43. A caret at 43 with no selection moves to 41, and the editor's own
        // Backspace, left unhandled, then deletes index 40.
        if (entryAM_->CaretPos() == endRangeStart + 1 && !entryAM_->HasSelection())
            entryAM_->SetCaretPos(endRangeStart - 1);
        return;
    }
    if (number == mc_DeleteLine) {
        // false is returned only for an empty line, which the editor then deletes itself.
        handled = DeleteLineInEntry();
        return;
    }
    if ((number == mc_Undo || number == mc_Redo || number == mc_ReplaceAll)) {
        handled = true;
        // The checks are armed only on item pages, and only when no outer command has armed them
        // already. Otherwise the flags stay untouched and nothing is checked afterwards.
        const bool checkItems = pageKind_ != em_commands && !checkOnTextChange_;
        if (checkItems)
            checkOnTextChange_ = true;
        // Lets the re-issued command pass through this hook; the markChanged handler marks each
        // item it touches.
        commandHookBusy = true;
        if (number == mc_ReplaceAll)
            ReplaceAllNow(entryAM_);
        else
            entryAM_->ExecuteCommand(number);
        commandHookBusy = false;
        if (checkItems) {
            checkOnTextChange_ = false;
            EntryTextChangedByCommand();
        }
    }
}

// Every item the last command changed is checked at once.
void TEditFrame::EntryTextChangedByCommand()
{
    if (pageKind_ == em_commands)
        return;
    // The checks may leave a different item current. If so, the item that was current before is
    // selected again, with showHex false.
    const int keep = currentItem_;
    for (int n = 0; n < int(items_.size()); ++n) {
        if (items_[size_t(n)].Changed)
            CheckSyntax(n, false, true);
    }
    if (keep >= 0 && keep < int(items_.size()) && keep != currentItem_)
        SelectItem(keep, false);
}

bool TEditFrame::DeleteLineInEntry()
{
    TSyntaxMemo *m = entryAM_;
    const int caret = m->CaretPos();
    const int y = m->LineOfPos(caret);
    const int lineStart = m->LineStartPos(y);
    const int lineLength = m->LineEndPos(y) - lineStart;
    // x is the caret's column, clamped to the line's length.
    const int x = std::min(caret - lineStart, lineLength);
    if (HasCurrentItem()) {
        const int endRangeStart = GetItemBodyEnd(currentItem_) + 2;
        const int bodyStart = GetItemBodyStart(currentItem_);
        // The character at endRangeStart belongs to the body's last line, so this tests that the
        // caret is on that line and that the line is not before the body.
        if (endRangeStart > 0 && endRangeStart <= m->TextLength() && m->LineOfPos(endRangeStart) == y &&
            lineStart >= bodyStart) {
            // The body's last line: it goes with the line break before it,
            // the end line stays. An empty last line stays as it is.
            if (lineLength == 0)
                return true;
            // Trace: the body "ab", line break, "cd" runs from 10 to 15, so the end range starts
            // at 17 and cr is 16. For the "cd" line, lineStart is 14 and from is 12. Four
            // characters (12–15) go, and the caret lands on 14, the start of the end line. For a
            // single-line body, from is the line start and only the text goes.
            const int cr = endRangeStart - 1;
            const int from = lineStart > bodyStart ? lineStart - 2 : lineStart;
            m->BeginUndoGroup();
            m->DeleteText(from, cr - from);
            m->EndUndoGroup();
            m->SetCaretPos(from + 2);
            return true;
        }
    }
    // n is 0 only when the line is empty, since x never exceeds lineLength.
    int n = lineLength > x ? 1 : (x > 0 ? -1 : 0);
    if (n == 0)
        return false; // the editor deletes an empty line by itself
    // The undo group makes one Undo restore the whole line. The busy flag lets the nested Delete
    // Line reach the editor rather than come back here.
    m->BeginUndoGroup();
    commandHookBusy = true;
    m->ExecuteCommand(mc_DeleteLine);
    commandHookBusy = false;
    m->EndUndoGroup();
    return true;
}

// ------------------------------------------------------------ bookmarks

bool TEditFrame::EntryAMSetBookmark(int number, int position)
{
    // The bool that AcceptBookmark returns becomes the editor's answer to OnSetBookmark.
    return AcceptBookmark(entryAM_, number, position);
}

void TEditFrame::SetBookmarkClick(int number)
{
    ToggleBookmarkAtCaret(entryAM_, number);
}

void TEditFrame::ClearAllBookmarksClick()
{
    entryAM_->ClearBookmarks();
    // Repaints the editor after the bookmarks are cleared.
    entryAM_->update();
}

void TEditFrame::GotoBookmarkClick(int number) { entryAM_->GotoBookmark(number); }

std::vector<TEditBookmark> TEditFrame::CollectBookmarks() const
{
    std::vector<TEditBookmark> marks = MemoBookmarks(entryAM_);
    std::vector<TBookmarkBlock> blocks;
    // Only item pages give blocks; on the commands page the bookmarks are collected with no block
    // names.
    if (pageKind_ != em_commands) {
        for (int n = 0; n < int(items_.size()); ++n)
            // A block's range ends before the next one starts.
            blocks.push_back({GetItemStart(n), GetItemEnd(n) - 1, items_[size_t(n)].Name});
    }
    return ::CollectBookmarks(std::move(marks), blocks);
}

QString TEditFrame::ItemKindWord() const
{
    // Empty on the commands page.
    return pageKind_ == em_macros ? QStringLiteral("Macro")
                                  : (pageKind_ == em_messages ? QStringLiteral("Message") : QString());
}

void TEditFrame::FillBookmarkMenus(QMenu *gotoMenu, QAction *clearItem, QMenu *toggleMenu)
{
    ::FillBookmarkMenus(CollectBookmarks(), ItemKindWord(), gotoMenu, clearItem, toggleMenu,
                        [this](int number) { GotoBookmarkClick(number); });
}

QMenu *TEditFrame::AddToggleBookmarkMenu(QMenu *parent, bool mnemonic)
{
    return ::AddToggleBookmarkMenu(parent, mnemonic, [this](int number) { SetBookmarkClick(number); });
}

// ------------------------------------------------------------ menus

QMenu *TEditFrame::LastMenu() const { return qobject_cast<QMenu *>(lastMenu_.data()); }

QMenu *TEditFrame::BuildEditMenu(TSyntaxMemo *target)
{
    // The menu deletes itself when closed, so a fresh menu is built for each request. menuTarget_
    // records the editor it was built for.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menuTarget_ = target;
    auto item = [&](const QString &text, int command, const QKeySequence &key, bool enabled) {
        return AddMemoCommandItem(menu, target, text, command, key, enabled);
    };
    if (target == responseAM_) {
        // The response view offers copying only.
        item(tr("&Copy"), mc_Copy, QKeySequence(Qt::CTRL | Qt::Key_C), target->HasSelection());
        return menu;
    }
    AddClipboardItems(menu, target);
    menu->addSeparator();
    item(tr("Select &All"), mc_SelectAll, QKeySequence(), !target->IsEmpty());
    if (target == entryAM_) {
        menu->addSeparator();
        // The toggle submenu is disabled when the entry text is empty.
        QMenu *toggle = AddToggleBookmarkMenu(menu, false);
        toggle->setEnabled(!entryAM_->IsEmpty());
        FillBookmarkMenus(nullptr, nullptr, toggle);
        if (pageKind_ != em_messages) {
            // The completion where the pop-up exists, the help where a
            // help viewer is bound.
            const bool completion = assist_ && assist_->HasPopup();
            // The separator is shown only when at least one of the two items below it is shown.
            QAction *separator = menu->addSeparator();
            separator->setObjectName(QStringLiteral("Separator3_MI"));
            QAction *edit = menu->addAction(tr("&Edit Parameter"));
            edit->setObjectName(QStringLiteral("EditParameterMI"));
            edit->setVisible(completion);
            // Edit Parameter is offered only while no pop-up is open.
            edit->setEnabled(completion && !IsPopupOpen());
            connect(edit, &QAction::triggered, this, [this] { ParamCompletionAExecute(); });
            QAction *help = menu->addAction(tr("&Get Command Help"));
            help->setObjectName(QStringLiteral("GetCommandHelpMI"));
            help->setShortcut(QKeySequence(Qt::Key_F1));
            help->setShortcutVisibleInContextMenu(true);
            help->setVisible(HelpServiceBound());
            connect(help, &QAction::triggered, this, [this] { GetCommandHelpAExecute(); });
            separator->setVisible(completion || HelpServiceBound());
        }
        AddSendActions(menu);
    }
    return menu;
}

void TEditFrame::SetSendActions(const QList<QAction *> &actions, std::function<void()> refresh)
{
    // Held as QPointer, so an action deleted elsewhere turns null and is skipped when menus are
    // built.
    sendActions_.clear();
    for (QAction *a : actions)
        sendActions_.push_back(a);
    refreshSendActions_ = std::move(refresh);
}

void TEditFrame::AddSendActions(QMenu *menu)
{
    if (sendActions_.isEmpty())
        return;
    // The refresh callback runs before every menu that shows the send actions, so their states are
    // current when the menu opens.
    if (refreshSendActions_)
        refreshSendActions_();
    menu->addSeparator();
    for (const QPointer<QAction> &a : sendActions_) {
        if (!a)
            continue;
        a->setShortcutVisibleInContextMenu(true);
        menu->addAction(a);
    }
}

void TEditFrame::ShowEditMenu(TSyntaxMemo *target, const QPoint &globalPos)
{
    if (!target)
        return;
    QMenu *menu = BuildEditMenu(target);
    // lastMenu_ keeps the menu just opened; LastMenu returns it as a QMenu.
    lastMenu_ = menu;
    // popup returns at once; the menu's items act later through their connections.
    menu->popup(globalPos);
}

QMenu *TEditFrame::BuildEditDropDown()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    TSyntaxMemo *focused = ActiveMemo();
    const bool entryFocused = focused == entryAM_;
    const bool entryText = entryFocused && !entryAM_->IsEmpty();
    // onEntry binds an item to the entry editor; otherwise it binds to the editor that had the
    // focus when the menu was built.
    auto item = [&](QMenu *into, const QString &text, int command, const QKeySequence &key, bool onEntry) {
        QAction *a = into->addAction(text);
        a->setShortcut(key);
        a->setShortcutVisibleInContextMenu(true);
        // The menu holds the focus while it is open: its items act on the
        // editor it was opened for.
        connect(a, &QAction::triggered, this, [this, command, target = onEntry ? entryAM_ : focused] {
            target->ExecuteCommand(command);
        });
        return a;
    };
    QMenu *caseMenu = menu->addMenu(tr("&Change Case"));
    item(caseMenu, tr("&Uppercase Character or Selection"), mc_UpperCase, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U), true);
    item(caseMenu, tr("&Lowercase Character or Selection"), mc_LowerCase, QKeySequence(Qt::CTRL | Qt::Key_L), true);
    item(caseMenu, tr("&Toggle Case of Character or Selection"), mc_ToggleCase,
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), true);
    // Block selection works in any focused editor with text. focused may be null, and then these
    // items are disabled.
    const bool someText = focused && !focused->IsEmpty();
    item(menu, tr("&Begin Block Selection"), mc_SelectionStart, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), false)
        ->setEnabled(someText);
    item(menu, tr("&End Block Selection"), mc_SelectionEnd, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), false)
        ->setEnabled(someText);
    // The collapse items are the frame's own actions, so their keys and
    // their update rule are the same in the menu and on the keyboard.
    QMenu *collapseMenu = menu->addMenu(tr("Collapse / &Expand"));
    collapseMenu->menuAction()->setObjectName(QStringLiteral("CollapseMI"));
    if (toggleCollapseA_) {
        // Refreshes the collapse actions' enabled state before they are shown.
        CanCollapseExpandUpdate();
        for (QAction *a : {toggleCollapseA_, collapseAllA_, expandAllA_}) {
            a->setShortcutVisibleInContextMenu(true);
            collapseMenu->addAction(a);
        }
    }
    // Collapsing needs the entry editor focused on an item page that has at least one item.
    collapseMenu->setEnabled(entryFocused && pageKind_ != em_commands && !items_.empty());
    QMenu *markerMenu = menu->addMenu(tr("&Marker"));
    item(markerMenu, tr("Drop &Marker"), mc_DropMarker, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), true);
    QAction *jump = item(markerMenu, tr("&Jump to and Delete Marker"), mc_CollectMarker,
                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J), true);
    QAction *swap = item(markerMenu, tr("&Swap Marker and Caret Position"), mc_SwapMarker,
                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), true);
    // Jump and Swap need a marker that has already been dropped.
    jump->setEnabled(entryAM_->MarkerCount() > 0);
    swap->setEnabled(entryAM_->MarkerCount() > 0);
    markerMenu->setEnabled(entryText);
    caseMenu->setEnabled(entryText);
    QMenu *bookmarks = menu->addMenu(tr("&Bookmarks"));
    bookmarks->setEnabled(entryText);
    QMenu *toggle = AddToggleBookmarkMenu(bookmarks, true);
    QMenu *gotoMenu = bookmarks->addMenu(tr("&Goto Bookmark"));
    bookmarks->addSeparator();
    QAction *clear = bookmarks->addAction(tr("&Clear All Bookmarks"));
    connect(clear, &QAction::triggered, this, [this] { ClearAllBookmarksClick(); });
    // Without entry text the whole Bookmarks menu is disabled, so its submenus stay empty.
    if (entryText)
        FillBookmarkMenus(gotoMenu, clear, toggle);
    // The zoom of the editor that has the focus.
    QMenu *zoomMenu = menu->addMenu(tr("&Zoom"));
    // Zoom actions that are null are left out.
    for (QAction *a : {zoomInA_, zoomOutA_, zoomResetA_}) {
        if (a) {
            a->setShortcutVisibleInContextMenu(true);
            zoomMenu->addAction(a);
        }
    }
    AddSendActions(menu);
    return menu;
}

void TEditFrame::ShowEditDropDown(const QPoint &globalPos)
{
    QMenu *menu = BuildEditDropDown();
    lastMenu_ = menu;
    menu->popup(globalPos);
}

// ------------------------------------------------------------ actions

void TEditFrame::EraseEntryAUpdate()
{
    // isVisibleTo(this) tests whether the erase button would be visible within the frame,
    // regardless of whether the frame itself is shown.
    const bool enabled = entryAM_->hasFocus() && entryEraseAGB_->isVisibleTo(this);
    eraseEntryA_->setEnabled(enabled);
    // The key belongs to the action only while it can act.
    eraseEntryA_->setShortcut(enabled ? QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backspace) : QKeySequence());
    SetOfficeHintTitle(entryEraseAGB_, enabled ? QStringLiteral("Erase") : QStringLiteral("Erase Commands"));
}

void TEditFrame::EraseEntryAExecute()
{
    // Checked again at run time, since the focus may have moved after the action was last updated.
    if (eraseEntryA_->isEnabled() && entryAM_->hasFocus())
        entryAM_->ExecuteCommand(mc_ClearAll);
}
