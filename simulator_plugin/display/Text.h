#pragma once
// Text output of the firmware: fonts (the image's and the built-in one),
// glyph drawing with zoom, bold, underline, inverse, transparency and grey
// levels, control characters, wrapping and scrolling, the escape sequences
// of both dialects, word-wrapped text boxes and stored messages, and the
// built-in screens (controller information, message boxes).
//
// Every font header, entry, search table, glyph row and message text is
// read through the firmware's address map; nothing here keeps a host
// pointer past the call that translated it. The text state lives in the
// display model's attribute block (TDrawingAttributes::text), so viewports
// and cursor slots carry it.
#include "simulator_plugin/display/DisplayModel.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace simfw {

class TFirmware;

// The title of the information screen: the panel's name with its first 'x'
// made 'T' for a resistive touch panel and removed for PCAP or no touch.
// touchKind: 0 none, 1 resistive, 2 PCAP.
std::string InfoScreenTitle(const char *prefix, const char *panelName, int touchKind);

class TText {
public:
    explicit TText(TFirmware &firmware);

    // --- fonts ---
    static constexpr uint32_t kHeaderSize = 60;
    struct TGlyph {
        uint32_t width = 0;       // pixels
        uint32_t bytesPerRow = 0;
        uint32_t address = 0;
        bool missing = true;
    };
    // Position n of the font directory (0..65534); 1009 when absent. The
    // current font is not read again.
    uint16_t SelectFont(uint32_t position);
    void SelectBuiltInFont();
    // The next use reads the header again (the image changed).
    void ForgetFont();
    // The defaults of the setup, then the setup's font (font 0, then the
    // built-in font when that fails).
    void ResetTextState();
    TGlyph LookUpGlyph(uint32_t code);
    uint32_t FontHeight();
    void CharacterCell(uint32_t &width, uint32_t &height);

    // --- character output ---
    enum : int { kDrawn = 0, kWrapNeeded = 2, kEdgeReached = 4 };
    int DrawGlyph(uint32_t code, bool mayRefuse = true);
    // 0 when the character ended the text (overflow), else 1.
    int OutputCharacter(uint32_t code);
    int LineFeed();
    // Bracketed and turned into the text orientation; with a text box the
    // characters go to its layout.
    void BeginOutput();
    void EndOutput();
    void OutputText(const uint8_t *text, uint32_t count, bool utf8);
    // A byte of a text stream (DT, terminal mode) or a code (DU).
    void StreamCharacter(uint32_t code);
    bool DecodeUtf8Byte(uint8_t byte, uint32_t &code);
    void ResetUtf8() { utf8Pending = 0; utf8Code = 0; }

    // --- setters of the text commands (0 or the command's error) ---
    uint16_t SetCharacterSpacing(uint32_t h, uint32_t v);
    uint16_t SetZoom(uint32_t zoom);
    uint16_t SetTextOrientation(uint32_t orientation);
    uint16_t SetEscapes(uint32_t on);

    // --- escape parser ---
    enum class TEscapeMode { Full, Layout, Measure };
    // True when the character was consumed by a sequence.
    bool EscapeCharacter(uint32_t c, TEscapeMode mode);
    void ResetEscapes() { escState = 0; }
    // Terminal mode's text settings: the cursor flag (nothing is painted
    // for it), wrap and scroll, escape sequences on.
    void EnterTerminalMode();
    void SetUnicode(bool on) { unicode = on; }

    // --- text boxes and messages ---
    uint16_t SetTextBox(uint32_t flags, uint32_t width, uint32_t height);
    bool TextBoxActive() const { return (box.flags & 0x80) != 0; }
    void SetMeasureMode();
    void LayOutCharacter(uint32_t code);
    void DrawTextBox();
    // The laid-out lines drawn in a box whose corner is (x, y) instead of
    // the cursor the layout started at (message boxes).
    void DrawTextBoxAt(int32_t x, int32_t y);
    void EndTextBox();
    uint32_t MeasuredWidth() const;
    uint32_t MeasuredHeight() const;
    // A text-extent stream (C?T, C?U): starts, takes characters, answers.
    void BeginMeasure();
    void EndMeasure(bool answer);

