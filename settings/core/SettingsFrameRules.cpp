/*
 * Holds the rules behind the settings pages that work without widgets: the page table and how it
 * maps to pager indices, list order and the category mask; formatting, parsing and paging of key
 * codes in the key grid and its editor; rounding for spin edits and I2C addresses; caret placement
 * in IP address text; the start-up port and controller model lists; and the text of the
 * pin-assignment notice. The only state is function-local static tables and one static regular
 * expression. Callers pass in widget contents and apply the values they get back.
 */
#include "settings/core/SettingsFrameRules.h"

#include "settings/core/SetupFields.h"

#include "project/EEProm.h"

#include "foundation/Characters.h"

#include <QRegularExpression>

#include <algorithm>

// ------------------------------------------------------------ pages and categories

const std::array<TSettingsPageInfo, SettingsPageCount> &SettingsPages()
{
    // The array index is the pager index that PagerIndexOfPageNumber returns and that
    // BuildCategoryMask's `checked` array follows. The list positions must be exactly 1 to
    // SettingsPageCount, each used once, for PagesInListOrder to fill every slot.
    static const std::array<TSettingsPageInfo, SettingsPageCount> pages{{
        {0, 0, "GeneralTI", "Project Settings", 1, false},
        {1, 0, "HardwareCI", "Hardware Settings", 4, true},
        {2, 5, "IO_CI", "I/O Settings", 5, true},
        {3, 4, "MessagesCI", "Messages", 9, true},
        {4, 6, "PC_ControlCI", "PC Control", 8, true},
        {5, 9, "TCP_IP_CI", "TCP/IP Settings", 6, true},
        {-1, 1, "StartupCI", "Startup Values", 2, true},
        {6, 2, "AppearanceCI", "Display Settings", 3, true},
        {7, 7, "KeyboardCI", "Keyboard Settings", 7, true},
    }};
    return pages;
}

int PagerIndexOfPageNumber(int number)
{
    // A negative number never matches a page, so it returns -1 at once.
    if (number < 0)
        return -1;
    const auto &pages = SettingsPages();
    for (int i = 0; i < SettingsPageCount; ++i)
        if (pages[size_t(i)].number == number)
            return i;
    return -1;
}

std::array<int, SettingsPageCount> PagesInListOrder()
{
    std::array<int, SettingsPageCount> order{};
    const auto &pages = SettingsPages();
    for (int i = 0; i < SettingsPageCount; ++i)
        order[size_t(pages[size_t(i)].listPosition - 1)] = i;
    return order;
}

uint32_t BuildCategoryMask(const std::array<bool, SettingsPageCount> &checked)
{
    uint32_t mask = 0;
    const auto &pages = SettingsPages();
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].category && pages[i].tag < 10 && checked[i])
            mask |= 1u << pages[i].tag;
    return mask | PictureCategoryBit;
}

// ------------------------------------------------------------ key grid

QString KeyFormatPrefix(TKeyFormat format)
{
    switch (format) {
    case TKeyFormat::Decimal:
        return QStringLiteral("Decimal: ");
    case TKeyFormat::Hex:
        return QStringLiteral("Hex: ");
    default:
        return QStringLiteral("ASCII: ");
    }
}

int KeyValueLength(TKeyFormat format)
{
    // The widths match KeyEditorText: three space-padded decimal digits, two hex digits or one
    // character; KeyCaretStart relies on them.
    switch (format) {
    case TKeyFormat::Decimal:
        return 3;
    case TKeyFormat::Hex:
        return 2;
    default:
        return 1;
    }
}

QChar KeyFormatBlank(TKeyFormat format)
{
    switch (format) {
    case TKeyFormat::Decimal:
        return QLatin1Char(' ');
    case TKeyFormat::Hex:
        return QLatin1Char(' ');
    default:
        return QChar(KeyBlankMark);
    }
}

