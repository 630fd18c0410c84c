// Entry compilation, change tracking, command location and sending.
#include "command_editor/frame/EditFrame.h"

#include "command_editor/codec/InterpretCommand.h"
#include "foundation/Characters.h"
#include "foundation/GuiThread.h"
#include "foundation/MyRegistry.h"
#include "foundation/UserInteraction.h"
#include "ui/memo/SyntaxMemo.h"

#include <algorithm>

namespace {

// The codec when the program has none (tools and tests): the per-call
// parse needs only an instance.
TInterpretCommand &Codec()
{
    // Uses the program's codec when one exists. Otherwise a function-local static codec is made on
    // first use and kept for every later call.
    if (TInterpretCommand *codec = GetProgramInterpretCommand())
        return *codec;
    static TInterpretCommand own;
    return own;
}

// Set while HighlightCurrentCommand is changing the editor, so a nested call made meanwhile
// returns at once.
bool highlightGuard = false;

} // namespace

// ------------------------------------------------------------ change tracking

void TEditFrame::EntryAMChange()
{
    // The current item is marked even while items are being rebuilt, so it is recompiled later.
    if (currentItem_ >= 0 && currentItem_ < int(items_.size()))
        items_[size_t(currentItem_)].Changed = true;
    if (itemsUpdating_)
        return;
    // Each change restarts the 200 ms timer. A burst of keystrokes therefore leads to one compile,
    // 200 ms after the last one.
    if (isSetUp_ && pageActive_) {
        changeTimer_.stop();
        changeTimer_.setInterval(200);
        changeTimer_.start();
    }
    // Bookmarks of a text that is gone would mark nothing.
    if (entryAM_->IsEmpty())
        entryAM_->ClearBookmarks();
}

void TEditFrame::ChangeTimerTimer()
{
    changeTimer_.stop();
    // Changes made by the frame itself (programTextChange_) and changes on an inactive page start
    // no compile.
    if (!isSetUp_ || programTextChange_ || !pageActive_)
        return;
    try {
        RemoveCommandHighlight();
        QPointer<TEditFrame> self(this);
        // The hex refresh is queued for the main thread. The QPointer skips it if the frame is
        // destroyed before it runs.
        PostMainThreadCall([self] {
            if (self)
                self->RefreshHexAfterChange();
        });
        // The syntax check follows 200 ms later.
        syntaxCheckTimer_.start(200);
    } catch (const std::exception &e) {
        ReportInternalError(e);
    }
}

void TEditFrame::RefreshHexAfterChange()
{
    if (!isSetUp_ || shuttingDown_)
        return;
    ++refreshCount_;
    try {
        // The entry is always compiled; the hex view is redrawn only while its panel is visible.
        UpdateHexEntry(entryHexPanel_->isVisible());
    } catch (const std::exception &e) {
        ReportInternalError(e);
    }
}

// No exception may leave a compile: it runs from timers and handlers. A
// failure keeps the unit's old bytes and says why.
bool TEditFrame::CompileText(const QString &text, int codePage, QByteArray &bytes, TVRawPosInfo &positions)
{
    ++compileCount_;
    try {
        // Parses from offset 0 in textMode_ with the given code page. bytes and positions are
        // replaced only on success.
        TParseResult r = Codec().ParseString(text, 0, textMode_, codePage);
        bytes = std::move(r.Bytes);
        positions = std::move(r.PosInfo);
        return true;
    } catch (const std::exception &e) {
        ReportInternalError(e);
    } catch (...) {
        // Reports exceptions that are not std::exception, which the clause above does not catch.
        ShowMsgBox(QStringLiteral("Internal error\fTEditFrame::CompileText() - unknown error"), MB_ICONHAND);
    }
    return false;
}

void TEditFrame::UpdateHexEntry(bool showHex)
{
    CompileEntry();
    if (showHex)
        UpdateEntryHex(false);
}

