#pragma once
// What an editor needs of the program's find window: its texts and
// options, showing and closing it, and installing the three callbacks that
// answer its buttons. The main window links the window it
// owns (mainwindow/dialogs/TextFindLink.h); unlinked, searching does nothing.
#include <QString>

#include <functional>

struct TFindWindowLink {
    std::function<QString()> FindText;
    std::function<QString()> ReplaceText;
    std::function<bool()> MatchCase, WholeWords, WrapAround, RegularExpression, SearchUp;
    std::function<void(bool on)> SetReplaceEnabled;
    // The "Find in Files" page: open only for owners that search files.
    std::function<void(bool on)> SetFindInFilesEnabled;
    std::function<void(const QString &text)> ShowFindInFiles;
    // Where files are searched: 0 the Java App's, 1 a folder, 2 the open
    // Java tabs; the folder and whether its sub-folders count.
    std::function<int()> SearchWhere;
    std::function<QString()> Directory;
    std::function<bool()> SearchRecursively;
    // The files page's button; unset by the editors' Bind.
    std::function<void(std::function<void()> findInFiles)> BindFindInFiles;
    // Shows the window on its Find (false) or Replace (true) tab with a
    // find text.
    std::function<void(bool replaceTab, const QString &text)> Show;
    std::function<void()> Close;
    // find(new search) -> found; replace(all, new search) -> replaced;
    // closed().
    std::function<void(std::function<bool(bool)> find, std::function<bool(bool, bool)> replace,
                       std::function<void()> closed)>
        Bind;

    bool IsLinked() const { return bool(FindText) && bool(Bind); }
};
