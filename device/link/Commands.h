#pragma once
// TCommands: frames each request on the primary channel (0xAA introducer,
// doubled 0xAA), waits for the controller's reply with a time-out that grows
// with the byte time, condenses it into a cmd_result_t, and builds every
// request the program sends.
#include "device/link/Comm.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

enum cmd_result_t : int {
    go_success = 0,
    go_ack = 1,
    go_nack = 2,
    go_eeprom_err = 3,
    go_timeout = 4,
    go_overrun = 5,
    go_sys_err = 6,
    go_unexpected = 7,
    go_checksum_err = 8,
    go_bl_ack = 9,
    go_stop_send = 10,
};

const char *CmdResultName(int result);

// Reply status bytes.
enum : uint8_t {
    kAck = 0x06,
    kNack = 0x15,
    kOverrun = 0x19,
    kEepromError = 0x10,
    kChecksumError = 0x17,
    kXon = 0x11,
    kXoff = 0x13,
    kBootAck = 0x04,
};

// Bit 15 of an expected length selects the length-prefixed reply.
constexpr uint16_t kLengthPrefixed = 0x8000;

// What the request layer needs of the device session. The session
// implements it; every call may come from a worker thread.
class ICommandsSession {
public:
    virtual ~ICommandsSession() = default;
    // The session's serial rate setting ("ComPortBaud").
    virtual int SessionBaudRate() const = 0;
    // The port kind setting ("PortType").
    virtual int SessionPortKind() const = 0;
    virtual bool HasComPortName() const = 0;
    virtual bool OpenSerialPort() = 0;
    // Opens the chosen USB or Ethernet device.
    virtual bool OpenPreferredDevice() = 0;
    // The last open failure was reported already (one box per failure).
    virtual bool OpenFailureReported() const = 0;
    virtual void SetBusy(bool on) = 0;
    virtual void SessionIdle() = 0;
    // The device came back after a restart: refresh the device state.
    virtual void OnPortOpened() = 0;
    virtual void EnableLinkWatchdog(bool on) = 0;
    virtual bool IsSimulatorTarget() const = 0;
};

class TCommands {
public:
    TCommands(TComm &primary, ICommandsSession *session);
    ~TCommands();
    TCommands(const TCommands &) = delete;
    TCommands &operator=(const TCommands &) = delete;

    TComm &Comm() { return comm_; }
    void SetSession(ICommandsSession *session) { session_ = session; }

    // ---- who owns the link
    // A conversation owns the link from its first request to its last: a
    // job that asks several questions in a row, or one request. While one
    // runs, the keep-alive is skipped; while the keep-alive runs, a
    // conversation of another thread waits for it (two no-operation
    // exchanges, a fraction of a second). Conversations nest and run side
    // by side; on the thread of the keep-alive they never wait for it.
    class TConversation {
    public:
        explicit TConversation(TCommands &commands) : commands_(commands) { commands_.BeginConversation(); }
        ~TConversation() { commands_.EndConversation(); }
        TConversation(const TConversation &) = delete;
        TConversation &operator=(const TConversation &) = delete;

    private:
        TCommands &commands_;
    };
    void BeginConversation();
    void EndConversation();
    // The keep-alive's turn: false (and nothing taken) while a conversation
    // owns the link or another keep-alive runs. EndKeepAlive gives it back.
    bool TryBeginKeepAlive();
    void EndKeepAlive();

    // ---- framing
    cmd_result_t Transfer(const uint8_t *request, int length, int baseTimeoutMs, uint8_t *reply,
                          uint16_t &expectedLength, bool acceptFinal = false, bool raw = false);
    cmd_result_t Send(const uint8_t *request, int length, int baseTimeoutMs);
    cmd_result_t Send(const QByteArray &request, int baseTimeoutMs);
    bool SendPrefixed(const uint8_t *payload, int length, int baseTimeoutMs);
    bool SendPrefixed(const QByteArray &payload, int baseTimeoutMs);
    cmd_result_t SendDefault(const uint8_t *request, int length);
    cmd_result_t SendDefault(const QByteArray &request);
    cmd_result_t SendRaw(const uint8_t *request, int length);
    bool TransferRetry(const uint8_t *request, int length, int baseTimeoutMs, uint8_t *reply,
                       uint16_t &expectedLength);
    cmd_result_t Result(cmd_result_t result, int exitPoint);
    cmd_result_t ReplyByteText(uint8_t byte, QString &text, bool recordAckTime);
    void FlushInput();
    void CollectReceived();
    // CollectReceived for the listener: while a
    // conversation owns the link its request reads its own reply, and the
    // bytes stay where they are (false). A conversation that starts
    // meanwhile waits until the bytes are read.
    bool TryCollectReceived();
    QByteArray ReceivedBytes() const;
    void SetReceiveNotify(bool on);
    bool ReceiveNotify() const { return receiveNotify_.load(); }
    void CancelTransfer();
    bool StopRequested() const { return stop_.load(); }
    bool PortFailed() const { return portFailed_.load(); }
    void ClearPortFailed() { portFailed_ = false; }
    bool IsRebooting() const { return rebooting_.load(); }

