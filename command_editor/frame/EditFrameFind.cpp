// Find and replace through the program's find window, over the shared
// find stepping: what is the command editor's own is the word characters,
// the check after a replace and where the focus goes after a message.
#include "command_editor/frame/EditFrame.h"

#include "command_editor/editing/MemoFind.h"
#include "foundation/GuiThread.h"
#include "foundation/UserInteraction.h"
#include "ui/html/HtmlLayout.h"
#include "ui/memo/SyntaxMemo.h"

TFindWindowLink &TEditFrame::FindWindow()
{
    return TMemoFind::Window();
}

void TEditFrame::InstallFind()
{
    find_ = new TMemoFind(this);
    // Word characters of the command editors: what the scheme's words are
    // made of.
    find_->IsWordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    find_->OnNotFound = [this](const QString &text, bool noMore) { ReportNotFound(text, noMore); };
    find_->OnReplaced = [this] { EntryTextChangedByCommand(); };
    find_->OnClosed = [this] { TextFindClosed(); };
    find_->OnError = [this](const std::exception &e) { ReportInternalError(e); };
}

TSyntaxMemo *TEditFrame::FindMemo() const
{
    return find_ ? find_->Memo() : nullptr;
}

void TEditFrame::ShowFindWindow(TSyntaxMemo *memo, bool replace)
{
    if (find_)
        find_->Show(memo, replace);
}

void TEditFrame::SearchAExecute()
{
    ActiveMemo()->ExecuteCommand(mc_FindDialog);
}

void TEditFrame::ReplaceAExecute()
{
    ActiveMemo()->ExecuteCommand(mc_ReplaceDialog);
}

void TEditFrame::SearchAgainAExecute()
{
    if (!find_)
        return;
    if (!find_->Memo())
        find_->SetMemo(ActiveMemo());
    FindNext(true);
}

bool TEditFrame::FindNext(bool newSearch)
{
    return find_ && find_->FindNext(newSearch);
}

// Command 613 on an editor: every occurrence of the find text replaced, as
// one undo step. Occurrences inside protected text stay.
void TEditFrame::ReplaceAllNow(TSyntaxMemo *memo)
{
    if (find_)
        find_->ReplaceAll(memo);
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

// The find window took the focus, and with it the hex view's mark of the
// caret's bytes; the editor that was searched marks them again.
void TEditFrame::TextFindClosed()
{
    TSyntaxMemo *memo = FindMemo();
    if (memo == entryAM_)
        MirrorCaretToHex(1, true, false);
    else if (memo == responseAM_)
        MirrorCaretToHex(2, true, false);
}
