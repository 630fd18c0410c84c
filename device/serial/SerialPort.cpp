/*
 * Opens and drives a serial device through QSerialPort, with all port access on one dedicated I/O
 * thread. serial_t resolves the device path, checks the rate and reserves the path in a
 * process-wide set. It then opens the port on the I/O thread, purges input and sets 8 data bits,
 * no parity, two stop bits, with or without hardware flow. serial_rx_t owns that thread and runs
 * callers' work on it through Call; received bytes go into TComm under its lock. serial_tx_t turns
 * each send into a job that the I/O thread finishes and the sender waits on with a deadline.
 * Cleanup stops reading, stops the sender, then closes the port and thread before releasing the
 * path.
 */
#include "device/serial/SerialPort.h"

#include "device/link/Comm.h"
#include "device/serial/SerialErrors.h"
#include "foundation/CommandLine.h"
#include "foundation/Dump.h"

#include <QMetaObject>
#include <QObject>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <set>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Device paths currently open in this process, so two serial_t objects never open the same device
// at once.
std::mutex heldMutex;
std::set<QString> heldPorts;

} // namespace

// False when the path is already held; a second open of /dev/ttyS2 then throws EOpenSerialError
// with the EBUSY text.
bool HoldSerialDevice(const QString &devicePath)
{
    std::lock_guard<std::mutex> lock(heldMutex);
    return heldPorts.insert(devicePath).second;
}

void ReleaseSerialDevice(const QString &devicePath)
{
    std::lock_guard<std::mutex> lock(heldMutex);
    heldPorts.erase(devicePath);
}

namespace {

QString HexBytes(const uint8_t *data, int n)
{
    QString s;
    // Each byte becomes three characters, a space and two hex digits.
    s.reserve(n * 3);
    for (int i = 0; i < n; ++i)
        s += QString::asprintf(" %02X", data[i]);
    return s;
}

// Deasserts modem lines through the descriptor. Devices without modem lines
// (pseudo-terminals answer ENOTTY) are fine as they are.
void ClearModemLines(int fd, int lines)
{
    // The ioctl result is not checked, so a device without modem lines leaves the call without
    // effect.
    if (fd >= 0)
        ::ioctl(fd, TIOCMBIC, &lines);
}

// Waits on the link clock without running events: nothing may re-enter the
// port while it is being set up.
void PlainWaitMs(int64_t ms)
{
    // Nobody notifies this local condition variable and the predicate is always false, so the wait
    // ends only at the deadline on the link clock.
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(m);
    LinkTime().WaitUntil(lock, cv, LinkNowMs() + ms, [] { return false; });
}

} // namespace

// ===========================================================================
// serial_rx_t: the I/O thread

serial_rx_t::serial_rx_t(TComm &comm, const QString &portName)
    : comm_(comm), portName_(portName), debug_(IsDebugOn(dbg_serial_rx))
{
    // The context object moves to the new thread, and the timers are created inside Call so they
    // belong to that thread. alive_ must be true before the first Call, since Call refuses work
    // otherwise.
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("serial I/O"));
    context_ = new QObject;
    context_->moveToThread(thread_);
    thread_->start();
    alive_ = true;
    Call([this] {
        retryTimer_ = new QTimer(context_);
        retryTimer_->setSingleShot(true);
        // After a read failure, the retry timer turns the read notifiers back on.
        QObject::connect(retryTimer_, &QTimer::timeout, context_, [this] { PauseReading(false); });
        drainTimer_ = new QTimer(context_);
        // bytesWritten only reports a handoff to the driver, so a 1 ms timer keeps calling
        // CheckWrite until the driver's queue is empty.
        drainTimer_->setTimerType(Qt::PreciseTimer);
        drainTimer_->setInterval(1);
        QObject::connect(drainTimer_, &QTimer::timeout, context_, [this] { CheckWrite(); });
    });
}

serial_rx_t::~serial_rx_t()
{
    Shutdown();
}

