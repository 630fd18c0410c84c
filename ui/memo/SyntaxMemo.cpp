/*
 * Wraps the QScintilla editor so callers work in UTF-16 character offsets while the component
 * works in UTF-8 byte positions; conversions go through the component's UTF-16 line index. Every
 * user edit runs inside UserEdit: keys, drops, input method, cut, paste, undo, redo and commands.
 * UserEdit queues the change events, and Modified checks each change against read-only user ranges
 * and the OnBeforeInsert/OnBeforeDelete handlers. When any part of an edit is refused, the whole
 * edit is undone. Program writes run under TProgramWrite and skip those checks. User ranges are
 * kept in character offsets, shifted by Modified on each change, and drawn as indicators and
 * line-background markers.
 */
#include "ui/memo/SyntaxMemo.h"

#include <QFocusEvent>
#include <QFont>
#include <QKeyEvent>

#include <algorithm>

namespace {

// Text as the editor keeps it: every line end CR LF.
QString ToCrLf(const QString &text)
{
    // The order matters. CR LF is reduced first, then lone CRs, then every LF is expanded; without
    // the first step, each CR LF would become two line ends. For example, "a\rb\r\nc\n" becomes
    // "a\r\nb\r\nc\r\n".
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

// Returns true at the first LF without a CR before it, or the first CR without an LF after it.
// SetText can then skip the copy when the text is already in CR LF.
bool NeedsCrLf(const QString &t)
{
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == u'\n' && (i == 0 || t[i - 1] != u'\r'))
            return true;
        if (t[i] == u'\r' && (i + 1 >= t.size() || t[i + 1] != u'\n'))
            return true;
    }
    return false;
}

// User styles take indicator numbers from here up to memomarker::FreeIndicator, exclusive.
constexpr int kFirstUserIndicator = 9;

// A program write also goes into a view the user cannot edit.
class TProgramWrite {
public:
    // While an instance lives, the depth counter is raised, so Modified skips the user-edit
    // checks. Read-only is lifted and restored in the destructor. Nested instances restore only
    // what they saw, so the outermost one restores read-only.
    TProgramWrite(QsciScintilla &memo, int &depth) : memo_(memo), depth_(depth), readOnly_(memo.isReadOnly())
    {
        ++depth_;
        if (readOnly_)
            memo_.setReadOnly(false);
    }
    ~TProgramWrite()
    {
        if (readOnly_)
            memo_.setReadOnly(true);
        --depth_;
    }
    TProgramWrite(const TProgramWrite &) = delete;
    TProgramWrite &operator=(const TProgramWrite &) = delete;

private:
    QsciScintilla &memo_;
    int &depth_;
    bool readOnly_;
};

} // namespace

TSyntaxMemo::TSyntaxMemo(QWidget *parent) : QsciScintilla(parent)
{
    // Byte positions everywhere in this class are UTF-8 positions.
    setUtf8(true);
    // Offsets convert through the component's UTF-16 line index: a line
    // look-up and a count within one line instead of a count from the start.
    SendScintilla(SCI_ALLOCATELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF16);
    SendScintilla(SCI_SETEOLMODE, SC_EOL_CRLF);
    // Pasted text has its line ends converted to CR LF, matching the EOL mode set just above.
    SendScintilla(SCI_SETPASTECONVERTENDINGS, 1);
    setMarginWidth(1, 0);
    SetGutter(0, false);
    // One indicator, drawn as an opaque box under the text, serves SetRangeBackground and its
    // relatives.
    SendScintilla(SCI_INDICSETSTYLE, highlightIndicator_, INDIC_STRAIGHTBOX);
    SendScintilla(SCI_INDICSETALPHA, highlightIndicator_, 255);
    SendScintilla(SCI_INDICSETUNDER, highlightIndicator_, 1);
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char *text, int length, int linesAdded, int, int, int, int, int) {
                // Only the first five fields of the notification are used.
                Modified(position, type, text, length, linesAdded);
            });
    connect(this, &QsciScintilla::cursorPositionChanged, this, [this](int, int) {
        // Caret moves made while updating are not reported.
        if (!IsUpdating())
            emit CaretMoved();
    });
}

TSyntaxMemo::~TSyntaxMemo() = default;

// ------------------------------------------------------------ offsets

int TSyntaxMemo::CharCount(int byteStart, int byteEnd) const
{
    // Counts the UTF-16 units in a byte span; an empty or reversed span counts 0.
    if (byteEnd <= byteStart)
        return 0;
    return int(SendScintilla(SCI_COUNTCODEUNITS, (unsigned long)byteStart, long(byteEnd)));
}

// Asked for every range and every command a check visits: kept until the
// text changes (or its byte length differs, whatever changed it).
int TSyntaxMemo::TextLength() const
{
    const long bytes = SendScintilla(SCI_GETLENGTH);
    // Modified sets lengthBytes_ to -1 on every insert or delete, so the next call recomputes; a
    // different byte length also forces a recount.
    if (bytes != lengthBytes_) {
        lengthUnits_ = PosOfByte(int(bytes));
        lengthBytes_ = bytes;
    }
    return lengthUnits_;
}

bool TSyntaxMemo::IsEmpty() const { return SendScintilla(SCI_GETLENGTH) == 0; }

