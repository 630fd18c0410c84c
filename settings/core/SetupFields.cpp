/*
 * Converts between the setup record's stored values and what the settings pages' controls show,
 * and back again. The item lists are function-local statics, built on first use and handed out by
 * reference. The other functions are pure conversions: numbers to list indices, SPI mode bits
 * split and joined, orientation buttons, LED high and pulse masks, pin codes through TEEProm, text
 * fields through the ANSI code page, and IP addresses packed with the first octet in the lowest
 * byte. Apart from those lists nothing keeps state, so the pages and their tests can call the
 * functions in any order.
 */
#include "settings/core/SetupFields.h"

#include "project/EEProm.h"

#include "foundation/Characters.h"

const QStringList &NoYesItems()
{
    // Built once on first call and kept for the life of the program, so a caller may hold the
    // returned reference.
    static const QStringList items{QStringLiteral("No"), QStringLiteral("Yes")};
    return items;
}

const QStringList &BacklightStateItems()
{
    static const QStringList items{QStringLiteral("Off"), QStringLiteral("On"), QStringLiteral("Blink")};
    return items;
}

const QStringList &PasswordModeItems()
{
    static const QStringList items{QStringLiteral("No password"), QStringLiteral("Plain password"),
                                   QStringLiteral("CRC32 encrypted"), QStringLiteral("MD5 encrypted")};
    return items;
}

const QStringList &BaudRateItems()
{
    static const QStringList items{"150",  "300",  "600",   "1200",  "1800",  "2400",  "4800",
                                   "7200", "9600", "14400", "19200", "38400", "57600", "115200"};
    return items;
}

const QStringList &PortKindItems()
{
    static const QStringList items{QStringLiteral("LED"), QStringLiteral("Input"), QStringLiteral("ADC In")};
    return items;
}

// Returns the backlight list object itself, so LED items use the same indices that LedItem
// returns: 0 off, 1 on, 2 blink.
const QStringList &LedStateItems() { return BacklightStateItems(); }

int SwitchItem(uint32_t value) { return value != 0 ? 1 : 0; }

int ClampedItem(uint32_t value, int itemCount)
{
    // With no items there is nothing to select, so the answer is -1 (no current item).
    if (itemCount <= 0)
        return -1;
    // The comparison is done unsigned, so a stored value above INT_MAX still selects the last item
    // instead of turning negative. For example, value 7 with the four password modes gives item 3,
    // and value 2 gives item 2.
    return value >= uint32_t(itemCount) ? itemCount - 1 : int(value);
}

TBaudRateShow ShowBaudRate(uint32_t rate)
{
    TBaudRateShow show;
    const QString text = QString::number(rate);
    // indexOf matches the exact text. Rate 9600 finds item 8; rate 10000 gives -1, and its text
    // goes to the edit field.
    show.item = int(BaudRateItems().indexOf(text));
    if (show.item < 0)
        show.editText = text;
    return show;
}

uint32_t StoreBaudRate(const QString &text)
{
    // Digits only: a sign, blanks or a hexadecimal prefix are no baud rate.
    bool ok = !text.isEmpty();
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            ok = false;
    // toUInt fails on a digit string beyond 32 bits, which then also falls back to 9600. For
    // example, "19200" gives 19200, while "+19200" fails the digit check and gives 9600.
    const uint32_t rate = ok ? text.toUInt(&ok) : 0;
    return ok ? rate : 9600;
}

int SpiModeItem(uint32_t spiMode) { return int(spiMode & 3); }
int BitOrderItem(uint32_t spiMode) { return (spiMode & 4) != 0 ? 1 : 0; }
// Masking the mode with 3 keeps a stray item from touching bit 2. Mode 3 with LSB first (item 1)
// gives 3 | 4 = 7, and SpiModeItem and BitOrderItem split 7 back into 3 and 1.
uint32_t JoinSpiMode(int modeItem, int bitOrderItem) { return uint32_t(modeItem & 3) | (bitOrderItem != 0 ? 4u : 0u); }

bool EncoderChecked(uint32_t value) { return value == EncoderOnValue; }
uint32_t EncoderValue(bool checked) { return checked ? EncoderOnValue : 0; }

int OrientationButton(uint32_t orientation) { return orientation <= 3 ? int(orientation) : -1; }

uint32_t OrientationFromButtons(bool checked90, bool checked180, bool checked270)
{
    // The buttons are tested in 90, 180, 270 order, so if more than one is checked the smallest
    // angle wins.
    if (checked90)
        return 1;
    if (checked180)
        return 2;
    if (checked270)
        return 3;
    return 0;
}

int PortKindItem(uint8_t code) { return TEEProm::GetPortKind(code); }

