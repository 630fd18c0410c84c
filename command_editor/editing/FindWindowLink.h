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