bool serial_rx_t::Call(const std::function<void()> &fn)
{
    // The shared lock is held until fn has run, so Shutdown's exclusive lock waits for calls in
    // flight before marking the thread dead.
    std::shared_lock<std::shared_mutex> lock(aliveMutex_);
    if (!alive_)
        return false;
    // On the I/O thread itself fn runs directly, because a blocking queued call to its own thread
    // would never return.
    if (QThread::currentThread() == thread_) {
        fn();
        return true;
    }
    // The caller blocks until fn has run, which keeps the reference to fn valid. An exception from
    // fn is swallowed, and Call still returns true.
    QMetaObject::invokeMethod(
        context_,
        [&fn] {
            try {
                fn();
            } catch (...) {
                // Nothing may leave the I/O thread's event loop; results
                // travel back in the caller's variables.
            }
        },
        Qt::BlockingQueuedConnection);
    return true;
}

void serial_rx_t::MakePort(const QString &devicePath)
{
    // The port is parented to the context object, so it lives on the I/O thread and goes away with
    // the context. Port errors are sent to OnError, and each bytesWritten triggers CheckWrite.
    delete port_;
    port_ = new QSerialPort(context_);
    port_->setPortName(devicePath);
    QObject::connect(port_, &QSerialPort::errorOccurred, context_,
                     [this](QSerialPort::SerialPortError e) { OnError(int(e)); });
    QObject::connect(port_, &QSerialPort::bytesWritten, context_, [this](qint64) { CheckWrite(); });
}

void serial_rx_t::StartReceiving()
{
    Call([this] {
        // A second call changes nothing, so readyRead is never connected twice.
        if (!port_ || receiving_)
            return;
        receiving_ = true;
        QObject::connect(port_, &QSerialPort::readyRead, context_, [this] { OnReadyRead(); });
        // Bytes that arrived between the purge and now.
        if (port_->bytesAvailable() > 0)
            OnReadyRead();
    });
}

void serial_rx_t::stop()
{
    // The port stays open. Clearing receiving_ also makes a read already queued return without
    // reading.
    Call([this] {
        receiving_ = false;
        if (retryTimer_)
            retryTimer_->stop();
        if (port_)
            QObject::disconnect(port_, &QSerialPort::readyRead, context_, nullptr);
    });
    if (debug_)
        DebugLog(QStringLiteral("Serial-RX: stop()"));
}

void serial_rx_t::Shutdown()
{
    // On the I/O thread, a pending write first fails with EBADF so its sender wakes; then the
    // timers stop and the port closes. After the first Shutdown, Call refuses work, and the check
    // below ends a second Shutdown early.
    Call([this] {
        receiving_ = false;
        if (job_)
            FinishWrite(true, SerialErrnoText(EBADF), EBADF);
        if (retryTimer_)
            retryTimer_->stop();
        if (drainTimer_)
            drainTimer_->stop();
        if (port_) {
            port_->disconnect(context_);
            if (port_->isOpen())
                port_->close();
            delete port_;
            port_ = nullptr;
        }
    });
    {
        std::unique_lock<std::shared_mutex> lock(aliveMutex_);
        if (!alive_ && !thread_)
            return;
        alive_ = false;
    }
    if (thread_) {
        thread_->quit();
        thread_->wait();
        // The context is deleted only after the thread has stopped, so none of its timers can fire
        // during deletion.
        delete context_; // its timers with it
        context_ = nullptr;
        delete thread_;
        thread_ = nullptr;
    }
}

void serial_rx_t::dump(const char *label, const uint8_t *data, int n)
{
    if (debug_)
        DebugLog(QStringLiteral("Serial-RX: %1(%2)").arg(QLatin1String(label)).arg(n, 2, 10, QLatin1Char('0')) +
                 HexBytes(data, n));
}

void serial_rx_t::OnReadyRead()
{
    if (!receiving_ || !port_)
        return;
    // Reads in 512-byte chunks until the port gives nothing more. Any successful read ends a run
    // of failures. Each chunk is appended inside a single Lock/Unlock pair.
    uint8_t buffer[512];
    for (;;) {
        const qint64 n = port_->read(reinterpret_cast<char *>(buffer), qint64(sizeof buffer));
        if (n <= 0)
            break;
        readFailing_ = false;
        dump("ReadFile1", buffer, int(n));
        comm_.Lock();
        for (qint64 i = 0; i < n; ++i)
            comm_.AppendByte(buffer[i]);
        comm_.Unlock();
    }
}

