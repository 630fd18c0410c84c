#pragma once
// The session the link benchmarks give the request layer: a link at
// 115200 Bd on one USB device or one serial port, nothing reported, no
// watchdog, no simulator.
#include "device/link/Commands.h"

#include <QString>

namespace vyla_bench {

struct TBenchSession : ICommandsSession {
    explicit TBenchSession(int portKind) : kind(portKind) {}

    TComm *comm = nullptr;
    int kind;
    QString port; // the serial port's path

    int SessionBaudRate() const override { return 115200; }
    int SessionPortKind() const override { return kind; }
    bool HasComPortName() const override { return true; }
    bool OpenSerialPort() override { return kind == pk_serial && comm->OpenSerial(port, 115200); }
    bool OpenPreferredDevice() override { return kind == pk_usb && comm->EnumerateUsb() > 0 && comm->OpenUsb(0, false); }
    bool OpenFailureReported() const override { return false; }
    void SetBusy(bool) override {}
    void SessionIdle() override {}
    void OnPortOpened() override {}
    void EnableLinkWatchdog(bool) override {}
    bool IsSimulatorTarget() const override { return false; }
};

} // namespace vyla_bench
