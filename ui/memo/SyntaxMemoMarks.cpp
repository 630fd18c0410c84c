// The adapter's marks: numbered bookmarks, search marks and the marker
// stack. Bookmarks and markers are component markers, so they follow the
// lines as text changes; each remembers its column within the line.
#include "ui/memo/SyntaxMemo.h"

#include <QPainter>

#include <algorithm>

namespace {

// Margin 1 shows the bookmark symbols; turning bookmarks off sets its width to 0 rather than
// redefining it.
constexpr int BookmarkMargin = 1;
// Indicator number used by every search-mark call in this file; each of them selects it as current
// before filling, clearing or reading.
constexpr int SearchIndicator = 9;
// Markers 0..9 are the bookmarks; the marker stack uses an invisible one.
constexpr int DroppedMarker = 10;

// Draws the 14x14 symbol for one bookmark: a rounded blue square with the digit centred in white;
// EnableBookmarks defines markers 0..9 from these.
QPixmap BookmarkPicture(int number)
{
    QPixmap p(14, 14);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0, 80, 160));
    painter.setBrush(QColor(80, 160, 240));
    painter.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 3, 3);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(10);
    f.setBold(true);
    painter.setFont(f);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 14, 14), Qt::AlignCenter, QString::number(number));
    return p;
}

} // namespace

// Turning on defines the ten bookmark markers and the invisible dropped marker, then shows margin
// 1 as a symbol margin 16 pixels wide. The mask 0x3FF is bits 0..9, so the margin draws bookmarks
// but never marker 10. Turning off removes every bookmark and hides the margin.
void TSyntaxMemo::EnableBookmarks(bool on)
{
    bookmarksOn_ = on;
    if (!on) {
        ClearBookmarks();
        setMarginWidth(BookmarkMargin, 0);
        return;
    }
    for (int n = 0; n <= 9; ++n)
        markerDefine(BookmarkPicture(n), n);
    markerDefine(QsciScintilla::Invisible, DroppedMarker);
    setMarginType(BookmarkMargin, QsciScintilla::SymbolMargin);
    setMarginMarkerMask(BookmarkMargin, 0x3FF);
    setMarginWidth(BookmarkMargin, 16);
}

// Turns a marker handle back into a text position: the start of the line where Scintilla now keeps
// the marker plus the stored column, clamped to the line's length. E.g. column 12 on a line since
// cut to 5 characters gives start + 5. Returns -1 when Scintilla no longer knows the handle.
int TSyntaxMemo::PosOfMarker(int handle, int column) const
{
    const int line = int(SendScintilla(SCI_MARKERLINEFROMHANDLE, handle));
    if (line < 0)
        return -1;
    const int start = LineStartPos(line);
    return start + std::clamp(column, 0, LineEndPos(line) - start);
}

// Only numbers 0..9 are bookmarks, and position is clamped into the text first. OnSetBookmark,
// when set, may veto before anything changes. An earlier mark of the same number is removed, so
// each number sits on at most one line; the column is kept relative to the line start so
// PosOfMarker can rebuild it after edits.
bool TSyntaxMemo::SetBookmark(int number, int position)
{
    if (number < 0 || number > 9)
        return false;
    position = std::clamp(position, 0, TextLength());
    if (OnSetBookmark && !OnSetBookmark(number, position))
        return false;
    RemoveBookmark(number);
    const int line = LineOfPos(position);
    const int handle = int(SendScintilla(SCI_MARKERADD, line, number));
    if (handle < 0)
        return false;
    bookmarks_[number] = {handle, position - LineStartPos(line)};
    return true;
}

// Numbers out of range and slots with no handle are ignored; otherwise the marker is deleted and
// the slot reset.
void TSyntaxMemo::RemoveBookmark(int number)
{
    if (number < 0 || number > 9 || bookmarks_[number].handle < 0)
        return;
    SendScintilla(SCI_MARKERDELETEHANDLE, bookmarks_[number].handle);
    bookmarks_[number] = {};
}

void TSyntaxMemo::ClearBookmarks()
{
    for (int n = 0; n <= 9; ++n)
        RemoveBookmark(n);
}

