// The syntax check: commands the command reference does not accept are
// underlined, characters the code page cannot represent get their own mark,
// the page's errors are counted for the status bar, and "next error" walks
// the marks.
#include "command_editor/frame/EditFrame.h"

#include "command_editor/memo/SchemeLexer.h"
#include "command_editor/schemes/Scheme.h"
#include "command_editor/services/SyntaxMarks.h"
#include "foundation/GuiThread.h"
#include "ui/kit/GlowButton.h"
#include "ui/memo/SyntaxMemo.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

constexpr int ErrorTag = 1;
constexpr int CodePageErrorTag = 7;

} // namespace

bool TEditFrame::IsPopupOpen() const { return PopupOpenState && PopupOpenState(); }

void TEditFrame::SyntaxCheckTimerTimer()
{
    syntaxCheckTimer_.stop();
    if (IsPopupOpen())
        return;
    try {
        CheckSyntax(-1, true, true);
    } catch (const std::exception &e) {
        ReportInternalError(e);
    }
}

int TEditFrame::AddUserRange(int start, int end, int tag, const QString &styleName)
{
    const int length = entryAM_->TextLength();
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    if (end <= start)
        return -1;
    const size_t before = entryAM_->UserRanges().size();
    const int index = entryAM_->AddUserRange({start, end, tag, FindUserStyle(styleName)});
    return entryAM_->UserRanges().size() == before + 1 ? index : -1;
}

void TEditFrame::CheckSyntax(int item, bool showHex, bool clearOld)
{
    syntaxErrorCount_ = 0;
    if (item < 0)
        item = currentItem_;
    int rangeStart = 0, rangeEnd = entryAM_->TextLength();
    if (item >= 0) {
        SelectItem(item, showHex);
        if (currentItem_ < 0 || currentItem_ >= int(items_.size())) {
            item = -1;
        } else {
            item = currentItem_;
            rangeStart = GetItemStart(item);
            rangeEnd = GetItemEnd(item);
        }
    }
    if (item < 0)
        UpdateHexEntry(false); // the records must belong to the text as it is now

    if (clearOld) {
        const auto &ranges = entryAM_->UserRanges();
        const size_t before = ranges.size();
        for (int i = int(ranges.size()) - 1; i >= 0; --i) {
            const TUserRange &r = ranges[size_t(i)];
            if (r.tag != ErrorTag && r.tag != CodePageErrorTag)
                continue;
            if (item < 0 || (r.start >= rangeStart && r.end - 1 <= rangeEnd))
                entryAM_->RemoveUserRange(i);
        }
        if (entryAM_->UserRanges().size() != before)
            RelinkItemRanges();
    }

    const TVRawPosInfo *records = GetItemPosInfo(-1);
    const int recordCount = records ? int(records->size()) : 0;
    const bool messagePage = pageKind_ == em_messages;
    const int base = currentBodyStart_;
    const int textLength = entryAM_->TextLength();
    bool offeredStillThere = false;

    if (recordCount > 0 && messagePage) {
        for (const TTextMark &m : CodePageRuns(*records, 0, recordCount, base, true, textLength))
            AddUserRange(m.start, m.end, CodePageErrorTag, QStringLiteral("CodePageErrorStyle"));
    } else if (recordCount > 0) {
        // Comments are told by the scheme's styles: brought up to date
        // before the first error needs them, up to the checked part's end
        // only. A rebuild checks every item in turn: styling each one (or
        // to the end each time) would cost more than the check itself.
        bool styled = false;
        auto isComment = [this, &styled, rangeEnd, textLength](int p) {
            if (!styled) {
                entryAM_->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L,
                                        long(entryAM_->ByteOfPos(std::min(rangeEnd + 1, textLength))));
                styled = true;
            }
            return entryLexer_->StyleName(entryAM_->StyleAtPos(p)) == QStringLiteral("Comment");
        };
        // The marks of an error lie inside the checked part: only that part
        // of the text is copied out, and only once an error needs it.
        QString partText;
        int partStart = 0, partEnd = -1;
        // The marks look one character past a command (a CR LF's LF).
        const auto readPart = [&](int start, int length) {
            const int needed = start + std::max(length, 1) + 1;
            if (partEnd >= 0 && start >= partStart && (needed < partEnd || partEnd == textLength))
                return;
            partStart = start >= rangeStart ? rangeStart : 0;
            partEnd = std::min(textLength, std::max(rangeEnd + 2, needed + 1));
            partText = entryAM_->TextRange(partStart, partEnd - partStart);
        };
        int b = 0;
        while (!shuttingDown_ && b < recordCount) {
            LocateCommandsAtCaret(true, b, -1, true);
            if (locatedByteCount_ <= 0 || !assist_)
                break;
            if (!LocatedCommandAccepted()) {
                ++syntaxErrorCount_;
                const int start = std::max(locatedTextStart_, 0);
                const int length = std::max(locatedTextLength_, 1);
                if (start == offeredErrorPos_)
                    offeredStillThere = true;
                readPart(start, length);
                const auto isCommentInPart = [&](int p) { return isComment(p + partStart); };
                for (const TTextMark &m : ErrorCommandMarks(partText, start - partStart, length, isCommentInPart))
                    AddUserRange(m.start + partStart, m.end + partStart, ErrorTag, QStringLiteral("ErrorStyle"));
            } else {
                for (const TTextMark &m : CodePageRuns(*records, b, locatedByteCount_, base, false, textLength))
                    AddUserRange(m.start, m.end, CodePageErrorTag, QStringLiteral("CodePageErrorStyle"));
            }
            b += locatedByteCount_;
        }
    }
    locatedByteCount_ = 0;
    locatedTextLength_ = 0;
    if (messagePage)
        return;
    if (!offeredStillThere)
        offeredErrorPos_ = -1;
    const int oldTotal = totalSyntaxErrors_;
    if (item >= 0 && item < int(items_.size()))
        items_[size_t(item)].ErrorCount = syntaxErrorCount_;
    int withErrors = 0;
    const int total = CountSyntaxErrors(withErrors);
    if (syntaxErrorCount_ != 0 && total >= oldTotal)
        syntaxErrorMsgTimer_.start(3000); // not while the user is still typing
    else
        SyntaxErrorMsgTimerTimer();
}

