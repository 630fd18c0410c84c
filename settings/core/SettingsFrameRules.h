#pragma once
// The settings frame's rules that need no widget: its pages and categories
// with the category mask, the key grid's cell texts, typing filter,
// validation and paging, the rounded and hexadecimal spin edits, the IP
// address edit's reformatting, the start-up port list, the controller model
// list and the text that tells the user about pins the rules moved.
#include <QChar>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

// ------------------------------------------------------------ pages and categories

// The pages in the pager's order. `number` is what SelectPage and
// "GoSettings:n" take (-1: the start-up page has none); `tag` the bit in the
// category mask (General shares tag 0 but is no category).
struct TSettingsPageInfo {
    int number;
    int tag;
    const char *name;     // the list item's object name
    const char *caption;  // the list item's caption
    int listPosition;     // 1-based place in the category list
    bool category;        // a check item
};
constexpr int SettingsPageCount = 9;
const std::array<TSettingsPageInfo, SettingsPageCount> &SettingsPages();
// The pager index of a page number, or -1 for an unknown number.
int PagerIndexOfPageNumber(int number);
// The pager indices in the category list's order.
std::array<int, SettingsPageCount> PagesInListOrder();

// Bit 3, the start-up picture, which no page carries and every store sets.
constexpr uint32_t PictureCategoryBit = 0x0008;
// The mask the pages store: one bit per checked category page (indexed by
// pager index), plus bit 3.
uint32_t BuildCategoryMask(const std::array<bool, SettingsPageCount> &checked);

// ------------------------------------------------------------ key grid

enum class TKeyFormat { Ascii = 0, Decimal = 1, Hex = 2 };
// The private-use character that marks the empty ASCII position, so that a
// typed space can be told from no character at all.
constexpr char16_t KeyBlankMark = 0xE83A;

QString KeyFormatPrefix(TKeyFormat format); // "ASCII: ", "Decimal: ", "Hex: "
int KeyValueLength(TKeyFormat format);      // 1, 3, 2
// The blank of the format's value positions.
QChar KeyFormatBlank(TKeyFormat format);
// "Disabled" for 0, else "%c (%d) [%02X]" with the character in the ANSI
// code page; a control code shows its name, a code that has no character
// there that can be seen its number ("0x81").
QString KeyCellText(uint8_t code);
// What a cell editor opens with: "ASCII: %c" (the blank mark for 0, a name
// or number as in the cell), "Decimal: %3d", "Hex: %02X". Each reads back as
// its code.
QString KeyEditorText(TKeyFormat format, uint8_t code);
// Whether a typed character may enter the value. An ASCII character that
// the ANSI code page cannot hold is refused (it would be stored as "?").
bool KeyCharAccepted(TKeyFormat format, QChar c);
// The code a cell's edited text stands for (decimal above 255 gives 255, an
// empty value 0; a hexadecimal blank counts as "0").
uint8_t KeyCodeFromText(TKeyFormat format, const QString &text);
// What a control code's cell and ASCII editor show in place of a glyph
// that no font draws: "NUL" to "US" and "DEL"; empty for other codes.
QString KeyControlName(uint8_t code);
// The most an ASCII cell editor takes: one character, a control code's
// name, a decimal code ("255") or a hexadecimal one ("0x7F").
constexpr int KeyTypedTextMax = 4;
// The code an edited cell stands for, as KeyCodeFromText reads it; an ASCII
// value of more than one character counts as a control code's name, a
// decimal code 0-255 or a hexadecimal code "0x0"-"0xFF" (any case), and is
// none when it is neither. A value holding a control character (a pasted
// line feed) is none, and so is a single character the ANSI page cannot
// hold.
std::optional<uint8_t> KeyCodeOfEditedText(TKeyFormat format, const QString &text);
// A cell text on one line with its control characters in sight: each by
// the name the grid gives its code in angle brackets ("8<LF>"), one
// without a name by its number ("<0x85>").
QString VisibleKeyText(const QString &value);
// The message for a cell text that is no key code, the text shown as
// VisibleKeyText shows it.
QString KeyCodeRefusal(const QString &value);
// Where a selection may start: never inside the literal prefix.
int KeyCaretStart(TKeyFormat format, int textLength, int selectionStart);

// The new left column of a key grid paged by the wheel (columns counted
// with the fixed column). Right pages towards higher columns. At least one
// column counts as visible; a page never moves against its direction nor
// onto a fixed column; `left` when it cannot move.
int PagedKeyLeftColumn(int left, int gridWidth, int fixedWidth, int columnWidth, int columnCount, int fixedColumns,
                       bool right);

// ------------------------------------------------------------ spin edits

// Above the maximum the maximum, below the minimum the minimum, else the
// nearest multiple of the step (halves round up).
int RoundToStep(int value, int minimum, int maximum, int step);
// An odd I2C address is lowered by one, then clamped to 2..254.
int CheckI2CAddress(int address);
constexpr int I2CAddressMin = 2;
constexpr int I2CAddressMax = 254;

// ------------------------------------------------------------ IP addresses

constexpr int IpTextLength = 23;
// The reformatting after a key-up: the text parsed and formatted again; the
// caret moves back by the leading zeros removed in its group. False when the
// text is already in form.
struct TIpReformat {
    QString text;
    int caret = 0;
};
bool ReformatIpText(const QString &text, int caret, TIpReformat &result);
// The caret placement after entering or clicking: onto a digit, one
// character selected.
int IpCaretPlace(const QString &text, int caret);

// ------------------------------------------------------------ start-up ports

struct TStartupPort {
    int code;
    const char *text;
};
const std::array<TStartupPort, 6> &StartupPorts();
// The texts offered for a model, in table order.
QStringList StartupPortTexts(int model);
// The code of the entry with that text; 0 when none has it.
int StartupPortCode(const QString &text);
constexpr int StartupPortUsb = 2;
constexpr int StartupPortEthernet = 5;

// ------------------------------------------------------------ controller models

constexpr int ControllerItemCount = 7;
// The list index of a model (-1: no item) and the model of an index (0: none).
int ControllerIndexOfModel(int model);
int ControllerModelOfIndex(int index);
QString ControllerCaption(int index);

// ------------------------------------------------------------ pin rule message

// The box text after an option moved pins: `functionName` non-empty adds the
// recommendation to put that function on a pin.
QString PinRuleMessage(bool on, const QString &caption, const QString &recommendedFunction);