void serial_rx_t::OnError(int error)
{
    switch (error) {
    case QSerialPort::NoError:
        return;
    case QSerialPort::ReadError:
        OnReadFailure();
        return;
    case QSerialPort::ResourceError:
    case QSerialPort::WriteError:
        // A write error is handled here only while a job is pending, and a resource error only if
        // bytes are still queued. Any other resource error counts as a read failure.
        if (port_ && job_ && (error == QSerialPort::WriteError || port_->bytesToWrite() > 0)) {
            const QString text = port_->errorString();
            port_->clearError();
            // A line that only cannot take more now is a stall, which the
            // sender's deadline ends; anything else is a refused write.
            if (text != SerialErrnoText(EAGAIN))
                FinishWrite(true, text, SerialErrnoOfText(text, EIO));
            return;
        }
        if (error == QSerialPort::ResourceError)
            OnReadFailure();
        return;
    default:
        // Errors of calls made on this thread are read by their callers.
        return;
    }
}

// A failed read is reported once per run of failures; the next attempt waits
// 200 ms, so a line that hung up costs five wake-ups a second, not a core.
void serial_rx_t::OnReadFailure()
{
    if (!port_)
        return;
    QString text = port_->errorString();
    int code = SerialErrnoOfText(text, EIO);
    // A poll with timeout 0 looks for a hang-up without waiting; a hung-up line is then reported
    // as EIO, whatever the port's text said.
    const int fd = int(port_->handle());
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP)) {
            // End of file on a hung-up line.
            code = EIO;
            text = SerialErrnoText(EIO);
        }
    }
    port_->clearError();
    // The read notifiers are paused before anything is reported, otherwise a failing descriptor
    // would keep waking the thread. After stop(), a failure only pauses reading.
    PauseReading(true);
    if (!receiving_)
        return;
    if (debug_) {
        DebugLog(QStringLiteral("Serial-RX: Read failed"));
        DebugLog(QStringLiteral("Serial-RX: last error = %1").arg(code));
    }
    // Only the first failure of a run reports the link as lost; later ones only start the timer
    // again. The flag is reset by the next successful read.
    if (!readFailing_) {
        readFailing_ = true;
        TCommErrorRecord record;
        record.code = 15;
        record.message = TComm::MessageText(15);
        record.systemText = text;
        record.systemCode = code;
        comm_.ReportLinkLost(record);
    }
    retryTimer_->start(200);
}

void serial_rx_t::PauseReading(bool pause)
{
    if (!port_)
        return;
    // QSerialPort's own read notifiers are its children; they are turned on again only while the
    // port is open.
    const auto notifiers = port_->findChildren<QSocketNotifier *>();
    for (QSocketNotifier *n : notifiers) {
        if (n->type() == QSocketNotifier::Read)
            n->setEnabled(!pause && port_->isOpen());
    }
}

void serial_rx_t::StartWrite(const std::shared_ptr<TSerialWriteJob> &job)
{
    // job_ is set before any check, so FinishWrite can complete even a job that fails at once.
    job_ = job;
    if (!port_ || !port_->isOpen()) {
        FinishWrite(true, SerialErrnoText(EBADF), EBADF);
        return;
    }
    port_->clearError();
    // write() only accepts bytes into QSerialPort's buffer, so a short count is a refusal.
    // Completion is then detected by the drain timer.
    const qint64 accepted = port_->write(job->data);
    if (accepted != job->data.size()) {
        const QString text = port_->errorString();
        FinishWrite(true, text, SerialErrnoOfText(text, EIO));
        return;
    }
    drainTimer_->start();
}

void serial_rx_t::CancelWrite(const std::shared_ptr<TSerialWriteJob> &job)
{
    // The job is forgotten only if it is the current one, but pending output is discarded either
    // way.
    if (job_ == job) {
        job_.reset();
        drainTimer_->stop();
    }
    // No stale bytes may leave later.
    if (port_ && port_->isOpen()) {
        port_->clear(QSerialPort::Output);
        port_->clearError();
    }
}

