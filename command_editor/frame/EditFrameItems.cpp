// The item blocks of the macro and message pages: appending and clearing
// them, the reload that rebuilds them all in one text, their ranges and
// protection, collapsing, header rewrites and the item access the lists use.
#include "command_editor/frame/EditFrame.h"

#include "command_editor/items/ItemBlocks.h"
#include "foundation/Characters.h"
#include "foundation/GuiThread.h"
#include "foundation/UserInteraction.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/kit/Actions.h"
#include "ui/memo/SyntaxMemo.h"
#include "foundation/FlagScope.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>

#include <algorithm>

namespace {

// Tag that marks the error ranges; EntryAMBeforeInsert looks for it to find a mark that a new line
// would land in.
constexpr int kErrorTag = 1;

// Block ranges are tagged with this base plus the item's number, so macro item 3 gets 1003 and
// message item 3 gets 1000003; RelinkItemRanges subtracts the base to get the number back.
int BlockTagBase(int pageKind) { return pageKind == em_messages ? 1000000 : 1000; }
// Header and end tags differ by page kind and stay below both block bases and apart from
// kErrorTag, so the tag alone tells a range's role.
int HeaderTag(int pageKind) { return pageKind == em_messages ? 4 : 2; }
int EndTag(int pageKind) { return pageKind == em_messages ? 5 : 3; }

// A flag set for the length of a scope, restored after it.

} // namespace

// The insert, delete and text hooks serve every page kind. The collapse actions and their updates
// exist only on the macro and message pages; the commands page returns before they are made.
void TEditFrame::InstallItemServices()
{
    entryAM_->OnBeforeInsert = [this](int position, QString &text, bool &accept) {
        EntryAMBeforeInsert(position, text, accept);
    };
    entryAM_->OnBeforeDelete = [this](int &position, int &count, bool &accept) {
        EntryAMBeforeDelete(position, count, accept);
    };
    connect(entryAM_, &TSyntaxMemo::TextInserted, this, [this](int position, int) { EntryAMTextChanged(position); });
    connect(entryAM_, &TSyntaxMemo::TextDeleted, this, [this](int position, int) { EntryAMTextChanged(position); });
    if (pageKind_ == em_commands)
        return;
    // Each action's shortcut works only while the focus is in this frame or its children, so two
    // frames never compete for the same keys.
    const auto make = [this](const char *name, const QString &caption, const QKeySequence &key, auto fn) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, fn);
        addAction(a);
        return a;
    };
    toggleCollapseA_ = make("ToggleCollapseA", tr("&Toggle Collapse State"),
                            QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)),
                            [this] { ToggleCurrentItemCollapsed(); });
    collapseAllA_ = make("CollapseAllA", tr("Collapse All Items"),
                         QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier, Qt::Key_Minus)),
                         [this] { SetAllCollapsed(true); });
    expandAllA_ = make("ExpandAllA", tr("Expand All Items"),
                       QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier, Qt::Key_Plus)),
                       [this] { SetAllCollapsed(false); });
    // The actions' update runs with every pass of the program's action
    // update, and at once when the entry's focus changes.
    connect(entryAM_, &TSyntaxMemo::FocusEntered, this, [this] { CanCollapseExpandUpdate(); });
    connect(entryAM_, &TSyntaxMemo::FocusLeft, this, [this] { CanCollapseExpandUpdate(); });
    // The idle hook holds a guarded pointer to the frame and is removed from the updater when the
    // frame is destroyed.
    if (TActionUpdater *updater = TActionUpdater::Instance()) {
        collapseUpdateHook_ = updater->AddIdleHook([frame = QPointer<TEditFrame>(this)] {
            if (frame)
                frame->CanCollapseExpandUpdate();
        });
        connect(this, &QObject::destroyed, updater, [updater, id = collapseUpdateHook_] { updater->RemoveIdleHook(id); });
    }
    // Run once now so the toggle action starts in the right state before the first idle pass.
    CanCollapseExpandUpdate();
    UpdateEntryTitle();
}

// Only the toggle action follows this state; the collapse-all and expand-all actions are never
// disabled here.
void TEditFrame::CanCollapseExpandUpdate()
{
    if (toggleCollapseA_)
        toggleCollapseA_->setEnabled(pageKind_ != em_commands && entryAM_->hasFocus() && currentItem_ >= 0);
}

