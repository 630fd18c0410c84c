#pragma once
// Find and replace in one editor through the program's find window: every
// occurrence is marked at once, and the steps walk the marks in the window's
// direction. The editor that opened the window last owns its buttons; the
// frame around it answers what is particular to it (the word characters,
// the "not found" message, what follows a replace).
#include "command_editor/editing/FindWindowLink.h"
#include "command_editor/services/SearchMarks.h"

#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>

#include "ui/memo/SyntaxMemo.h"

class TMemoFind : public QObject {
    Q_OBJECT
public:
    explicit TMemoFind(QObject *parent = nullptr);

    // The program's find window, one for every editor.
    static TFindWindowLink &Window();

    // What a whole word is made of; letters, digits and "_" unless set.
    std::function<bool(QChar)> IsWordChar;
    // Nothing (more) found: runs after the window closed, from the event
    // loop, with the find text.
    std::function<void(const QString &findText, bool noMore)> OnNotFound;
    // A step selected an occurrence: how many the text holds, and whether
    // the step went round the end (or the start, upwards).
    std::function<void(int count, bool wrapped)> OnFound;
    // A single replace changed the text.
    std::function<void()> OnReplaced;
    // The window closed: runs from the event loop once the editor has the
    // focus back.
    std::function<void()> OnClosed;
    std::function<void(const std::exception &e)> OnError;
    // Asked once before a replace changes the text (the replace writes
    // past the memo's own edit vetoes); false changes nothing.
    std::function<bool()> CanModify;
    // Who answers the window's buttons; unset: this object. An owner that
    // routes several editors through the window installs itself here.
    std::function<void()> OnBind;
    // The text searched; unset or empty: the window's find text.
    std::function<QString()> SearchText;

    // Opens the window on the memo's Find or Replace page (Replace only for
    // a writable memo), with the selection as find text when it is one line.
    void Show(TSyntaxMemo *memo, bool replace);
    // The window's buttons: find (new search: mark again) and replace
    // (all: every occurrence as one undo step).
    bool FindNext(bool newSearch);
    // A step in a given direction; mark only marks every occurrence and
    // leaves the caret and the selection where they are.
    bool Find(bool newSearch, bool markOnly, bool up);
    bool ReplaceNext(bool all, bool newSearch);
    // Every occurrence replaced as one undo step; occurrences inside
    // protected text stay. The editors' Replace All command.
    void ReplaceAll(TSyntaxMemo *memo);
    // The selected occurrence replaced as one undo step, the caret after
    // it (before it, upwards). The editors' Replace Next and Previous.
    void ReplaceSelected(TSyntaxMemo *memo, bool up);
    // The window closed: the memo takes the focus back.
    void Closed();
    // Targets a memo for the next steps as opening the window does.
    void Target(TSyntaxMemo *memo);

    TSyntaxMemo *Memo() const { return memo_; }
    void SetMemo(TSyntaxMemo *memo) { memo_ = memo; }
    TFindOptions Options() const;

private:
    void Bind();
    QString CurrentText() const;
    void NotFound();
    bool MayModify() const;

    QPointer<TSyntaxMemo> memo_;
    bool found_ = false;
    bool replaceDone_ = false;
    bool noMore_ = false;
    bool wrapped_ = false;
    bool replaceRan_ = false;
};
