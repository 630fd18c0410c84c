#pragma once
// The editing menus an editor shares with the others: the clipboard and
// undo items of its context menu and its ten numbered bookmarks (a line
// holds at most one), with the menus that toggle and list them.
#include "command_editor/services/BookmarkList.h"

#include <QKeySequence>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class TSyntaxMemo;

// An item that runs an editor command on the memo (through its command
// hook, so the editor's guards hold).
QAction *AddMemoCommandItem(QMenu *menu, TSyntaxMemo *target, const QString &text, int command,
                            const QKeySequence &key, bool enabled);
// Undo, Redo, a separator and Cut for a writable memo; Copy; Paste and
// Delete for a writable memo.
void AddClipboardItems(QMenu *menu, TSyntaxMemo *target);

// The bookmark menu items: toggling bookmark n on the caret's line. Another
// bookmark there goes; n there already goes and nothing is set.
void ToggleBookmarkAtCaret(TSyntaxMemo *memo, int number);
// The memo's question before it sets bookmark n at a position (its own keys
// as well as the menu): only 0 to 9 on a text, and the other numbered
// bookmarks of that line go.
bool AcceptBookmark(TSyntaxMemo *memo, int number, int position);
// The memo's numbered bookmarks, from 9 down to 0.
std::vector<TEditBookmark> MemoBookmarks(const TSyntaxMemo *memo);

// "&Toggle Bookmark" with "Bookmark 0" to "Bookmark 9" (Ctrl+Shift+digit,
// the digit as item data).
QMenu *AddToggleBookmarkMenu(QMenu *parent, bool mnemonic, const std::function<void(int number)> &toggle);
// Checks the toggle items of the bookmarks set, lists them in the goto menu
// (Ctrl+digit) and enables the goto menu and the clear item when there are
// any. Each may be null.
void FillBookmarkMenus(const std::vector<TEditBookmark> &marks, const QString &kindWord, QMenu *gotoMenu,
                       QAction *clearItem, QMenu *toggleMenu, const std::function<void(int number)> &gotoBookmark);