uint8_t PortCodeFromItem(int item, int pin) { return uint8_t(TEEProm::GetSetupIndex(item, pin)); }

int LedItem(uint32_t highMask, uint32_t pulseMask, int led)
{
    // The index is masked to 0..31 so the shift stays inside 32 bits. A clear high bit means off
    // even when the pulse bit is set.
    const uint32_t bit = 1u << (led & 31);
    if ((highMask & bit) == 0)
        return 0;
    return (pulseMask & bit) != 0 ? 2 : 1;
}

void StoreLedItems(const std::array<int, 6> &items, uint32_t &highMask, uint32_t &pulseMask)
{
    highMask = 0;
    pulseMask = 0;
    // Bit n follows items[n]. Any other item, such as -1 for no selection, leaves both bits clear,
    // which reads back as off.
    for (size_t n = 0; n < items.size(); ++n) {
        if (items[n] == 1 || items[n] == 2)
            highMask |= 1u << n;
        if (items[n] == 2)
            pulseMask |= 1u << n;
    }
}

QByteArray TextToField(const QString &text, size_t fieldSize)
{
    // Whole characters only: in a double-byte page a plain byte cut could
    // leave a lone lead byte at the end.
    const qsizetype limit = fieldSize > 0 ? qsizetype(fieldSize - 1) : 0;
    QByteArray result;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is converted as one character, so a character outside the basic plane
        // is never split into lone halves.
        const qsizetype units = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = UnicodeToCodePage(text.mid(i, units), 0);
        // Conversion stops at the first character that no longer fits. With 14 of 15 bytes used, a
        // two-byte character would reach 16, so the text ends at 14 bytes.
        if (result.size() + bytes.size() > limit)
            break;
        result += bytes;
        i += units;
    }
    return result;
}

QString FieldToText(const QByteArray &bytes) { return CodePageToUnicode(bytes, 0); }

const std::array<TTextField, 7> &SetupTextFields()
{
    static const std::array<TTextField, 7> fields{{
        {115, 16}, // power_key_text
        {136, 16}, // sysmsg_power_down
        {152, 16}, // sysmsg_watchdog_reset
        {168, 16}, // sysmsg_shutdown
        {184, 16}, // sysmsg_hard_shutdown
        {392, 17}, // password
        {438, 41}, // sd_card_path
    }};
    return fields;
}

void TerminateTextFields(setup_record_t &record)
{
    // The last byte of a field is offset + size - 1; for the field at 392 with size 17 that is
    // byte 408.
    for (const TTextField &field : SetupTextFields())
        record.bytes[field.offset + field.size - 1] = 0;
}

uint32_t NormaliseI2cAddress(uint32_t address)
{
    if (address < 2)
        return 136;
    // Clearing bit 0 lowers an odd address: 137 gives 136, 255 gives 254, and 3 gives 2.
    return address & ~1u;
}

uint32_t ParseIpAddress(const QString &text, bool &ok)
{
    ok = true;
    // Pieces after the fourth are ignored. Each piece is trimmed before the number check, so " 10
    // " reads as 10.
    const QStringList pieces = text.split(QLatin1Char('.'));
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t octet = 0;
        if (i < pieces.size()) {
            bool number = false;
            const qulonglong n = pieces.at(i).trimmed().toULongLong(&number);
            if (number)
                octet = n > 255 ? 255 : uint32_t(n);
            if (number && n > 255)
                ok = false;
        }
        value |= octet << (8 * i);
    }
    return value;
}

QString FormatIpAddress(uint32_t address)
{
    // Each octet of 0..255 fills exactly three places, so the text is always 23 characters long,
    // the same as IpTextLength.
    return QString::asprintf(" %-3d . %-3d . %-3d . %-3d ", int(address & 0xFF), int((address >> 8) & 0xFF),
                             int((address >> 16) & 0xFF), int(address >> 24));
}

uint32_t IpAddressValue(const std::array<uint8_t, 4> &octets)
{
    return uint32_t(octets[0]) | (uint32_t(octets[1]) << 8) | (uint32_t(octets[2]) << 16) |
           (uint32_t(octets[3]) << 24);
}

std::array<uint8_t, 4> IpAddressOctets(uint32_t address)
{
    return {uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16), uint8_t(address >> 24)};
}

std::array<uint8_t, 4> StoredIpAddress(const QString &text)
{
    bool ok = false;
    const uint32_t value = ParseIpAddress(text, ok);
    // One octet above 255 discards the whole address. A piece that is no number only zeroes its
    // own octet and keeps the others.
    return ok ? IpAddressOctets(value) : std::array<uint8_t, 4>{0, 0, 0, 0};
}
