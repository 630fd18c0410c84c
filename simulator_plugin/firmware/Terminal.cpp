// Escape sequences of both dialects (ESC [ in text cells, ESC { in pixels)
// and the parts of terminal mode that text output reaches.
#include "simulator_plugin/display/Text.h"

#include "simulator_plugin/firmware/BuiltinSetup.h"
#include "simulator_plugin/firmware/Firmware.h"

#include <algorithm>
#include <cstdio>

namespace simfw {

namespace {
// Not std::to_string: its digit table is a unique symbol, which would keep
// the plug-in from ever being unloaded.
std::string DecimalText(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    return text;
}
} // namespace

namespace {
constexpr int kIdle = 0, kAfterEsc = 1, kAfterIntroducer = 2, kAfterBang = 3, kInParameter = 4;
} // namespace

bool TText::EscapeCharacter(uint32_t c, TEscapeMode mode)
{
    if (!State().escapes)
        return false;
    // An ESC always starts a sequence, also inside an unfinished one: a
    // stray ESC at the end of a text must not swallow the ESC of the next
    // sequence (the leave sequence would print as text and terminal mode
    // would stay on while the host believes it ended).
    if (c == 27)
        escState = kIdle;
    switch (escState) {
    case kIdle:
        if (c != 27)
            return false;
        escState = kAfterEsc;
        escCount = 0;
        escDigits = 0;
        escLeave = 0;
        escParams[0] = escParams[1] = escParams[2] = 0;
        return true;
    case kAfterEsc:
        if (c == '[' || c == '{') {
            escBrace = c == '{';
            escState = kAfterIntroducer;
            return true;
        }
        escState = kIdle;
        return false;
    case kAfterIntroducer:
    case kInParameter:
        if (c >= '0' && c <= '9') {
            if (escState == kAfterIntroducer) {
                escCount = 1;
                escState = kInParameter;
            }
            // A sixth digit ends the sequence.
            if (++escDigits > 5) {
                escState = kIdle;
                return true;
            }
            escParams[escCount - 1] = escParams[escCount - 1] * 10 + (c - '0');
            return true;
        }
        if (c == ';') {
            if (escState == kAfterIntroducer)
                escCount = 1; // an empty first parameter is 0
            // A fourth parameter ends the sequence.
            if (escCount >= 3) {
                escState = kIdle;
                return true;
            }
            ++escCount;
            escDigits = 0;
            escState = kInParameter;
            return true;
        }
        if (c == '!' && escBrace && escCount == 0) {
            escState = kAfterBang;
            escLeave = 0;
            return true;
        }
        escState = kIdle;
        ExecuteEscape(uint8_t(c < 0x80 ? c : 0), mode);
        return true;
    case kAfterBang: {
        static const char leave[] = "eNd";
        if (escLeave == 0 && c == 'M') {
            escState = kIdle;
            if (mode == TEscapeMode::Full)
                ReplyText(firmware.identification); // 0x06, the text, 0x06
            return true;
        }
        if (escLeave == 0 && c == 'a') {
            escState = kIdle;
            if (mode == TEscapeMode::Full)
                ReplyText("\x06");
            return true;
        }
        if (c == uint32_t(leave[escLeave])) {
            if (++escLeave == 3) {
                escState = kIdle;
                if (mode == TEscapeMode::Full)
                    LeaveTerminalMode();
            }
            return true;
        }
        escState = kIdle;
        return true;
    }
    default:
        escState = kIdle;
        return false;
    }
}

void TText::ReplyText(const std::string &text)
{
    // Written at once, in order: a text box may answer several sequences
    // while it is drawn, and the stream's own 0x06 follows them.
    const uint8_t *data = reinterpret_cast<const uint8_t *>(text.data());
    for (size_t done = 0; done < text.size();) {
        const uint32_t n = uint32_t(std::min<size_t>(text.size() - done, 32));
        firmware.ReplyFlush();
        firmware.ReplyWrite(data + done, n);
        done += n;
    }
    firmware.ReplyFlush();
}

void TText::EnterTerminalMode()
{
    terminalCursor = true;
    TTextState &s = State();
    s.wrap = s.scroll = true;
    s.escapes = true;
    escState = 0;
}

void TText::LeaveTerminalMode()
{
    terminalCursor = false;
    firmware.transparent = false;
    firmware.flowByte = 0;
    firmware.xoffSent = false;
    firmware.streamMode = false;
    firmware.SendAck();
}

void TText::MoveCursor(int64_t x, int64_t y)
{
    TDisplayModel &d = Display();
    if (x < 0 || y < 0 || x >= d.AreaWidth() || y >= d.AreaHeight())
        return;
    d.Attributes().cursorX = uint16_t(x);
    d.Attributes().cursorY = uint16_t(y);
}

void TText::EraseToEndOfRow()
{
    TDisplayModel &d = Display();
    const TDrawingAttributes &a = d.Attributes();
    uint32_t w, h;
    CharacterCell(w, h);
    d.BeginDraw();
    d.FillRect(a.cursorX, a.cursorY, int64_t(d.AreaWidth()) - a.cursorX, h, d.PaperColour());
    d.EndDraw();
}

void TText::ExecuteEscape(uint8_t final, TEscapeMode mode)
{
    TDisplayModel &d = Display();
    TDrawingAttributes &a = d.Attributes();
    TTextState &s = State();
    const int n = escCount;
    const uint32_t *p = escParams;
    // At layout only what changes widths runs; measuring restores the text
    // state anyway. Every other action runs once, when the text is drawn.
    if (mode != TEscapeMode::Full && final != 'm' && !(final == 'F' && escBrace))
        return;
    uint32_t cellW, cellH;
    CharacterCell(cellW, cellH);
    switch (final) {
    case 'A':
    case 'B':
    case 'C':
    case 'D': {
        if (escBrace || n > 1)
            return;
        const int64_t k = n == 0 ? 1 : p[0];
        if (final == 'A')
            MoveCursor(a.cursorX, int64_t(a.cursorY) - k * cellH);
        else if (final == 'B')
            MoveCursor(a.cursorX, int64_t(a.cursorY) + k * cellH);
        else if (final == 'C')
            MoveCursor(int64_t(a.cursorX) + k * cellW, a.cursorY);
        else
            MoveCursor(int64_t(a.cursorX) - k * cellW, a.cursorY);
        return;
    }
    case 'H':
    case 'f': {
        if (n > 2)
            return;
        const uint32_t first = n == 0 ? 1 : p[0];
        const uint32_t second = n == 0 ? 1 : (n == 1 ? 0 : p[1]);
        const int64_t unitX = escBrace ? 1 : cellW, unitY = escBrace ? 1 : cellH;
        if (first != 0) {
            const int64_t x = (int64_t(first) - 1) * unitX;
            if (x < d.AreaWidth())
                a.cursorX = uint16_t(x);
        }
        if (second != 0) {
            const int64_t y = (int64_t(second) - 1) * unitY;
            if (y < d.AreaHeight())
                a.cursorY = uint16_t(y);
        }
        return;
    }
    case 'J':
        if (!escBrace && n >= 1 && p[0] == 2) {
            d.BeginDraw();
            d.ClearWindow();
            d.EndDraw();
        }
        return;
    case 'K':
        if (!escBrace && (n == 0 || (n == 1 && p[0] == 0)))
            EraseToEndOfRow();
        return;
    case 'm':
        if (escBrace)
            return;
        for (int i = 0; i < std::max(n, 1); ++i) {
            const uint32_t v = n == 0 ? 0 : p[i];
            if (v == 0) {
                a.inverse = false;
                s.bold = false;
                s.underline = false;
            } else if (v == 1) {
                s.bold = true;
            } else if (v == 4) {
                s.underline = true;
            } else if (v == 7) {
                a.inverse = true;
            }
        }
        return;
    case 'n': {
        if (n != 1 || p[0] != 6)
            return;
        std::string reply("\x1B");
        if (escBrace) {
            reply += "{" + DecimalText(uint32_t(a.cursorX) + 1) + ";" + DecimalText(uint32_t(a.cursorY) + 1);
        } else {
            // A cell of width or height 0 counts as column or row 1.
            const uint32_t column = cellW == 0 ? 1 : a.cursorX / cellW + 1;
            const uint32_t line = cellH == 0 ? 1 : a.cursorY / cellH + 1;
            reply += "[" + DecimalText(column) + ";" + DecimalText(line);
        }
        reply += "R";
        ReplyText(reply);
        return;
    }
    case 's':
    case 'u': {
        if (n > 1)
            return;
        const uint32_t slot = n == 0 ? 0 : p[0];
        if (slot + 1 > 8)
            return;
        if (final == 's')
            d.SaveCursor(slot);
        else
            d.RestoreCursor(slot); // a slot never saved does nothing
        return;
    }
    case 'F':
        if (!escBrace || n > 1)
            return;
        SelectFont(n == 0 ? firmware.Setup16(setup::DefaultFont) : p[0]);
        return;
    case 'G':
        if (!escBrace || n > 1)
            return;
        if (drawGraphicAtCursorHook)
            drawGraphicAtCursorHook(uint16_t(n == 0 ? firmware.Setup16(setup::StartupGraphic) : p[0]));
        return;
    default:
        return;
    }
}

} // namespace simfw