// A line with as many bytes as UTF-16 units holds one byte per character:
// an offset in it converts without counting the characters before it,
// which on a long line (a reply shown as one line) costs its length.
bool TSyntaxMemo::IsSingleByteLine(long line, long lineByte, long lineChar) const
{
    // Compares the line's byte length with its UTF-16 length, line end included. For example,
    // "abc\r\n" has 5 of each, while "é\r\n" has 4 bytes but 3 units. The >= tests make a
    // next-line answer that lies before this line count as not single-byte.
    const long nextByte = SendScintilla(SCI_POSITIONFROMLINE, (unsigned long)(line + 1));
    const long nextChar =
        SendScintilla(SCI_INDEXPOSITIONFROMLINE, (unsigned long)(line + 1), long(SC_LINECHARACTERINDEX_UTF16));
    return nextByte >= lineByte && nextChar >= lineChar && nextByte - lineByte == nextChar - lineChar;
}

int TSyntaxMemo::ByteOfPos(int position) const
{
    // Positions at or below 0 map to byte 0, and results are capped at the text's byte length.
    if (position <= 0)
        return 0;
    const int length = int(SendScintilla(SCI_GETLENGTH));
    const long line = SendScintilla(SCI_LINEFROMINDEXPOSITION, (unsigned long)position, long(SC_LINECHARACTERINDEX_UTF16));
    const long lineByte = SendScintilla(SCI_POSITIONFROMLINE, (unsigned long)line);
    const long lineChar = SendScintilla(SCI_INDEXPOSITIONFROMLINE, (unsigned long)line, long(SC_LINECHARACTERINDEX_UTF16));
    // A position at or before its line's first unit maps to the line's first byte.
    if (position <= lineChar)
        return int(lineByte);
    // For example, if a line starts at byte 10 and unit 8, position 11 on a single-byte line maps
    // to byte 13.
    if (IsSingleByteLine(line, lineByte, lineChar))
        return int(std::min<long>(lineByte + (position - lineChar), length));
    const long byte = SendScintilla(SCI_POSITIONRELATIVECODEUNITS, (unsigned long)lineByte, long(position - lineChar));
    // The component answers 0 past the end.
    return byte <= 0 ? length : int(std::min<long>(byte, length));
}

int TSyntaxMemo::PosOfByte(int byte) const
{
    // This is the inverse of ByteOfPos. On the same line, byte 13 maps back to unit 11; on other
    // lines, the units from the line start are counted.
    if (byte <= 0)
        return 0;
    const long line = SendScintilla(SCI_LINEFROMPOSITION, (unsigned long)byte);
    const long lineByte = SendScintilla(SCI_POSITIONFROMLINE, (unsigned long)line);
    const long lineChar = SendScintilla(SCI_INDEXPOSITIONFROMLINE, (unsigned long)line, long(SC_LINECHARACTERINDEX_UTF16));
    if (byte >= lineByte && IsSingleByteLine(line, lineByte, lineChar)) {
        const long length = SendScintilla(SCI_GETLENGTH);
        return int(lineChar + (std::min<long>(byte, length) - lineByte));
    }
    return int(lineChar) + CharCount(int(lineByte), byte);
}

QString TSyntaxMemo::Text() const { return text(); }

// Only the range is copied out of the component, not the whole text.
QString TSyntaxMemo::TextRange(int start, int length) const
{
    // A negative start or a non-positive length gives an empty string, as does a span whose byte
    // ends do not advance.
    if (length <= 0 || start < 0)
        return QString();
    const int a = ByteOfPos(start), b = ByteOfPos(start + length);
    return b > a ? text(a, b) : QString();
}

void TSyntaxMemo::SetText(const QString &text)
{
    TProgramWrite write(*this, programWrite_);
    // With wrapping on, the component would lay out every line of a new
    // text at once; without it the lines are wrapped when shown and in
    // idle time, as after any other change of the wrap mode.
    const long wrap = SendScintilla(SCI_GETWRAPMODE);
    // The wrap mode is switched off around setText and restored after it, so wrapping is deferred
    // as the comment above describes.
    if (wrap != SC_WRAP_NONE)
        SendScintilla(SCI_SETWRAPMODE, long(SC_WRAP_NONE));
    // Text is converted only if NeedsCrLf finds a bare CR or LF.
    setText(NeedsCrLf(text) ? ToCrLf(text) : text);
    if (wrap != SC_WRAP_NONE)
        SendScintilla(SCI_SETWRAPMODE, wrap);
}

void TSyntaxMemo::InsertText(int position, const QString &text)
{
    TProgramWrite write(*this, programWrite_);
    // The inserted text always gets CR LF line ends before being sent as UTF-8.
    SendScintilla(SCI_INSERTTEXT, (unsigned long)ByteOfPos(position), ToCrLf(text).toUtf8().constData());
}

void TSyntaxMemo::DeleteText(int start, int length)
{
    if (length <= 0)
        return;
    // Both ends are converted before the program write starts. Being a program write, the deletion
    // is not blocked by read-only ranges.
    const int a = ByteOfPos(start), b = ByteOfPos(start + length);
    TProgramWrite write(*this, programWrite_);
    SendScintilla(SCI_DELETERANGE, (unsigned long)a, long(b - a));
}

int TSyntaxMemo::CaretPos() const { return PosOfByte(int(SendScintilla(SCI_GETCURRENTPOS))); }

void TSyntaxMemo::SetCaretPos(int position) { SendScintilla(SCI_GOTOPOS, (unsigned long)ByteOfPos(position)); }

int TSyntaxMemo::SelStart() const { return PosOfByte(int(SendScintilla(SCI_GETSELECTIONSTART))); }

int TSyntaxMemo::SelLength() const
{
    // The selection length in UTF-16 units, counted between its byte ends.
    return CharCount(int(SendScintilla(SCI_GETSELECTIONSTART)), int(SendScintilla(SCI_GETSELECTIONEND)));
}