// -1 for a number out of range, an unset slot, or a marker Scintilla has lost.
int TSyntaxMemo::BookmarkPos(int number) const
{
    if (number < 0 || number > 9 || bookmarks_[number].handle < 0)
        return -1;
    return PosOfMarker(bookmarks_[number].handle, bookmarks_[number].column);
}

void TSyntaxMemo::GotoBookmark(int number)
{
    const int position = BookmarkPos(number);
    if (position < 0)
        return;
    SetCaretPos(position);
    ensureCursorVisible();
}

// Replaces all search marks with the given [start, end) character ranges. The indicator style and
// the two edit hooks are set up on the first call only; connecting again would run MoveSearchMarks
// twice per edit. Empty, reversed or too long ranges are skipped, so searchMarks_ holds exactly
// the ranges painted.
void TSyntaxMemo::SetSearchMarks(const std::vector<std::pair<int, int>> &marks)
{
    ResetSearchMarks();
    if (!searchMarksHooked_) {
        searchMarksHooked_ = true;
        SendScintilla(SCI_INDICSETSTYLE, SearchIndicator, INDIC_ROUNDBOX);
        SendScintilla(SCI_INDICSETFORE, SearchIndicator, QColor(255, 200, 0));
        SendScintilla(SCI_INDICSETALPHA, SearchIndicator, 120);
        // The marks belong to the text they were found in.
        connect(this, &TSyntaxMemo::TextInserted, this,
                [this](int position, int length) { MoveSearchMarks(position, length, 0); });
        connect(this, &TSyntaxMemo::TextDeleted, this,
                [this](int position, int length) { MoveSearchMarks(position, 0, length); });
    }
    const int length = TextLength();
    // The fill calls work on the current indicator, and Scintilla's indicator ranges are in bytes,
    // hence ByteOfPos.
    SendScintilla(SCI_SETINDICATORCURRENT, SearchIndicator);
    for (const auto &[start, end] : marks) {
        if (start < 0 || end <= start || end > length)
            continue;
        searchMarks_.push_back({start, end});
        const int a = ByteOfPos(start);
        SendScintilla(SCI_INDICATORFILLRANGE, a, ByteOfPos(end) - a);
    }
}

// Runs after each insert or delete with the edit's start and the counts inserted and deleted.
// Without keepSearchMarks_ any edit drops every mark.
void TSyntaxMemo::MoveSearchMarks(int position, int inserted, int deleted)
{
    if (searchMarks_.empty())
        return;
    if (!keepSearchMarks_) {
        ResetSearchMarks();
        return;
    }
    // A mark the edit reaches into is gone; those behind it move with the
    // text. An insert right at a mark's start or end leaves it whole.
    std::vector<std::pair<int, int>> kept;
    // Example: deleting 3 at 10 gives end 13; a mark [4,10) stays, [13,20) moves to [10,17), and
    // [8,12) is dropped. Inserting 2 at 10 keeps [4,10) and moves [10,15) to [12,17).
    const int end = position + deleted;
    for (auto [a, b] : searchMarks_) {
        if (b <= position) {
            kept.push_back({a, b});
        } else if (a >= end) {
            kept.push_back({a + inserted - deleted, b + inserted - deleted});
        }
    }
    // When any mark was dropped the survivors are repainted from scratch, which also clears the
    // dropped ranges.
    if (kept.size() != searchMarks_.size()) {
        SetSearchMarks(kept);
        return;
    }
    searchMarks_ = std::move(kept);
    // The indicator moves with the text by itself, but text typed at a
    // mark's end would join it.
    if (inserted > 0) {
        const int a = ByteOfPos(position);
        SendScintilla(SCI_SETINDICATORCURRENT, SearchIndicator);
        SendScintilla(SCI_INDICATORCLEARRANGE, a, ByteOfPos(position + inserted) - a);
    }
}

// Reads the indicator at the byte of position; nonzero means a mark covers it.
bool TSyntaxMemo::HasSearchMarkAt(int position) const
{
    return SendScintilla(SCI_INDICATORVALUEAT, SearchIndicator, long(ByteOfPos(position))) != 0;
}

