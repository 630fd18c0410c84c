#pragma once
// How the settings pages show a field of the setup record in its control and
// store the control's value back. Each rule is a plain function, so that the
// pages (RecordToPages / PagesToRecord) and their tests share one version of
// it and nothing here needs a widget.
#include "project/SetupRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

// ------------------------------------------------------------ item lists

// The items of the lists whose value is the item index.
const QStringList &NoYesItems();          // "No", "Yes"
const QStringList &BacklightStateItems(); // "Off", "On", "Blink"
const QStringList &PasswordModeItems();   // "No password" ... "MD5 encrypted"
const QStringList &BaudRateItems();       // "150" ... "115200"
const QStringList &PortKindItems();       // family 1 pins: "LED", "Input", "ADC In"
const QStringList &LedStateItems();       // family 1 LEDs: "Off", "On", "Blink"

// "No"/"Yes", "Off"/"On", "Clear"/"Keep" lists: item 1 for any non-zero value.
int SwitchItem(uint32_t value);
// A value shown as an item index; a value at or beyond the count selects the
// last item (backlight state, password mode). Stored back as the index.
int ClampedItem(uint32_t value, int itemCount);

// ------------------------------------------------------------ baud rates

// What a baud-rate list shows: the index of the item whose text is exactly
// the value's decimal form, or -1 and that text for the list's edit field.
struct TBaudRateShow {
    int item = -1;
    QString editText;
};
TBaudRateShow ShowBaudRate(uint32_t rate);
// The selected item's text (or the edit text) as a number; 9600 for a text
// that is not an unsigned decimal number.
uint32_t StoreBaudRate(const QString &text);

// ------------------------------------------------------------ SPI, encoder, orientation

int SpiModeItem(uint32_t spiMode);  // bits 0-1
int BitOrderItem(uint32_t spiMode); // bit 2: 1 = LSB first
uint32_t JoinSpiMode(int modeItem, int bitOrderItem);

// The rotary encoder's check box: checked for 85, stored as 85 or 0.
constexpr uint32_t EncoderOnValue = 85;
bool EncoderChecked(uint32_t value);
uint32_t EncoderValue(bool checked);

// The orientation button to check for a value (0..3), or -1 for any other
// value (the buttons stay as they are).
int OrientationButton(uint32_t orientation);
// 1, 2 or 3 for the first of the 90, 180, 270 buttons that is checked; 0
// else.
uint32_t OrientationFromButtons(bool checked90, bool checked180, bool checked270);

// ------------------------------------------------------------ family-1 pins and LEDs

// The item of a general-purpose pin's kind list for its code, and the code
// stored for an item on pin n (0..3).
int PortKindItem(uint8_t code);
uint8_t PortCodeFromItem(int item, int pin);
// LED n's item: 0 off, 1 on (high bit), 2 blink (pulse bit too).
int LedItem(uint32_t highMask, uint32_t pulseMask, int led);
// Stores the six LED items: both masks are cleared first.
void StoreLedItems(const std::array<int, 6> &items, uint32_t &highMask, uint32_t &pulseMask);

// ------------------------------------------------------------ text fields

// A text field's bytes: the text in the ANSI code page, cut to whole
// characters that fit fieldSize - 1 bytes (the record keeps the last byte
// as the terminator).
QByteArray TextToField(const QString &text, size_t fieldSize);
// A field's bytes as text (ANSI code page).
QString FieldToText(const QByteArray &bytes);
// The record's text fields: offset and size of each.
struct TTextField {
    size_t offset;
    size_t size;
};
const std::array<TTextField, 7> &SetupTextFields();
// Puts a NUL into the last byte of every text field, so that no text runs
// past its field (a record from a file may hold full fields).
void TerminateTextFields(setup_record_t &record);

// ------------------------------------------------------------ I2C and IP addresses

// A stored address below 2 becomes 136 (0x88); an odd one is lowered by one.
uint32_t NormaliseI2cAddress(uint32_t address);

// An IP address as a 32-bit value holds the first octet in its lowest byte,
// so that its bytes in memory are the octets in dotted order.
// Splits at the dots; each piece without its blanks is a decimal number (0
// when it is not one); above 255 gives 255 and ok false. Missing pieces are 0.
uint32_t ParseIpAddress(const QString &text, bool &ok);
// " %-3d . %-3d . %-3d . %-3d ": each octet left-aligned in three places.
QString FormatIpAddress(uint32_t address);
// The four octets of a record field and back.
uint32_t IpAddressValue(const std::array<uint8_t, 4> &octets);
std::array<uint8_t, 4> IpAddressOctets(uint32_t address);
// What an edit's text stores into the record: the parsed address when it
// parsed, else 0.0.0.0.
std::array<uint8_t, 4> StoredIpAddress(const QString &text);