void TEditFrame::CompileEntry()
{
    // With no current item (the commands page), the whole text is compiled into entryBytes_ and
    // entryPositions_. A failed compile keeps the old values.
    if (currentItem_ < 0) {
        QByteArray bytes;
        TVRawPosInfo positions;
        if (CompileText(entryAM_->Text(), entryCodePage_, bytes, positions)) {
            entryBytes_.assign(reinterpret_cast<const uint8_t *>(bytes.constData()),
                               reinterpret_cast<const uint8_t *>(bytes.constData()) + bytes.size());
            entryPositions_ = std::move(positions);
        }
        return;
    }
    if (currentItem_ >= int(items_.size()))
        return;
    // An item is recompiled only when marked Changed; entryBytes_ then copies that item's bytes.
    // The item's records stay in the item.
    if (items_[size_t(currentItem_)].Changed)
        CompileItem(currentItem_);
    entryBytes_ = items_[size_t(currentItem_)].Bytes;
}

void TEditFrame::CompileItem(int n)
{
    if (n < 0 || n >= int(items_.size()))
        return;
    QByteArray bytes;
    TVRawPosInfo positions;
    // A failed compile returns before Changed is cleared, so the next compile tries again.
    if (!CompileText(GetItemText(n), GetItemCodePage(n), bytes, positions))
        return;
    TItemData &item = items_[size_t(n)];
    item.Bytes.assign(reinterpret_cast<const uint8_t *>(bytes.constData()),
                      reinterpret_cast<const uint8_t *>(bytes.constData()) + bytes.size());
    item.Positions = std::move(positions);
    item.Changed = false;
}

void TEditFrame::SelectItem(int n, bool showHex)
{
    const int previous = currentItem_;
    if (n < 0 || n >= int(items_.size()))
        return;
    currentItem_ = n;
    // Records hold positions relative to the body's start. currentBodyStart_ translates between
    // them and text positions for the current item.
    currentBodyStart_ = GetItemBodyStart(n);
    if (n != previous)
        UpdateEntryTitle();
    entryBytes_ = items_[size_t(n)].Bytes;
    // Showing a changed or different item uses the caller's showHex. Reselecting an unchanged item
    // follows whether the hex panel is visible.
    if (items_[size_t(n)].Changed || n != previous)
        UpdateHexEntry(showHex);
    else
        UpdateHexEntry(entryHexPanel_->isVisible());
}

void TEditFrame::SetEntryCodePage(int codePage)
{
    entryCodePage_ = codePage;
    // A new code page is treated as a text change, so the text is compiled again with it.
    EntryAMChange();
}

int TEditFrame::ItemIndexAtPos(int position) const
{
    for (size_t i = 0; i < items_.size(); ++i) {
        // Both ends are inclusive. Where two ranges share a position, the lower index wins.
        if (GetItemStart(int(i)) <= position && GetItemEnd(int(i)) >= position)
            return int(i);
    }
    return -1;
}

namespace {

const TUserRange *RangeOf(const TSyntaxMemo *memo, const std::vector<TItemData> &items, int n)
{
    if (n < 0 || n >= int(items.size()))
        return nullptr;
    // BlockRange indexes the editor's user ranges; a missing or out-of-range index yields null.
    const int r = items[size_t(n)].BlockRange;
    const auto &ranges = memo->UserRanges();
    return r >= 0 && r < int(ranges.size()) ? &ranges[size_t(r)] : nullptr;
}

} // namespace

int TEditFrame::GetItemStart(int n) const
{
    const TUserRange *r = RangeOf(entryAM_, items_, n);
    return r ? r->start : 0;
}

int TEditFrame::GetItemEnd(int n) const
{
    const TUserRange *r = RangeOf(entryAM_, items_, n);
    return r ? r->end : 0;
}

int TEditFrame::GetItemBodyStart(int n) const
{
    const TUserRange *r = RangeOf(entryAM_, items_, n);
    // With no range, the getters fall back to 0 for the starts and the end, and to the text length
    // for the body end.
    return r ? r->start + items_[size_t(n)].BodyOffset : 0;
}

int TEditFrame::GetItemBodyEnd(int n) const
{
    const TUserRange *r = RangeOf(entryAM_, items_, n);
    return r ? r->end + items_[size_t(n)].BodyEndOffset : entryAM_->TextLength();
}

