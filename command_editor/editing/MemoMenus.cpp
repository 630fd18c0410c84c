/*
 * Builds context-menu items that run memo commands through ExecuteCommand, and manages the memo's
 * ten numbered bookmarks, 0 to 9. ToggleBookmarkAtCaret and AcceptBookmark remove the other
 * bookmarks of the target line. MemoBookmarks gathers the set ones, and AddToggleBookmarkMenu and
 * FillBookmarkMenus build and refresh the menus. The menus match their items to bookmarks by the
 * number kept as each action's data.
 */
#include "command_editor/editing/MemoMenus.h"

#include "ui/memo/SyntaxMemo.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPointer>

#include <algorithm>

QAction *AddMemoCommandItem(QMenu *menu, TSyntaxMemo *target, const QString &text, int command,
                            const QKeySequence &key, bool enabled)
{
    QAction *a = menu->addAction(text);
    a->setShortcut(key);
    a->setShortcutVisibleInContextMenu(true);
    a->setEnabled(enabled);
    // The guarded pointer turns the item into a no-op if the memo is destroyed first. The menu as
    // connection context drops the connection along with the menu.
    QPointer<TSyntaxMemo> m(target);
    QObject::connect(a, &QAction::triggered, menu, [m, command] {
        if (m)
            m->ExecuteCommand(command);
    });
    return a;
}

void AddClipboardItems(QMenu *menu, TSyntaxMemo *target)
{
    // A read-only memo gets only Copy.
    const bool editable = !target->isReadOnly();
    const bool selection = target->HasSelection();
    if (editable) {
        AddMemoCommandItem(menu, target, QObject::tr("&Undo"), mc_Undo, QKeySequence(Qt::CTRL | Qt::Key_Z),
                           target->isUndoAvailable());
        AddMemoCommandItem(menu, target, QObject::tr("&Redo"), mc_Redo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                           target->isRedoAvailable());
        menu->addSeparator();
        AddMemoCommandItem(menu, target, QObject::tr("Cu&t"), mc_Cut, QKeySequence(Qt::CTRL | Qt::Key_X), selection);
    }
    AddMemoCommandItem(menu, target, QObject::tr("&Copy"), mc_Copy, QKeySequence(Qt::CTRL | Qt::Key_C), selection);
    if (editable) {
        AddMemoCommandItem(menu, target, QObject::tr("&Paste"), mc_Paste, QKeySequence(Qt::CTRL | Qt::Key_V),
                           !QApplication::clipboard()->text().isEmpty());
        AddMemoCommandItem(menu, target, QObject::tr("&Delete"), mc_Delete, QKeySequence(Qt::CTRL | Qt::Key_Delete),
                           selection);
    }
}

void ToggleBookmarkAtCaret(TSyntaxMemo *memo, int number)
{
    // Numbers outside 0 to 9 are ignored.
    if (number < 0 || number > 9)
        return;
    const int line = memo->LineOfPos(memo->CaretPos());
    // Removes the caret line's bookmarks from 9 downwards, and reaching number itself ends the
    // toggle. With 3 on the caret's line, toggling 5 removes 3 and sets 5, while toggling 3
    // removes it and sets nothing.
    for (int k = 9; k >= 0; --k) {
        const int p = memo->BookmarkPos(k);
        if (p < 0 || memo->LineOfPos(p) != line)
            continue;
        memo->RemoveBookmark(k);
        if (k == number) {
            memo->update();
            return;
        }
    }
    memo->SetBookmark(number, memo->CaretPos());
}

bool AcceptBookmark(TSyntaxMemo *memo, int number, int position)
{
    if (memo->IsEmpty() || number < 0 || number > 9)
        return false;
    const int line = memo->LineOfPos(position);
    for (int k = 9; k >= 0; --k) {
        // The number being set is left alone, so only the others on the target line go.
        if (k == number)
            continue;
        const int p = memo->BookmarkPos(k);
        if (p >= 0 && memo->LineOfPos(p) == line)
            memo->RemoveBookmark(k);
    }
    return true;
}

std::vector<TEditBookmark> MemoBookmarks(const TSyntaxMemo *memo)
{
    std::vector<TEditBookmark> marks;
    // Walking 9 down to 0 gives the list its descending order.
    for (int k = 9; k >= 0; --k) {
        const int p = memo->BookmarkPos(k);
        if (p >= 0)
            marks.push_back({k, p, memo->LineOfPos(p), -1, QString()});
    }
    return marks;
}

QMenu *AddToggleBookmarkMenu(QMenu *parent, bool mnemonic, const std::function<void(int number)> &toggle)
{
    QMenu *menu = parent->addMenu(QObject::tr("&Toggle Bookmark"));
    for (int n = 0; n <= 9; ++n) {
        QAction *a =
            menu->addAction(mnemonic ? QStringLiteral("Bookmark &%1").arg(n) : QStringLiteral("Bookmark %1").arg(n));
        // FillBookmarkMenus reads this number back to check the item.
        a->setData(n);
        // Qt's digit keys are consecutive, so Key_0 + n is the key for digit n.
        a->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key(Qt::Key_0 + n)));
        a->setShortcutVisibleInContextMenu(true);
        QObject::connect(a, &QAction::triggered, menu, [toggle, n] { toggle(n); });
    }
    return menu;
}

void FillBookmarkMenus(const std::vector<TEditBookmark> &marks, const QString &kindWord, QMenu *gotoMenu,
                       QAction *clearItem, QMenu *toggleMenu, const std::function<void(int number)> &gotoBookmark)
{
    if (gotoMenu) {
        // Rebuilt on every call, so the list follows the current bookmarks.
        gotoMenu->clear();
        for (const TEditBookmark &m : marks) {
            QAction *a = gotoMenu->addAction(BookmarkGotoCaption(kindWord, m));
            a->setData(m.number);
            a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + m.number)));
            a->setShortcutVisibleInContextMenu(true);
            const int number = m.number;
            QObject::connect(a, &QAction::triggered, gotoMenu, [gotoBookmark, number] { gotoBookmark(number); });
        }
        gotoMenu->setEnabled(!marks.empty());
    }
    if (clearItem)
        clearItem->setEnabled(!marks.empty());
    if (toggleMenu) {
        // An item is checked exactly when a bookmark with its data number is in marks.
        for (QAction *a : toggleMenu->actions()) {
            const int number = a->data().toInt();
            a->setCheckable(true);
            a->setChecked(std::any_of(marks.begin(), marks.end(),
                                      [number](const TEditBookmark &m) { return m.number == number; }));
        }
    }
}
