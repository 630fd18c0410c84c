/*
 * Builds a TFindWindowLink whose callbacks each fetch the find window afresh through the given
 * getter, so the editor frames never hold the window itself and still work before it exists. When
 * the getter is empty or returns null, the readers fall back to an empty string, false or 0, and
 * the actions do nothing.
 */
#pragma once
// Links the program's find window to the command editor frames.
#include "command_editor/editing/FindWindowLink.h"
#include "mainwindow/dialogs/TextFind.h"

#include <QPointer>

// window gives the find window, making it when there is none.
inline TFindWindowLink MakeTextFindLink(std::function<TTextFind *()> window)
{
    TFindWindowLink link;
    // The getter is checked once here, so each callback below only has to test the pointer it
    // returns.
    auto w = [window]() -> TTextFind * { return window ? window() : nullptr; };
    link.FindText = [w] { TTextFind *f = w(); return f ? f->FindText : QString(); };
    link.ReplaceText = [w] { TTextFind *f = w(); return f ? f->ReplaceText : QString(); };
    link.MatchCase = [w] { TTextFind *f = w(); return f && f->GetMatchCase(); };
    link.WholeWords = [w] { TTextFind *f = w(); return f && f->GetWholeWords(); };
    link.WrapAround = [w] { TTextFind *f = w(); return f && f->GetWrapAround(); };
    link.RegularExpression = [w] { TTextFind *f = w(); return f && f->GetRegularExpression(); };
    link.SearchUp = [w] { TTextFind *f = w(); return f && f->GetSearchUp(); };
    link.SetReplaceEnabled = [w](bool on) {
        if (TTextFind *f = w())
            f->SetReplaceEnabled(on);
    };
    link.Show = [w](bool replaceTab, const QString &text) {
        if (TTextFind *f = w()) {
            if (replaceTab)
                f->ShowReplace(text);
            else
                f->ShowFind(text);
        }
    };
    link.SetFindInFilesEnabled = [w](bool on) {
        if (TTextFind *f = w())
            f->SetFindInFilesEnabled(on);
    };
    link.ShowFindInFiles = [w](const QString &text) {
        if (TTextFind *f = w())
            f->ShowFindInFiles(text);
    };
    // 0 is what the frames see when there is no window, the same as the first search-where choice.
    link.SearchWhere = [w] { TTextFind *f = w(); return f ? f->SearchWhere() : 0; };
    link.Directory = [w] { TTextFind *f = w(); return f ? f->Directory : QString(); };
    link.SearchRecursively = [w] { TTextFind *f = w(); return f && f->GetSearchRecursively(); };
    link.BindFindInFiles = [w](std::function<void()> findInFiles) {
        if (TTextFind *f = w())
            f->OnFindInFiles = std::move(findInFiles);
    };
    link.Close = [w] {
        // Only a visible window is closed; a hidden or missing one is left alone.
        if (TTextFind *f = w(); f && f->isVisible())
            f->CloseDialog();
    };
    link.Bind = [w](std::function<bool(bool)> find, std::function<bool(bool, bool)> replace,
                    std::function<void()> closed) {
        if (TTextFind *f = w()) {
            // Each Bind call overwrites the handlers the window held, so only the frame that bound
            // last has its find and replace run.
            f->OnFind = std::move(find);
            f->OnReplace = std::move(replace);
            // The window passes itself and an int to its close callback, and both are dropped. An
            // empty closed function is checked at call time rather than when it is stored.
            f->OnDialogClose = [closed](TTextFind *, int) {
                if (closed)
                    closed();
            };
        }
    };
    return link;
}