QString TEditFrame::GetItemText(int n) const
{
    if (n < 0 || n >= int(items_.size()))
        return QString();
    const int a = GetItemBodyStart(n), b = GetItemBodyEnd(n);
    // The body end is inclusive. For example, a=10 and b=15 give 6 characters.
    return b >= a ? entryAM_->TextRange(a, b - a + 1) : QString();
}

int TEditFrame::GetItemCodePage(int n) const
{
    return n >= 0 && n < int(items_.size()) ? items_[size_t(n)].CodePage : GetAnsiCodePage();
}

const TVRawPosInfo *TEditFrame::GetItemPosInfo(int n) const
{
    // A negative n means the current item. With no current item, the whole-text records are used,
    // and an n beyond the items gives null.
    if (n < 0)
        n = currentItem_;
    if (n < 0)
        return &entryPositions_;
    return n < int(items_.size()) ? &items_[size_t(n)].Positions : nullptr;
}

int TEditFrame::FindPosRecord(const TVRawPosInfo *records, int position, bool backward) const
{
    if (!records || records->empty())
        return -1;
    // For example, with the body starting at 100, position 120 gives r = 20.
    const int r = position - currentBodyStart_;
    // A byte with no command (-1) stands before the first introducer, and
    // also behind any character whose code is the introducer itself (a
    // message's text in some code pages): such runs may lie anywhere. The
    // other records rise with the text, so the search runs over them and
    // steps across the runs: key(i) is the command start of the nearest
    // record with one, after i for the forward search, before it backward.
    const TVRawPosInfo &v = *records;
    const int n = int(v.size());
    const auto next = [&v, n](int i) {
        while (i < n && v[size_t(i)].CommandStart < 0)
            ++i;
        return i; // n: none
    };
    const auto previous = [&v](int i) {
        while (i >= 0 && v[size_t(i)].CommandStart < 0)
            --i;
        return i; // -1: none
    };
    // Trace with command starts [-1,0,0,5,5,-1,5,9]. Forward with r=5 returns 3, the first record
    // whose command starts at or after r. Backward with r=5 returns 6, the last record whose
    // command starts at or before r; the -1 at index 5 is stepped over.
    int lo = 0, hi = n;
    if (backward) {
        // The first index whose key lies beyond r; the answer stands before it.
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            const int k = previous(mid);
            if (k < 0 || v[size_t(k)].CommandStart <= r)
                lo = mid + 1;
            else
                hi = mid;
        }
        // If lo is 0, previous(-1) gives -1, so there is no match.
        return previous(lo - 1);
    }
    // The first index whose key reaches r.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const int k = next(mid);
        if (k < n && v[size_t(k)].CommandStart < r)
            lo = mid + 1;
        else
            hi = mid;
    }
    const int k = next(lo);
    return k < n ? k : -1;
}

// ------------------------------------------------------------ location

int TEditFrame::CommandIndexAt(int position) const
{
    if (entryAM_->IsEmpty())
        return -1;
    // -1 means the selection's start when there is a selection, otherwise the caret.
    if (position == -1)
        position = HasSelection() ? entryAM_->SelStart() : entryAM_->CaretPos();
    if (position < 0)
        return -1;
    const TVRawPosInfo *records = GetItemPosInfo(-1);
    // The backward search finds the last record at or before the position. A forward search on
    // that record's command start then gives the command's first byte. In the trace above, r=7
    // leads to 6, then 3.
    const int k = FindPosRecord(records, position, true);
    if (k < 0)
        return -1;
    return FindPosRecord(records, (*records)[size_t(k)].CommandStart + currentBodyStart_, false);
}

