#pragma once
// The debug link: the one object through which the debugger exchanges Java
// debug packets with a VM, over channel 1 of the device link (a USB device
// or the simulator) or a serial port. Requests go out on the caller's
// thread (the GUI thread); the VM event thread reads the channel into the
// packet queue, takes the VM's events off its head and leaves the replies
// for SendRequest.
#include "java/debugger/CmdBuffer.h"
#include "protocol/java_debug/DebugPackets.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class TCommPort;
class TDump;
class TVMThread;

class TDbgPlugin {
public:
    static constexpr int kPacketSize = jdbg::kHostPacketMax;
    static constexpr int kReplyTimeoutMs = 500;
    static constexpr int kPollMs = 2;
    // How long a lone received byte waits for a second before it is dropped.
    static constexpr int kLoneByteMs = 50;
    // How long a request waits for the event thread to drop it: its turn
    // comes at once, since input waits.
    static constexpr int kDropWaitMs = 10;

    // logPath empty: no communication log.
    explicit TDbgPlugin(const QString &logPath = QString());
    ~TDbgPlugin();
    TDbgPlugin(const TDbgPlugin &) = delete;
    TDbgPlugin &operator=(const TDbgPlugin &) = delete;

    void SetVMThread(TVMThread *thread) { vmThread_ = thread; }
    void SetByteOrder(int byteOrder) { byteOrder_ = byteOrder ? 1 : 0; }

    // "USB": channel 1 (the simulator when channel 0 runs on it, else the
    // USB device open on channel 0; false without one, no message). Any
    // other name is a serial port at 9600 8N1. Failures raise EJavaError 7.
    bool Open(const QString &portName);
    void Close();
    bool IsOpen() const { return open_; }
    int Mode() const { return mode_; }
    // The settings text the serial path uses for a port name.
    static QString SerialSettings(const QString &portName);

    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }

    // Writes one request and waits for `expected` (low 8 bits compared);
    // expected 0 only writes. False when no reply came in time.
    bool SendRequest(uint16_t command, uint16_t expected, const uint8_t *payload, int n);

    // The VM event thread's side: waits at most maxMs for input, reads at
    // most one packet into the queue. Only this side reads the channel: a
    // stray byte a request has given up on is dropped here too.
    void WaitForInput(int maxMs, const std::function<bool()> &stop);
    bool ReceivePacket();
    // Under Lock: the queue head (kPacketSize bytes) into buffer; false when empty.
    bool PeekPacket(uint8_t *buffer);
    // Under Lock: drops the head.
    void PopPacket();

    void LogPacket(const char *direction, const uint8_t *packet);

    // ---- requests
    bool CmdSync();
    bool CmdGetMemStat();
    // mode 0 clear, 1 set, 2 clear all (address etc. ignored); address absolute.
    bool CmdSetBreak(uint32_t address, uint32_t passCount, uint16_t threadId, uint16_t mode);
    // target class-relative, 0 = none.
    bool CmdRun(uint8_t exceptionOption, uint32_t target);
    // runMode 3 step over, 4 step into.
    bool CmdStep(int runMode, uint32_t target, uint8_t exceptionOption);
    bool CmdStepOut(uint8_t exceptionOption);
    std::optional<jdbg::RspGetThreads> CmdGetThreads();
    std::optional<jdbg::RspGetStack> CmdGetStack(uint16_t threadId);
    bool CmdInspect(uint16_t kind, uint32_t reference, uint16_t index, uint32_t &value, uint32_t *valid = nullptr);
    // elementSize 0: taken from the reply's length.
    std::optional<jdbg::RspGetArray> CmdGetArray(uint32_t count, uint32_t first, uint32_t reference,
                                                 uint32_t elementSize = 0);
    bool CmdSetValue(uint16_t kind, uint32_t reference, uint16_t index, uint32_t value);
    bool CmdSetString(uint32_t reference, uint16_t start, const QString &text);
    bool CmdPause();
    bool CmdTerm();
    bool CmdGetVMRunning();

    // ---- what the VM reported
    const jdbg::RspSync &SyncInfo() const { return sync_; }
    const jdbg::RspGetMemStat &MemStat() const { return memStat_; }
    uint32_t CodeBase() const { return sync_.codeBase; }
    uint32_t RefTagMask() const { return refTagMask_; }
    // Bytes waiting in the channel that the event thread has not framed yet.
    int BytesWaiting();

    // Test window: the tests look inside through these; the program does not call them.
    int QueuedPackets();

private:
    bool DbgPluginOpen(const QString &portName);
    void DbgPluginClose();
    bool DbgPluginWrite(const uint8_t *bytes, int count);
    bool ReadUsbPacket(uint8_t *buffer);
    // Requester, under mutex_: when the one byte waiting stays alone for
    // kLoneByteMs, asks the event thread to drop it and waits at most
    // kDropWaitMs until it has; the ask holds until the event thread
    // reads again.
    void DropLoneByte(std::unique_lock<std::mutex> &lock);
    // Event thread: drops the byte asked for when nothing was read since.
    void DropAskedByte(uint64_t asked);
    void DropInputByte();
    bool ReadSerialPacket(uint8_t *buffer);
    void ClearQueue();
    // Decodes the reply in the reply buffer; a short one raises EJavaError 4.
    template <typename Record, typename... Extra>
    Record DecodeReply(const char *origin, Extra... extra);

    bool open_ = false;
    int byteOrder_ = 0;
    int mode_ = 0; // 0 closed, 1 channel 1, 2 serial port
    TVMThread *vmThread_ = nullptr;
    std::mutex mutex_;
    std::condition_variable pushed_;
    uint64_t pushCount_ = 0; // every change of the queue head
    // Reads the event thread made; a drop asked at one count is stale at
    // the next, since the byte asked for may have gone into a packet.
    std::atomic<uint64_t> readCount_{0};
    // readCount_ + 1 when a drop is asked, else 0; set under mutex_.
    std::atomic<uint64_t> dropAsked_{0};
    uint8_t reply_[kPacketSize] = {};
    uint8_t send_[kPacketSize] = {};
    QString logPath_;
    std::unique_ptr<TDump> log_;
    std::unique_ptr<TCommPort> port_;
    int64_t createdMs_;
    TCmdBuffer queue_{kPacketSize, 10};
    jdbg::RspSync sync_;
    jdbg::RspGetMemStat memStat_;
    uint32_t refTagMask_ = 0;
};