// ------------------------------------------------------------ appending and clearing

void TEditFrame::ClearItems(bool endUpdate)
{
    // Expanding comes first, while the item records and their ranges still exist. With endUpdate
    // false the update begun here stays open, and the caller must end it.
    entryAM_->BeginUpdate();
    SetAllCollapsed(false);
    // The records go first: the text events of the clearing find no item.
    items_.clear();
    entryAM_->ClearUserRanges();
    entryAM_->SetText(QString());
    entryAM_->ClearUndo();
    if (endUpdate) {
        entryAM_->EndUpdate();
        entryAM_->viewport()->update();
    }
    currentItem_ = -1;
    currentBodyStart_ = 0;
    // An empty item page is read-only; a live AppendItemBlock lifts this before it inserts.
    if (pageKind_ != em_commands)
        entryAM_->setReadOnly(true);
    UpdateEntryTitle();
    KeepUserInterfaceAlive();
}

// Two modes. During a reload (itemsUpdating_ with a pending text) the block is added to the
// pending string and pendingItems_, and its ranges wait for EndItemsReload. Otherwise the block
// goes at the end of the editor text and gets its ranges at once. It returns false on the commands
// page and when a reload has no pending text. With three items, only index 3 is accepted.
bool TEditFrame::AppendItemBlock(const QString &name, int index, const QString &text, int codePage)
{
    if ((itemsUpdating_ && !pendingText_) || (pageKind_ != em_macros && pageKind_ != em_messages))
        return false;
    const bool reload = itemsUpdating_;
    // The number must be the block's place: checked before anything changes.
    if (index != int(reload ? pendingItems_.size() : items_.size()))
        return false;
    // Code page 0 stands for the system's ANSI code page.
    if (codePage == 0)
        codePage = GetAnsiCodePage();
    const bool messages = pageKind_ == em_messages;
    const QString header = ItemHeaderLine(messages, index, name, codePage);
    const QString endLine = ItemEndLine(messages);

    TItemData item;
    item.Changed = true;
    item.ErrorCount = 0;
    item.CodePage = codePage;
    item.Name = name;
    TBlockPositions p;
    if (reload) {
        p = AppendItemBlockText(*pendingText_, header, text, endLine);
    } else {
        // Live: the block goes in at the end; the ranges before it stay.
        QString block;
        const int length = entryAM_->TextLength();
        p = AppendItemBlockText(block, header, text, endLine);
        // The positions come back relative to the block alone and are moved by the current text
        // length: with 500 characters present, a header end at 20 becomes 520.
        for (int *pos : {&p.BlockStartPos, &p.HeaderEndPos, &p.EndLineStartPos, &p.BlockEndPos})
            *pos += length;
        // The flag is set only for this insert, so EntryAMTextChanged ignores the text event and
        // does not mark an item changed or select it.
        TFlagScope updating(itemsUpdating_);
        entryAM_->setReadOnly(false);
        entryAM_->InsertText(length, block);
    }
    item.BlockStartPos = p.BlockStartPos;
    item.HeaderEndPos = p.HeaderEndPos;
    item.EndLineStartPos = p.EndLineStartPos;
    item.BlockEndPos = p.BlockEndPos;
    item.BodyOffset = p.BodyOffset;
    item.BodyEndOffset = p.BodyEndOffset;
    if (reload) {
        pendingItems_.push_back(std::move(item));
        return true;
    }
    items_.push_back(std::move(item));
    // The new item is the last one, so its index is size minus one.
    CreateItemRanges(int(items_.size()) - 1);
    return true;
}

// Each item gets three ranges. The block range runs from the block start to two characters before
// the block end. The header range runs to two characters past the header end. The end range covers
// the end line.
void TEditFrame::CreateItemRanges(int n)
{
    if (n < 0 || n >= int(items_.size()))
        return;
    const bool messages = pageKind_ == em_messages;
    TItemData &item = items_[size_t(n)];
    item.BlockRange = AddUserRange(item.BlockStartPos, item.BlockEndPos - 2, BlockTagBase(pageKind_) + n,
                                   messages ? QStringLiteral("MessageStyle") : QStringLiteral("MacroStyle"));
    // Only the block range can be collapsed and highlights its lines.
    if (TUserRange *r = entryAM_->UserRange(item.BlockRange)) {
        r->collapsible = true;
        r->lineHighlight = true;
    }
    item.HeaderRange = AddUserRange(item.BlockStartPos, item.HeaderEndPos + 2, HeaderTag(pageKind_),
                                    messages ? QStringLiteral("MessageStartStyle") : QStringLiteral("MacroStartStyle"));
    item.EndRange = AddUserRange(item.EndLineStartPos, item.BlockEndPos, EndTag(pageKind_),
                                 messages ? QStringLiteral("MessageEndStyle") : QStringLiteral("MacroEndStyle"));
    // CheckSyntax can change the current item, so the item that was current before is selected
    // again if it still exists.
    const int previous = currentItem_;
    CheckSyntax(n, false, false);
    if (previous >= 0 && previous < int(items_.size()))
        SelectItem(previous, false);
}