void TSyntaxMemo::SetSelection(int start, int length)
{
    // A negative length counts as 0; the anchor goes to start and the caret to the end.
    SendScintilla(SCI_SETSEL, (unsigned long)ByteOfPos(start), long(ByteOfPos(start + std::max(0, length))));
}

void TSyntaxMemo::ClearSelection()
{
    // Drops the anchor and keeps the caret where it is.
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    SendScintilla(SCI_SETEMPTYSELECTION, (unsigned long)caret);
}

int TSyntaxMemo::LineOfPos(int position) const
{
    return int(SendScintilla(SCI_LINEFROMPOSITION, (unsigned long)ByteOfPos(position)));
}

int TSyntaxMemo::LineStartPos(int line) const
{
    return PosOfByte(int(SendScintilla(SCI_POSITIONFROMLINE, (unsigned long)line)));
}

int TSyntaxMemo::LineEndPos(int line) const
{
    // The position before the line's end characters, not after them.
    return PosOfByte(int(SendScintilla(SCI_GETLINEENDPOSITION, (unsigned long)line)));
}

int TSyntaxMemo::LineTotal() const { return int(SendScintilla(SCI_GETLINECOUNT)); }

int TSyntaxMemo::StyleAtPos(int position) const
{
    return int(SendScintilla(SCI_GETSTYLEAT, (unsigned long)ByteOfPos(position)));
}

// ------------------------------------------------------------ settings

void TSyntaxMemo::SetMemoFont(const QFont &font)
{
    setFont(font);
    setMarginsFont(font);
}

int TSyntaxMemo::TextWidth(int style, const QString &text) const
{
    const QByteArray bytes = text.toUtf8();
    return int(SendScintilla(SCI_TEXTWIDTH, (unsigned long)style, bytes.constData()));
}

int TSyntaxMemo::LineHeight() const { return int(SendScintilla(SCI_TEXTHEIGHT, 0UL)); }

// A negative width is treated as 0, which hides the margin.
void TSyntaxMemo::SetGutter(int width, bool lineNumbers)
{
    setMarginLineNumbers(0, lineNumbers);
    setMarginWidth(0, std::max(0, width));
}

void TSyntaxMemo::SetWordWrap(bool on) { setWrapMode(on ? WrapWord : WrapNone); }

void TSyntaxMemo::BeginUpdate()
{
    // Only the outermost Begin/End pair switches painting off and back on; an extra EndUpdate at
    // depth 0 does nothing.
    if (updateDepth_++ == 0)
        setUpdatesEnabled(false);
}

void TSyntaxMemo::EndUpdate()
{
    if (updateDepth_ > 0 && --updateDepth_ == 0)
        setUpdatesEnabled(true);
}

// Changes between these calls undo and redo as one step.
void TSyntaxMemo::BeginUndoGroup() { SendScintilla(SCI_BEGINUNDOACTION); }
void TSyntaxMemo::EndUndoGroup() { SendScintilla(SCI_ENDUNDOACTION); }
void TSyntaxMemo::ClearUndo() { SendScintilla(SCI_EMPTYUNDOBUFFER); }

// ------------------------------------------------------------ user ranges

void TSyntaxMemo::SetUserStyles(const std::vector<TMemoUserStyle> &styles)
{
    // Each style gets up to three indicators: text colour, a box under the text, and an underline.
    // Style 1 gives a squiggle, any higher value a plain line. Numbers are handed out in order;
    // for example, two styles with fore and back get 9 and 10, then 11 and 12.
    userStyles_ = styles;
    indicators_.assign(styles.size(), {});
    int next = kFirstUserIndicator;
    auto take = [&](int kind, qint64 colour, bool under) {
        // When the numbers run out, take returns -1 and that part of the style is not drawn.
        if (next >= memomarker::FreeIndicator)
            return -1;
        const int n = next++;
        SendScintilla(SCI_INDICSETSTYLE, n, kind);
        SendScintilla(SCI_INDICSETFORE, (unsigned long)n, QColor(QRgb(colour)));
        SendScintilla(SCI_INDICSETALPHA, n, 255);
        SendScintilla(SCI_INDICSETUNDER, n, under ? 1 : 0);
        return n;
    };
    for (size_t i = 0; i < styles.size(); ++i) {
        const TMemoUserStyle &s = styles[i];
        if (s.fore >= 0)
            indicators_[i].fore = take(INDIC_TEXTFORE, s.fore, false);
        if (s.back >= 0)
            indicators_[i].back = take(INDIC_STRAIGHTBOX, s.back, true);
        if (s.underline > 0)
            indicators_[i].line = take(s.underline == 1 ? INDIC_SQUIGGLE : INDIC_PLAIN,
                                       s.underlineColor >= 0 ? s.underlineColor : 0, false);
    }
    RedrawRanges();
}

// Start is clamped to 0..length and end to start..length. For example, with 50 units of text, {40,
// 80} becomes {40, 50} and {-5, 3} becomes {0, 3}. The returned index shifts down whenever an
// earlier range is removed.
int TSyntaxMemo::AddUserRange(const TUserRange &range)
{
    TUserRange r = range;
    const int length = TextLength();
    r.start = std::clamp(r.start, 0, length);
    r.end = std::clamp(r.end, r.start, length);
    ranges_.push_back(r);
    // A new range only adds its own marks: the others stay as drawn.
    if (rangeBatch_ == 0)
        DrawNewRange();
    return int(ranges_.size()) - 1;
}

void TSyntaxMemo::RemoveUserRange(int index)
{
    if (index < 0 || index >= int(ranges_.size()))
        return;
    ranges_.erase(ranges_.begin() + index);
    RedrawRanges();
}

void TSyntaxMemo::ClearUserRanges()
{
    ranges_.clear();
    RedrawRanges();
}