// The write is done when its bytes have left the port: the port object has
// handed them to the driver and the driver's output queue is empty.
void serial_rx_t::CheckWrite()
{
    if (!job_) {
        drainTimer_->stop();
        return;
    }
    if (!port_ || !port_->isOpen()) {
        FinishWrite(true, SerialErrnoText(EBADF), EBADF);
        return;
    }
    // The write is done only when both QSerialPort's buffer and the kernel output queue (TIOCOUTQ)
    // are empty.
    if (port_->bytesToWrite() > 0 || OutputQueue() > 0)
        return;
    FinishWrite(false, QString(), 0);
}

void serial_rx_t::FinishWrite(bool failed, const QString &text, int code)
{
    drainTimer_->stop();
    // The job is moved out first, so a second FinishWrite finds none. The fields are set under the
    // sender's mutex before notifying, so the sender's wait predicate sees them consistent.
    std::shared_ptr<TSerialWriteJob> job = std::move(job_);
    job_.reset();
    if (!job)
        return;
    {
        std::lock_guard<std::mutex> lock(*job->mutex);
        job->done = true;
        job->failed = failed;
        job->errorText = text;
        job->errorCode = code;
    }
    job->cv->notify_all();
}

int serial_rx_t::InputQueue() const
{
    int n = 0;
    // An ioctl failure or a missing descriptor reads as 0 bytes queued.
    if (!port_ || port_->handle() < 0 || ::ioctl(int(port_->handle()), TIOCINQ, &n) != 0)
        return 0;
    return n;
}

int serial_rx_t::OutputQueue() const
{
    int n = 0;
    if (!port_ || port_->handle() < 0 || ::ioctl(int(port_->handle()), TIOCOUTQ, &n) != 0)
        return 0;
    return n;
}

QString serial_rx_t::StatusFields() const
{
    const bool flowOn = port_ && port_->flowControl() == QSerialPort::HardwareControl;
    // Only the CTS hold is computed, and the other flags are fixed at 0. For example, hardware
    // flow with CTS low gives fCtsHold=1.
    const int ctsHold = flowOn && !(ModemLines() & TIOCM_CTS) ? 1 : 0;
    return QString::asprintf("fCtsHold=%d, fDsrHold=%d, fRlsdHold=%d, fXoffHold=%d, fXoffSent=%d, fEof=%d, fTxim=%d, "
                             "cbInQue=%d, cbOutQue=%d",
                             ctsHold, 0, 0, 0, 0, 0, 0, InputQueue(), OutputQueue());
}

int serial_rx_t::ModemLines() const
{
    int lines = 0;
    if (!port_ || port_->handle() < 0 || ::ioctl(int(port_->handle()), TIOCMGET, &lines) != 0)
        return 0;
    return lines;
}

// ===========================================================================
// serial_tx_t

serial_tx_t::serial_tx_t(TComm &comm, serial_rx_t &io, const QString &portName)
    : comm_(comm), io_(io), portName_(portName), debug_(IsDebugOn(dbg_serial_tx))
{
}

serial_tx_t::~serial_tx_t()
{
    stop();
}

bool serial_tx_t::send(const uint8_t *data, int n)
{
    return send_block(data, n);
}