int TEditFrame::CountSyntaxErrors(int &itemsWithErrors)
{
    itemsWithErrors = 0;
    int total = 0;
    if (pageKind_ == em_commands || items_.empty()) {
        totalSyntaxErrors_ = syntaxErrorCount_;
        syntaxErrorAGB_->setEnabled(syntaxErrorCount_ > 0);
        return syntaxErrorCount_;
    }
    for (const TItemData &item : items_) {
        total += item.ErrorCount;
        if (item.ErrorCount > 0)
            ++itemsWithErrors;
    }
    totalSyntaxErrors_ = total;
    syntaxErrorAGB_->setEnabled(total > 0);
    return total;
}

QString TEditFrame::GetSyntaxErrorSummary()
{
    int items = 0;
    const int total = CountSyntaxErrors(items);
    return SyntaxErrorSummaryText(total, items);
}

void TEditFrame::SyntaxErrorMsgTimerTimer()
{
    // The summary waits for the pop-up to close.
    if (IsPopupOpen())
        return;
    syntaxErrorMsgTimer_.stop();
    if (!OnStatusText)
        return;
    const QString summary = GetSyntaxErrorSummary();
    OnStatusText(summary.isEmpty() ? 0 : 1, summary);
}

void TEditFrame::NextSyntaxErrorAExecute()
{
    std::vector<int> starts;
    for (const TUserRange &r : entryAM_->UserRanges()) {
        if (r.tag == ErrorTag)
            starts.push_back(r.start);
    }
    const int target = NextErrorTarget(starts, entryAM_->CaretPos());
    if (target >= 0) {
        entryAM_->SetCaretPos(target);
        entryAM_->ensureCursorVisible();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (!entryAM_->hasFocus()) {
        QPointer<TSyntaxMemo> memo(entryAM_);
        PostMainThreadCall([memo] {
            if (memo)
                memo->setFocus();
        });
    }
}
