/*
 * Wraps one serial_t port for a TComm link. Open creates and configures the port, Close releases
 * it, and the other calls forward to it. The port pointer and its name are guarded by mutex_,
 * while open_, baudRate_ and ignoreCts_ are atomics read without the lock. Failures return the
 * result of comm_.SetError with a code, and exceptions from creating or setting up the port
 * propagate after cleanup.
 */
#include "device/serial/Serial.h"

#include "device/link/Comm.h"
#include "device/serial/SerialErrors.h"
#include "device/serial/SerialPort.h"

#include <cerrno>

TSerial::TSerial(TComm &comm) : comm_(comm) {}

TSerial::~TSerial()
{
    // The port is moved out under the lock and cleaned up outside it. Errors are swallowed because
    // a destructor must not throw.
    std::shared_ptr<serial_t> s;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        s = std::move(serial_);
    }
    open_ = false;
    if (s) {
        try {
            s->cleanup();
        } catch (...) {
        }
    }
}

// Returns a shared copy, so the caller keeps the port alive even if Close runs at the same time.
std::shared_ptr<serial_t> TSerial::Port() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return serial_;
}

QString TSerial::PortName() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return portName_;
}

bool TSerial::Open(const QString &portName, int baudRate)
{
    // If a port is still open, waits twice 100 ms with events in between, so a close in progress
    // can finish first.
    if (open_.load()) {
        LinkWaitMs(100);
        LinkDispatchEvents();
        LinkWaitMs(100);
        if (open_.load())
            return comm_.SetError(4);
    }
    errorMark_ = false;
    std::shared_ptr<serial_t> s;
    try {
        s = std::make_shared<serial_t>(comm_, portName, baudRate);
    } catch (...) {
        errorMark_ = true;
        throw;
    }
    baudRate_ = baudRate;
    // A port that did not finish opening is cleaned up, and its error mark is kept.
    if (!s->open_complete()) {
        errorMark_ = s->error_mark();
        s->cleanup();
        return comm_.SetError(21);
    }
    try {
        // Applies an ignore-CTS choice made before the port existed.
        s->set_ignore_cts(ignoreCts_.load());
    } catch (...) {
        errorMark_ = true;
        s->cleanup();
        throw;
    }
    {
        // The port is published under the lock before open_ is set.
        std::lock_guard<std::mutex> lock(mutex_);
        serial_ = s;
        portName_ = portName;
    }
    open_ = true;
    return true;
}

bool TSerial::Close()
{
    if (!open_.load())
        return comm_.SetError(8);
    std::shared_ptr<serial_t> s;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        s = std::move(serial_);
        serial_.reset();
    }
    open_ = false;
    if (s) {
        try {
            s->cleanup();
        } catch (...) {
        }
    }
    s.reset();
    LinkDispatchEvents();
    return true;
}

bool TSerial::Write(const uint8_t *data, int n)
{
    std::shared_ptr<serial_t> s = Port();
    if (!open_.load() || !s)
        return comm_.SetError(8);
    return s->write(data, n);
}

bool TSerial::Abort()
{
    std::shared_ptr<serial_t> s = Port();
    if (!open_.load() || !s)
        return comm_.SetError(8);
    s->abort();
    return true;
}

bool TSerial::SetBaudRate(int rate)
{
    std::shared_ptr<serial_t> s = Port();
    if (!open_.load() || !s)
        return comm_.SetError(8);
    s->set_baud_rate(rate);
    baudRate_ = rate;
    return true;
}

bool TSerial::GetBaudRate(int &rate)
{
    if (!open_.load())
        return comm_.SetError(8);
    rate = baudRate_.load();
    return true;
}

// Checks that the port accepts a rate, then returns to the remembered rate. If the change throws,
// the port is closed and reopened at the old rate, and false is returned.
bool TSerial::TestBaudRate(int rate)
{
    std::shared_ptr<serial_t> s = Port();
    if (!open_.load() || !s)
        return comm_.SetError(8);
    const int remembered = baudRate_.load();
    try {
        s->set_baud_rate(rate);
    } catch (const EVylaError &) {
        // The port may be unusable now: start it over at the old rate.
        const QString name = PortName();
        s.reset();
        Close();
        LinkDispatchEvents();
        LinkWaitMs(50);
        Open(name, remembered);
        return false;
    }
    s->set_baud_rate(remembered);
    baudRate_ = remembered;
    return true;
}

void TSerial::SetIgnoreCts(bool ignore)
{
    ignoreCts_ = ignore;
    if (std::shared_ptr<serial_t> s = Port())
        s->set_ignore_cts(ignore);
}

SerialBackendFactory InstallSerialTransport()
{
    return SetSerialBackendFactory([](TComm &channel) { return std::make_unique<TSerial>(channel); });
}

// Installs TSerial, and if another factory was already set, puts that one back, so TSerial is kept
// only when there was none.
void InstallSerialTransportIfNone()
{
    SerialBackendFactory previous = InstallSerialTransport();
    if (previous)
        SetSerialBackendFactory(std::move(previous));
}