bool serial_tx_t::send_block(const uint8_t *data, int n)
{
    // transmitLock_ lets only one send proceed at a time. After stop(), every send fails through
    // comm_.SetError.
    std::lock_guard<std::mutex> transmit(transmitLock_);
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (stopped_)
            return comm_.SetError(8);
        pendingSize_ = n;
        bytesSent_ = 0;
    }
    if (debug_)
        DebugLog(QString::asprintf("send_block : serial_handle=%d, size=%d", 1, n));
    // A size of zero or less succeeds without any I/O.
    if (n <= 0) {
        std::lock_guard<std::mutex> lock(stateMutex_);
        pendingSize_ = 0;
        abortRequested_ = false;
        return true;
    }

    // The driver's time-out of 100 ms per byte plus 100 ms, and at most the
    // 10 s that the sender waits.
    const int64_t limitMs = std::min<int64_t>(100 * int64_t(n) + 100, 10000);
    // Example: 10 bytes give 100*10+100 = 1100 ms; 200 bytes give 20100 ms, capped at 10000.
    const int64_t deadline = LinkNowMs() + limitMs;

    auto job = std::make_shared<TSerialWriteJob>();
    job->data = QByteArray(reinterpret_cast<const char *>(data), n);
    // The job shares this object's mutex and condition variable, so FinishWrite on the I/O thread
    // wakes this wait directly.
    job->mutex = &stateMutex_;
    job->cv = &cv_;

    int kind = 0; // 1 partial, 2 failed result, 3 time-out, 4 write failed
    int systemCode = 0;
    QString systemText;
    bool aborted = false;
    // Call returns false only once the I/O thread is shut down; the write then fails with EBADF.
    if (!io_.Call([&] { io_.StartWrite(job); })) {
        kind = 4;
        systemCode = EBADF;
        systemText = SerialErrnoText(EBADF);
    } else {
        std::unique_lock<std::mutex> lock(stateMutex_);
        sendingWaits_ = true;
        if (debug_)
            DebugLog(QStringLiteral("send_block : start wait"));
        LinkTime().WaitUntil(lock, cv_, deadline, [&] { return job->done || abortRequested_; });
        const bool done = job->done;
        // A job that finished wins over an abort request that arrived at the same time.
        aborted = abortRequested_ && !done;
        if (aborted && debug_)
            DebugLog(QStringLiteral("send_block : detecting abort request"));
        if (debug_)
            DebugLog(QStringLiteral("send_block : end wait with %1").arg(done ? 0 : aborted ? 0 : 258));
        sendingWaits_ = false;
        if (debug_)
            DebugLog(QStringLiteral("send_block : not waiting anymore"));
        if (done) {
            if (job->failed) {
                kind = 2;
                // A failed job without a code reports EIO, with that code's C library text when
                // the port gave none.
                systemCode = job->errorCode != 0 ? job->errorCode : EIO;
                systemText = job->errorText.isEmpty() ? SerialErrnoText(systemCode) : job->errorText;
                if (debug_)
                    DebugLog(QStringLiteral("send_block : GetOverlappedResult failed with %1").arg(systemCode));
            } else {
                bytesSent_ = uint32_t(n);
                if (debug_)
                    DebugLog(QStringLiteral("send_block : size sent=%1").arg(n));
            }
        } else if (!aborted) {
            kind = 3;
        }
    }
    if (kind == 3 || aborted) {
        QString status;
        int queued = 0;
        // On time-out or abort, the status and queue size are read first for the log. The job is
        // then cancelled on the I/O thread so it cannot complete later, and its unsent bytes are
        // discarded.
        io_.Call([&] {
            status = io_.StatusFields();
            queued = io_.OutputQueue();
            io_.CancelWrite(job);
        });
        if (kind == 3 && debug_) {
            DebugLog(QStringLiteral("send_block : overlapped.hEvent=1"));
            DebugLog(QStringLiteral("send_block : ClearCommError errcode=0"));
            DebugLog(QStringLiteral("send_block : ClearCommError ") + status);
            DebugLog(QStringLiteral("send_block : GetOverlappedResult size sent=%1").arg(std::max(0, n - queued)));
        }
    }

    bool success = true;
    if (kind != 0) {
        success = false;
        if (debug_)
            DebugLog(QString::asprintf("send_block : posting error code: WParam=%d, LParam=%d", kind, systemCode));
        TCommErrorRecord record;
        // Codes 1 and 3 are recorded without system fields; the others carry the system code and
        // text. Either way the record is stored on comm_ and posted as an event.
        if (kind == 1 || kind == 3) {
            record.code = 23;
        } else {
            record.code = 14;
            record.systemCode = systemCode;
            record.systemText = systemText;
        }
        record.message = TComm::MessageText(record.code);
        comm_.SetErrorRecord(record);
        comm_.PostErrorEvent(ce_port_error, record);
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // Clearing the abort flag and notifying is the answer that stop_send waits for.
        abortRequested_ = false;
        pendingSize_ = 0;
    }
    cv_.notify_all();
    if (debug_)
        DebugLog(success ? QStringLiteral("send_block : Exiting with success")
                         : QStringLiteral("send_block : Exiting with error"));
    return success;
}

