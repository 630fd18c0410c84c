#pragma once
// TSerial: the serial port of channel 0, as TComm sees it. It keeps the port
// name, the rate and the ignore-CTS choice while serial_t (the open port)
// comes and goes; every failure is reported through the channel's error
// record, and the serial layer's exceptions pass through to the caller.
#include "device/link/CommBackends.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class TComm;
class serial_t;

class TSerial : public ISerialBackend {
public:
    explicit TSerial(TComm &comm);
    ~TSerial() override;
    TSerial(const TSerial &) = delete;
    TSerial &operator=(const TSerial &) = delete;

    bool Open(const QString &portName, int baudRate) override;
    bool LastOpenReportedError() const override { return errorMark_.load(); }
    bool Close() override;
    bool Write(const uint8_t *data, int n) override;
    bool Abort() override;
    bool SetBaudRate(int rate) override;
    bool GetBaudRate(int &rate) override;
    bool TestBaudRate(int rate) override;
    void SetIgnoreCts(bool ignore) override;

    bool IsOpen() const { return open_.load(); }
    QString PortName() const;

private:
    std::shared_ptr<serial_t> Port() const;

    TComm &comm_;
    mutable std::mutex mutex_;
    std::shared_ptr<serial_t> serial_;
    QString portName_;
    std::atomic<bool> open_{false};
    std::atomic<int> baudRate_{0};
    std::atomic<bool> ignoreCts_{false};
    std::atomic<bool> errorMark_{false};
};

// Makes every channel 0 made from now on use the serial port of this
// machine. Returns the factory that was installed before.
SerialBackendFactory InstallSerialTransport();
// Installs the serial port only when no other serial backend is installed
// (a test's scripted controller stays in place).
void InstallSerialTransportIfNone();
