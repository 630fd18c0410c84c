#pragma once
// TEthernet: channel 0 over the network. Controllers are found by a UDP
// broadcast of "lpvy", asked for their state before every connection, and
// reached over a TCP session that logs in (no password, a plain password,
// or a CRC-32 or MD5 answer to a challenge) and then carries the request
// bytes. Every socket lives on the GUI thread; its events arrive while the
// transport waits with LinkWaitMs. Once logged in, a worker's request goes
// straight down a copy of the session's descriptor and its reply is read by
// the thread waiting for it (or by a reader thread when nobody waits), so a
// transfer does not wait for the GUI thread once per request.
#include "device/ethernet/EthernetLogin.h"
#include "device/ethernet/EthernetReply.h"
#include "device/link/CommBackends.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QTcpSocket;
class QUdpSocket;
class TComm;

class TEthernet : public IEthernetBackend {
public:
    // discoveryAddress and port: where "lpvy" goes and where every
    // controller listens. The program always uses the defaults.
    explicit TEthernet(TComm &comm, const QHostAddress &discoveryAddress = QHostAddress::Broadcast,
                       uint16_t port = kEthernetPort);
    ~TEthernet() override;
    TEthernet(const TEthernet &) = delete;
    TEthernet &operator=(const TEthernet &) = delete;

    int Enumerate(std::vector<TEthernetDeviceInfo> &list) override;
    bool Open(int index, bool &asked) override;
    bool Close() override;
    bool Write(const uint8_t *data, int n) override;
    int OpenIndex() const override { return openIndex_.load(); }
    void SetReplyTimeout(int ms) override;
    bool Ping() override;
    bool IsQuerying() const override { return querying_.load(); }
    void ReportConnectionLost() override;
    bool ReceiveOnCaller(int ms) override;

    bool IsLoggedIn() const;

    // Test window: the tests look inside through these; the program does not call them.
    // A copy of the open list entry.
    std::optional<TEthernetEntry> CurrentEntry() const;
    // A copy of a list entry (nullopt outside the list).
    std::optional<TEthernetEntry> GetEntry(int index) const;
    // The transport's own usable mark (the session reads the copy it publishes).
    bool IsEntryUsable(int index) const;
    int LoginState() const { return int(login_.CurrentState()); }
    int ReplyTimeout() const { return replyWaitMs_; }
    // Whether the logged-in session is read off the GUI thread (for tests).
    bool ReadsOffGuiThread() const { return wireReading_.load(); }
    // How many passwords are remembered for a serial number (for tests:
    // the texts themselves never leave the transport).
    int RememberedCount(const QByteArray &serial) const;

    // CRC-32 (reflected 0xEDB88320, start 0xFFFFFFFF, final complement) and
    // MD5 over the 16 challenge bytes followed by the password.
    static uint32_t LoginDigestCrc32(const uint8_t challenge[16], const QByteArray &password);
    static QByteArray LoginDigestMd5(const uint8_t challenge[16], const QByteArray &password);

private:
    bool WriteOnGuiThread(const uint8_t *data, int n);
    // False when the direct wire is not open: the GUI thread must write.
    bool WriteDirect(const uint8_t *data, int n, bool &ok);
    void OpenDirectWire();
    void CloseDirectWire();
    bool OpenOnGuiThread(int index, bool &asked);
    bool BindDiscovery();
    void OnDiscoveryReply();
    void OnStateReply();
    void OnTcpData();
    void OnSessionConnected();
    void OnSessionError();
    void OnSessionClosed();
    void HandleLoginStep(TEthernetLogin::Step &step);
    void AppendData(const QByteArray &bytes);
    void AppendData(const uint8_t *data, size_t n);
    // The logged-in session's reading moves from the socket to the reader
    // and the waiting threads, and back when the session ends.
    void HandOverReading();
    void StopWireReading();
    bool SetSocketReading(bool on);
    bool ReadWireLocked();
    void RunWireReader();
    bool AskForPassword();
    // Writes the open entry's marks and password to the list entry with
    // the same serial number and tells the channel.
    void PublishOpenEntry();
    void Remember();
    void Forget(const QByteArray &serial);
    void FillRemembered(TEthernetEntry &entry) const;
    bool IsOwnAddress(const uint8_t address[4]) const;
    void AbortSession();
    void Log(const QString &text) const;

    TComm &comm_;
    const QHostAddress discoveryAddress_;
    const uint16_t port_;
    std::unique_ptr<QUdpSocket> discovery_;
    std::unique_ptr<QUdpSocket> state_;
    std::unique_ptr<QTcpSocket> session_;

    std::vector<TEthernetEntry> list_;
    std::vector<TEthernetEntry> remembered_;
    std::atomic<int> openIndex_{-1};
    bool haveOpen_ = false;
    TEthernetEntry open_; // a copy: the list may be rebuilt while it is open
    // Where the state query goes: the last entry opened (it outlives Close,
    // so the link watchdog can ask whether the controller is back).
    uint32_t stateTarget_ = 0;
    bool haveStateTarget_ = false;

    TEthernetLogin login_;
    bool enumerating_ = false;
    bool stateReplied_ = false;
    std::atomic<bool> querying_{false};
    bool reportNextLoss_ = true;
    int replyWaitMs_ = 1000;
    bool debug_ = false;

    // The outcome of the running connection attempt.
    bool connectFailed_ = false;
    bool loginFailed_ = false;
    int sessionErrno_ = 0;
    bool closing_ = false;            // inside Close: the session's end is ours
    bool closingFromSession_ = false; // the session ended: no error record changes

    // A duplicate of the logged-in session's descriptor for workers' writes:
    // a number Qt closes and the system hands out again is never written.
    // Closed before the session's own socket closes, and whenever bytes wait
    // in the socket's buffer (a direct write would overtake them).
    std::mutex wireMutex_;
    int wireFd_ = -1;
    std::atomic<bool> wireClosing_{false};

    // Reading the logged-in session: another duplicate, read only under
    // readMutex_, so bytes enter the channel's queue in the order they came
    // whoever reads them. stopFd_ ends the reader and every wait on the
    // descriptor before it closes.
    std::mutex readMutex_;
    int readFd_ = -1;
    int stopFd_ = -1;
    bool wireEnded_ = false; // the session's end was read: the socket closes it
    std::atomic<bool> wireReading_{false};
    std::atomic<int> callersWaiting_{0};
    std::thread wireReader_;
};

// Makes every channel 0 made from now on use this machine's network.
// Returns the factory that was installed before.
EthernetBackendFactory InstallEthernetTransport();
// Installs it only when no other Ethernet backend is installed (a test's
// stand-in stays in place).
void InstallEthernetTransportIfNone();