// Ranges are made only for items whose BlockRange is below 0. With keepResponsive set, the
// interface gets a turn every 200 ms of work inside one range batch.
void TEditFrame::CreateMissingItemRanges(bool keepResponsive)
{
    QElapsedTimer clock;
    clock.start();
    entryAM_->BeginRangeBatch();
    for (int n = 0; n < int(items_.size()); ++n) {
        if (items_[size_t(n)].BlockRange >= 0)
            continue;
        CreateItemRanges(n);
        if (keepResponsive && clock.elapsed() >= 200) {
            KeepUserInterfaceAlive();
            clock.restart();
        }
    }
    entryAM_->EndRangeBatch();
}

// Ranges are indexes into the editor's list: removing an error range moves
// the ones behind it. Block ranges carry the item's number; a header range
// starts where its block starts, an end range lies inside its block.
void TEditFrame::RelinkItemRanges()
{
    // The first pass rebuilds the block links from the tags. For each item number, the first range
    // that carries it wins.
    if (items_.empty())
        return;
    const int base = BlockTagBase(pageKind_);
    const auto &ranges = entryAM_->UserRanges();
    for (TItemData &item : items_)
        item.BlockRange = -1;
    for (int i = 0; i < int(ranges.size()); ++i) {
        const int n = ranges[size_t(i)].tag - base;
        if (n >= 0 && n < int(items_.size()) && items_[size_t(n)].BlockRange < 0)
            items_[size_t(n)].BlockRange = i;
    }
    std::vector<int> starts;
    starts.reserve(items_.size());
    for (int n = 0; n < int(items_.size()); ++n)
        starts.push_back(GetItemStart(n));
    // The block whose start is the last one at or before a position.
    const auto blockAt = [&starts](int position) {
        const auto it = std::upper_bound(starts.begin(), starts.end(), position);
        return int(it - starts.begin()) - 1;
    };
    for (TItemData &item : items_)
        item.HeaderRange = item.EndRange = -1;
    for (int i = 0; i < int(ranges.size()); ++i) {
        const TUserRange &r = ranges[size_t(i)];
        if (r.tag != HeaderTag(pageKind_) && r.tag != EndTag(pageKind_))
            continue;
        const int n = blockAt(r.start);
        if (n < 0 || n >= int(items_.size()))
            continue;
        TItemData &item = items_[size_t(n)];
        // A header range counts only if it begins exactly at its block's start. For the end range,
        // the first one found inside the block is taken.
        if (r.tag == HeaderTag(pageKind_) && r.start == starts[size_t(n)] && item.HeaderRange < 0)
            item.HeaderRange = i;
        else if (r.tag == EndTag(pageKind_) && item.EndRange < 0)
            item.EndRange = i;
    }
}

// ------------------------------------------------------------ reload

void TEditFrame::BeginItemsReload(bool beginUpdate)
{
    // The cleared text is painted once, between the EndUpdate and the new BeginUpdate, and the
    // second update stays open until EndItemsReload. With beginUpdate false, the EndUpdate here
    // closes an update the caller already opened, such as the one ClearItems(false) leaves.
    itemsUpdating_ = true;
    pendingText_.reset();
    if (beginUpdate)
        entryAM_->BeginUpdate();
    pendingText_ = std::make_unique<QString>();
    entryAM_->ClearUserRanges();
    entryAM_->SetText(QString());
    entryAM_->EndUpdate();
    KeepUserInterfaceAlive();
    entryAM_->BeginUpdate();
    pendingItems_.clear();
}

