#pragma once
// The controller's answer to "lpvy" (discovery and state query) and the
// entry of the Ethernet device list built from it. Socket-free: the
// transport hands in each datagram with its sender.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The discovery and state request, and the signature of every reply.
inline constexpr char kEthernetSignature[] = "lpvy";
inline constexpr int kEthernetPort = 54131;
// The password field holds this many characters and a zero.
inline constexpr int kEthernetPasswordChars = 19;
inline constexpr int kEthernetSerialBytes = 24;

struct TEthernetEntry {
    uint8_t address[4] = {};    // the sender of the reply
    QByteArray serial;          // the 24-byte serial-number field as sent
    uint32_t method = 0;        // 0 none, 1 plain password, 2 CRC-32, 3 MD5
    char password[kEthernetPasswordChars + 1] = {};
    uint8_t permitted[4] = {};  // 0.0.0.0: any client may connect
    uint8_t connected[4] = {};  // 0.0.0.0: no client connected
    bool declined = false;      // the user refused to take over another computer's connection
    bool usable = true;

    TEthernetEntry() = default;
    TEthernetEntry(const TEthernetEntry &other);
    TEthernetEntry &operator=(const TEthernetEntry &other);
    // The password never outlives its entry in memory.
    ~TEthernetEntry();

    bool HasPassword() const { return password[0] != 0; }
    QByteArray Password() const;
    // Keeps at most 19 characters; false (and no password) when the text
    // holds a character outside 33..126.
    bool SetPassword(const QString &text);
    void WipePassword();
    // The serial number up to its first zero byte: the device's id.
    QString SerialText() const;
};

// Whether a 4-byte address is 0.0.0.0.
bool IsZeroAddress(const uint8_t address[4]);
QString DottedAddress(const uint8_t address[4]);
// The address as a host-order number and back.
uint32_t AddressValue(const uint8_t address[4]);
void SetAddress(uint8_t address[4], uint32_t value);

// Parses one datagram: exactly 46 or 54 bytes beginning with the signature.
// The client addresses are read only from a 54-byte reply whose format
// version is not 1; every other reply counts them as 0.
std::optional<TEthernetEntry> ParseEthernetReply(const QByteArray &datagram, uint32_t senderAddress);

// Orders a list by serial number, the 24 bytes compared as signed 8-bit
// values; equal serial numbers keep their order.
void SortEthernetEntries(std::vector<TEthernetEntry> &list);