TUserRange *TSyntaxMemo::UserRange(int index)
{
    // Changes made through this pointer are not drawn until the next redraw. The pointer is
    // invalidated by any later add or remove.
    return index >= 0 && index < int(ranges_.size()) ? &ranges_[size_t(index)] : nullptr;
}

bool TSyntaxMemo::IsReadOnlyAt(int position) const
{
    for (const TUserRange &r : ranges_) {
        // A read-only range covers [start, end), so its end position itself is free.
        if (r.style >= 0 && r.style < int(userStyles_.size()) && userStyles_[size_t(r.style)].readOnly &&
            position >= r.start && position < r.end)
            return true;
    }
    return false;
}

bool TSyntaxMemo::CanDeleteSpan(int start, int length) const
{
    for (const TUserRange &r : ranges_) {
        if (r.style < 0 || r.style >= int(userStyles_.size()) || !userStyles_[size_t(r.style)].readOnly)
            continue;
        // The span is blocked if it overlaps any non-empty read-only range. With a read-only range
        // [5, 10), deleting [8, 12) is refused and deleting [10, 12) is allowed.
        if (r.start < start + length && r.end > start && r.end > r.start)
            return false;
    }
    return true;
}

bool TSyntaxMemo::CanInsertAt(int position) const
{
    // Insertion is refused only strictly inside a read-only range. With a read-only range [5, 10),
    // inserting at 5 or at 10 is allowed and inserting at 7 is refused.
    return !(IsReadOnlyAt(position) && IsReadOnlyAt(position - 1));
}

void TSyntaxMemo::EndRangeBatch()
{
    // Unmatched ends are ignored; the end that brings the count to zero redraws all ranges.
    if (rangeBatch_ > 0 && --rangeBatch_ == 0)
        RedrawRanges();
}

namespace {

// Marker and indicator changes tell the container of every single call;
// nobody here listens to them, and a redraw of all ranges makes thousands.
class TQuietDecorations {
public:
    explicit TQuietDecorations(QsciScintilla &memo)
        : memo_(memo), mask_(memo.SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK))
    {
        // For the object's lifetime, marker and indicator change notifications, and the
        // performed-by-user flag, are masked out. The destructor restores the exact previous mask.
        memo_.SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK,
                            mask_ & ~long(QsciScintillaBase::SC_MOD_CHANGEMARKER |
                                          QsciScintillaBase::SC_MOD_CHANGEINDICATOR |
                                          QsciScintillaBase::SC_PERFORMED_USER));
    }
    ~TQuietDecorations() { memo_.SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, mask_); }
    TQuietDecorations(const TQuietDecorations &) = delete;
    TQuietDecorations &operator=(const TQuietDecorations &) = delete;

private:
    QsciScintilla &memo_;
    long mask_;
};

} // namespace

// UTF-8 bytes and UTF-16 units are equal in number only when every
// character is ASCII: then an offset is its own byte position.
bool TSyntaxMemo::IsAsciiText() const
{
    const long bytes = SendScintilla(SCI_GETLENGTH);
    // For example, "héllo" is 6 bytes but 5 units, so it is not ASCII.
    return PosOfByte(int(bytes)) == bytes;
}

void TSyntaxMemo::RedrawRanges()
{
    if (rangeBatch_ > 0)
        return;
    TQuietDecorations quiet(*this);
    const long bytes = SendScintilla(SCI_GETLENGTH);
    // In ASCII text the offsets are used as byte positions, clamped to the length, which skips the
    // line-index look-ups for every range.
    const bool ascii = IsAsciiText();
    const auto byteOf = [this, ascii](int position) {
        return ascii ? std::clamp(position, 0, int(SendScintilla(SCI_GETLENGTH))) : ByteOfPos(position);
    };
    // Every user indicator is cleared over the whole text before any range is filled, so removed
    // and shifted ranges leave no stale marks.
    for (const TStyleIndicators &ind : indicators_) {
        for (int n : {ind.fore, ind.back, ind.line}) {
            if (n < 0)
                continue;
            SendScintilla(SCI_SETINDICATORCURRENT, n);
            SendScintilla(SCI_INDICATORCLEARRANGE, 0UL, bytes);
        }
    }
    // Ranges are filled in list order, so a later range paints over an earlier one; DrawNewRange
    // relies on this order. Ranges with an unknown style or no length are skipped.
    for (const TUserRange &r : ranges_) {
        if (r.style < 0 || r.style >= int(indicators_.size()) || r.end <= r.start)
            continue;
        const int a = byteOf(r.start), b = byteOf(r.end);
        const TStyleIndicators &ind = indicators_[size_t(r.style)];
        for (int n : {ind.fore, ind.back, ind.line}) {
            if (n < 0)
                continue;
            SendScintilla(SCI_SETINDICATORCURRENT, n);
            SendScintilla(SCI_INDICATORFILLRANGE, (unsigned long)a, long(b - a));
        }
    }
    RedrawLineBackgrounds(ascii);
}

void TSyntaxMemo::ScheduleRedraw() { RedrawRanges(); }