// The assembled text is set in one call while itemsUpdating_ is still true, so EntryAMTextChanged
// ignores it. The undo history is cleared so the reload itself cannot be undone. The flag is
// cleared only before the ranges are created.
void TEditFrame::EndItemsReload(bool keepResponsive)
{
    entryAM_->setReadOnly(false);
    items_ = pendingItems_;
    entryAM_->SetText(pendingText_ ? *pendingText_ : QString());
    entryAM_->ClearUndo();
    itemsUpdating_ = false;
    CreateMissingItemRanges(keepResponsive);
    entryAM_->EndUpdate();
    KeepUserInterfaceAlive();
    pendingText_.reset();
    pendingItems_.clear();
    UpdateHexEntry(entryHexPanel_ && entryHexPanel_->isVisible());
    UpdateEntryTitle();
}

// ------------------------------------------------------------ collapsing

void TEditFrame::GetItemLines(int n, int &first, int &last) const
{
    first = last = 0;
    if (n < 0 || n >= int(items_.size()))
        return;
    entryAM_->RangeLines(items_[size_t(n)].BlockRange, first, last);
}

void TEditFrame::SetItemCollapsed(int n, bool collapse, bool refresh)
{
    if (n < 0 || n >= int(items_.size()))
        return;
    // The collapse state lives in the editor's block range, not in the item record.
    entryAM_->SetRangeCollapsed(items_[size_t(n)].BlockRange, collapse);
    if (refresh)
        RefreshEntry();
}

std::vector<uint8_t> TEditFrame::GetCollapsedStates() const
{
    std::vector<uint8_t> states;
    states.reserve(items_.size());
    for (const TItemData &item : items_)
        states.push_back(entryAM_->IsRangeCollapsed(item.BlockRange) ? 1 : 0);
    return states;
}

// The caret's item and its offset in the body are read before any line is hidden or shown.
void TEditFrame::SetAllCollapsed(bool collapse)
{
    int item = -1, offset = 0;
    GetCaretItemPosition(item, offset);
    // Expanding a text without hidden lines shows nothing new.
    if (collapse || entryAM_->SendScintilla(QsciScintillaBase::SCI_GETALLLINESVISIBLE) == 0) {
        for (int j = 0; j < int(items_.size()); ++j)
            SetItemCollapsed(j, collapse, false);
    }
    int p = 0;
    if (collapse) {
        int first = 0, last = 0;
        GetItemLines(currentItem_, first, last);
        entryAM_->SetCaretPos(entryAM_->LineStartPos(first));
    } else {
        // Expanding restores the caret to the same body offset. With a body at 400 and offset 12,
        // the caret goes to 411 before the repaint and to 412 after it.
        p = ItemOffsetToTextPos(item, offset);
        entryAM_->SetCaretPos(std::max(0, p - 1));
    }
    RefreshEntry();
    if (!collapse)
        entryAM_->SetCaretPos(p);
}

// An invalid n also gives first == last, so it returns before items_ is indexed.
void TEditFrame::ToggleItemCollapsed(int n)
{
    int first = 0, last = 0;
    GetItemLines(n, first, last);
    if (first == last)
        return;
    SetItemCollapsed(n, !entryAM_->IsRangeCollapsed(items_[size_t(n)].BlockRange), true);
}

void TEditFrame::ToggleCurrentItemCollapsed()
{
    if (currentItem_ >= 0)
        ToggleItemCollapsed(currentItem_);
}

// ------------------------------------------------------------ item access

