// Find and replace through the program's find window: every occurrence is
// marked at once, and the steps walk the marks in the window's direction.
#include "command_editor/frame/EditFrame.h"

#include "command_editor/services/SearchMarks.h"
#include "foundation/PostedCall.h"
#include "foundation/UserInteraction.h"
#include "ui/html/HtmlLayout.h"
#include "ui/memo/SyntaxMemo.h"

#include <QApplication>
#include <QCursor>

TFindWindowLink &TEditFrame::FindWindow()
{
    static TFindWindowLink link;
    return link;
}

void TEditFrame::BindTextFind()
{
    TFindWindowLink &w = FindWindow();
    if (!w.Bind)
        return;
    QPointer<TEditFrame> self(this);
    w.Bind([self](bool newSearch) { return self && self->FindNext(newSearch); },
           [self](bool all, bool newSearch) { return self && self->ReplaceNext(all, newSearch); },
           [self] {
               if (self)
                   self->TextFindClosed();
           });
}

void TEditFrame::ShowFindWindow(TSyntaxMemo *memo, bool replace)
{
    if (!memo)
        return;
    TFindWindowLink &w = FindWindow();
    findMemo_ = memo;
    findFound_ = false;
    replaceDone_ = false;
    noMoreOccurrences_ = false;
    BindTextFind();
    if (!w.IsLinked())
        return;
    if (w.SetReplaceEnabled)
        w.SetReplaceEnabled(!memo->isReadOnly());
    const QString selected = memo->HasSelection() ? memo->TextRange(memo->SelStart(), memo->SelLength()) : QString();
    if (w.Show)
        w.Show(replace && !memo->isReadOnly(), selected.contains(u'\n') ? QString() : selected);
}

void TEditFrame::SearchAExecute()
{
    if (TSyntaxMemo *memo = GetFocusedMemo())
        memo->ExecuteCommand(mc_FindDialog);
}

void TEditFrame::ReplaceAExecute()
{
    if (TSyntaxMemo *memo = GetFocusedMemo())
        memo->ExecuteCommand(mc_ReplaceDialog);
}

void TEditFrame::SearchAgainAExecute()
{
    if (!findMemo_)
        findMemo_ = GetFocusedMemo();
    FindNext(true);
}

TFindOptions TEditFrame::CurrentFindOptions() const
{
    const TFindWindowLink &w = FindWindow();
    TFindOptions o;
    o.text = w.FindText ? w.FindText() : QString();
    o.matchCase = w.MatchCase && w.MatchCase();
    o.wholeWord = w.WholeWords && w.WholeWords();
    o.regularExpression = w.RegularExpression && w.RegularExpression();
    return o;
}

namespace {

// Word characters of the command editors: what the scheme's words are made of.
bool IsEditorWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

void SelectMark(TSyntaxMemo *memo, int start, int end, bool caretAtStart)
{
    const int a = memo->ByteOfPos(start), b = memo->ByteOfPos(end);
    if (caretAtStart)
        memo->SendScintilla(QsciScintillaBase::SCI_SETSEL, (unsigned long)b, long(a));
    else
        memo->SendScintilla(QsciScintillaBase::SCI_SETSEL, (unsigned long)a, long(b));
    memo->ensureCursorVisible();
}

} // namespace

bool TEditFrame::FindNext(bool newSearch)
{
    try {
        BindTextFind();
        TFindWindowLink &w = FindWindow();
        TSyntaxMemo *memo = findMemo_;
        if (!memo || !w.IsLinked())
            return false;
        const int caret = memo->CaretPos();
        if (newSearch || memo->SearchMarks().empty()) {
            findFound_ = false;
            memo->ResetSearchMarks();
            std::vector<std::pair<int, int>> marks;
            for (const TTextMark &m : FindOccurrences(memo->Text(), CurrentFindOptions(), IsEditorWordChar))
                marks.push_back({m.start, m.end});
            if (marks.empty()) {
                FindNotFound();
                return false;
            }
            findFound_ = true;
            memo->SetSearchMarks(marks);
            memo->ClearSelection();
            memo->SetCaretPos(caret);
        }
        if (!findFound_ && memo->SearchMarks().empty())
            return false;
        findFound_ = false;
        std::vector<TTextMark> marks;
        for (const auto &[a, b] : memo->SearchMarks())
            marks.push_back({a, b});
        const bool up = w.SearchUp && w.SearchUp();
        const int k = StepSearchMark(marks, caret, up, w.WrapAround && w.WrapAround());
        if (k >= 0) {
            findFound_ = true;
            SelectMark(memo, marks[size_t(k)].start, marks[size_t(k)].end, up);
            return true;
        }
        noMoreOccurrences_ = true;
        FindNotFound();
        return false;
    } catch (const std::exception &e) {
        ReportInternalError(e);
        return false;
    }
}