void TSyntaxMemo::RedrawLineBackgrounds(bool ascii)
{
    // All line highlights share the single marker lineMarker_; it is defined only when some range
    // needs it.
    SendScintilla(SCI_MARKERDELETEALL, lineMarker_);
    bool any = false;
    qint64 colour = -1;
    const auto lineOf = [this, ascii](int position) {
        return ascii ? int(SendScintilla(SCI_LINEFROMPOSITION, (unsigned long)std::max(position, 0)))
                     : LineOfPos(position);
    };
    for (const TUserRange &r : ranges_) {
        if (!r.lineHighlight || r.style < 0 || r.style >= int(userStyles_.size()) ||
            userStyles_[size_t(r.style)].back < 0)
            continue;
        if (!any) {
            SendScintilla(SCI_MARKERDEFINE, lineMarker_, SC_MARK_BACKGROUND);
            any = true;
        }
        // The marker has one colour: the last range's holds, as before.
        if (userStyles_[size_t(r.style)].back != colour) {
            colour = userStyles_[size_t(r.style)].back;
            SendScintilla(SCI_MARKERSETBACK, lineMarker_, QColor(QRgb(colour)));
        }
        const int first = lineOf(r.start), last = lineOf(std::max(r.start, r.end - 1));
        for (int line = first; line <= last; ++line)
            SendScintilla(SCI_MARKERADD, (unsigned long)line, lineMarker_);
    }
}

// The last range's marks added to what is drawn: the same as a full
// redraw gives, as that range comes last there too.
void TSyntaxMemo::DrawNewRange()
{
    if (ranges_.empty())
        return;
    TQuietDecorations quiet(*this);
    const TUserRange &r = ranges_.back();
    if (r.style >= 0 && r.style < int(indicators_.size()) && r.end > r.start) {
        const int ra = ByteOfPos(r.start), rb = ByteOfPos(r.end);
        const TStyleIndicators &ind = indicators_[size_t(r.style)];
        for (int n : {ind.fore, ind.back, ind.line}) {
            if (n < 0)
                continue;
            SendScintilla(SCI_SETINDICATORCURRENT, n);
            SendScintilla(SCI_INDICATORFILLRANGE, (unsigned long)ra, long(rb - ra));
        }
    }
    // The marker colour is set to this range's colour, matching the full redraw, where the last
    // range's colour wins.
    if (!r.lineHighlight || r.style < 0 || r.style >= int(userStyles_.size()) || userStyles_[size_t(r.style)].back < 0)
        return;
    SendScintilla(SCI_MARKERDEFINE, lineMarker_, SC_MARK_BACKGROUND);
    SendScintilla(SCI_MARKERSETBACK, lineMarker_, QColor(QRgb(userStyles_[size_t(r.style)].back)));
    const int first = LineOfPos(r.start), last = LineOfPos(std::max(r.start, r.end - 1));
    for (int line = first; line <= last; ++line)
        SendScintilla(SCI_MARKERADD, (unsigned long)line, lineMarker_);
}

bool TSyntaxMemo::RangeLines(int index, int &first, int &last) const
{
    first = last = 0;
    if (index < 0 || index >= int(ranges_.size()))
        return false;
    const TUserRange &r = ranges_[size_t(index)];
    first = LineOfPos(r.start);
    // Unlike the line-background drawing, the last line here comes from end itself.
    last = LineOfPos(r.end);
    return true;
}

bool TSyntaxMemo::SetRangeCollapsed(int index, bool collapsed)
{
    int first = 0, last = 0;
    if (!RangeLines(index, first, last) || !ranges_[size_t(index)].collapsible || last <= first)
        return false;
    SendScintilla(collapsed ? SCI_HIDELINES : SCI_SHOWLINES, (unsigned long)(first + 1), long(last));
    return true;
}

bool TSyntaxMemo::IsRangeCollapsed(int index) const
{
    int first = 0, last = 0;
    if (!RangeLines(index, first, last) || last <= first)
        return false;
    // Only the first line below the header is tested.
    return SendScintilla(SCI_GETLINEVISIBLE, (unsigned long)(first + 1)) == 0;
}

bool TSyntaxMemo::HasUserStyleAt(int style, int position) const
{
    if (style < 0 || style >= int(indicators_.size()))
        return false;
    const TStyleIndicators &ind = indicators_[size_t(style)];
    // The style is tested through its first indicator, in the order fore, back, line.
    const int n = ind.fore >= 0 ? ind.fore : ind.back >= 0 ? ind.back : ind.line;
    return n >= 0 && SendScintilla(SCI_INDICATORVALUEAT, (unsigned long)n, long(ByteOfPos(position))) != 0;
}

// ------------------------------------------------------------ background

void TSyntaxMemo::SetRangeBackground(int start, int length, const QColor &colour)
{
    if (length <= 0)
        return;
    // The highlight indicator has one colour, so setting it recolours every span already
    // highlighted.
    SendScintilla(SCI_INDICSETFORE, (unsigned long)highlightIndicator_, colour);
    SendScintilla(SCI_SETINDICATORCURRENT, highlightIndicator_);
    const int a = ByteOfPos(start);
    SendScintilla(SCI_INDICATORFILLRANGE, (unsigned long)a, long(ByteOfPos(start + length) - a));
}

void TSyntaxMemo::ClearRangeBackground(int start, int length)
{
    if (length <= 0)
        return;
    SendScintilla(SCI_SETINDICATORCURRENT, highlightIndicator_);
    const int a = ByteOfPos(start);
    SendScintilla(SCI_INDICATORCLEARRANGE, (unsigned long)a, long(ByteOfPos(start + length) - a));
}

bool TSyntaxMemo::HasRangeBackgroundAt(int position) const
{
    return SendScintilla(SCI_INDICATORVALUEAT, (unsigned long)highlightIndicator_, long(ByteOfPos(position))) != 0;
}

// ------------------------------------------------------------ changes