std::optional<QByteArray> TEditFrame::GetItemBytes(int n)
{
    // A changed item is compiled before its bytes are handed out. If it is still marked changed
    // afterwards, the compile failed and the result is empty.
    if (n < 0 || n >= int(items_.size()))
        return std::nullopt;
    if (items_[size_t(n)].Changed) {
        // The dump reads the current item's records on its worker.
        if (n == currentItem_)
            CancelEntryHexJob();
        CompileItem(n);
        // A failed compile was reported; the caller keeps what it had.
        if (items_[size_t(n)].Changed)
            return std::nullopt;
    }
    const std::vector<uint8_t> &bytes = items_[size_t(n)].Bytes;
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

QString TEditFrame::GetItemDisplayText(int n)
{
    const std::optional<QByteArray> bytes = GetItemBytes(n);
    if (!bytes || bytes->isEmpty())
        return QString();
    // Empty or failed bytes give an empty string before decoding is tried.
    const std::vector<uint8_t> data(bytes->begin(), bytes->end());
    return DecodeItemDisplayText(data, items_[size_t(n)].Positions, GetItemCodePage(n), pageKind_ == em_messages);
}

namespace {

// Replaces span (relative to the header) of the header range's text; the
// difference in length, or nothing when the header has no such part.
std::optional<int> RewriteHeader(TSyntaxMemo *memo, const TUserRange *header, TTextSpan (*find)(const QString &),
                                 const QString &replacement)
{
    // Returns how much the header grew. Replacing a 3-character name with a 6-character one gives
    // +3, which the callers add to the body offset.
    if (!header)
        return std::nullopt;
    const TTextSpan span = find(memo->TextRange(header->start, header->end - header->start));
    if (span.start < 0)
        return std::nullopt;
    const int at = header->start + span.start;
    memo->DeleteText(at, span.length);
    memo->InsertText(at, replacement);
    return int(replacement.size()) - span.length;
}

} // namespace

// The rewrite runs under itemsUpdating_, so a name change does not mark the item changed or post a
// text notification. The stored name is updated even when the header has no name part.
void TEditFrame::SetItemName(int n, const QString &name)
{
    if (n < 0 || n >= int(items_.size()))
        return;
    {
        // Program writes: the read-only rules are the user's, not ours.
        TFlagScope updating(itemsUpdating_);
        const std::optional<int> grown =
            RewriteHeader(entryAM_, entryAM_->UserRange(items_[size_t(n)].HeaderRange), HeaderNameSpan, name);
        if (grown)
            items_[size_t(n)].BodyOffset += *grown;
        if (n == currentItem_)
            currentBodyStart_ = GetItemBodyStart(n);
    }
    items_[size_t(n)].Name = name;
    UpdateEntryTitle();
}

// The body start moves with the header's new length, and Changed makes GetItemBytes compile the
// item again with the new page.
void TEditFrame::SetItemCodePage(int n, int codePage)
{
    if (n < 0 || n >= int(items_.size()))
        return;
    {
        TFlagScope updating(itemsUpdating_);
        const std::optional<int> grown = RewriteHeader(entryAM_, entryAM_->UserRange(items_[size_t(n)].HeaderRange),
                                                       HeaderCodePageSpan, QString::number(codePage));
        if (grown)
            items_[size_t(n)].BodyOffset += *grown;
        items_[size_t(n)].CodePage = codePage;
        // Its bytes must follow the new page, also when it is not current.
        items_[size_t(n)].Changed = true;
        if (n == currentItem_)
            currentBodyStart_ = GetItemBodyStart(n);
    }
    EntryAMChange();
}

void TEditFrame::SetCodePage(int codePage)
{
    if (codePage != entryCodePage_)
        SetEntryCodePage(codePage);
}

void TEditFrame::SetTempEditorText(const QString &text) { tempAM_->SetText(text); }

// The offset is counted from the current item's body start; with no current item it is the plain
// caret position. ItemOffsetToTextPos turns it back into a position.
void TEditFrame::GetCaretItemPosition(int &item, int &offset) const
{
    item = currentItem_;
    const int bodyStart = currentItem_ >= 0 && currentItem_ < int(items_.size()) ? GetItemBodyStart(currentItem_) : 0;
    offset = entryAM_->CaretPos() - bodyStart;
}

// An index past the items gives the caret position as it is; a negative one counts the offset from
// the start of the text.
int TEditFrame::ItemOffsetToTextPos(int n, int offset) const
{
    if (n >= int(items_.size()))
        return entryAM_->CaretPos();
    return (n < 0 ? 0 : GetItemBodyStart(n)) + offset;
}

// When the item's last line number is at or beyond the number of lines on screen, the item's first
// line goes to the top; otherwise the view scrolls to the top of the text. The caret is clamped
// into the text.
void TEditFrame::ScrollToItem(int n, int offset)
{
    int first = 0, last = 0;
    GetItemLines(n, first, last);
    const long onScreen = entryAM_->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
    entryAM_->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, onScreen < last ? first : 0);
    entryAM_->SetCaretPos(std::clamp(ItemOffsetToTextPos(n, offset), 0, entryAM_->TextLength()));
    // The component tells of caret moves when it repaints; the item under
    // the caret is current at once.
    if (isSetUp_ && !itemsUpdating_)
        FollowCaretItem();
}

void TEditFrame::RefreshEntry() { entryAM_->viewport()->repaint(); }