// The selection is hidden only while hideSelection_ is on and the widget lacks focus; this stores
// the setting and applies it at once.
void TSyntaxMemo::SetHideSelection(bool on)
{
    hideSelection_ = on;
    SendScintilla(SCI_HIDESELECTION, on && !hasFocus());
}

// Clears the indicator over the whole document, measured in bytes; nothing is sent while no marks
// are recorded.
void TSyntaxMemo::ResetSearchMarks()
{
    if (searchMarks_.empty())
        return;
    searchMarks_.clear();
    SendScintilla(SCI_SETINDICATORCURRENT, SearchIndicator);
    SendScintilla(SCI_INDICATORCLEARRANGE, 0, SendScintilla(SCI_GETLENGTH));
}

// Pushes the caret's place onto the marker stack: the marker follows its line through edits and
// the column is stored beside its handle. The invisible marker is defined whenever the stack is
// empty, so the stack works even when bookmarks were never enabled.
void TSyntaxMemo::DropMarker()
{
    if (markerHandles_.empty())
        markerDefine(QsciScintilla::Invisible, DroppedMarker);
    const int caret = CaretPos();
    const int line = LineOfPos(caret);
    const int handle = int(SendScintilla(SCI_MARKERADD, line, DroppedMarker));
    if (handle >= 0)
        markerHandles_.push_back({handle, caret - LineStartPos(line)});
}

// Pops entries until one still resolves and moves the caret there; each popped marker is deleted
// from Scintilla whether or not it resolved. False once the stack runs out.
bool TSyntaxMemo::CollectMarker()
{
    while (!markerHandles_.empty()) {
        const auto [handle, column] = markerHandles_.back();
        markerHandles_.pop_back();
        const int position = PosOfMarker(handle, column);
        SendScintilla(SCI_MARKERDELETEHANDLE, handle);
        if (position >= 0) {
            SetCaretPos(position);
            ensureCursorVisible();
            return true;
        }
    }
    return false;
}

// Exchanges the caret with the top marker: its position is read, the marker removed, a new one
// dropped at the current caret, then the caret jumps to the old place. Entries that no longer
// resolve are popped on the way.
bool TSyntaxMemo::SwapMarker()
{
    while (!markerHandles_.empty()) {
        const auto [handle, column] = markerHandles_.back();
        const int position = PosOfMarker(handle, column);
        if (position < 0) {
            markerHandles_.pop_back();
            continue;
        }
        markerHandles_.pop_back();
        SendScintilla(SCI_MARKERDELETEHANDLE, handle);
        DropMarker();
        SetCaretPos(position);
        ensureCursorVisible();
        return true;
    }
    return false;
}

// ------------------------------------------------------------ key mapping

const std::vector<TMemoKey> &MemoKeyMapping()
{
    // Built once on first use; Ctrl+digit goes to bookmark n and Ctrl+Shift+digit toggles it, as
    // command ids mc_GotoBookmark0 + n and mc_ToggleBookmark0 + n.
    static const std::vector<TMemoKey> keys = [] {
        std::vector<TMemoKey> k{
            {Qt::CTRL | Qt::Key_Z, mc_Undo},
            {Qt::ALT | Qt::Key_Backspace, mc_Undo},
            {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, mc_Redo},
            {Qt::ALT | Qt::SHIFT | Qt::Key_Backspace, mc_Redo},
            {QKeyCombination(Qt::Key_Backspace), mc_BackDeleteChar},
            {Qt::SHIFT | Qt::Key_Backspace, mc_BackDeleteChar},
            {Qt::CTRL | Qt::Key_Y, mc_DeleteLine},
            {Qt::CTRL | Qt::SHIFT | Qt::Key_U, mc_UpperCase},
            {Qt::CTRL | Qt::Key_L, mc_LowerCase},
            {Qt::CTRL | Qt::SHIFT | Qt::Key_T, mc_ToggleCase},
            {Qt::CTRL | Qt::SHIFT | Qt::Key_B, mc_SelectionStart},
            {Qt::CTRL | Qt::SHIFT | Qt::Key_E, mc_SelectionEnd},
            {Qt::CTRL | Qt::SHIFT | Qt::Key_M, mc_DropMarker},
            {Qt::CTRL | Qt::SHIFT | Qt::Key_J, mc_CollectMarker},
            {Qt::CTRL | Qt::SHIFT | Qt::Key_S, mc_SwapMarker},
            {Qt::CTRL | Qt::Key_Space, mc_AutoCompletion},
            {Qt::CTRL | Qt::ALT | Qt::Key_Space, mc_CodeTemplates},
            {Qt::CTRL | Qt::Key_K, mc_CommentLines},
            {Qt::CTRL | Qt::SHIFT | Qt::Key_K, mc_UncommentLines},
        };
        for (int n = 0; n <= 9; ++n) {
            k.push_back({Qt::CTRL | Qt::Key(Qt::Key_0 + n), mc_GotoBookmark0 + n});
            k.push_back({Qt::CTRL | Qt::SHIFT | Qt::Key(Qt::Key_0 + n), mc_ToggleBookmark0 + n});
        }
        return k;
    }();
    return keys;
}

