#pragma once
// The serial port under TSerial. serial_t owns the port and its settings;
// serial_rx_t is the port's I/O thread, which owns the QSerialPort (a port
// object is bound to the thread that made it), receives into channel 0's
// queue, and carries out the open, close, configuration and writes that the
// other threads hand to it; serial_tx_t serialises the writes, which run on
// the caller's thread and wait there for the bytes to leave the port.
//
// Exceptions of this layer are raised on the caller's thread.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

class QObject;
class QSerialPort;
class QThread;
class QTimer;
class TComm;

// One write handed to the I/O thread.
struct TSerialWriteJob {
    QByteArray data;
    bool done = false;
    bool failed = false;
    QString errorText;
    int errorCode = 0;
    // Where the waiting sender sleeps.
    std::mutex *mutex = nullptr;
    std::condition_variable *cv = nullptr;
};

// Ports this program holds, by device path: every opener of a serial device
// (channel 0, the Java debug link) registers it here, so that a second open
// of one device is refused even where the system would let it through (root
// ignores the exclusive-use mark of a tty). False when it is held already.
bool HoldSerialDevice(const QString &devicePath);
void ReleaseSerialDevice(const QString &devicePath);

class serial_rx_t {
public:
    serial_rx_t(TComm &comm, const QString &portName);
    ~serial_rx_t();
    serial_rx_t(const serial_rx_t &) = delete;
    serial_rx_t &operator=(const serial_rx_t &) = delete;

    // Runs fn on the I/O thread and waits for it. False when the thread has
    // stopped (fn did not run).
    bool Call(const std::function<void()> &fn);
    // The port; only on the I/O thread, null until made.
    QSerialPort *Port() const { return port_; }
    // I/O thread: makes the port object for the device path.
    void MakePort(const QString &devicePath);
    // Starts delivering received bytes to the channel.
    void StartReceiving();
    // Stops receiving; a read waiting in the port is dropped.
    void stop();
    // Closes the port and ends the thread.
    void Shutdown();

    // I/O thread: the write side.
    void StartWrite(const std::shared_ptr<TSerialWriteJob> &job);
    // Drops the job and the port's pending output.
    void CancelWrite(const std::shared_ptr<TSerialWriteJob> &job);

    // The descriptor's queues and lines (I/O thread).
    int InputQueue() const;
    int OutputQueue() const;
    int ModemLines() const;
    // The port's status as the classic status record's fields ("fCtsHold=%d,
    // ... cbOutQue=%d"); fields this system lacks are 0. CTS holds when it
    // is low while flow control is on.
    QString StatusFields() const;

    // "Serial-RX: %s(%02d)" with the bytes.
    void dump(const char *label, const uint8_t *data, int n);

private:
    void OnReadyRead();
    void OnError(int error);
    void OnReadFailure();
    void PauseReading(bool pause);
    void CheckWrite();
    void FinishWrite(bool failed, const QString &text, int code);

    TComm &comm_;
    const QString portName_;
    const bool debug_;
    QThread *thread_ = nullptr;
    QObject *context_ = nullptr;
    std::shared_mutex aliveMutex_;
    bool alive_ = false;

    // I/O thread only.
    QSerialPort *port_ = nullptr;
    QTimer *retryTimer_ = nullptr;
    QTimer *drainTimer_ = nullptr;
    bool receiving_ = false;
    bool readFailing_ = false;
    std::shared_ptr<TSerialWriteJob> job_;
};

class serial_tx_t {
public:
    serial_tx_t(TComm &comm, serial_rx_t &io, const QString &portName);
    ~serial_tx_t();
    serial_tx_t(const serial_tx_t &) = delete;
    serial_tx_t &operator=(const serial_tx_t &) = delete;

    bool send(const uint8_t *data, int n);
    // Main thread: ends a waiting send (its pending bytes are dropped) and
    // waits at most 3000 ms for the sender to notice.
    void stop_send();
    // Ends any send and refuses later ones; returns once no sender is inside.
    void stop();

private:
    bool send_block(const uint8_t *data, int n);
    void wakeup();

    TComm &comm_;
    serial_rx_t &io_;
    const QString portName_;
    const bool debug_;
    std::mutex transmitLock_; // one send at a time
    std::mutex stateMutex_;   // the fields below; never held while waiting for the I/O thread
    std::condition_variable cv_;
    bool sendingWaits_ = false;
    bool abortRequested_ = false;
    bool stopped_ = false;
    int pendingSize_ = 0;
    uint32_t bytesSent_ = 0;
};

class serial_t {
public:
    // Opens and configures the port; throws EOpenSerialError, EGetCommState,
    // ESetCommState or EPurgeComm.
    serial_t(TComm &comm, const QString &portName, int baudRate);
    ~serial_t();
    serial_t(const serial_t &) = delete;
    serial_t &operator=(const serial_t &) = delete;

    bool open_complete() const { return openComplete_; }
    bool error_mark() const { return errorMark_; }

    void config_serial(int baudRate);
    void set_baud_rate(int baudRate);
    void set_ignore_cts(bool ignore);
    void purge(bool receive, bool transmit);
    void clear_comm_err();
    bool write(const uint8_t *data, int n);
    void abort();
    // Stops both sides and closes the port; safe to call more than once.
    void cleanup();

private:
    struct Applied {
        bool ok = true;
        QString text;
        int code = 0;
    };
    // I/O thread: applies rate, 8N2 and flow control; deasserts the lines.
    Applied apply_on_port(int baudRate, bool ignoreCts);
    void apply_state(int baudRate);
    void log(const QString &line) const;

    TComm &comm_;
    const QString portName_;
    QString devicePath_;
    std::unique_ptr<serial_rx_t> rx_;
    std::unique_ptr<serial_tx_t> tx_;
    const bool debug_;
    bool openComplete_ = false;
    std::atomic<bool> ignoreCts_{false};
    std::atomic<bool> errorMark_{false};
    std::atomic<int> baudRate_{0};
    std::mutex configMutex_;
    bool cleanedUp_ = false;
    bool registered_ = false;
};