void TSyntaxMemo::Modified(int position, int type, const char *text, int length, int linesAdded)
{
    // A lexer that restyles until a line end state repeats must not find
    // the state of another line on lines that were added or merged.
    if ((type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) && linesAdded != 0) {
        const long line = SendScintilla(SCI_LINEFROMPOSITION, (unsigned long)position);
        for (long l = line; l <= line + std::max(0, linesAdded); ++l)
            SendScintilla(SCI_SETLINESTATE, (unsigned long)l, 0L);
    }
    if (type & SC_MOD_INSERTCHECK) {
        const QString inserted = QString::fromUtf8(text, length);
        // This check runs before the text goes in. A refusal replaces the insertion with nothing,
        // and violation_ makes UserEdit undo the rest of the edit.
        if (!programWrite_ && !CanInsertAt(PosOfByte(position))) {
            violation_ = true;
            SendScintilla(SCI_CHANGEINSERTION, 0UL, "");
            return;
        }
        QString changed = inserted;
        if (!programWrite_ && OnBeforeInsert) {
            bool accept = true;
            OnBeforeInsert(PosOfByte(position), changed, accept);
            if (!accept) {
                violation_ = true;
                SendScintilla(SCI_CHANGEINSERTION, 0UL, "");
                return;
            }
        }
        // Text is replaced when the handler changed it or its line ends are not CR LF; for
        // example, a handler returning "x\ny" inserts "x\r\ny".
        if (changed != inserted || NeedsCrLf(changed)) {
            const QByteArray converted = ToCrLf(changed).toUtf8();
            SendScintilla(SCI_CHANGEINSERTION, (unsigned long)converted.size(), converted.constData());
        }
        return;
    }
    if (type & SC_MOD_BEFOREDELETE) {
        // The span is recorded in characters before its bytes go; the later delete notification
        // can no longer count them, so it reads these fields.
        pendingDeleteStart_ = PosOfByte(position);
        pendingDeleteLength_ = CharCount(position, position + length);
        // A deletion cannot be refused here. Only violation_ is set, and UserEdit undoes the edit
        // afterwards.
        if (!programWrite_ && !CanDeleteSpan(pendingDeleteStart_, pendingDeleteLength_)) {
            violation_ = true;
        } else if (!programWrite_ && OnBeforeDelete) {
            int p = pendingDeleteStart_, n = pendingDeleteLength_;
            bool accept = true;
            OnBeforeDelete(p, n, accept);
            if (!accept) {
                violation_ = true;
            } else if (p != pendingDeleteStart_ || n != pendingDeleteLength_) {
                // The component cannot change a deletion: it is undone and
                // the narrowed one done in its place.
                violation_ = true;
                // Only the first narrowed deletion of a user edit is kept, and only if the handler
                // left some length.
                if (n > 0 && narrowedStart_ < 0) {
                    narrowedStart_ = p;
                    narrowedLength_ = n;
                }
            }
        }
        return;
    }
    const bool insert = type & SC_MOD_INSERTTEXT;
    const bool remove = type & SC_MOD_DELETETEXT;
    if (!insert && !remove)
        return;
    lengthBytes_ = -1;
    // UserEdit undoes only if something changed. A change made by undo is reversed with redo.
    ++modifications_;
    revertWithRedo_ = (type & SC_PERFORMED_UNDO) != 0;
    bool touched = false;
    if (insert) {
        const int p = PosOfByte(position);
        const int n = CharCount(position, position + length);
        // Undo and redo bring text back without the insert check.
        if (!programWrite_ && (type & (SC_PERFORMED_UNDO | SC_PERFORMED_REDO))) {
            if (!CanInsertAt(p)) {
                violation_ = true;
            } else if (OnBeforeInsert) {
                QString t = QString::fromUtf8(text, length);
                bool accept = true;
                OnBeforeInsert(p, t, accept);
                if (!accept)
                    violation_ = true;
            }
        }
        // With a range [5, 10) and 3 units inserted: at 5 the range becomes [8, 13), at 7 it
        // becomes [5, 13), and at 10 it stays [5, 10).
        for (TUserRange &r : ranges_) {
            if (p <= r.end + 0 && p >= r.start - 0)
                touched = true;
            if (p <= r.start) {
                r.start += n;
                r.end += n;
            } else if (p < r.end) {
                r.end += n;
            }
        }
        Notify(0, p, n);
    } else {
        const int p = pendingDeleteStart_, n = pendingDeleteLength_;
        // Positions before the span stay, positions inside it collapse to p, and positions after
        // it move back by n. Deleting 3 units at 4 turns [5, 10) into [4, 7).
        auto move = [p, n](int x) { return x < p ? x : (x < p + n ? p : x - n); };
        for (TUserRange &r : ranges_) {
            if (r.start <= p + n && r.end >= p)
                touched = true;
            r.start = move(r.start);
            r.end = move(r.end);
        }
        Notify(1, p, n);
    }
    // The ranges are redrawn only when the change met one of them.
    if (touched)
        ScheduleRedraw();
    if (!IsUpdating())
        Notify(2, 0, 0);
}

// During a user edit the change events wait for its end: an edit the rules
// refuse is undone and raises none of them.
void TSyntaxMemo::Notify(int kind, int position, int length)
{
    // Nothing is reported while UserEdit reverts a refused edit.
    if (silent_ > 0)
        return;
    if (userDepth_ > 0) {
        // The queued events are sent or dropped by the outermost UserEdit.
        pendingEvents_.push_back({kind, position, length});
        return;
    }
    switch (kind) {
    case 0: emit TextInserted(position, length); break;
    case 1: emit TextDeleted(position, length); break;
    default: emit TextChanged(); break;
    }
}

