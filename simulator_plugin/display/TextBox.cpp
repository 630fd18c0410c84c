// Word-wrapped text boxes, text measuring, stored messages and the message
// boxes of the built-in screens.
#include "simulator_plugin/display/Text.h"

#include "simulator_plugin/display/Colour.h"
#include "simulator_plugin/firmware/BuiltinSetup.h"
#include "simulator_plugin/firmware/Firmware.h"

#include <algorithm>
#include <cstring>

namespace simfw {

namespace {
// Marks that the current line has no recorded space; LayOutCharacter only rewrites breakPosition
// into a line break when it holds a real buffer index.
constexpr uint32_t kNoBreak = 0xFFFF;
// Caps lineWidths; RecordLine ignores lines past it, and each caller that reaches it marks the
// layout complete instead of opening another line.
constexpr uint32_t kMaxLines = 48;
} // namespace

// A rejected size returns before box is touched, so the previous box stays. A width or height of 0
// is resolved in StartLayout to the room left from the cursor. Only the low 8 bits of flags are
// kept, and bit 0x80 saves the text-box slot at once.
uint16_t TText::SetTextBox(uint32_t flags, uint32_t width, uint32_t height)
{
    TDisplayModel &d = Display();
    if (width > d.AreaWidth())
        return 1007;
    if (height > d.AreaHeight())
        return 1008;
    box = TBox();
    box.flags = uint8_t(flags);
    box.width = width;
    box.height = height;
    if (box.flags & 0x80)
        d.SaveTextBoxSlot();
    return 0;
}

// The 0xFFFF box is never clipped to the room from the cursor, because StartLayout clips only when
// not measuring, and BeginMeasure sets measuring before calling this. Only flag 0x80 is set, so no
// margins or alignment apply.
void TText::SetMeasureMode()
{
    box = TBox();
    box.flags = 0x80;
    box.width = box.height = 0xFFFF;
}

// Only the size, flags and started are cleared. The laid-out buffer and line widths stay in box,
// which is why DrawTextBoxAt copies box before calling this.
void TText::EndTextBox()
{
    box.flags = 0;
    box.width = box.height = 0;
    box.started = false;
}

// Adds back the 4 pixels that StartLayout took from the box for flags 0x20 and 0x40. DrawTextBoxAt
// spends them as a 2-pixel margin on each side, so a widest line of 100 with 0x20 measures 104.
uint32_t TText::MeasuredWidth() const { return box.widest + ((box.flags & 0x20) ? 4 : 0); }
uint32_t TText::MeasuredHeight() const { return box.totalHeight + ((box.flags & 0x40) ? 4 : 0); }

// Runs lazily on the first character laid out. Example: in a 320-wide area with the cursor at x
// 300, a width of 0 or of 50 both become 20 when drawing, while measuring keeps 50 and turns 0
// into 320. The margin flags then take 4 more, but only from sizes above 4.
void TText::StartLayout()
{
    TDisplayModel &d = Display();
    const TDrawingAttributes &a = d.Attributes();
    box.started = true;
    box.complete = false;
    box.lineWidth = box.widest = 0;
    box.lineCount = 0;
    box.breakPosition = kNoBreak;
    box.lastBreakCharacter = 0;
    box.buffer.clear();
    // Pairs with the RestoreTextBoxSlot calls in DrawTextBoxAt and EndMeasure.
    d.SaveTextBoxSlot();
    const uint32_t areaW = d.AreaWidth(), areaH = d.AreaHeight();
    // A cursor at or beyond the area edge gives no room, rather than a wrapped unsigned value.
    const uint32_t restW = a.cursorX < areaW ? areaW - a.cursorX : 0;
    const uint32_t restH = a.cursorY < areaH ? areaH - a.cursorY : 0;
    uint32_t w = box.width, h = box.height;
    if (w == 0)
        w = measuring ? areaW : restW;
    else if (!measuring && w > restW)
        w = restW;
    if (h == 0)
        h = measuring ? areaH : restH;
    else if (!measuring && h > restH)
        h = restH;
    if ((box.flags & 0x20) && w > 4)
        w -= 4;
    if ((box.flags & 0x40) && h > 4)
        h -= 4;
    box.boxWidth = w;
    box.boxHeight = h;
    // Counts buffer entries, not bytes, hence the halving for two-byte text. LayOutCharacter ends
    // the layout once the buffer would reach capacity.
    box.capacity = firmware.Model().replyWorkSize / (unicode ? 2 : 1);
    box.buffer.reserve(box.capacity);
    box.lineHeight = LineHeight();
    // The first line exists before any break, so the total starts at one line height.
    box.totalHeight = box.lineHeight;
}

// Only the first kMaxLines widths are stored. widest is the maximum over the stored widths, and it
// is what MeasuredWidth reports.
void TText::RecordLine(uint32_t width)
{
    if (box.lineCount >= kMaxLines)
        return;
    box.lineWidths[box.lineCount++] = width;
    box.widest = std::max(box.widest, width);
}

// Closes the open last line, and does so only once because it sets complete. Each glyph adds
// spacing after itself, so the trailing spacing is removed. Example: spacing 2 and three glyphs of
// 6 give lineWidth 24, recorded as 22.
void TText::EndLayout()
{
    if (box.complete)
        return;
    const uint32_t spacing = State().noSpacing ? 0 : uint32_t(State().horizontalSpacing) * State().zoom;
    RecordLine(box.lineWidth >= spacing ? box.lineWidth - spacing : 0);
    box.complete = true;
}

// Takes one code at a time and builds buffer, with 13 separating lines. A code of 0 ends the
// layout. Width is wrapped at the last space where possible, otherwise before the glyph that
// overflows.
void TText::LayOutCharacter(uint32_t k)
{
    if (!TextBoxActive())
        return;
    if (!box.started)
        StartLayout();
    if (box.complete)
        return;
    TTextState &s = State();
    // The layout stops when even one line is taller than the box, when the buffer is one short of
    // capacity, or at the terminating 0.
    if (box.lineHeight > box.boxHeight || box.buffer.size() + 1 >= box.capacity || k == 0) {
        EndLayout();
        return;
    }
    const uint32_t spacing = s.noSpacing ? 0 : uint32_t(s.horizontalSpacing) * s.zoom;
    // Line breaks: a CR LF or LF CR pair breaks once.
    if (k == 13 || k == 10) {
        // The second code of a mixed pair is swallowed and clears the memory, so CR LF CR LF
        // breaks twice. A repeated CR breaks each time.
        if (box.lastBreakCharacter != 0 && box.lastBreakCharacter != k) {
            box.lastBreakCharacter = 0;
            return;
        }
        if (box.totalHeight + box.lineHeight > box.boxHeight) {
            EndLayout();
            return;
        }
        RecordLine(box.lineWidth >= spacing ? box.lineWidth - spacing : 0);
        box.lastBreakCharacter = k;
        // At the cap, no separator is stored after the last recorded line, so DrawTextBoxAt reads
        // exactly lineCount lines.
        if (box.lineCount >= kMaxLines) {
            box.complete = true;
            return;
        }
        box.buffer.push_back(13);
        box.totalHeight += box.lineHeight;
        box.lineWidth = 0;
        box.breakPosition = kNoBreak;
        return;
    }
    box.lastBreakCharacter = 0;
    // Records a possible break: the buffer index this space will take, the width before it, and
    // afterBreak restarted to total the word that follows.
    if (k == ' ') {
        box.breakPosition = uint32_t(box.buffer.size());
        box.breakWidth = box.lineWidth;
        box.afterBreak = 0;
    }
    // Sequences are stored so that drawing replays them; at layout only
    // what changes the widths runs.
    if (EscapeCharacter(k, measuring ? TEscapeMode::Measure : TEscapeMode::Layout)) {
        box.buffer.push_back(uint16_t(k));
        return;
    }
    uint32_t advance = 0;
    // With escapes on, codes below 32 are stored without width; with escapes off, every code is
    // measured as a glyph.
    if (k >= 32 || !s.escapes) {
        advance = LookUpGlyph(k).width * s.zoom + BoldExtra();
    } else {
        box.buffer.push_back(uint16_t(k));
        return;
    }
    // The fit test leaves out this glyph's spacing. Example: box 100, lineWidth 90, advance 8
    // gives 98, so it fits and lineWidth becomes 98 plus spacing.
    if (box.lineWidth + advance < box.boxWidth) {
        box.lineWidth += spacing + advance;
        // afterBreak is the width that moves to the next line if a later glyph forces a break at
        // the space.
        if (box.breakPosition != kNoBreak && k != ' ')
            box.afterBreak += spacing + advance;
        box.buffer.push_back(uint16_t(k));
        return;
    }
    if (box.totalHeight + box.lineHeight > box.boxHeight) {
        EndLayout();
        return;
    }
    // Flag 0x10 turns off breaking at spaces, so lines then break only before the glyph that
    // overflows.
    if (k == ' ' && !(box.flags & 0x10)) {
        // A space that does not fit is the line break itself.
        RecordLine(box.lineWidth >= spacing ? box.lineWidth - spacing : 0);
        box.breakPosition = kNoBreak;
        if (box.lineCount >= kMaxLines) {
            box.complete = true;
            return;
        }
        box.buffer.push_back(13);
        box.totalHeight += box.lineHeight;
        box.lineWidth = 0;
        return;
    }
    if (box.breakPosition < box.buffer.size() && !(box.flags & 0x10)) {
        RecordLine(box.breakWidth >= spacing ? box.breakWidth - spacing : 0);
        if (box.lineCount >= kMaxLines) {
            box.buffer.resize(box.breakPosition);
            box.complete = true;
            return;
        }
        box.buffer[box.breakPosition] = 13;
        box.totalHeight += box.lineHeight;
        box.lineWidth = box.afterBreak + spacing + advance;
        box.breakPosition = kNoBreak;
        box.buffer.push_back(uint16_t(k));
        return;
    }
    if (box.lineWidth == 0) {
        // Wider than the box on a line of its own: kept, and cut when drawn.
        box.lineWidth = spacing + advance;
        box.buffer.push_back(uint16_t(k));
        return;
    }
    // Breaks before this glyph and lays it out again on the empty line. The retry ends at the
    // latest in the lineWidth == 0 case, so it recurses only once.
    RecordLine(box.lineWidth >= spacing ? box.lineWidth - spacing : 0);
    if (box.lineCount >= kMaxLines) {
        box.complete = true;
        return;
    }
    box.buffer.push_back(13);
    box.totalHeight += box.lineHeight;
    box.lineWidth = 0;
    box.breakPosition = kNoBreak;
    LayOutCharacter(k);
}

// Negative coordinates keep the current cursor as the box origin.
void TText::DrawTextBox() { DrawTextBoxAt(-1, -1); }

// Finishes the layout and draws from a copy of it. Wrap and scroll are off while drawing so
// OutputCharacter does not rebreak lines the layout already broke. Vertical flags are 0x02 centre
// and 0x08 bottom; horizontal flags are 0x01 centre and 0x04 right. Example: boxHeight 100 with 3
// lines of 20 starts 20 lower when centred.
void TText::DrawTextBoxAt(int32_t originX, int32_t originY)
{
    if (!TextBoxActive())
        return;
    if (!box.started)
        StartLayout();
    EndLayout();
    const TBox laid = box;
    EndTextBox();
    TDisplayModel &d = Display();
    TDrawingAttributes &a = d.Attributes();
    d.RestoreTextBoxSlot();
    if (originX >= 0 && originY >= 0) {
        // The origin is clamped to the area's last pixel; max with 0 keeps an empty area from
        // giving -1.
        a.cursorX = uint16_t(std::min<int32_t>(originX, std::max<int32_t>(d.AreaWidth() - 1, 0)));
        a.cursorY = uint16_t(std::min<int32_t>(originY, std::max<int32_t>(d.AreaHeight() - 1, 0)));
    }
    TTextState &s = State();
    const bool wrap = s.wrap, scroll = s.scroll;
    s.wrap = s.scroll = false;
    const int64_t cx = a.cursorX, cy = a.cursorY;
    const int64_t mh = (laid.flags & 0x20) ? 2 : 0, mv = (laid.flags & 0x40) ? 2 : 0;
    const int64_t total = int64_t(laid.lineCount) * laid.lineHeight;
    int64_t y = cy + mv;
    if (laid.flags & 0x02)
        y += (int64_t(laid.boxHeight) - total) / 2;
    else if (laid.flags & 0x08)
        y += int64_t(laid.boxHeight) - total;
    d.BeginDraw();
    size_t pos = 0;
    for (uint32_t line = 0; line < laid.lineCount; ++line) {
        const int64_t lw = laid.lineWidths[line];
        int64_t x = cx + mh;
        if (laid.flags & 0x01)
            x += (int64_t(laid.boxWidth) - lw) / 2;
        else if (laid.flags & 0x04)
            x += int64_t(laid.boxWidth) - lw;
        // A line that starts outside the area does not move the cursor; of its codes, only those
        // below 32 are still passed to OutputCharacter.
        const bool inside = x >= 0 && y >= 0 && x < d.AreaWidth() && y < d.AreaHeight();
        if (inside) {
            a.cursorX = uint16_t(x);
            a.cursorY = uint16_t(y);
            s.overflow = false;
        }
        for (; pos < laid.buffer.size() && laid.buffer[pos] != 13; ++pos)
            if (inside || laid.buffer[pos] < 32)
                OutputCharacter(laid.buffer[pos]);
        // Steps over the 13 that ends the line.
        ++pos;
        y += laid.lineHeight;
    }
    d.EndDraw();
    State().wrap = wrap;
    State().scroll = scroll;
}

// An active text box is kept, so measuring wraps at its width; without one, the unlimited measure
// box is set.
void TText::BeginMeasure()
{
    measuring = true;
    if (!TextBoxActive())
        SetMeasureMode();
    ResetUtf8();
}

// With answer set, queues width and height, each clamped to 16 bits. The unicode and escape state
// are reset whether or not a box was active.
void TText::EndMeasure(bool answer)
{
    if (!measuring)
        return;
    if (TextBoxActive()) {
        if (!box.started)
            StartLayout();
        EndLayout();
        if (answer)
            firmware.QueueTwoWords(uint16_t(std::min<uint32_t>(MeasuredWidth(), 0xFFFF)),
                                   uint16_t(std::min<uint32_t>(MeasuredHeight(), 0xFFFF)));
        // Measuring leaves the text state as it found it.
        Display().RestoreTextBoxSlot();
    }
    EndTextBox();
    measuring = false;
    unicode = false;
    escState = 0;
}

// Fails when the directory entry or its text is missing. An empty message succeeds with no codes
// and leaves unicode as it was. When entry bytes 40..41, as a little-endian word, equal 65001, the
// text is read as big-endian two-byte codes and an odd last byte is dropped; otherwise each byte
// is one code.
bool TText::ReadMessage(uint16_t position, std::vector<uint16_t> &codes)
{
    const TAddressMap &map = firmware.Memory();
    uint32_t address = 0;
    uint16_t length = 0;
    const uint8_t *entry = firmware.Image().ItemEntry(map, TImageDirectory::Messages, position);
    if (entry == nullptr || !firmware.Image().ItemText(map, TImageDirectory::Messages, position, address, length))
        return false;
    const bool wide = uint16_t(entry[40] | entry[41] << 8) == 65001;
    codes.clear();
    if (length == 0)
        return true;
    const uint8_t *text = map.Read(address, length);
    if (text == nullptr)
        return false;
    if (wide) {
        for (uint32_t i = 0; i + 1 < length; i += 2)
            codes.push_back(uint16_t(text[i] << 8 | text[i + 1]));
    } else {
        codes.assign(text, text + length);
    }
    unicode = wide;
    return true;
}

// A missing message prints the fallback code, or returns 1010 when the fallback is 0. With a box
// active, codes are laid out, ended by 0 and drawn in one pass.
uint16_t TText::OutputMessage(uint16_t position, uint32_t fallback)
{
    std::vector<uint16_t> codes;
    if (!ReadMessage(position, codes)) {
        if (fallback == 0)
            return 1010;
        BeginOutput();
        OutputCharacter(fallback);
        EndOutput();
        return 0;
    }
    BeginOutput();
    const bool boxed = TextBoxActive();
    for (uint16_t code : codes) {
        if (boxed)
            LayOutCharacter(code);
        else
            OutputCharacter(code);
    }
    if (boxed) {
        LayOutCharacter(0);
        DrawTextBox();
    }
    unicode = false;
    EndOutput();
    return 0;
}

uint16_t TText::MeasureMessage(uint16_t position)
{
    std::vector<uint16_t> codes;
    const bool wasUnicode = unicode;
    if (!ReadMessage(position, codes)) {
        unicode = wasUnicode;
        return 1010;
    }
    // Reapplied after BeginMeasure so the layout uses the width ReadMessage chose.
    const bool wide = unicode;
    BeginMeasure();
    unicode = wide;
    for (uint16_t code : codes)
        LayOutCharacter(code);
    EndMeasure(true);
    return 0;
}

// ------------------------------------------------------ built-in screens

void TText::ShowMessageBox(const char *text)
{
    // Lays the text out from cursor (0, 0) in a box of size 0, so the whole area is the wrap
    // width. The box is then 20 wider and 10 taller than the text, placed against the saved cursor
    // by messagePosition: 2 top-left corner, 3 bottom-right, 4 bottom-left, 5 top-right, 6 centred
    // in the room beyond it, otherwise centred in the area. Example: a 320x240 area and 100x20
    // text give a 120x30 box at (100, 105).
    TDisplayModel &d = Display();
    TDrawingAttributes &a = d.Attributes();
    const uint16_t keepX = a.cursorX, keepY = a.cursorY;
    a.cursorX = a.cursorY = 0;
    box = TBox();
    box.flags = uint8_t(messageTextFlags | 0x80);
    for (const char *c = text; c != nullptr && *c != 0; ++c)
        LayOutCharacter(uint8_t(*c));
    LayOutCharacter(0);
    a.cursorX = keepX;
    a.cursorY = keepY;
    const int64_t areaW = d.AreaWidth(), areaH = d.AreaHeight();
    const int64_t w = std::min<int64_t>(MeasuredWidth() + 20, areaW);
    const int64_t h = std::min<int64_t>(MeasuredHeight() + 10, areaH);
    const int64_t x = keepX, y = keepY;
    int64_t bx = 0, by = 0;
    switch (messagePosition) {
    case 1:
        bx = (x - w) / 2;
        by = (y - h) / 2;
        break;
    case 2:
        bx = x;
        by = y;
        break;
    case 3:
        bx = x - w + 1;
        by = y - h + 1;
        break;
    case 4:
        bx = x;
        by = y - h + 1;
        break;
    case 5:
        bx = x - w + 1;
        by = y;
        break;
    case 6:
        bx = x + (areaW - x - w) / 2;
        by = y + (areaH - y - h) / 2;
        break;
    default:
        bx = (areaW - w) / 2;
        by = (areaH - h) / 2;
        break;
    }
    bx = std::clamp<int64_t>(bx, 0, std::max<int64_t>(areaW - 1, 0));
    by = std::clamp<int64_t>(by, 0, std::max<int64_t>(areaH - 1, 0));
    d.BeginDraw();
    a.cursorX = uint16_t(bx);
    a.cursorY = uint16_t(by);
    // DrawBox takes unscaled sizes, so the scaled box size is converted back.
    firmware.Shapes().DrawBox(messageShapeFlags, uint32_t(d.UnscaleX(uint64_t(w))), uint32_t(d.UnscaleY(uint64_t(h))));
    // The lines centred in the box drawn.
    box.boxWidth = uint32_t(w) - ((box.flags & 0x20) && w > 4 ? 4 : 0);
    box.boxHeight = uint32_t(h) - ((box.flags & 0x40) && h > 4 ? 4 : 0);
    DrawTextBoxAt(int32_t(bx), int32_t(by));
    d.EndDraw();
}

// Clears the window with the system inverse setting and font, and shows the text centred with
// forced text flags. The message settings and line style are then restored; the font is not.
void TText::ShowErrorBox(const char *text)
{
    TDisplayModel &d = Display();
    TDrawingAttributes &a = d.Attributes();
    const uint8_t keepFlags = messageTextFlags, keepShape = messageShapeFlags, keepPosition = messagePosition;
    const uint8_t keepLine = a.lineStyle;
    d.BeginDraw();
    a.inverse = firmware.Setup8(setup::SystemInverse) != 0;
    d.ClearWindow();
    SelectFont(firmware.Setup16(setup::SystemFont));
    messageTextFlags = 0xE3;
    messagePosition = 0;
    a.lineStyle = 255;
    ShowMessageBox(text);
    messageTextFlags = keepFlags;
    messageShapeFlags = keepShape;
    messagePosition = keepPosition;
    a.lineStyle = keepLine;
    d.EndDraw();
}

// The look shared by the built-in screens, including centred message boxes with text flags 0xE3.
void TText::SetBuiltInScreenDefaults()
{
    TDrawingAttributes &a = Display().Attributes();
    a.background = ConvertColour(0xFFFFFFu);
    a.foreground = ConvertColour(0x000000u);
    a.shadow = ConvertColour(0xFFFFFFu);
    a.border = ConvertColour(0x3366FFu);
    a.lineStyle = 255;
    a.penThickness = 1;
    a.inverse = false;
    SelectBuiltInFont();
    TTextState &s = State();
    s.bold = false;
    s.transparent = true;
    messageShapeFlags = 0x21;
    messageTextFlags = 0xE3;
    messagePosition = 0;
    firmware.Shapes().SetFillGradient(4, uint32_t(Display().UnscaleX(4)), 0xF5FAFF, 0xCBE5FF);
}

// With clear false, what is already drawn, such as the touch test gradient, stays behind the box.
void TText::ShowBuiltInMessage(const char *text, bool clear)
{
    TDisplayModel &d = Display();
    d.BeginDraw();
    SetBuiltInScreenDefaults();
    if (clear)
        d.ClearWindow();
    ShowMessageBox(text);
    SelectBuiltInFont();
    d.Attributes().cursorX = d.Attributes().cursorY = 0;
    d.EndDraw();
}

} // namespace simfw