    // Test window: the tests look inside through these; the program does not call them.
    int PendingBaudRate() const { return pendingBaudRate_.load(); }
    // The wall clock SetDateTime reads (none: the system's).
    void SetWallClock(std::function<QDateTime()> clock);
    // The debug switches ("/debug=cmd-rx", "/debug=cmd-tx").
    void SetReplyLog(bool on) { replyLog_ = on; }
    void SetRequestLog(bool on) { requestLog_ = on; }

    // The connected controller (IdentifyController).
    int Family() const { return family_.load(); }
    int Model() const { return model_.load(); }
    void SetController(int family, int model);

    // ---- wake-up and terminal mode
    cmd_result_t SendNop();
    void SendNopTwice();
    cmd_result_t ProbeTerminalMode();
    bool EndTerminalMode();
    cmd_result_t GetAttention(bool &inTerminalMode, bool probe);

    // ---- identification and status
    QString QueryText(const QByteArray &frame);
    QString GetControllerId();
    QString GetHardwareRelease();
    QString GetFirmwareVersion();
    QString GetSerialNumber();
    int IdentifyController(int &model);
    int QueryIC();
    bool GetDisplaySize(uint16_t &first, uint16_t &second);
    int GetMaxBlockSize();
    int GetFlashWriteSize();
    bool QueryTM(uint8_t &value);
    bool QueryTMValue(int &value);
    bool QueryCI(uint8_t &value);
    bool QueryCB(uint8_t &value);
    bool QueryCN(uint8_t &value);
    bool QueryCX(uint8_t &value);
    bool QueryCM(uint8_t &value);
    int QueryMV();
    bool QueryE(uint16_t &value);

    // ---- stored information blocks (the block is sized to the reply)
    bool QueryUpperU(QByteArray &block);
    bool QueryLowerU(QByteArray &block);
    bool QueryLowerI(QByteArray &block);
    bool QueryUpperD(QByteArray &block);
    bool QueryLowerB(QByteArray &block);
    bool QueryLowerC(QByteArray &block);
    bool ReadSetup(QByteArray &block);
    bool ReadStoredSetup(QByteArray &block);

    // ---- display, touch and EEPROM settings
    bool SendCI(uint8_t value);
    bool SendCB(uint8_t value);
    bool SendCN(uint8_t value);
    bool SendCM(uint8_t value);
    bool SendEPD();
    bool SendTV();
    bool SendTSN(int value);
    bool ReadEepromByte(uint16_t address, uint8_t &value);
    bool WriteEepromByte(uint16_t address, uint8_t value);

    // ---- serial rate and clock
    bool SetBaudRate(int rate);
    bool SetDate(const QDate &date);
    bool SetTime(int hour, int minute, int second);
    // Sets the controller's clock from the wall clock.
    bool SetDateTime();

    // ---- flash memory
    bool SetFlashPage(uint16_t page);
    bool SetFlashPageByte(uint8_t page);
    bool SetFlashSubPage(uint16_t subPage);
    bool ErasePage(uint16_t block, bool alternative, int timeoutMs);
    bool EraseFlashPage(uint16_t page);
    bool EraseBlockInPage(uint16_t page, uint16_t block, bool alternative);
    bool EraseBlockInBytePage(uint8_t page, uint16_t block, bool alternative);
    cmd_result_t WriteFlashBlock(const uint8_t *data, int count, uint16_t offset);
    cmd_result_t ReadFlashBlock(uint8_t *buffer, int count, uint16_t offset);
    bool FinishFlashWrite();
    bool EraseBlockIndices();
    cmd_result_t VerifyFlash();

