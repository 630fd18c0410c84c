/*
 * Keeps one static table of display controller types and maps between a type's code, its table
 * entry and its list text.
 */
#include "settings/core/LcdTypes.h"

const std::array<TLcdType, 9> &LcdTypes()
{
    static const std::array<TLcdType, 9> types{{
        {0, "SED1520", true, 64, 32, 122, 32},
        {1, "SPLC501C", true, 64, 32, 128, 64},
        {2, "SED1565", true, 64, 32, 128, 64},
        {3, "KS107/108", true, 64, 32, 128, 64},
        {4, "HD44780", false, 12, 1, 20, 2},
        {5, "T6963C", true, 64, 32, 240, 128},
        {6, "SED1335/S1D13305", true, 64, 32, 320, 240},
        {7, "S1D13700", true, 64, 32, 320, 240},
        {255, "[None]", false, 64, 32, 320, 240},
    }};
    return types;
}

const TLcdType *FindLcdType(int code)
{
    for (const TLcdType &type : LcdTypes())
        if (type.code == code)
            return &type;
    return nullptr;
}

QString LcdTypeItemText(const TLcdType &type)
{
    const QString name = QString::fromLatin1(type.name);
    // Code 255 shows only "[None]"; code 1 reads "SPLC501C (128 x 64)".
    if (type.code == NoLcdType)
        return name;
    return QStringLiteral("%1 (%2 x %3)").arg(name).arg(type.widthMax).arg(type.heightMax);
}

QStringList LcdTypeItems(int code)
{
    QStringList items;
    // A type that is not always listed still appears while the record holds it, so the current
    // value stays selectable.
    for (const TLcdType &type : LcdTypes())
        if (type.alwaysListed || type.code == code)
            items << LcdTypeItemText(type);
    return items;
}

const TLcdType *LcdTypeOfItem(const QString &itemText)
{
    // Matching by name prefix undoes LcdTypeItemText, and the first entry in table order wins.
    for (const TLcdType &type : LcdTypes())
        if (itemText.startsWith(QLatin1String(type.name)))
            return &type;
    return nullptr;
}
