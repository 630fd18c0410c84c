/*
 * Connects the program's find window to the editor tab frames: Adopt installs key handlers on each
 * frame, and opening the window or pressing F3 chooses the frame the window works on through
 * SetEditor. SetupFindCallbacks binds the window's find, replace, restore and find-in-files
 * callbacks to this object on every open and every step, holding it only through QPointer, so
 * callbacks after its deletion do nothing. Before the window changes a memo's hide-selection and
 * keep-marks switches, SaveEditor records them once, and GiveBackSwitches restores them, posted to
 * the main thread after a step.
 */
#include "java/ide/SyntFindReplaceDialog.h"

#include "command_editor/editing/MemoFind.h"
#include "command_editor/services/SearchMarks.h"
#include "foundation/GuiThread.h"
#include "foundation/widgets/WindowHelpers.h"
#include "java/editor/JavaSourceFrame.h"
#include "java/ide/JavaIDE.h"
#include "java/panels/SearchOutputPanel.h"
#include "ui/memo/SyntaxMemo.h"

#include <stdexcept>

namespace {

// Called in the member initializer, so a null owner throws before ide_ is bound to it.
TJavaIDE &OwnerOrThrow(TJavaIDE *owner)
{
    if (!owner)
        throw std::runtime_error("TSyntFindReplaceDialog::TSyntFindReplaceDialog - owner or control is NULL");
    return *owner;
}

} // namespace

TSyntFindReplaceDialog::TSyntFindReplaceDialog(TJavaIDE *owner) : QObject(owner), ide_(OwnerOrThrow(owner))
{
    setObjectName("SyntFindReplaceDialog");
}

void TSyntFindReplaceDialog::SetTextFind(const TFindWindowLink &window)
{
    window_ = window;
}

void TSyntFindReplaceDialog::Adopt(TJavaSourceFrame *frame)
{
    if (!frame)
        return;
    // The frame's callbacks may outlive this object; through the QPointer they do nothing once it
    // is deleted.
    QPointer<TSyntFindReplaceDialog> self(this);
    TMemoFind &find = frame->Find();
    // Whatever step the frame starts, the window's buttons come back here.
    find.OnBind = [self] {
        if (self && self->HasTextFind())
            self->SetupFindCallbacks();
    };
    // Each frame's find reads the search text from here, so all tabs step on with one text.
    find.SearchText = [self] { return self ? self->searchText_ : QString(); };
    frame->OnFindRequest = [self](TJavaSourceFrame &f, TJavaSourceFrame::TFindRequest request) {
        if (!self || !self->HasTextFind())
            return;
        // FindAgain and FindPrevious pass an empty text, which keeps the current search text.
        switch (request) {
        case TJavaSourceFrame::FindOpen: self->ShowFind(&f); break;
        case TJavaSourceFrame::ReplaceOpen: self->ShowReplace(&f); break;
        case TJavaSourceFrame::FindAgain: self->FindText(&f, QString(), false, false); break;
        case TJavaSourceFrame::FindPrevious: self->FindText(&f, QString(), false, true); break;
        }
    };
}

void TSyntFindReplaceDialog::SetEditor(TJavaSourceFrame *frame)
{
    editor_ = frame;
    // Points the frame's find at its current memo so later steps act on it.
    if (frame)
        frame->Find().SetMemo(frame->Memo());
}

void TSyntFindReplaceDialog::SetupFindCallbacks()
{
    if (!HasTextFind())
        throw std::runtime_error("TSyntFindReplaceDialog::SetupFindCallbacks - FTextFind is NULL");
    QPointer<TSyntFindReplaceDialog> self(this);
    window_.Bind(
        [self](bool firstSearch) {
            if (!self)
                return false;
            // A new search takes the window's text.
            if (firstSearch)
                self->searchText_.clear();
            return self->FindNext(firstSearch, false, self->SearchUp());
        },
        [self](bool all, bool firstSearch) { return self && self->Replace(all, firstSearch); },
        [self] {
            if (self)
                self->PostRestoreEditor();
        });
    // Find in Files is bound only when the window offers that page.
    if (window_.BindFindInFiles)
        window_.BindFindInFiles([self] {
            if (self)
                self->DoSearchInFiles();
        });
}

void TSyntFindReplaceDialog::ShowFind(TJavaSourceFrame *frame)
{
    if (frame)
        OpenWindow(frame, false, false);
}

void TSyntFindReplaceDialog::ShowReplace(TJavaSourceFrame *frame)
{
    if (frame)
        OpenWindow(frame, true, false);
}

void TSyntFindReplaceDialog::SearchInFiles()
{
    OpenWindow(editor_, false, true);
}