QString TEditFrame::LocateCommandsAtCaret(bool quiet, int b, int p, bool allowAfter)
{
    RemoveCommandHighlight();
    const bool given = b >= 0;
    const int caret = entryAM_->CaretPos();
    const bool selection = HasSelection();
    int s;
    // b is the first byte of a command and p a caret-like position; negative values take them from
    // the caret or selection. A user selection, when not quiet, starts the search at its start.
    if (selection && !quiet && b < 0 && p < 0)
        s = entryAM_->SelStart();
    else
        s = p >= 0 ? p : caret;
    if (p < 0)
        p = caret;
    if (b < 0)
        b = CommandIndexAt(s);
    const TVRawPosInfo *records = GetItemPosInfo(-1);
    // With no command found, the located fields are cleared and an empty string is returned.
    if (b < 0 || !records || b >= int(records->size())) {
        locatedByteStart_ = -1;
        locatedByteCount_ = 0;
        return QString();
    }
    const int textLength = entryAM_->TextLength();
    const int first = (*records)[size_t(b)].CommandStart + currentBodyStart_;
    locatedByteStart_ = b;
    // The scan looks for the first character whose command starts after first. Without a selection
    // it starts just after first. With a selection it starts at the selection's end, so the run
    // covers every command up to there.
    int scan = (!selection || quiet) ? first + 1 : entryAM_->SelStart() + entryAM_->SelLength();
    int lastByte = -1;
    int lastEnd = 0;
    while (scan < textLength) {
        const int e = FindPosRecord(records, scan, false);
        // Reaching a byte with no command ends the scan without a match, so the run extends to the
        // last record.
        if (e < 0 || (*records)[size_t(e)].CommandStart < 0)
            break;
        if ((*records)[size_t(e)].CommandStart + currentBodyStart_ > first) {
            lastByte = e - 1;
            lastEnd = (*records)[size_t(e - 1)].TextEnd + currentBodyStart_;
            break;
        }
        ++scan;
    }
    if (lastByte < 0) {
        lastByte = int(records->size()) - 1;
        lastEnd = records->back().TextEnd + currentBodyStart_;
    }
    locatedByteCount_ = lastByte - b + 1;
    locatedTextStart_ = first;
    // TextEnd is inclusive, hence the + 1.
    locatedTextLength_ = lastEnd - first + 1;
    // Quiet calls return an empty string, and mostly zero the length, in three cases. Either p
    // lies before the command, or the command ends before the caret when allowAfter is false, or a
    // space or brace lies between its end and p.
    if (quiet) {
        if (p < first) {
            if (!given)
                locatedTextLength_ = 0;
            return QString();
        }
        if (!allowAfter && lastEnd + 1 < caret) {
            locatedTextLength_ = 0;
            return QString();
        }
        if (lastEnd + 1 < p) {
            const QString text = entryAM_->Text();
            for (int i = std::min(p, int(text.size()) - 1); i >= lastEnd && i >= 0; --i) {
                const QChar c = text[i];
                if ((c == u' ' || c == u'{' || c == u'}') && !given) {
                    locatedTextLength_ = 0;
                    return QString();
                }
            }
        }
    } else {
        // Non-quiet calls also highlight the run in the entry editor.
        highlightStart_ = locatedTextStart_;
        highlightLength_ = locatedTextLength_;
        HighlightCurrentCommand(true, true);
    }
    return entryAM_->TextRange(locatedTextStart_, locatedTextLength_);
}

const QByteArray *TEditFrame::GetLocatedCommandBytes()
{
    if (locatedByteStart_ < 0 || locatedByteCount_ <= 0)
        return nullptr;
    locatedBytes_.clear();
    // Clamped to entryBytes_. The pointer stays the same between calls, but the contents are
    // overwritten by the next call.
    const int end = std::min(locatedByteStart_ + locatedByteCount_, int(entryBytes_.size()));
    if (end > locatedByteStart_)
        locatedBytes_.append(reinterpret_cast<const char *>(entryBytes_.data()) + locatedByteStart_,
                             end - locatedByteStart_);
    return &locatedBytes_;
}

const std::vector<uint8_t> *TEditFrame::GetEntryBytes()
{
    // Recompiles first, so the bytes match the current text.
    UpdateHexEntry(false);
    return &entryBytes_;
}

