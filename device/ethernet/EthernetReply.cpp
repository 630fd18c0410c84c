/*
 * Implements the device-list entry and the reading of discovery and state replies. The password
 * lives only in the entry's fixed char array. That array is zeroed on destruction and before each
 * SetPassword. ParseEthernetReply builds an entry from one datagram plus its sender, and
 * SortEthernetEntries orders the list by serial bytes.
 */
#include "device/ethernet/EthernetReply.h"

#include <algorithm>
#include <cstring>
#include <string.h>

TEthernetEntry::TEthernetEntry(const TEthernetEntry &other)
{
    *this = other;
}

TEthernetEntry &TEthernetEntry::operator=(const TEthernetEntry &other)
{
    // Self-assignment returns early; the copy constructor reuses this operator on
    // default-initialized members.
    if (this == &other)
        return *this;
    std::memcpy(address, other.address, 4);
    serial = other.serial;
    method = other.method;
    std::memcpy(password, other.password, sizeof password);
    std::memcpy(permitted, other.permitted, 4);
    std::memcpy(connected, other.connected, 4);
    declined = other.declined;
    usable = other.usable;
    return *this;
}

TEthernetEntry::~TEthernetEntry()
{
    WipePassword();
}

QByteArray TEthernetEntry::Password() const
{
    // strnlen caps the scan at 19, so the password ends at its first zero byte or after 19
    // characters.
    return QByteArray(password, int(strnlen(password, kEthernetPasswordChars)));
}

bool TEthernetEntry::SetPassword(const QString &text)
{
    WipePassword();
    // Characters past the 19th are cut before checking, and the array's last byte stays zero. For
    // example, a 25-character text keeps its first 19 characters if they all lie in 33..126.
    const QString kept = text.left(kEthernetPasswordChars);
    for (int i = 0; i < kept.size(); ++i) {
        const char16_t c = kept[i].unicode();
        // A space, control character or non-ASCII character rejects the whole text and leaves no
        // partial password behind.
        if (c < 33 || c > 126) {
            WipePassword();
            return false;
        }
        password[i] = char(c);
    }
    // An empty text leaves no password and reports false.
    return !kept.isEmpty();
}

void TEthernetEntry::WipePassword()
{
    explicit_bzero(password, sizeof password);
}

QString TEthernetEntry::SerialText() const
{
    QByteArray text = serial.left(kEthernetSerialBytes);
    // The serial field may carry a zero before byte 24; the bytes after it are not part of the id.
    const int nul = int(text.indexOf('\0'));
    if (nul >= 0)
        text.truncate(nul);
    return QString::fromLatin1(text);
}

bool IsZeroAddress(const uint8_t address[4])
{
    return AddressValue(address) == 0;
}

QString DottedAddress(const uint8_t address[4])
{
    return QStringLiteral("%1.%2.%3.%4").arg(address[0]).arg(address[1]).arg(address[2]).arg(address[3]);
}

uint32_t AddressValue(const uint8_t address[4])
{
    return (uint32_t(address[0]) << 24) | (uint32_t(address[1]) << 16) | (uint32_t(address[2]) << 8) | address[3];
}

void SetAddress(uint8_t address[4], uint32_t value)
{
    address[0] = uint8_t(value >> 24);
    address[1] = uint8_t(value >> 16);
    address[2] = uint8_t(value >> 8);
    address[3] = uint8_t(value);
}

std::optional<TEthernetEntry> ParseEthernetReply(const QByteArray &datagram, uint32_t senderAddress)
{
    // The whole datagram's size decides: a longer one is not a cut-down
    // reply, and a short one has no addresses to read.
    const qsizetype size = datagram.size();
    if (size != 46 && size != 54)
        return std::nullopt;
    if (!datagram.startsWith(kEthernetSignature))
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const uint8_t *>(datagram.constData());
    TEthernetEntry entry;
    // The address comes from the datagram's sender, not from its payload.
    SetAddress(entry.address, senderAddress);
    // The serial field is bytes 21..44, and byte 45 is the login method.
    entry.serial = datagram.mid(21, kEthernetSerialBytes);
    entry.method = bytes[45];
    // Only a 54-byte reply carries the client addresses, at 46..49 and 50..53. A version byte of 1
    // leaves them at 0.0.0.0.
    if (size == 54 && bytes[4] != 1) {
        std::memcpy(entry.permitted, bytes + 46, 4);
        std::memcpy(entry.connected, bytes + 50, 4);
    }
    return entry;
}

void SortEthernetEntries(std::vector<TEthernetEntry> &list)
{
    std::stable_sort(list.begin(), list.end(), [](const TEthernetEntry &a, const TEthernetEntry &b) {
        for (int i = 0; i < kEthernetSerialBytes; ++i) {
            // A shorter serial counts as zeros past its end. Bytes compare as signed, so 0x80
            // sorts before 0x00.
            const int x = i < a.serial.size() ? int(int8_t(a.serial[i])) : 0;
            const int y = i < b.serial.size() ? int(int8_t(b.serial[i])) : 0;
            if (x != y)
                return x < y;
        }
        return false;
    });
}