void serial_tx_t::wakeup()
{
    bool sleeping;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        sleeping = sendingWaits_;
    }
    if (debug_)
        DebugLog(sleeping ? QStringLiteral("serial_tx_t: wakeup: SetEvent")
                          : QStringLiteral("serial_tx_t: wakeup: not sleeping"));
    cv_.notify_all();
}

void serial_tx_t::stop_send()
{
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // An abort is only requested while a sender is waiting.
        if (!sendingWaits_)
            return;
        if (debug_)
            DebugLog(QStringLiteral("stop_send : Starting abort"));
        abortRequested_ = true;
    }
    wakeup();
    const int64_t deadline = LinkNowMs() + 3000;
    bool responded = false;
    // Waits up to 3 s in 10 ms slices, running link events between them, until send_block clears
    // the abort flag.
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(stateMutex_);
            const int64_t slice = std::min(deadline, LinkNowMs() + 10);
            LinkTime().WaitUntil(lock, cv_, slice, [&] { return !abortRequested_; });
            if (!abortRequested_) {
                responded = true;
                break;
            }
        }
        if (LinkNowMs() >= deadline)
            break;
        LinkDispatchEvents();
    }
    if (responded) {
        if (debug_) {
            DebugLog(QStringLiteral("stop_send : process responded, setting wait_done"));
            DebugLog(QStringLiteral("stop_send : exiting"));
        }
        return;
    }
    bool still;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // On giving up, only the pending size is cleared; the abort flag is left as it is.
        pendingSize_ = 0;
        still = abortRequested_;
    }
    if (debug_) {
        DebugLog(QStringLiteral("stop_send : process did not respond, setting wait_done"));
        if (still)
            DebugLog(QStringLiteral("stop_send : giving up waiting"));
    }
}

void serial_tx_t::stop()
{
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (stopped_)
            return;
        stopped_ = true;
        abortRequested_ = true;
        pendingSize_ = 0;
    }
    // stateMutex_ is released before transmitLock_ is taken, because a sender holding
    // transmitLock_ still needs stateMutex_ to leave.
    cv_.notify_all();
    // Waits for a sender inside to leave.
    std::lock_guard<std::mutex> transmit(transmitLock_);
    std::lock_guard<std::mutex> lock(stateMutex_);
    // The abort flag is cleared only after the sender has gone.
    abortRequested_ = false;
}

// ===========================================================================
// serial_t

serial_t::serial_t(TComm &comm, const QString &portName, int baudRate)
    : comm_(comm), portName_(portName), debug_(IsDebugOn(dbg_serial))
{
    log(QStringLiteral("serial_t::serial_t() - port=%1, baud_rate=%2").arg(portName, QString::number(baudRate)));
    // The path, the rate and the device hold are checked in that order, and each failure throws
    // with errorMark_ set before any thread exists. registered_ tells cleanup to release the hold.
    devicePath_ = SerialDevicePath(portName);
    if (devicePath_.isEmpty()) {
        log(QStringLiteral("Opening serial port: INVALID_HANDLE_VALUE"));
        errorMark_ = true;
        throw EOpenSerialError(portName, SerialErrnoText(ENOENT));
    }
    if (!IsUsableSerialBaudRate(baudRate)) {
        errorMark_ = true;
        throw ESetCommState(portName, SerialErrnoText(EINVAL), EINVAL, baudRate);
    }
    if (!HoldSerialDevice(devicePath_)) {
        log(QStringLiteral("Opening serial port: INVALID_HANDLE_VALUE"));
        errorMark_ = true;
        throw EOpenSerialError(portName, SerialErrnoText(EBUSY));
    }
    registered_ = true;

    try {
        rx_ = std::make_unique<serial_rx_t>(comm_, portName_);
        bool opened = false;
        QString text;
        rx_->Call([&] {
            rx_->MakePort(devicePath_);
            // The port is opened on the I/O thread, and its error text is read there too.
            opened = rx_->Port()->open(QIODevice::ReadWrite);
            if (!opened)
                text = rx_->Port()->errorString();
        });
        if (!opened) {
            log(QStringLiteral("Opening serial port: INVALID_HANDLE_VALUE"));
            errorMark_ = true;
            throw EOpenSerialError(portName, text.isEmpty() ? SerialErrnoText(EIO) : text);
        }
        // Input is purged before reading starts; StartReceiving then picks up any bytes that
        // arrived after the purge. The 20 ms waits do not run events, so nothing can re-enter
        // during setup.
        purge(true, false);
        PlainWaitMs(20);
        config_serial(baudRate);
        PlainWaitMs(20);
        tx_ = std::make_unique<serial_tx_t>(comm_, *rx_, portName_);
        rx_->StartReceiving();
        openComplete_ = true;
    } catch (...) {
        // Any failure after the hold runs cleanup, which releases the device path, and then
        // rethrows.
        cleanup();
        throw;
    }
}

