#pragma once
// The display controller types of the oldest families: the list the
// Hardware page offers for `lcd_type` and the size limits of each type.
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

struct TLcdType {
    uint8_t code;
    const char *name;
    bool alwaysListed; // else listed only while it is the record's type
    int widthMin;
    int heightMin;
    int widthMax;
    int heightMax;
};

// Code 4 counts characters and lines, not pixels: the pixel rounding of the
// size edits does not apply to it.
constexpr uint8_t CharacterLcdType = 4;
constexpr uint8_t NoLcdType = 255;

// The table in the order the list shows it.
const std::array<TLcdType, 9> &LcdTypes();
// The entry of a code, or null.
const TLcdType *FindLcdType(int code);
// An entry's list text: "%s (%d x %d)" with the name and the maximum size,
// only the name for code 255.
QString LcdTypeItemText(const TLcdType &type);
// The list for a record whose type is `code`: every entry that is always
// listed or has that code.
QStringList LcdTypeItems(int code);
// The first entry whose name begins the item's text, or null.
const TLcdType *LcdTypeOfItem(const QString &itemText);
