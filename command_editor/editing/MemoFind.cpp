/*
 * Ties a syntax memo to the program's one find window so its buttons search and replace in that
 * memo. Show picks the memo and binds the window's callbacks to it. Find searches the whole text
 * once per new search, keeps every occurrence as search marks in the memo, then steps from the
 * caret to the nearest mark. ReplaceNext and ReplaceAll change only editable spans, inside one
 * undo group, and the flags found_, replaceRan_ and replaceDone_ carry outcomes between these
 * methods. NotFound and Closed post their callbacks to the main thread, guarded against this
 * object being gone.
 */
#include "command_editor/editing/MemoFind.h"

#include "foundation/GuiThread.h"
#include "ui/memo/SyntaxMemo.h"

#include <QApplication>

TMemoFind::TMemoFind(QObject *parent) : QObject(parent) {}

TFindWindowLink &TMemoFind::Window()
{
    // One link for every TMemoFind in the program; the buttons answer whichever object called Bind
    // last.
    static TFindWindowLink link;
    return link;
}

void TMemoFind::Bind()
{
    // When set, OnBind replaces the default binding entirely.
    if (OnBind) {
        OnBind();
        return;
    }
    TFindWindowLink &w = Window();
    if (!w.Bind)
        return;
    // The window can outlive this object; the callbacks then return false or do nothing.
    QPointer<TMemoFind> self(this);
    w.Bind([self](bool newSearch) { return self && self->FindNext(newSearch); },
           [self](bool all, bool newSearch) { return self && self->ReplaceNext(all, newSearch); },
           [self] {
               if (self)
                   self->Closed();
           });
}

void TMemoFind::Show(TSyntaxMemo *memo, bool replace)
{
    if (!memo)
        return;
    TFindWindowLink &w = Window();
    // The flags are reset so that a find left over from another memo cannot allow a replace here.
    Target(memo);
    Bind();
    if (!w.IsLinked())
        return;
    // The files page belongs to the owners that search files.
    if (w.SetFindInFilesEnabled)
        w.SetFindInFilesEnabled(false);
    if (w.SetReplaceEnabled)
        w.SetReplaceEnabled(!memo->isReadOnly());
    const QString selected = memo->HasSelection() ? memo->TextRange(memo->SelStart(), memo->SelLength()) : QString();
    if (w.Show)
        w.Show(replace && !memo->isReadOnly(), selected.contains(u'\n') ? QString() : selected);
}

void TMemoFind::Target(TSyntaxMemo *memo)
{
    memo_ = memo;
    found_ = false;
    replaceDone_ = false;
    noMore_ = false;
    wrapped_ = false;
}

QString TMemoFind::CurrentText() const
{
    const QString own = SearchText ? SearchText() : QString();
    if (!own.isEmpty())
        return own;
    const TFindWindowLink &w = Window();
    return w.FindText ? w.FindText() : QString();
}

TFindOptions TMemoFind::Options() const
{
    const TFindWindowLink &w = Window();
    TFindOptions o;
    o.text = CurrentText();
    o.matchCase = w.MatchCase && w.MatchCase();
    o.wholeWord = w.WholeWords && w.WholeWords();
    o.regularExpression = w.RegularExpression && w.RegularExpression();
    return o;
}

namespace {

bool DefaultWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

void SelectMark(TSyntaxMemo *memo, int start, int end, bool caretAtStart)
{
    // Marks hold character positions and Scintilla selects by bytes; SCI_SETSEL puts the caret at
    // its second argument, so caretAtStart swaps the ends.
    const int a = memo->ByteOfPos(start), b = memo->ByteOfPos(end);
    if (caretAtStart)
        memo->SendScintilla(QsciScintillaBase::SCI_SETSEL, (unsigned long)b, long(a));
    else
        memo->SendScintilla(QsciScintillaBase::SCI_SETSEL, (unsigned long)a, long(b));
    memo->ensureCursorVisible();
}

} // namespace

bool TMemoFind::FindNext(bool newSearch)
{
    const TFindWindowLink &w = Window();
    return Find(newSearch, false, w.SearchUp && w.SearchUp());
}

bool TMemoFind::Find(bool newSearch, bool markOnly, bool up)
{
    try {
        Bind();
        TFindWindowLink &w = Window();
        TSyntaxMemo *memo = memo_;
        wrapped_ = false;
        if (!memo || !w.IsLinked())
            return false;
        // A step leaves the selected occurrence behind, whichever end of it
        // the caret stands at: down from its end, up from its start.
        int caret = memo->CaretPos();
        if (memo->HasSelection())
            caret = up ? memo->SelStart() : memo->SelStart() + memo->SelLength();
        // Otherwise the marks kept from the last search are reused, without searching the text
        // again.
        if (newSearch || memo->SearchMarks().empty()) {
            found_ = false;
            memo->ResetSearchMarks();
            std::vector<std::pair<int, int>> marks;
            for (const TTextMark &m : FindOccurrences(memo->Text(), Options(), IsWordChar ? IsWordChar : DefaultWordChar))
                marks.push_back({m.start, m.end});
            if (marks.empty()) {
                // Marking is a side effect of something else: it says nothing.
                if (!markOnly)
                    NotFound();
                return false;
            }
            found_ = true;
            memo->SetSearchMarks(marks);
            if (markOnly)
                return true;
            memo->ClearSelection();
            memo->SetCaretPos(caret);
        }
        if (markOnly)
            return !memo->SearchMarks().empty();
        if (!found_ && memo->SearchMarks().empty())
            return false;
        found_ = false;
        std::vector<TTextMark> marks;
        for (const auto &[a, b] : memo->SearchMarks())
            marks.push_back({a, b});
        // The index of the next mark in the search direction, or -1 when there is none and
        // wrapping is off.
        const int k = StepSearchMark(marks, caret, up, w.WrapAround && w.WrapAround());
        if (k >= 0) {
            found_ = true;
            const TTextMark &m = marks[size_t(k)];
            // Going down from caret 50, a mark starting at 10 can only have been reached by
            // wrapping past the end.
            wrapped_ = up ? m.start >= caret : m.start < caret;
            SelectMark(memo, m.start, m.end, up);
            if (OnFound)
                OnFound(int(marks.size()), wrapped_);
            return true;
        }
        noMore_ = true;
        NotFound();
        return false;
    } catch (const std::exception &e) {
        if (OnError)
            OnError(e);
        return false;
    }
}