serial_t::~serial_t()
{
    // Exceptions from cleanup are swallowed so the destructor never throws.
    try {
        cleanup();
    } catch (...) {
    }
}

void serial_t::log(const QString &line) const
{
    if (debug_)
        DebugLog(line);
}

serial_t::Applied serial_t::apply_on_port(int baudRate, bool ignoreCts)
{
    Applied result;
    QSerialPort *port = rx_->Port();
    if (!port || !port->isOpen()) {
        result.ok = false;
        result.code = EBADF;
        result.text = SerialErrnoText(EBADF);
        return result;
    }
    port->clearError();
    // The setters short-circuit at the first failure, and the errno comes from its text, EINVAL if
    // no errno has that text.
    const bool ok = port->setBaudRate(qint32(baudRate)) && port->setDataBits(QSerialPort::Data8) &&
                    port->setParity(QSerialPort::NoParity) && port->setStopBits(QSerialPort::TwoStop) &&
                    port->setFlowControl(ignoreCts ? QSerialPort::NoFlowControl : QSerialPort::HardwareControl);
    if (!ok) {
        result.ok = false;
        result.text = port->errorString();
        result.code = SerialErrnoOfText(result.text, EINVAL);
        port->clearError();
        return result;
    }
    // DTR stays low; RTS too while the line has no flow control (RS-422/485
    // adapters may steer the direction with it). With flow control on, the
    // driver drives RTS itself.
    ClearModemLines(int(port->handle()), ignoreCts ? (TIOCM_DTR | TIOCM_RTS) : TIOCM_DTR);
    return result;
}

void serial_t::apply_state(int baudRate)
{
    Applied applied;
    const bool ignore = ignoreCts_.load();
    // A refused Call reads as EBADF.
    if (!rx_->Call([&] { applied = apply_on_port(baudRate, ignore); })) {
        applied.ok = false;
        applied.code = EBADF;
        applied.text = SerialErrnoText(EBADF);
    }
    if (!applied.ok) {
        // The port is of no use in an unknown state.
        rx_->Call([&] {
            if (rx_->Port() && rx_->Port()->isOpen())
                rx_->Port()->close();
        });
        errorMark_ = true;
        throw ESetCommState(portName_, applied.text, applied.code, baudRate);
    }
    // The rate is stored only after it has been applied, so set_baud_rate's equality check
    // compares against the last applied rate.
    baudRate_ = baudRate;
}

void serial_t::config_serial(int baudRate)
{
    std::lock_guard<std::mutex> lock(configMutex_);
    log(QStringLiteral("serial_t::config_serial - baud_rate %1").arg(baudRate));
    int readError = 0;
    // The attributes are read only to show the state can be got; an errno of 0 on failure is
    // reported as EIO.
    rx_->Call([&] {
        termios t{};
        QSerialPort *port = rx_->Port();
        if (!port || port->handle() < 0)
            readError = EBADF;
        else if (::tcgetattr(int(port->handle()), &t) != 0)
            readError = errno != 0 ? errno : EIO;
    });
    if (readError != 0) {
        errorMark_ = true;
        throw EGetCommState(portName_, SerialErrnoText(readError));
    }
    apply_state(baudRate);
    log(QStringLiteral("serial_t::config_serial done"));
}