namespace {

// The code's character in the ANSI page when it has one that can be seen
// and that reads back as the code; 0 otherwise (a byte the page leaves
// undefined, or a format or control character there).
char16_t PrintableAnsiChar(uint8_t code)
{
    const char16_t unit = CodePageCharToUnicode(code, 0);
    // The round trip back to a code must give the same byte, so a character that would be stored
    // as a different code is treated as having none.
    if (unit == 0 || !QChar(unit).isPrint() || UnicodeToCodePageChar(unit, 0) != code)
        return 0;
    return unit;
}

// A code as a cell and the ASCII editor show it: a control code by its
// name, one without a character that can be seen by its number, which the
// editor reads back as the same code (a stand-in such as "?" would be read
// as a code of its own).
QString KeyCharText(uint8_t code)
{
    const QString name = KeyControlName(code);
    if (!name.isEmpty())
        return name;
    if (const char16_t unit = PrintableAnsiChar(code))
        return QString(QChar(unit));
    // A code with no visible character, for example 129, becomes "0x81", which KeyCodeOfEditedText
    // reads back as 129.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(int(code), 2, 16, QLatin1Char('0')).toUpper();
}

const char *const kControlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT", "LF",
                                       "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                       "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

} // namespace

QString KeyCellText(uint8_t code)
{
    if (code == 0)
        return QStringLiteral("Disabled");
    // For example, code 27 becomes "ESC (27) [1B]".
    return QStringLiteral("%1 (%2) [%3]")
        .arg(KeyCharText(code))
        .arg(int(code))
        .arg(QStringLiteral("%1").arg(int(code), 2, 16, QLatin1Char('0')).toUpper());
}

QString KeyEditorText(TKeyFormat format, uint8_t code)
{
    switch (format) {
    case TKeyFormat::Decimal:
        // Right-aligned in three places, so code 7 gives "Decimal:   7", which is the 12-character
        // text KeyCaretStart expects.
        return KeyFormatPrefix(format) + QStringLiteral("%1").arg(int(code), 3, 10, QLatin1Char(' '));
    case TKeyFormat::Hex:
        return KeyFormatPrefix(format) + QStringLiteral("%1").arg(int(code), 2, 16, QLatin1Char('0')).toUpper();
    default:
        // Code 0 is shown by the blank mark, which KeyCodeFromText reads back as 0.
        return KeyFormatPrefix(format) + (code == 0 ? QString(QChar(KeyBlankMark)) : KeyCharText(code));
    }
}

bool KeyCharAccepted(TKeyFormat format, QChar c)
{
    switch (format) {
    case TKeyFormat::Decimal:
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    case TKeyFormat::Hex:
        return IsHexDigitChar(c);
    default:
        // The blank mark stands for code 0 and cannot be typed as a character.
        if (c.unicode() == KeyBlankMark)
            return false;
        // A character the ANSI page cannot hold would reach the panel as "?".
        return UnicodeToCodePageChar(c.unicode(), 0) != 0;
    }
}

uint8_t KeyCodeFromText(TKeyFormat format, const QString &text)
{
    const QString prefix = KeyFormatPrefix(format);
    // The prefix is stripped only when present, so a bare value is parsed the same way.
    QString value = text.startsWith(prefix) ? text.mid(prefix.size()) : text;
    if (format == TKeyFormat::Ascii) {
        if (value.isEmpty() || value.at(0).unicode() == KeyBlankMark)
            return 0;
        const uint8_t byte = UnicodeToCodePageChar(value.at(0).unicode(), 0);
        return byte;
    }
    if (format == TKeyFormat::Decimal)
        value = value.trimmed();
    else
        value.replace(QLatin1Char(' '), QLatin1Char('0'));
    if (value.isEmpty())
        return 0;
    int code = 0;
    if (format == TKeyFormat::Decimal) {
        // If a third character is present and the second one is not a digit, the second one is
        // dropped: "1 5" gives "15", which is 15.
        value = value.left(3);
        if (value.size() > 2 && !value.at(1).isDigit())
            value.remove(1, 1);
        bool ok = false;
        code = value.toInt(&ok);
        if (!ok) {
            // Only the leading digits count, as a number reader stops there.
            int digits = 0;
            while (digits < value.size() && value.at(digits).isDigit())
                ++digits;
            // If the text still fails to parse, its leading digits are used: "12a" gives 12, and
            // text with no leading digit gives 0.
            code = digits > 0 ? value.left(digits).toInt() : 0;
        }
        // Decimal values above 255 are clamped, so "999" gives 255 instead of wrapping.
        code = std::min(code, 255);
    } else {
        bool ok = false;
        // Only two hex digits are read; an invalid pair gives 0.
        code = value.left(2).toInt(&ok, 16);
        if (!ok)
            code = 0;
    }
    return code < 0 || code > 255 ? 0 : uint8_t(code);
}