bool TEditFrame::ReplaceNext(bool all, bool newSearch)
{
    try {
        BindTextFind();
        TSyntaxMemo *memo = findMemo_;
        replaceDone_ = false;
        noMoreOccurrences_ = false;
        // Views the user cannot edit are never changed by a replace.
        if (!memo || memo->isReadOnly() || !FindWindow().IsLinked())
            return false;
        if (all) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            memo->ExecuteCommand(mc_ReplaceAll);
            QApplication::restoreOverrideCursor();
            return replaceDone_;
        }
        if (newSearch) {
            findFound_ = FindNext(true);
            return findFound_;
        }
        if (!findFound_)
            return false;
        const int start = memo->SelStart(), length = memo->SelLength();
        const QString replacement = FindWindow().ReplaceText ? FindWindow().ReplaceText() : QString();
        if (length > 0 && memo->CanDeleteSpan(start, length) && memo->CanInsertAt(start)) {
            memo->BeginUndoGroup();
            memo->DeleteText(start, length);
            memo->InsertText(start, replacement);
            memo->EndUndoGroup();
            replaceDone_ = true;
            const bool up = FindWindow().SearchUp && FindWindow().SearchUp();
            memo->SetCaretPos(up ? start : start + int(replacement.size()));
            EntryTextChangedByCommand();
        }
        if (replaceDone_) {
            noMoreOccurrences_ = true;
            findFound_ = FindNext(false);
        }
        return replaceDone_;
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        ReportInternalError(e);
        return false;
    }
}

// Command 613 on an editor: every occurrence of the find text replaced, as
// one undo step. Occurrences inside protected text stay.
void TEditFrame::ReplaceAllNow(TSyntaxMemo *memo)
{
    replaceDone_ = false;
    if (!memo || memo->isReadOnly())
        return;
    const QString replacement = FindWindow().ReplaceText ? FindWindow().ReplaceText() : QString();
    const std::vector<TTextMark> marks = FindOccurrences(memo->Text(), CurrentFindOptions(), IsEditorWordChar);
    if (marks.empty())
        return;
    memo->ResetSearchMarks();
    memo->BeginUndoGroup();
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        if (!memo->CanDeleteSpan(it->start, it->end - it->start) || !memo->CanInsertAt(it->start))
            continue;
        memo->DeleteText(it->start, it->end - it->start);
        memo->InsertText(it->start, replacement);
        replaceDone_ = true;
    }
    memo->EndUndoGroup();
}

void TEditFrame::FindNotFound()
{
    BindTextFind();
    if (FindWindow().Close)
        FindWindow().Close();
    const QString text = FindWindow().FindText ? FindWindow().FindText() : QString();
    const bool noMore = noMoreOccurrences_;
    QPointer<TEditFrame> self(this);
    PostMainThreadCall([self, text, noMore] {
        if (self)
            self->ReportNotFound(text, noMore);
    });
}

void TEditFrame::ReportNotFound(const QString &findText, bool noMore)
{
    // The box renders mark-up with links: the user's text goes in as text.
    ShowMsgBox((noMore ? QStringLiteral("No more occurrences found") : QStringLiteral("Text string not found")) +
                   QStringLiteral("\fCannot find the string '") + EscapeHtml(findText) + QStringLiteral("'"),
               MB_ICONASTERISK | MB_OK);
    QPointer<TSyntaxMemo> memo(entryAM_);
    PostMainThreadCall([memo] {
        if (memo)
            memo->setFocus();
    });
}

void TEditFrame::TextFindClosed()
{
    QPointer<TEditFrame> self(this);
    PostMainThreadCall([self] {
        if (self && self->findMemo_)
            self->findMemo_->setFocus();
    });
}
