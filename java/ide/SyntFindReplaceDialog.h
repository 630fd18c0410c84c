#pragma once
// The Java IDE's find and replace: the program's find window driven against
// the editor tabs. Each tab's frame keeps its own find stepping over its
// memo (the marks, the steps, the replaces, its status line and the "not
// found" messages); this object decides which tab the window works on,
// answers the window's buttons for it, keeps the search text that F3 and
// Shift+F3 step on with, opens the "Find in Files" page, which exists only
// here, and gives the memo back as it was when the window closes.
#include "command_editor/editing/FindWindowLink.h"
#include "java/editor/JavaSourceFrame.h"

#include <QObject>
#include <QPointer>
#include <QString>

class TJavaIDE;

class TSyntFindReplaceDialog : public QObject {
    Q_OBJECT
public:
    // Throws without an owner.
    explicit TSyntFindReplaceDialog(TJavaIDE *owner);

    // The program's find window; nothing opens before it is set.
    void SetTextFind(const TFindWindowLink &window);
    bool HasTextFind() const { return window_.IsLinked(); }

    // Installs the find keys and the window's answers on a new tab's frame.
    void Adopt(TJavaSourceFrame *frame);
    // The tab the window works on from now on.
    void SetEditor(TJavaSourceFrame *frame);
    TJavaSourceFrame *Editor() const { return editor_; }

    // Ctrl+F and Ctrl+R: the window on its "Find" or "Replace" page (the
    // latter only for a writable memo), the selection as find text.
    void ShowFind(TJavaSourceFrame *frame);
    void ShowReplace(TJavaSourceFrame *frame);
    // Ctrl+Shift+F: the window on its "Find in Files" page.
    void SearchInFiles();
    // F3, Shift+F3, the marking after a double click or a search result: a
    // non-empty text becomes the search text; mark only marks every
    // occurrence and leaves the caret. False when nothing was found.
    bool FindText(TJavaSourceFrame *frame, const QString &text, bool markOnly, bool backwards);
    // The "Search" panel closed: a running search in files ends before
    // its next file.
    void CancelSearchInFiles();

    // The window's buttons answer this object; throws while no window is set.
    void SetupFindCallbacks();
    // What F3 steps on with; opening the window empties it, so the next
    // search takes the window's text.
    const QString &SearchText() const { return searchText_; }

private:
    void OpenWindow(TJavaSourceFrame *frame, bool replace, bool filesMode);
    bool FindNext(bool newSearch, bool markOnly, bool backwards);
    bool Replace(bool all, bool firstSearch);
    void DoSearchInFiles();
    // The memo's switches before the window changed them, and back.
    void SaveEditor(TSyntaxMemo *memo);
    void RestoreEditor();
    void PostRestoreEditor();
    TSyntaxMemo *GiveBackSwitches();
    bool SearchUp() const { return window_.SearchUp && window_.SearchUp(); }

    TJavaIDE &ide_;
    TFindWindowLink window_;
    QPointer<TJavaSourceFrame> editor_;
    QString searchText_;
    QPointer<TSyntaxMemo> savedMemo_;
    bool savedHideSelection_ = false;
    bool savedKeepMarks_ = false;
};