void TSyntFindReplaceDialog::OpenWindow(TJavaSourceFrame *frame, bool replace, bool filesMode)
{
    if (!HasTextFind())
        throw std::runtime_error("TSyntFindReplaceDialog::OnShowDialogSyntFindDialog - FTextFind is NULL");
    // Emptied so the next search takes the window's text instead of the last F3 text.
    searchText_.clear();
    TSyntaxMemo *memo = frame ? frame->Memo() : nullptr;
    // Find and Replace need a memo; only Find in Files opens without a tab.
    if (!memo && !filesMode)
        return;
    QString text;
    if (memo) {
        SetEditor(frame);
        frame->Find().Target(memo);
        // The memo's own switches are saved before SetHideSelection changes them.
        SaveEditor(memo);
        // The selection stays visible while the window has the focus.
        memo->SetHideSelection(false);
        if (memo->HasSelection())
            text = memo->TextRange(memo->SelStart(), memo->SelLength());
        // A multi-line selection is not offered as find text; selecting two lines opens the window
        // with an empty field.
        if (text.contains(u'\n'))
            text.clear();
    }
    SetupFindCallbacks();
    // Replace is offered only for a writable memo; a read-only one opens the Find page even when
    // Replace was asked for.
    const bool writable = memo && !memo->isReadOnly();
    if (window_.SetReplaceEnabled)
        window_.SetReplaceEnabled(writable);
    if (window_.SetFindInFilesEnabled)
        window_.SetFindInFilesEnabled(true);
    // Modal: the buttons call back until the window closes.
    if (filesMode && window_.ShowFindInFiles)
        window_.ShowFindInFiles(text);
    else if (window_.Show)
        window_.Show(replace && writable, text);
    // Show is modal, so Find in Files is enabled only while the window is open from here.
    if (window_.SetFindInFilesEnabled)
        window_.SetFindInFilesEnabled(false);
}

bool TSyntFindReplaceDialog::FindText(TJavaSourceFrame *frame, const QString &text, bool markOnly, bool backwards)
{
    if (!frame || !HasTextFind())
        return false;
    // An empty text keeps the current search text, which is how F3 and Shift+F3 step on.
    if (!text.isEmpty())
        searchText_ = text;
    // Saving before FindNext sets keep-marks records the memo's own switches; the posted restore
    // gives them back after the step.
    SaveEditor(frame->Memo());
    SetEditor(frame);
    const bool found = FindNext(true, markOnly, backwards);
    PostRestoreEditor();
    return found;
}

bool TSyntFindReplaceDialog::FindNext(bool newSearch, bool markOnly, bool backwards)
{
    SetupFindCallbacks();
    TJavaSourceFrame *frame = editor_;
    if (!frame)
        return false;
    // An empty search text is refilled from the window's field; one already set, for example by
    // FindText, is kept.
    if (searchText_.isEmpty() && window_.FindText)
        searchText_ = window_.FindText();
    // Nothing searched yet: F3 has nothing to step on with.
    if (searchText_.isEmpty())
        return false;
    TSyntaxMemo *memo = frame->Memo();
    // The marks of this search survive the replaces that follow it.
    memo->SetKeepSearchMarks(true);
    frame->Find().SetMemo(memo);
    return frame->Find().Find(newSearch, markOnly, backwards);
}

bool TSyntFindReplaceDialog::Replace(bool all, bool firstSearch)
{
    SetupFindCallbacks();
    TJavaSourceFrame *frame = editor_;
    if (!frame)
        return false;
    // A replace always works with the window's text.
    searchText_ = window_.FindText ? window_.FindText() : QString();
    frame->Memo()->SetKeepSearchMarks(true);
    frame->Find().SetMemo(frame->Memo());
    return frame->Find().ReplaceNext(all, firstSearch);
}

void TSyntFindReplaceDialog::DoSearchInFiles()
{
    if (!HasTextFind())
        throw std::runtime_error("TSyntFindReplaceDialog::DoSearchInFiles - FTextFind is NULL");
    TFindOptions options;
    // Each switch counts only when the window supplies it: a missing getter reads as off, a
    // missing folder as empty and the scope as 0.
    options.text = window_.FindText();
    options.matchCase = window_.MatchCase && window_.MatchCase();
    options.wholeWord = window_.WholeWords && window_.WholeWords();
    options.regularExpression = window_.RegularExpression && window_.RegularExpression();
    // The text searched in files also becomes the text F3 steps on with.
    searchText_ = options.text;
    ide_.SearchInFiles(options, window_.SearchWhere ? window_.SearchWhere() : 0,
                       window_.Directory ? window_.Directory() : QString(),
                       window_.SearchRecursively && window_.SearchRecursively());
}

void TSyntFindReplaceDialog::CancelSearchInFiles()
{
    // Stops only a search that is still running.
    if (TSearchOutputPanel *panel = ide_.SearchPanel(); panel && panel->IsSearching())
        panel->Stop();
}

void TSyntFindReplaceDialog::SaveEditor(TSyntaxMemo *memo)
{
    // Saved once until given back: a second save would keep the window's
    // switches as the memo's own.
    if (!memo || savedMemo_ == memo)
        return;
    // Switches saved for another memo go back first, so only one memo at a time holds the window's
    // settings.
    GiveBackSwitches();
    savedMemo_ = memo;
    savedHideSelection_ = memo->HideSelection();
    savedKeepMarks_ = memo->KeepSearchMarks();
}

TSyntaxMemo *TSyntFindReplaceDialog::GiveBackSwitches()
{
    // savedMemo_ is cleared before restoring, so the next SaveEditor on the same memo records its
    // switches afresh; a memo already deleted reads as null through the QPointer and nothing is
    // restored.
    TSyntaxMemo *memo = savedMemo_;
    savedMemo_ = nullptr;
    if (memo) {
        memo->SetKeepSearchMarks(savedKeepMarks_);
        memo->SetHideSelection(savedHideSelection_);
    }
    return memo;
}

void TSyntFindReplaceDialog::RestoreEditor()
{
    // Focus returns to the memo only when one was saved.
    if (TSyntaxMemo *memo = GiveBackSwitches())
        SafeSetFocus(memo);
}

void TSyntFindReplaceDialog::PostRestoreEditor()
{
    QPointer<TSyntFindReplaceDialog> self(this);
    // Deferred to the main thread's event loop, so the restore runs after the current step or
    // window callback has returned.
    PostMainThreadCall([self] {
        if (self)
            self->RestoreEditor();
    });
}
