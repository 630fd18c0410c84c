#pragma once
// A controller for tests, behind the same backend interfaces as the real
// transports (USB device list, serial port). It reads the byte stream,
// un-doubles 0xAA, recognises frames by their command letters, and either
// follows a script (expected request -> reply after a delay on the link
// clock, or silence) or answers as a small built-in panel. Replies are
// delivered from its own thread.
#include "device/link/Comm.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vylatest {

class ManualLinkTime;
class ScriptedDisplay;
class ScriptedSdCard;

enum class Fault {
    Nack,        // the reply is NACK
    Overrun,     // OVR
    EepromError, // EERR
    ChecksumError, // CSERR
    Xon,         // XON instead of the reply
    StrayByte,   // a stray 'x' before the reply
    CutReply,    // the reply without its final status byte
    Silence,     // no reply at all
    LinkLost,    // no reply; the link is reported lost
};

class ScriptedController {
public:
    // clock: the manual clock of the test (null with the real clock).
    explicit ScriptedController(ManualLinkTime *clock = nullptr);
    ~ScriptedController();
    ScriptedController(const ScriptedController &) = delete;
    ScriptedController &operator=(const ScriptedController &) = delete;

    // Puts this controller behind the USB and serial backend factories
    // (channels made from now on use it); the destructor takes it away.
    void Install();

    // ---- the built-in panel
    QByteArray controllerId = "QKT6380 rev B";
    QByteArray firmwareVersion = "4.70";
    QByteArray hardwareRelease = "HW 1.2";
    QByteArray serialNumber = "VY-000123";
    uint16_t displayWidth = 480;
    uint16_t displayHeight = 272;
    uint8_t panelByte = 17;
    int maxBlockSize = 512;     // 0: "?Q" answered with 0; -1: not answered
    int flashWriteSize = 256;   // likewise for "|?W"
    bool bootLoader = false;    // NOP answers BLACK
    bool terminalMode = false;  // the terminal probe is answered
    int rebootMs = 1500;        // "#": back after this long
    bool neverReturns = false;  // "#": never back
    QByteArray setupTable;      // the "?s" reply data (sized per family when empty)
    QByteArray panelInfo() const; // the 232-byte block (little-endian size)

    QByteArray storedSetup;     // the "?ls" reply data (374 zero bytes when empty)
    QByteArray lowerU;          // the "?u" reply data (sized per family when empty;
                                // from the flash model when that is on)
    bool lowerUSilent = false;  // "?u" unanswered
    int icAnswer = 2;           // the "I?C" reply byte (1 + interface)
    bool javaBinaryValid = true; // the "|Jv" reply byte is 1

    // ---- the EEPROM: 4016 bytes behind "ER" and "EW" (each byte starts as
    // its address's low byte). "EPD" writes the factory PCAP values 1, 30,
    // 20, 0 and their check byte to 4..8.
    static constexpr int kEepromSize = 4016;
    std::vector<uint8_t> EepromCopy() const;
    void SetEeprom(int address, const QByteArray &bytes);
    // The answers of the display and touch queries (-1: not answered). The
    // settings "CN", "CI", "CM" and "CB" change them as the firmware would.
    int contrastAnswer = 1;     // "C?N"
    int intensityAnswer = 1;    // "C?I"
    int backlightAnswer = 1;    // "C?B"
    int gammaAnswer = 1;        // "C?M"
    int fixedContrastAnswer = 1; // "C?X"
    int touchTypeAnswer = 0;    // "?TM"
    // The fingers of every "TSN" and the count of "TV".
    QList<int> FingersSet() const;
    int TouchTests() const;

    // The panel's display (null: the requests get simple fixed answers).
    std::shared_ptr<ScriptedDisplay> display;
    // The panel's SD card (null: fixed answers).
    std::shared_ptr<ScriptedSdCard> sdCard;

    // ---- the flash model: off, "|R" answers a counting pattern and "|W" is
    // only checked. On, the flash requests work on `flash` by the page and
    // offset rules of the connected family and model; writes clear bits the
    // way flash cells do (only an erase sets them again).
    void EnableFlash(uint32_t size, uint8_t fill = 0x00);
    std::vector<uint8_t> FlashCopy() const;
    // Checksum errors for "|W": the next `writeChecksumErrors` writes after
    // `writeFaultsAfter` good ones answer CSERR and write nothing.
    int writeChecksumErrors = 0;
    int writeFaultsAfter = 0;
    // Faults for "|R" after `readFaultsAfter` good reads: a wrong checksum,
    // or no answer at all.
    int readFaults = 0;
    bool readFaultIsTimeout = false;
    int readFaultsAfter = 0;
    // Called on the controller's thread after each good "|W" (1, 2, ...).
    std::function<void(int)> onFlashWrite;
    int FlashWrites() const;

    // ---- the boot loader's flash mode: while the boot loader runs, "|T",
    // "|P", "|E", "|e", "|W" and "|L" answer BLACK and work on `flash`
    // through the family's firmware map (flash byte 0 is address `base`):
    // "|T" picks the area, "|P" the block, "|E"/"|e" erase the entry with that
    // block, area and sub-address (NAK where the map has none or says no
    // erase), "|W" writes at the entry's start + (offset - sub-address).
    struct BootMapEntry {
        uint32_t start = 0;
        uint32_t block = 0;
        uint16_t sub = 0;
        uint8_t area = 0;
        uint8_t erase = 1;
        uint32_t size = 0x1000;
    };
    void EnableBootLoaderFlash(std::vector<BootMapEntry> map, uint32_t base);
    QByteArray bootLoaderVersion = "1.20";   // "?b" at offset 2
    QByteArray bootLoaderFirmware = "1.05";  // "?V" while the boot loader runs
    // The link is lost right after this many good boot-loader writes (0: never).
    int cutLinkAfterBootWrites = 0;
    // What the reboot after an update comes back running: this firmware
    // (empty: unchanged), or still the boot loader.
    QByteArray firmwareAfterUpdate;
    bool rebootStaysInBootLoader = false;
    // Erases the boot loader did, as "area/block/sub", and how many were "|e".
    QStringList BootErases() const;
    int AlternativeErases() const;