// Nested calls only count depth. The outermost call resets the violation state and snapshots the
// ranges so a refused edit can be rolled back entirely.
template <typename F>
void TSyntaxMemo::UserEdit(bool group, F &&edit)
{
    const bool outermost = userDepth_ == 0;
    std::vector<TUserRange> saved;
    if (outermost) {
        violation_ = false;
        modifications_ = 0;
        narrowedStart_ = -1;
        narrowedLength_ = 0;
        saved = ranges_;
    }
    ++userDepth_;
    if (group)
        BeginUndoGroup();
    edit();
    if (group)
        EndUndoGroup();
    --userDepth_;
    if (!outermost)
        return;
    const bool refused = violation_;
    // The revert is one undo or redo, run as a silent program write; then the snapshot of the
    // ranges comes back and is redrawn.
    if (violation_ && modifications_ > 0) {
        ++programWrite_;
        ++silent_;
        SendScintilla(revertWithRedo_ ? SCI_REDO : SCI_UNDO);
        --silent_;
        --programWrite_;
        ranges_ = saved;
        RedrawRanges();
    }
    violation_ = false;
    std::vector<TPendingEvent> events;
    events.swap(pendingEvents_);
    // A refused edit drops its queued events, so listeners never see a change that was undone.
    if (!refused)
        for (const TPendingEvent &e : events)
            Notify(e.kind, e.position, e.length);
    // The narrowed deletion is done afterwards as a program write, so OnBeforeDelete is not asked
    // again; it is still blocked by read-only ranges.
    if (narrowedStart_ >= 0) {
        const int start = narrowedStart_, length = narrowedLength_;
        narrowedStart_ = -1;
        if (CanDeleteSpan(start, length))
            DeleteText(start, length);
    }
}

void TSyntaxMemo::keyPressEvent(QKeyEvent *event)
{
    // Keys bound to a command take the command path, where OnExecuteCommand may claim them.
    if (const int command = CommandForKey(event)) {
        ExecuteCommand(command);
        event->accept();
        return;
    }
    const QString t = event->text();
    // Plain typing without a selection is not wrapped in an undo group. Other keys, and typing
    // over a selection, are grouped so their delete and insert undo as one step.
    const bool typing = !t.isEmpty() && t[0].isPrint() &&
                        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                        !HasSelection();
    UserEdit(!typing, [&] { QsciScintilla::keyPressEvent(event); });
}

void TSyntaxMemo::dropEvent(QDropEvent *event)
{
    UserEdit(true, [&] { QsciScintilla::dropEvent(event); });
}

void TSyntaxMemo::inputMethodEvent(QInputMethodEvent *event)
{
    UserEdit(true, [&] { QsciScintilla::inputMethodEvent(event); });
}

void TSyntaxMemo::cut()
{
    UserEdit(true, [&] { QsciScintilla::cut(); });
}

void TSyntaxMemo::paste()
{
    UserEdit(true, [&] { QsciScintilla::paste(); });
}

void TSyntaxMemo::undo()
{
    UserEdit(false, [&] { QsciScintilla::undo(); });
}

void TSyntaxMemo::redo()
{
    UserEdit(false, [&] { QsciScintilla::redo(); });
}

void TSyntaxMemo::clear()
{
    UserEdit(true, [&] { QsciScintilla::clear(); });
}

void TSyntaxMemo::removeSelectedText()
{
    UserEdit(true, [&] { QsciScintilla::removeSelectedText(); });
}

void TSyntaxMemo::focusInEvent(QFocusEvent *event)
{
    QsciScintilla::focusInEvent(event);
    // When hideSelection_ is set, the selection is hidden while the memo has no focus.
    if (hideSelection_)
        SendScintilla(SCI_HIDESELECTION, false);
    emit FocusEntered();
}

void TSyntaxMemo::focusOutEvent(QFocusEvent *event)
{
    QsciScintilla::focusOutEvent(event);
    if (hideSelection_)
        SendScintilla(SCI_HIDESELECTION, true);
    emit FocusLeft();
}

// The frame's own menu replaces the component's.
void TSyntaxMemo::contextMenuEvent(QContextMenuEvent *event) { event->ignore(); }

void TSyntaxMemo::ExecuteCommand(int number)
{
    bool handled = false;
    // The handler may claim any command first; a claimed command does nothing more here.
    if (OnExecuteCommand)
        OnExecuteCommand(number, handled);
    if (handled)
        return;
    switch (number) {
    // Copy and select-all change no text, so they skip UserEdit; cut, paste, undo and redo wrap
    // themselves.
    case mc_Copy: copy(); break;
    case mc_Cut: cut(); break;
    case mc_Paste: paste(); break;
    case mc_Undo: undo(); break;
    case mc_Redo: redo(); break;
    case mc_SelectAll: selectAll(true); break;
    case mc_Delete:
        UserEdit(true, [&] { SendScintilla(SCI_CLEAR); });
        break;
    case mc_ClearAll:
        UserEdit(true, [&] { SendScintilla(SCI_CLEARALL); });
        break;
    case mc_BackDeleteChar:
        UserEdit(true, [&] { SendScintilla(SCI_DELETEBACK); });
        break;
    case mc_DeleteLine:
        UserEdit(true, [&] { SendScintilla(SCI_LINEDELETE); });
        break;
    case mc_BlockIndent:
    case mc_BlockUnindent:
    case mc_CommentLines:
    case mc_UncommentLines: EditLines(number); break;
    // Any other number goes to ExecuteOwnCommand.
    default: ExecuteOwnCommand(number); break;
    }
}