QString KeyControlName(uint8_t code)
{
    // Codes 0 to 31 index kControlNames directly. 127 is DEL, and every other code has no name.
    if (code < 32)
        return QString::fromLatin1(kControlNames[code]);
    return code == 127 ? QStringLiteral("DEL") : QString();
}

std::optional<uint8_t> KeyCodeOfEditedText(TKeyFormat format, const QString &text)
{
    const QString prefix = KeyFormatPrefix(format);
    const QString value = text.startsWith(prefix) ? text.mid(prefix.size()) : text;
    // Only a paste brings a control character in (typing refuses them, and
    // control codes go by their names): "8" and a line feed is no code 8.
    for (const QChar c : value)
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    if (format != TKeyFormat::Ascii)
        return KeyCodeFromText(format, text);
    if (value.size() <= 1) {
        // A pasted character the ANSI page cannot hold is none of its codes.
        if (value.size() == 1 && value.at(0).unicode() != KeyBlankMark &&
            UnicodeToCodePageChar(value.at(0).unicode(), 0) == 0)
            return std::nullopt;
        return KeyCodeFromText(format, text);
    }
    // Names are compared case-insensitively, so "esc" gives 27. Only 0 to 31 and 127 have names to
    // match.
    for (int code = 0; code < 128; ++code)
        if (const QString name = KeyControlName(uint8_t(code));
            !name.isEmpty() && value.compare(name, Qt::CaseInsensitive) == 0)
            return uint8_t(code);
    // \z, not $: $ also matches before a final line feed.
    static const QRegularExpression number(QStringLiteral("^(?:0[xX]([0-9A-Fa-f]{1,2})|([0-9]{1,3}))\\z"));
    const QRegularExpressionMatch match = number.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    // The hex group is chosen when it captured anything; otherwise the decimal group is used.
    const int code = match.capturedLength(1) > 0 ? match.captured(1).toInt(nullptr, 16) : match.captured(2).toInt();
    if (code > 255)
        return std::nullopt;
    return uint8_t(code);
}