void TEditFrame::HighlightCurrentCommand(bool on, bool refreshHex)
{
    (void)refreshHex; // the entry hex view marks nothing until it exists
    if (highlightLength_ == 0 || highlightGuard)
        return;
    highlightGuard = true;
    // The handlers that check programTextChange_ skip this change to the text's colouring.
    programTextChange_ = true;
    if (on) {
        // The highlight takes the place of the selection; the caret stays.
        const int caret = entryAM_->CaretPos();
        entryAM_->ClearSelection();
        entryAM_->SetCaretPos(caret);
        entryAM_->SetRangeBackground(highlightStart_, highlightLength_, commandHighlightColor_);
    } else {
        // Taking the colour off leaves the user's selection alone.
        entryAM_->ClearRangeBackground(highlightStart_, highlightLength_);
        // A zero length marks that no highlight is shown; RemoveCommandHighlight tests it.
        highlightLength_ = 0;
    }
    programTextChange_ = false;
    highlightGuard = false;
}

void TEditFrame::RemoveCommandHighlight()
{
    if (highlightLength_ > 0)
        HighlightCurrentCommand(false, false);
}

void TEditFrame::KeepSelectionVisible(bool keep)
{
    // The component draws the selection while unfocused as well.
    (void)keep;
}

void TEditFrame::EntryAMCaretPosChanged()
{
    // Caret moves during item rebuilds and the frame's own changes are ignored.
    if (!isSetUp_ || itemsUpdating_ || programTextChange_)
        return;
    FollowCaretItem();
    RemoveCommandHighlight();
}

void TEditFrame::FollowCaretItem()
{
    // A caret outside every item leaves the current item as it is.
    const int i = ItemIndexAtPos(entryAM_->CaretPos());
    if (i >= 0 && i != currentItem_) {
        SelectItem(i, true);
        if (OnCurrentItemChanged)
            OnCurrentItemChanged(currentItem_);
    }
}

void TEditFrame::EntryAMExit() { RemoveCommandHighlight(); }

// ------------------------------------------------------------ sending

bool TEditFrame::SelectionCoversAllCommands() const
{
    // From the first command's backslash to the last byte's character:
    // sending the selection is sending the complete text.
    const TVRawPosInfo *records = GetItemPosInfo(-1);
    // The selection's start must lie in the first command (byte 0).
    if (!records || records->empty() || CommandIndexAt(-1) != 0)
        return false;
    const int start = entryAM_->SelStart(), end = start + entryAM_->SelLength();
    // Example: with the body at 100, the first command start at 0 and the last TextEnd at 57, the
    // selection 100–158 covers everything.
    return start <= records->front().CommandStart + currentBodyStart_ &&
           end > records->back().TextEnd + currentBodyStart_;
}

bool TEditFrame::LocatedCommandAccepted()
{
    const QByteArray *located = GetLocatedCommandBytes();
    const std::vector<uint8_t> bytes =
        located ? std::vector<uint8_t>(located->begin(), located->end()) : std::vector<uint8_t>();
    int width = 0;
    bool notACommand = false;
    // Without assist_, every command is accepted.
    if (!assist_)
        return true;
    assist_->GetCommandHint(&bytes, width, notACommand, true);
    return !notACommand;
}

int TEditFrame::CountCommandErrors(int firstByte, int byteCount)
{
    const TVRawPosInfo *records = GetItemPosInfo(-1);
    // Errors are never counted on the messages page, nor without assist_.
    if (pageKind_ == em_messages || !assist_ || !records)
        return 0;
    // The walk locates quietly, command by command: what was located and
    // highlighted before comes back afterwards.
    const int saved[] = {locatedByteStart_, locatedByteCount_, locatedTextStart_, locatedTextLength_};
    const int shownStart = highlightStart_, shownLength = highlightLength_;
    const int end = std::min(firstByte + byteCount, int(records->size()));
    int errors = 0;
    for (int b = std::max(firstByte, 0); b < end;) {
        LocateCommandsAtCaret(true, b, -1, true);
        // Stops when nothing is located; otherwise b would never advance.
        if (locatedByteCount_ <= 0)
            break;
        if (!LocatedCommandAccepted())
            ++errors;
        b += locatedByteCount_;
    }
    locatedByteStart_ = saved[0];
    locatedByteCount_ = saved[1];
    locatedTextStart_ = saved[2];
    locatedTextLength_ = saved[3];
    // LocateCommandsAtCaret removes any highlight first, so the user's highlight is redrawn only
    // if the walk removed it.
    if (shownLength > 0 && highlightLength_ == 0) {
        highlightStart_ = shownStart;
        highlightLength_ = shownLength;
        HighlightCurrentCommand(true, false);
    }
    return errors;
}