// Upper (0), lower (1) or toggled (2) case of the selection, or of the
// character at the caret, as one user edit.
void TSyntaxMemo::ChangeCase(int mode)
{
    int start = SelStart(), length = SelLength();
    const bool selection = length > 0;
    if (!selection) {
        start = CaretPos();
        // Without a selection the character at the caret is used; at the end of the text there is
        // none and nothing happens.
        length = start < TextLength() ? 1 : 0;
    }
    if (length <= 0)
        return;
    const QString old = TextRange(start, length);
    QString text = old;
    // Case is changed per UTF-16 unit.
    for (QChar &c : text) {
        if (mode == 0)
            c = c.toUpper();
        else if (mode == 1)
            c = c.toLower();
        else
            c = c.isUpper() ? c.toLower() : c.toUpper();
    }
    // Text whose case does not change produces no edit and no undo step.
    if (text == old)
        return;
    UserEdit(true, [&] {
        const int a = ByteOfPos(start), b = ByteOfPos(start + length);
        // The span is replaced through the target range, inside one undo group.
        SendScintilla(SCI_SETTARGETRANGE, a, b);
        const QByteArray utf8 = text.toUtf8();
        SendScintilla(SCI_REPLACETARGET, utf8.size(), utf8.constData());
    });
    // A selection is restored; otherwise the caret moves past the changed character, so "abcd"
    // with the caret at 3 becomes "abcD" with the caret at 4.
    if (selection)
        SetSelection(start, length);
    else
        SetCaretPos(start + 1);
}


void TSyntaxMemo::CommandLines(int &first, int &last) const
{
    const int start = SelStart(), length = SelLength();
    first = LineOfPos(length > 0 ? start : CaretPos());
    last = first;
    if (length > 0) {
        last = LineOfPos(start + length);
        if (last > first && LineStartPos(last) == start + length)
            --last;
    }
}

void TSyntaxMemo::EditLines(int command)
{
    const bool comment = command == mc_CommentLines || command == mc_UncommentLines;
    // A read-only memo gets no line edits, and comment commands need a non-empty comment marker.
    if (isReadOnly() || (comment && commentMarker_.isEmpty()))
        return;
    int first = 0, last = 0;
    CommandLines(first, last);
    // What each line gets: at a column, characters inserted (> 0) or
    // removed (< 0).
    struct TLineEdit {
        int column = 0;
        QString insert;
        int remove = 0;
    };
    // Every line's change is planned before any text changes, from the unchanged text.
    std::vector<TLineEdit> edits(size_t(last - first + 1));
    const int width = std::max(1, indentationWidth());
    for (int line = first; line <= last; ++line) {
        const int start = LineStartPos(line);
        const QString text = TextRange(start, LineEndPos(line) - start);
        TLineEdit &e = edits[size_t(line - first)];
        switch (command) {
        // Indenting inserts a tab or indentation-width spaces at column 0.
        case mc_BlockIndent: e.insert = indentationsUseTabs() ? QStringLiteral("\t") : QString(width, u' '); break;
        case mc_CommentLines: e.insert = commentMarker_; break;
        case mc_BlockUnindent:
            // Unindenting removes one tab or up to indentation-width leading spaces; with width 4,
            // "  x" loses 2.
            if (text.startsWith(u'\t'))
                e.remove = 1;
            else
                while (e.remove < width && e.remove < text.size() && text[e.remove] == u' ')
                    ++e.remove;
            break;
        case mc_UncommentLines: {
            // One marker after the indentation.
            int indent = 0;
            while (indent < text.size() && (text[indent] == u' ' || text[indent] == u'\t'))
                ++indent;
            // Only a marker that follows the indentation is removed, and it is removed at that
            // column.
            if (QStringView(text).mid(indent).startsWith(commentMarker_)) {
                e.column = indent;
                e.remove = int(commentMarker_.size());
            }
            break;
        }
        // Any other command number leaves the text untouched.
        default: return;
        }
    }
    // Both ends of the selection as line and column.
    const int anchor = PosOfByte(int(SendScintilla(SCI_GETANCHOR)));
    const int caret = CaretPos();
    const std::pair<int, int> ends[2] = {{LineOfPos(anchor), anchor - LineStartPos(LineOfPos(anchor))},
                                         {LineOfPos(caret), caret - LineStartPos(LineOfPos(caret))}};
    const QString before = Text();
    UserEdit(true, [&] {
        // Lines are edited bottom up so each edit leaves the start positions of the lines above it
        // valid. The loop stops once a change is refused.
        for (int line = last; line >= first && !violation_; --line) {
            const TLineEdit &e = edits[size_t(line - first)];
            const int at = LineStartPos(line) + e.column;
            if (!e.insert.isEmpty())
                SendScintilla(SCI_INSERTTEXT, (unsigned long)ByteOfPos(at), e.insert.toUtf8().constData());
            else if (e.remove > 0)
                SendScintilla(SCI_DELETERANGE, (unsigned long)ByteOfPos(at), long(ByteOfPos(at + e.remove) - ByteOfPos(at)));
        }
    });
    // If the text is unchanged, because nothing applied or the edit was refused and undone, the
    // selection is left alone.
    if (Text() == before)
        return;
    int moved[2];
    for (int i = 0; i < 2; ++i) {
        const auto [line, column] = ends[i];
        int c = column;
        if (line >= first && line <= last) {
            const TLineEdit &e = edits[size_t(line - first)];
            const int change = e.insert.isEmpty() ? -e.remove : int(e.insert.size());
            // A column after the edit point moves by the change but never before the edit column.
            // Commenting with "//" at column 0 moves column 5 to 7. Unindenting by 4 moves column
            // 2 to 0.
            if (c > e.column)
                c = std::max(e.column, c + change);
        }
        moved[i] = LineStartPos(line) + c;
    }
    // The anchor and caret are restored in their original roles.
    SendScintilla(SCI_SETSEL, (unsigned long)ByteOfPos(moved[0]), long(ByteOfPos(moved[1])));
}
