#pragma once
// How the parameter editor shows a parameter: which control kind its type
// asks for, the texts and working bounds of its range, its option and bit
// rows, and its current value written as escape notation for the memo and
// edit controls (read back by the codec's ParseParamText). Pure functions
// over the constant vocabulary tables: any thread may call them.
#include "command_reference/vocabulary/VocabularyTables.h"

#include <QString>

#include <cstdint>
#include <vector>

// Control kinds of the parameter editor's slots. ck_AnyText is no slot kind:
// it asks for a ck_Text slot.
enum TControlKind : int {
    ck_None = 0,
    ck_NoParam = 1,
    ck_Number = 2,
    ck_Char = 3,
    ck_Check = 4,
    ck_Color = 5,
    ck_Memo = 6,
    ck_Name = 7,
    ck_Text = 8,
    ck_AnyText = 9,
    ck_Options = 10,
    ck_Scanline = 11,
    ck_Items = 12,
};

inline int ParamKind(const param_desc_t &row) { return int(row.type & 0xFF); }
inline int ParamForm(const param_desc_t &row) { return int((row.type >> 8) & 0xFF); }

// The control kind of a parameter row, ck_None for a type without control.
// For the item drop-down (ck_Items) byName tells whether the item is chosen
// by its name, animatedOnly whether only animated graphics may be chosen.
int GetControlKind(const param_desc_t &row, bool &byName, bool &animatedOnly);

// What FindFreeSlot needs of a control slot.
struct TSlotUse {
    int kind = ck_None;
    bool inUse = false;
};
// The first free slot of the kind in slot order (ck_AnyText asks for
// ck_Text), -1 when none.
int FindFreeSlot(const std::vector<TSlotUse> &pool, int kind);

// The option or bit row "<key>.<number>" of the parameter at row index
// row, searched from that row to the end of the table; -1 when none.
int FindSubRow(int row, int number);
// The sub-row of the lowest number from max(number, the row's minimum) to
// the row's maximum; number becomes its number, or -1 (and -1 is answered)
// when there is none.
int NextSubRow(int row, int &number);

// The range text of a number parameter ("0 ... display width") and the
// working bounds the spin edit applies.
QString GetRangeText(const param_desc_t &row, int64_t &minimum, int64_t &maximum);

// Pairs of bytes as 16-bit words (first byte high), "\X%X" each; a last
// unpaired byte is left out.
QString FormatWords(const std::vector<uint8_t> &bytes);
// The bytes of a string-like value as escape notation that ParseParamText
// reads back to the same bytes: type 21 as 16-bit text, every other type as
// 8-bit text of the code page (0: the ANSI code page). A byte is shown as a
// character only when it converts to one character that converts back to
// the same byte; backslashes are doubled, braces of 8-bit text are
// escaped, and for data bytes (type 17) blanks and zero bytes too.
QString FormatValueText(const std::vector<uint8_t> &bytes, int type, int codePage);

// The text without blanks, line feeds, carriage returns and tabs.
QString RemoveWhiteSpace(const QString &text);

// How many characters a spin edit takes for its range: the digits of the
// wider bound, a sign when the minimum is negative, "0x" in hex display.
int SpinMaxLength(int64_t minimum, int64_t maximum, bool hex);
// The value a decimal spin edit shows for a command value: a value above
// the maximum of a signed range is the byte or word read as signed (0xFF
// of -100 ... 100 is -1).
int64_t ShownSpinValue(int64_t value, int64_t minimum, int64_t maximum);
// The code page the character control shows and takes: the command's page
// when it is a single-byte page, else the ANSI code page.
int CharControlCodePage(int codePage);