QString VisibleKeyText(const QString &value)
{
    QString shown;
    for (const QChar c : value) {
        const QChar::Category category = c.category();
        // Controls and line or paragraph separators are replaced by a visible name, for example a
        // line feed becomes "<LF>" and U+2028 becomes "<0x2028>".
        if (category != QChar::Other_Control && category != QChar::Separator_Line &&
            category != QChar::Separator_Paragraph) {
            shown += c;
            continue;
        }
        QString name = c.unicode() < 128 ? KeyControlName(uint8_t(c.unicode())) : QString();
        if (name.isEmpty())
            name = QStringLiteral("0x") + QStringLiteral("%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0')).toUpper();
        shown += QLatin1Char('<') + name + QLatin1Char('>');
    }
    return shown;
}

QString KeyCodeRefusal(const QString &value)
{
    // The shown value is HTML-escaped because the message box renders mark-up.
    return QStringLiteral("Invalid key code\f\"%1\" is no key code. Type one character, the name of a control code "
                          "(such as ESC), a decimal code from 0 to 255 or a hexadecimal code from 0x00 to 0xFF.")
        .arg(VisibleKeyText(value).toHtmlEscaped());
}

int KeyCaretStart(TKeyFormat format, int textLength, int selectionStart)
{
    // An ASCII value may hold a control code's name or a typed number.
    const int first = format == TKeyFormat::Ascii ? int(KeyFormatPrefix(format).size())
                                                  : std::max(0, textLength - KeyValueLength(format));
    return std::max(selectionStart, first);
}

int PagedKeyLeftColumn(int left, int gridWidth, int fixedWidth, int columnWidth, int columnCount, int fixedColumns,
                       bool right)
{
    // A zero column width would divide by zero, so the grid stays where it is.
    if (columnWidth <= 0)
        return left;
    // Example: width 500, one fixed column of 50, columns of 90 show (500 - 50) / 90 = 5 columns.
    const int visible = std::max(1, (gridWidth - fixedColumns * fixedWidth) / columnWidth);
    const int first = left - fixedColumns;
    const int last = visible + first - 1;
    const int lastColumn = columnCount - 1;
    if (right) {
        // When the last scrollable column is already visible, nothing changes.
        if (last >= columnCount - fixedColumns - 1)
            return left;
        // In the example, with 20 columns and left 1, the target is min(5, 15) = 5, so the grid
        // moves to column 5. It always moves at least one column and never past the last one.
        const int target = std::min(left + visible - 1, columnCount - visible - fixedColumns + 1);
        return std::min(std::max(target, left + 1), lastColumn);
    }
    // The grid is already at the first scrollable column.
    if (left <= fixedColumns)
        return left;
    const int target = std::max(left + 1 - visible, fixedColumns);
    // Paging back from 5 in the example gives max(1, 1) = 1, and the result never goes below the
    // fixed columns.
    return std::max(std::min(target, left - 1), fixedColumns);
}

// ------------------------------------------------------------ spin edits

int RoundToStep(int value, int minimum, int maximum, int step)
{
    // Out-of-range values are clamped first. Otherwise the value is rounded half up to the step:
    // with step 5, 7 becomes 5 and 8 becomes 10.
    if (value > maximum)
        return maximum;
    if (value < minimum)
        return minimum;
    if (step > 0 && value % step != 0)
        return step * ((value + step / 2) / step);
    return value;
}

int CheckI2CAddress(int address)
{
    // An odd address drops to the even one below, for example 0x51 becomes 0x50, before being
    // clamped to the allowed range.
    if (address & 1)
        --address;
    return std::clamp(address, I2CAddressMin, I2CAddressMax);
}

// ------------------------------------------------------------ IP addresses

bool ReformatIpText(const QString &text, int caret, TIpReformat &result)
{
    bool ok = false;
    // The parse flag is not used. If the formatted text equals the input, the function returns
    // false and `result` is left untouched.
    const QString formatted = FormatIpAddress(ParseIpAddress(text, ok));
    if (formatted == text)
        return false;
    int removed = 0;
    // The text is taken as groups of six characters, so caret 8 falls in group 1, which covers
    // characters 6 to 11.
    const int group = std::max(0, caret) / 6;
    const QString digits = text.mid(group * 6, 6).remove(QLatin1Char(' ')).remove(QLatin1Char('.'));
    int zeros = 0;
    bool other = false;
    for (QChar c : digits) {
        if (c == QLatin1Char('0')) {
            ++zeros;
        } else if (c.isDigit()) {
            other = true;
            break;
        }
    }
    // A group of zeros only keeps one of them.
    removed = other ? zeros : std::max(0, zeros - 1);
    result.text = formatted;
    result.caret = std::clamp(caret - removed, 0, int(formatted.size()));
    return true;
}

int IpCaretPlace(const QString &text, int caret)
{
    const int length = IpTextLength;
    int pos = std::max(0, caret);
    // Moves forward over non-digits, but not past length - 2. It then steps back to the nearest
    // digit, or to 0 if none is found.
    while (pos < length - 2 && pos < text.size() && !text.at(pos).isDigit())
        ++pos;
    if (pos >= length)
        pos = length - 1;
    while (pos > 0 && (pos >= text.size() || !text.at(pos).isDigit()))
        --pos;
    return pos;
}

// ------------------------------------------------------------ start-up ports

const std::array<TStartupPort, 6> &StartupPorts()
{
    static const std::array<TStartupPort, 6> ports{{
        {0, "Serial 0"},
        {1, "Serial 1"},
        {2, "USB"},
        {3, "I2C"},
        {4, "SPI"},
        {5, "Ethernet"},
    }};
    return ports;
}

QStringList StartupPortTexts(int model)
{
    QStringList texts;
    for (const TStartupPort &port : StartupPorts()) {
        bool offered = true;
        // USB, SPI and Ethernet depend on the model; the other ports are always offered.
        if (port.code == 2)
            offered = TEEProm::SupportsUsbStartupPort(model);
        else if (port.code == 4)
            offered = TEEProm::SupportsSpiStartupPort(model);
        else if (port.code == 5)
            offered = TEEProm::SupportsEthernet(model);
        if (offered)
            texts << QString::fromLatin1(port.text);
    }
    return texts;
}

int StartupPortCode(const QString &text)
{
    for (const TStartupPort &port : StartupPorts())
        if (text == QLatin1String(port.text))
            return port.code;
    return 0;
}

// ------------------------------------------------------------ controller models

namespace {

struct TControllerItem {
    int model;
    const char *caption;
};
const std::array<TControllerItem, ControllerItemCount> &ControllerItems()
{
    // The first item has no caption and is named at run time by ControllerCaption.
    static const std::array<TControllerItem, ControllerItemCount> items{{
        {55, nullptr},
        {39, "QKT6390 Vyla Controller  (128 MByte memory)"},
        {38, "QKT6380 Vyla Controller  (32 MByte memory)"},
        {35, "QKT6350 Vyla Controller  (2 MByte memory)"},
        {32, "QKT6320 Vyla Controller  (2 MByte memory)"},
        {10, "QKT5260 Vyla Controller  (372 kByte memory)"},
        {8, "QKT4130 / QKT4150 Vyla Controller  (192 kByte memory)"},
    }};
    return items;
}

} // namespace

int ControllerIndexOfModel(int model)
{
    // Models 1 and 5 share the item of model 8.
    if (model == 1 || model == 5)
        model = 8;
    const auto &items = ControllerItems();
    for (int i = 0; i < ControllerItemCount; ++i)
        if (items[size_t(i)].model == model)
            return i;
    // -1 means the model has no item in the list.
    return -1;
}

int ControllerModelOfIndex(int index)
{
    // Out-of-range indices give 0, which matches no item's model.
    if (index < 0 || index >= ControllerItemCount)
        return 0;
    return ControllerItems()[size_t(index)].model;
}

QString ControllerCaption(int index)
{
    if (index < 0 || index >= ControllerItemCount)
        return QString();
    const auto &item = ControllerItems()[size_t(index)];
    if (item.caption)
        return QString::fromLatin1(item.caption);
    // The newest model's item names it as the project model does.
    const int model = item.model;
    return QString::fromLatin1(TEEProm::GetControllerName(TEEProm::GetFamily(model), model)) +
           QStringLiteral(" Vyla Controller  (32 MByte memory)");
}

// ------------------------------------------------------------ pin rule message

QString PinRuleMessage(bool on, const QString &caption, const QString &recommendedFunction)
{
    // An empty caption gives the generic wording "this option".
    const QString option = caption.isEmpty() ? QStringLiteral("this option")
                                              : QStringLiteral("the '%1' option").arg(caption);
    QString body = on ? QStringLiteral("Please note, that activating %1 modified the pin assignment automatically "
                                       "to enable the requested communication port.")
                            .arg(option)
                      : QStringLiteral("Please note, that changing %1 modified the pin assignment.").arg(option);
    const bool recommend = !recommendedFunction.isEmpty();
    if (recommend)
        body += QStringLiteral("\n\nIt is recommended to enable the function '") + recommendedFunction +
                QStringLiteral("' on a pin to achieve full functionality.");
    body += QStringLiteral("\n\nWhen viewing category <A href=\"GoSettings:2\"><U>I/O Settings</U></A><FONT "
                           "color=\"#000000\"> next time you will see the modified ports marked with <FONT "
                           "color=\"#D20000\">red color<FONT color=\"#000000\">.");
    // The bulleted heading is used only when a recommendation follows. The heading is separated
    // from the body by the form feed, as in the file messages.
    const QString heading = recommend ? QStringLiteral("• Port pin assignment has been changed\n• Additional port pin "
                                                       "setting recommended\f")
                                      : QStringLiteral("Port pin assignment has been changed\f");
    return heading + body;
}