// Nothing happens while the mode key is held or the entry already has the focus.
void TEditFrame::FocusEntry()
{
    if (IsModeKeyDown() || entryAM_->hasFocus())
        return;
    SafeSetFocus(entryAM_);
}

void TEditFrame::SetEntryFocus() { SafeSetFocus(entryAM_); }

bool TEditFrame::EntryEmpty() const { return entryAM_->IsEmpty(); }

// Item numbers count from 0, for example "Macro #2 - Name", and an unnamed item shows "(No Name)".
QString TEditFrame::EntryTitle() const
{
    if (pageKind_ == em_commands)
        return QStringLiteral("Commands to Vyla");
    const bool messages = pageKind_ == em_messages;
    if (currentItem_ < 0 || currentItem_ >= int(items_.size()))
        return messages ? QStringLiteral("Messages") : QStringLiteral("Macros");
    const QString &name = items_[size_t(currentItem_)].Name;
    return (messages ? QStringLiteral("Message") : QStringLiteral("Macro")) +
           QStringLiteral(" #%1 - %2").arg(currentItem_).arg(name.isEmpty() ? QStringLiteral("(No Name)") : name);
}

void TEditFrame::UpdateEntryTitle()
{
    if (pageKind_ == em_commands || !entryLabel_)
        return;
    // Item names come from files and devices: shown as they stand.
    entryLabel_->setTextFormat(Qt::PlainText);
    const QString title = EntryTitle();
    // The label is set only when the title changed, which avoids relayout on every call.
    if (entryLabel_->text() != title)
        entryLabel_->setText(title);
}

// ------------------------------------------------------------ user edits

void TEditFrame::EntryAMBeforeInsert(int position, QString &text, bool &accept)
{
    // On item pages, nothing may be inserted at position 0 or at or after the end of the text, so
    // text before the first block or after the last one never arises.
    if (pageKind_ != em_commands && (position <= 0 || position >= entryAM_->TextLength()))
        accept = false;
    if (!accept)
        return;
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))) {
        // A new line inside an error mark would spread the mark over it.
        const auto &ranges = entryAM_->UserRanges();
        // Only the first error mark that holds the position is removed. Removing it shifts the
        // indexes of the ranges behind it, so the item links are rebuilt.
        for (int i = 0; i < int(ranges.size()); ++i) {
            if (ranges[size_t(i)].tag == kErrorTag && ranges[size_t(i)].start <= position &&
                position <= ranges[size_t(i)].end) {
                entryAM_->RemoveUserRange(i);
                RelinkItemRanges();
                break;
            }
        }
    }
}

// A delete is clipped to the body of the item where it starts. With a body from 100 to 149, a
// delete of 20 at 140 shrinks to 10. A delete of 10 at 95 in that item becomes 5 at 100. The item
// is marked changed even when nothing is left to delete. Positions outside any item pass through
// unchanged.
void TEditFrame::EntryAMBeforeDelete(int &position, int &count, bool &accept)
{
    (void)accept;
    const int n = ItemIndexAtPos(position);
    if (n < 0)
        return;
    const int bodyStart = GetItemBodyStart(n), bodyEnd = GetItemBodyEnd(n) + 1;
    const int start = std::max(position, bodyStart);
    const int end = std::min(position + count, bodyEnd);
    position = start;
    count = std::max(0, end - start);
    items_[size_t(n)].Changed = true;
}

// Changes made under itemsUpdating_ are not treated as edits. An edit in another item makes that
// item current.
void TEditFrame::EntryAMTextChanged(int position)
{
    if (itemsUpdating_)
        return;
    const int n = ItemIndexAtPos(position);
    if (n < 0)
        return;
    items_[size_t(n)].Changed = true;
    if (n != currentItem_)
        SelectItem(n, true);
    // One notification per change, after the editor has finished it.
    if (notifyPending_)
        return;
    // One notification per pass of the event loop, however many text events come before it runs.
    notifyPending_ = true;
    QPointer<TEditFrame> self(this);
    PostMainThreadCall([self] {
        if (self)
            self->NotifyItemTextChanged();
    });
}

// The notification reports the item that is current when it runs, which is the last one edited.
void TEditFrame::NotifyItemTextChanged()
{
    notifyPending_ = false;
    if (OnItemTextChanged)
        OnItemTextChanged(currentItem_);
}