void serial_t::set_baud_rate(int baudRate)
{
    std::lock_guard<std::mutex> lock(configMutex_);
    // Asking for the current rate returns before any check or port call.
    if (baudRate == baudRate_.load())
        return;
    if (!IsUsableSerialBaudRate(baudRate)) {
        errorMark_ = true;
        throw ESetCommState(portName_, SerialErrnoText(EINVAL), EINVAL, baudRate);
    }
    clear_comm_err();
    log(QStringLiteral("serial_t::set_baud_rate - value=%1").arg(baudRate));
    apply_state(baudRate);
}

void serial_t::set_ignore_cts(bool ignore)
{
    std::lock_guard<std::mutex> lock(configMutex_);
    if (ignore == ignoreCts_.load())
        return;
    ignoreCts_ = ignore;
    apply_state(baudRate_.load());
}

void serial_t::purge(bool receive, bool transmit)
{
    if (!receive && !transmit)
        return;
    log(QStringLiteral("Purging serial port"));
    bool ok = false;
    QString text;
    rx_->Call([&] {
        QSerialPort *port = rx_->Port();
        if (!port || !port->isOpen()) {
            text = SerialErrnoText(EBADF);
            return;
        }
        // With receive set, only input is cleared, whatever transmit says.
        ok = port->clear(receive ? QSerialPort::Input : QSerialPort::Output);
        if (!ok)
            text = port->errorString();
        port->clearError();
    });
    if (!ok) {
        const int code = SerialErrnoOfText(text, EIO);
        log(QStringLiteral("Purging serial port failed with %1").arg(code));
        errorMark_ = true;
        throw EPurgeComm(portName_, text);
    }
}

void serial_t::clear_comm_err()
{
    // Only writes a log, so with debugging off it does nothing.
    if (!debug_)
        return;
    QString status;
    bool ok = false;
    rx_->Call([&] {
        QSerialPort *port = rx_->Port();
        if (!port || !port->isOpen())
            return;
        ok = true;
        status = rx_->StatusFields();
    });
    if (!ok) {
        log(QStringLiteral("clear_comm_err : ClearCommError=false"));
        return;
    }
    log(QStringLiteral("clear_comm_err : errcode=0"));
    log(QStringLiteral("clear_comm_err : ") + status);
}

bool serial_t::write(const uint8_t *data, int n)
{
    // tx_ exists only once the constructor has got past configuration.
    if (!tx_) {
        errorMark_ = true;
        throw ENotOpenForWrite(portName_);
    }
    return tx_->send(data, n);
}

void serial_t::abort()
{
    if (tx_)
        tx_->stop_send();
    // Link events run after the abort, whether or not a sender was waiting.
    LinkDispatchEvents();
}

void serial_t::cleanup()
{
    if (cleanedUp_)
        return;
    // The flag is set first, so the destructor's later call does nothing.
    cleanedUp_ = true;
    // No events run in here: a handler that opened the port again in the
    // middle would find it half closed. TSerial::Close lets them run after.
    struct Release {
        serial_t &s;
        ~Release()
        {
            if (s.registered_) {
                ReleaseSerialDevice(s.devicePath_);
                s.registered_ = false;
            }
        }
    } release{*this};
    log(QStringLiteral("serial_t::cleanup"));
    // Reading stops first, DTR and RTS drop while the port is still open, then the sender stops
    // (waiting for it to leave), and Shutdown closes the port and ends the thread.
    if (rx_) {
        rx_->stop();
        log(QStringLiteral("serial_rx stopped"));
        rx_->Call([&] {
            if (rx_->Port() && rx_->Port()->isOpen())
                ClearModemLines(int(rx_->Port()->handle()), TIOCM_DTR | TIOCM_RTS);
        });
    }
    if (tx_)
        tx_->stop();
    if (rx_)
        rx_->Shutdown();
    log(QStringLiteral("serial_t::cleanup done"));
}