    // ---- the USB bus: serial numbers in list order. The panel is the entry
    // equal to serialNumber; others are other panels of the same kind.
    QStringList usbBus;
    // A system error that makes every USB open fail (0: opens work).
    int usbOpenError = 0;
    // How often the bus was looked at.
    std::atomic<int> busScans{0};
    // ---- serial ports that open
    QStringList serialPorts = {"/dev/ttyVY0"};
    int serialRate = 0;
    QList<int> serialRateChanges;

    // ---- script: when not empty, requests are compared with it in order
    void Expect(const QByteArray &request, const QByteArray &reply, int delayMs = 0);
    bool ScriptDone() const;
    QStringList Mismatches() const;

    // When set, replies leave down this line (the far side of a real port)
    // instead of going straight into the channel's queue. Set it before the
    // first request.
    std::function<void(const QByteArray &)> wire;

    // Faults for the next requests, in order.
    void InjectFault(Fault fault);
    // A fault for the next `times` requests whose letters (after the 0xAA)
    // begin with `letters`; other requests are answered as usual.
    void InjectFaultFor(const QByteArray &letters, Fault fault, int times = 1);
    // Reply delay of the built-in panel.
    int replyDelayMs = 0;

    // What arrived: each write as written (doubled), and the un-doubled frames.
    // A benchmark that sends megabytes turns the record off, as a real
    // panel keeps none.
    std::atomic<bool> keepRecord{true};
    QList<QByteArray> Writes() const;
    QList<QByteArray> Frames() const;
    void ClearLog();

    // Reports a lost link on the open channel now.
    void LoseLink();
    // Sends bytes unasked after delayMs (listen mode).
    void SendUnsolicited(const QByteArray &bytes, int delayMs = 0);

    // Without a channel: each Feed is one write of the host; the replies
    // leave down the wire (set it first): a reply due at once, with none
    // queued before it, from the caller's thread, the others from the
    // controller's thread.
    void Feed(const QByteArray &bytes);

    // Backend side (called by the backends).
    void Receive(TComm &channel, const uint8_t *data, int n);
    QStringList VisibleBus();
    bool UsbOpen(TComm &channel, int index);
    void ChannelGone(TComm &channel);
    QString OpenSerial() const;

private:
    struct Delivery {
        int64_t due;
        uint64_t event;
        TComm *channel;
        QByteArray bytes;
        bool linkLost;
        std::function<void()> action;
    };
    void Schedule(TComm *channel, const QByteArray &bytes, int delayMs, bool linkLost = false,
                  std::function<void()> action = {});
    QByteArray Answer(const QByteArray &frame, bool &linkLost, int &delay);
    void ReceiveOn(TComm *channel, const uint8_t *data, int n);
    void Run();
    int Family() const;
    void UpdateRestartLocked();

    ManualLinkTime *clock_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Delivery> queue_;
    // The channel a reply is being handed to right now, outside the lock: a
    // channel that goes away waits for that hand-over to finish.
    TComm *delivering_ = nullptr;
    bool inDelivery_ = false; // the controller's thread is handing one over
    std::condition_variable delivered_;
    bool stopping_ = false;
    std::thread thread_;
    std::deque<std::tuple<QByteArray, QByteArray, int>> script_;
    QStringList mismatches_;
    std::deque<Fault> faults_;
    std::vector<std::tuple<QByteArray, Fault, int>> requestFaults_;
    QList<QByteArray> writes_;
    QList<QByteArray> frames_;
    bool installed_ = false;
    TComm *openChannel_ = nullptr;
    int64_t backAt_ = -1; // while rebooting: when the panel is back on the bus
    bool gone_ = false;   // restarting, or never coming back
    bool backInBootLoader_ = false;
    QString openSerial_;
    QByteArray FlashRequest(const QByteArray &body, bool &handled);
    QByteArray BootFlashRequest(const QByteArray &body, bool &handled);
    std::vector<BootMapEntry> bootMap_;
    uint32_t bootBase_ = 0;
    bool bootFlashOn_ = false;
    uint8_t bootArea_ = 1;
    uint32_t bootBlock_ = 0;
    int bootEntry_ = 0;
    int bootWrites_ = 0;
    int alternativeErases_ = 0;
    QStringList bootErases_;
    bool updated_ = false;
    int64_t FlashLinear(uint32_t offset) const;
    void EraseFlash(int64_t from, int64_t size);
    bool flashOn_ = false;
    std::vector<uint8_t> flash_;
    uint32_t page_ = 0;
    uint32_t subPage_ = 0;
    int goodWrites_ = 0;
    int goodReads_ = 0;
    QByteArray SettingRequest(const QByteArray &body, bool &handled);
    std::vector<uint8_t> eeprom_;
    QList<int> fingersSet_;
    int touchTests_ = 0;
};

} // namespace vylatest