// Only Shift, Ctrl and Alt count; the pressed combination is compared with each entry of
// MemoKeyMapping, and 0 means no command.
int TSyntaxMemo::CommandForKey(const QKeyEvent *event)
{
    Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    int key = event->key();
    // With Shift held a digit key reports its shifted symbol on most layouts.
    static const QString shiftedDigits = QStringLiteral(")!@#$%^&*(");
    // The index in the string is the digit: with Shift, '!' is found at index 1 and becomes
    // Qt::Key_1, so Ctrl+Shift+1 matches the toggle for bookmark 1.
    if ((mods & Qt::ShiftModifier) && key < 0x80 && shiftedDigits.contains(QChar(key)))
        key = Qt::Key_0 + int(shiftedDigits.indexOf(QChar(key)));
    const QKeyCombination pressed(mods, Qt::Key(key));
    for (const TMemoKey &k : MemoKeyMapping()) {
        if (k.key == pressed)
            return k.command;
    }
    return 0;
}

// A bookmark of that number on the caret's line is removed; otherwise SetBookmark moves it to the
// caret.
void TSyntaxMemo::ToggleBookmarkAtCaret(int number)
{
    const int caret = CaretPos();
    if (BookmarkPos(number) >= 0 && LineOfPos(BookmarkPos(number)) == LineOfPos(caret))
        RemoveBookmark(number);
    else
        SetBookmark(number, caret);
}

// The bookmark ranges are tested first; toggling does nothing while bookmarks are off, but going
// to an existing bookmark still works.
void TSyntaxMemo::ExecuteOwnCommand(int number)
{
    if (number >= mc_GotoBookmark0 && number <= mc_GotoBookmark0 + 9) {
        GotoBookmark(number - mc_GotoBookmark0);
        return;
    }
    if (number >= mc_ToggleBookmark0 && number <= mc_ToggleBookmark0 + 9) {
        if (bookmarksOn_)
            ToggleBookmarkAtCaret(number - mc_ToggleBookmark0);
        return;
    }
    switch (number) {
    case mc_UpperCase: ChangeCase(0); break;
    case mc_LowerCase: ChangeCase(1); break;
    case mc_ToggleCase: ChangeCase(2); break;
    case mc_SelectionStart: selectionMark_ = CaretPos(); break;
    // The stored start is clamped to the text length, as edits since mc_SelectionStart may have
    // shortened the text; the selection runs from the lower of the two positions for their
    // distance.
    case mc_SelectionEnd:
        if (selectionMark_ >= 0) {
            const int a = std::min(selectionMark_, TextLength()), b = CaretPos();
            SetSelection(std::min(a, b), std::abs(b - a));
        }
        break;
    case mc_DropMarker: DropMarker(); break;
    case mc_CollectMarker: CollectMarker(); break;
    case mc_SwapMarker: SwapMarker(); break;
    default: break;
    }
}