bool TMemoFind::ReplaceNext(bool all, bool newSearch)
{
    try {
        Bind();
        TSyntaxMemo *memo = memo_;
        replaceDone_ = false;
        noMore_ = false;
        // Views the user cannot edit are never changed by a replace.
        if (!memo || memo->isReadOnly() || !Window().IsLinked())
            return false;
        if (all) {
            // The wait cursor is also restored in the catch, so an exception cannot leave it
            // showing.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            memo->ExecuteCommand(mc_ReplaceAll);
            QApplication::restoreOverrideCursor();
            // Set to false above, so this is true only if the command's handler replaced
            // something.
            return replaceDone_;
        }
        if (newSearch) {
            // The first Replace after a new search only finds and selects; the next press
            // replaces.
            found_ = FindNext(true);
            return found_;
        }
        if (!found_)
            return false;
        // Commands 611 and 612 reach the frame's hook first, as 613 does; an
        // editor that does not take them replaces here.
        replaceRan_ = false;
        const bool up = Window().SearchUp && Window().SearchUp();
        memo->ExecuteCommand(up ? mc_ReplacePrevious : mc_ReplaceNext);
        // ReplaceSelected sets replaceRan_, so the selection is replaced once, whether or not the
        // command already did it.
        if (!replaceRan_)
            ReplaceSelected(memo, up);
        if (replaceDone_) {
            // Set before the step, so a NotFound from a fresh search there also reports that no
            // more remain.
            noMore_ = true;
            found_ = FindNext(false);
        }
        return replaceDone_;
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        if (OnError)
            OnError(e);
        return false;
    }
}

void TMemoFind::ReplaceSelected(TSyntaxMemo *memo, bool up)
{
    // Set before the checks, so ReplaceNext does not try again even when nothing is replaced.
    replaceRan_ = true;
    if (!memo || memo->isReadOnly() || !found_)
        return;
    const int start = memo->SelStart(), length = memo->SelLength();
    const QString replacement = Window().ReplaceText ? Window().ReplaceText() : QString();
    if (length > 0 && memo->CanDeleteSpan(start, length) && memo->CanInsertAt(start) && MayModify()) {
        memo->BeginUndoGroup();
        memo->DeleteText(start, length);
        memo->InsertText(start, replacement);
        memo->EndUndoGroup();
        replaceDone_ = true;
        // The caret goes to the side the search moves toward, so the next step passes the inserted
        // text.
        memo->SetCaretPos(up ? start : start + int(replacement.size()));
        if (OnReplaced)
            OnReplaced();
    }
}

void TMemoFind::ReplaceAll(TSyntaxMemo *memo)
{
    replaceDone_ = false;
    if (!memo || memo->isReadOnly())
        return;
    const QString replacement = Window().ReplaceText ? Window().ReplaceText() : QString();
    const std::vector<TTextMark> marks =
        FindOccurrences(memo->Text(), Options(), IsWordChar ? IsWordChar : DefaultWordChar);
    if (marks.empty() || !MayModify())
        return;
    memo->ResetSearchMarks();
    memo->BeginUndoGroup();
    // Back to front, so earlier positions stay valid: replacing 3 characters at 5 with 5
    // characters would move a later mark at 20 to 22.
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        // A span the memo refuses is skipped while the rest are still replaced in the same undo
        // group.
        if (!memo->CanDeleteSpan(it->start, it->end - it->start) || !memo->CanInsertAt(it->start))
            continue;
        memo->DeleteText(it->start, it->end - it->start);
        memo->InsertText(it->start, replacement);
        replaceDone_ = true;
    }
    memo->EndUndoGroup();
}

bool TMemoFind::MayModify() const
{
    // Without a CanModify callback, changes are allowed.
    return !CanModify || CanModify();
}

void TMemoFind::NotFound()
{
    Bind();
    if (Window().Close)
        Window().Close();
    const QString text = CurrentText();
    // Copied now because the posted call runs later, after the flags may have changed.
    const bool noMore = noMore_;
    QPointer<TMemoFind> self(this);
    PostMainThreadCall([self, text, noMore] {
        if (self && self->OnNotFound)
            self->OnNotFound(text, noMore);
    });
}

void TMemoFind::Closed()
{
    QPointer<TMemoFind> self(this);
    PostMainThreadCall([self] {
        if (!self || !self->memo_)
            return;
        // Focus goes back to the memo once the window has closed.
        self->memo_->setFocus();
        if (self->OnClosed)
            self->OnClosed();
    });
}