    // ---- boot loader and restart
    bool EnterBootLoader();
    bool SwitchFlashArea(bool main);
    bool SetupBootLoader();
    bool InitBootLoader();
    // Restarts the controller and waits until it is back. A caller that may
    // give up passes `stop`: every wait ends early once it answers true, and
    // the result is then go_stop_send (the controller may still restart).
    cmd_result_t Reboot(int newBaudRate, QString serialText, bool checkAttention,
                        const std::function<bool()> &stop = {});

    // ---- Java application
    cmd_result_t JavaStartJS();
    cmd_result_t JavaStartOVS();
    cmd_result_t GetJavaBinaryInfo(uint32_t offset, uint8_t *buffer101);
    bool CheckJavaBinary(uint32_t offset, cmd_result_t &result);

    // ---- screen transfer
    bool SendCP(uint8_t value);
    bool SendCC(uint16_t value);
    bool SendCK(uint16_t a, uint16_t b);
    bool SendDE(int colour);
    bool SendDEDefault() { return SendDE(-1); }
    bool SendDNW(const uint8_t *pixels, int count);
    bool SendDNw(const uint8_t *data, int length, bool hasPrevious, int count);
    bool SendDwN(const uint8_t *data, int length);
    bool SendAI(uint8_t value);
    bool ReadDNR(uint8_t *buffer, int count);
    // The coded line's length, or -1; buffer holds MaxCodedLineBytes(count).
    int ReadDNr(uint8_t *buffer, int count, bool hasPrevious);
    bool ReadDQr(uint8_t *buffer, int count);
    bool SendG(bool r);
    bool SendCVS(int value);
    bool SendCEC(uint16_t a, uint16_t b);
    bool SendCER(uint16_t a, uint16_t b);
    bool SendCECAndCER();
    bool SendMD(uint8_t value);
    bool SendTG(uint8_t value);
    bool SendIKEAndIKR(uint8_t a, uint8_t b);

    // ---- SD card (paths are 8-bit texts)
    bool GetSdCardSize(uint16_t &first, uint16_t &second);
    bool SdGetFileInfo(const QByteArray &path, uint32_t &size, uint8_t &attributes);
    bool SdMakeDir(const QByteArray &path);
    bool SdOpenFile(uint8_t handle, char mode, const QByteArray &path);
    bool SdCloseFile(uint8_t handle);
    bool SdSeek(uint8_t handle, uint32_t position);
    bool SdWriteBlock(uint8_t handle, const uint8_t *data, int count);
    bool SdReadBlock(uint8_t handle, uint8_t *buffer, int count);

    // The 8-bit sum of the bytes, inverted: the block transfers' checksum.
    static uint8_t BlockChecksum(const uint8_t *data, size_t n, uint8_t start = 0);
    // The text of a device's 24-byte name field: it ends at the first zero
    // byte, and whatever the field holds after that is not part of the name.
    static QString DeviceNameText(const QByteArray &field);

private:
    // A request whose reply is two big-endian 16-bit values; both 0 unless
    // acknowledged.
    bool AskTwoWords(const char *letters, int timeoutMs, uint16_t &first, uint16_t &second);
    bool QueryBlock(const char *letters, int sizeFamily1, int sizeOthers, int baseMs, QByteArray &block);
    bool QueryByte(const char *letters, uint8_t &value);
    bool SendBareAck(const QByteArray &frame, int baseMs);
    void WaitForReply(int64_t deadline);
    // False when the request was cancelled meanwhile.
    bool WaitForFirmwareStart();

    TComm &comm_;
    ICommandsSession *session_;

    mutable std::mutex gateMutex_;
    std::condition_variable gateFree_;
    int conversations_ = 0;
    bool keepAlive_ = false;
    std::thread::id keepAliveThread_;

    mutable std::mutex receivedMutex_;
    QByteArray received_;
    bool replyLog_ = false;
    bool requestLog_ = false;
    std::atomic<bool> receiveNotify_{false};
    std::atomic<int> pendingBaudRate_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> portFailed_{false};
    bool doubling_ = true;
    std::atomic<bool> rebooting_{false};
    std::atomic<int64_t> lastAckTime_{0};
    std::atomic<int> family_{1};
    std::atomic<int> model_{5};
    std::mutex clockMutex_;
    std::function<QDateTime()> wallClock_;
};

// The primary channel's current error record, as a value.
TCommErrorRecord GetCommErrorRecord();