    // Test window: the tests look inside through these; the program does not call them.
    bool TerminalCursorShown() const { return terminalCursor; }
    bool Measuring() const { return measuring; }

    uint16_t OutputMessage(uint16_t position, uint32_t fallback);
    uint16_t MeasureMessage(uint16_t position);
    void ShowMessageBox(const char *text);
    void ShowErrorBox(const char *text);
    void ShowBuiltInMessage(const char *text, bool clear);
    void SetBuiltInScreenDefaults();
    // Message-box settings of the built-in screens.
    uint8_t messageTextFlags = 0xE3;
    uint8_t messageShapeFlags = 3;
    uint8_t messagePosition = 0;

    // --- information screen ---
    void ShowControllerInfo(bool erased);

    // Services of the stored graphics, bound when they exist: a graphic
    // drawn at the cursor (ESC { G) and the animation slots of the screen
    // stopped (information screen). Absent: nothing happens.
    std::function<void(uint16_t reference)> drawGraphicAtCursorHook;
    std::function<void()> stopScreenSlotsHook;

private:
    struct TFontData {
        uint8_t kind = TTextState::NoFont;
        uint16_t position = 0;
        uint8_t header[kHeaderSize] = {};
        uint32_t data = 0, searchTable = 0, properties = 0;
        uint16_t count = 0, first = 0, last = 0, cellWidth = 0, cellHeight = 0;
        uint32_t bpp = 1;
        bool levelsValid = false;
        std::vector<uint8_t> cache; // search table or entries
        bool entriesCached = false;
    };
    bool ReadFont(uint8_t kind, uint16_t position, TFontData &out);
    void EnsureFont();
    TTextState &State();
    TDisplayModel &Display();
    uint32_t BoldExtra();
    uint32_t LineHeight();
    void ExecuteEscape(uint8_t final, TEscapeMode mode);
    void MoveCursor(int64_t x, int64_t y);
    void EraseToEndOfRow();
    void ReplyText(const std::string &text);
    void EndLayout();
    void RecordLine(uint32_t width);
    void StartLayout();
    // The codes of message n (8-bit, or 16-bit high byte first for code
    // page 65001, which also sets the Unicode flag); false when it is not
    // in the image or its text lies outside every window.
    bool ReadMessage(uint16_t position, std::vector<uint16_t> &codes);
    void DrawInfoLine(int32_t x, int32_t y, const std::string &text);
    void LeaveTerminalMode();

    TFirmware &firmware;
    TFontData font;
    std::vector<uint16_t> row;

    uint32_t utf8Code = 0;
    int utf8Pending = 0;

    // Escape parser.
    int escState = 0;
    bool escBrace = false;
    uint32_t escParams[3] = {};
    int escCount = 0;
    int escDigits = 0;
    int escLeave = 0;
    bool terminalCursor = false;
    bool outputOpen = false;
    bool enteredTerminalViewport = false;
    int outputNesting = 0;

    // Text box.
    struct TBox {
        uint8_t flags = 0;
        uint32_t width = 0, height = 0;
        bool started = false, complete = false;
        uint32_t boxWidth = 0, boxHeight = 0;
        uint32_t lineWidth = 0, totalHeight = 0, widest = 0;
        uint32_t lineHeight = 0, spacing = 0;
        std::vector<uint16_t> buffer;
        uint32_t capacity = 0;
        uint32_t lineWidths[48] = {};
        uint32_t lineCount = 0;
        uint32_t breakPosition = 0xFFFF, breakWidth = 0, afterBreak = 0;
        uint32_t lastBreakCharacter = 0;
    } box;
    bool measuring = false;
    bool measureSetBox = false;
    bool unicode = false;
};

} // namespace simfw