bool TEditFrame::ConfirmSendWithErrors(int errors)
{
    if (errors <= 0)
        return true;
    const QString key = QStringLiteral("SendWithSyntaxErrors");
    // For example, 1 error reads "1 syntax error" and 3 read "3 syntax errors". ID_NOTSHOWN comes
    // back when the user has switched this question off.
    const int answer = ShowMsgBox(
        QStringLiteral("Send commands with syntax errors?\fThe commands contain %1 syntax error%2. Send anyway?")
            .arg(QString::number(errors), errors > 1 ? QStringLiteral("s") : QString()),
        MB_YESNO | MB_ICONEXCLAMATION, key, QStringLiteral("Send without asking when commands contain errors"));
    if (answer == IDYES || answer == ID_NOTSHOWN)
        return true;
    // Only a yes is remembered: a ticked box with a no would otherwise
    // send without asking from then on.
    TMyRegistry().WriteInteger(key, 0, QStringLiteral("Messages"));
    return false;
}

bool TEditFrame::SendCommandText(const TSendBytes &send)
{
    try {
        RemoveCommandHighlight();
        // Bytes and records must belong to the text as it is now, also when
        // the change timer has not run since the last keystroke.
        UpdateHexEntry(false);
        bool located = false;
        // A selection over every command is the complete text, not a part.
        if (HasSelection() && CommandIndexAt(-1) != -1 && !SelectionCoversAllCommands()) {
            KeepSelectionVisible(true);
            LocateCommandsAtCaret(false, -1, -1, false);
            const int answer = ShowMsgBox(
                QStringLiteral("Commands will be sent partially only\fNote that the currently highlighted selection "
                               "of the commands will be sent only.\n\nTo send the complete command text unselect "
                               "first."),
                65, QStringLiteral("PartiallySendCommand"));
            KeepSelectionVisible(false);
            // Only OK, or a suppressed box, goes on with the partial send.
            if (answer != IDOK && answer != ID_NOTSHOWN)
                return false;
            located = true;
        }
        // The partial send counts errors only in the located run; the full send counts them over
        // every byte.
        const int errors = located ? CountCommandErrors(locatedByteStart_, locatedByteCount_)
                                   : CountCommandErrors(0, int(entryBytes_.size()));
        if (!ConfirmSendWithErrors(errors))
            return false;
        // The response view is cleared and shown before the bytes go out.
        ClearResponse();
        SetResponseVisible(true);
        QByteArray bytes;
        if (located) {
            const QByteArray *part = GetLocatedCommandBytes();
            if (!part)
                return false;
            bytes = *part;
        } else {
            const std::vector<uint8_t> *all = GetEntryBytes();
            bytes = QByteArray(reinterpret_cast<const char *>(all->data()), qsizetype(all->size()));
        }
        // With no send callback, nothing is sent and false is returned.
        return send && send(bytes);
    } catch (const std::exception &e) {
        ReportInternalError(e);
        return false;
    }
}

// Busy while items are rebuilt, during shutdown, before setup ends, or while a pop-up is open.
bool TEditFrame::IsBusy() const { return itemsUpdating_ || shuttingDown_ || !isSetUp_ || IsPopupOpen(); }

bool TEditFrame::CanSendCommandAtCaret() const { return entryAM_->hasFocus() && CommandIndexAt(-1) != -1; }

bool TEditFrame::SendCommandAtCaret(const TSendBytes &send)
{
    try {
        UpdateHexEntry(false);
        // Unlike SendCommandText, this always sends only the command run at the caret,
        // highlighted, and it counts errors only there.
        LocateCommandsAtCaret(false, -1, -1, false);
        if (locatedByteStart_ < 0)
            return false;
        if (!ConfirmSendWithErrors(CountCommandErrors(locatedByteStart_, locatedByteCount_)))
            return false;
        ClearResponse();
        SetResponseVisible(true);
        const QByteArray *bytes = GetLocatedCommandBytes();
        return bytes && send && send(*bytes);
    } catch (const std::exception &e) {
        ReportInternalError(e);
        return false;
    }
}
