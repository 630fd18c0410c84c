/*
 * Builds a TComm channel and a TCommands layer over it for each test. The scripted panel is
 * installed as the USB and serial backend, and the manual clock supplies link time. FakeSession
 * answers the session queries the command layer makes and counts the calls it gets, so tests can
 * check busy marks, port opens and open attempts. SetUp routes the link log into a list guarded by
 * a mutex. TearDown unhooks that sink before it destroys the commands and then the channel, the
 * reverse of creation.
 */
#pragma once
// A primary channel and request layer in front of the scripted controller,
// with a stand-in for the device session and the manual clock.
#include "device/link/Commands.h"
#include "device/link/LinkHooks.h"
#include "tests/device/ManualLinkTime.h"
#include "tests/device/ScriptedController.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

namespace vylatest {

// QByteArray::fromHex skips characters that are not hex digits, so strings with spaces between the
// bytes work as well.
inline QByteArray Hex(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

// Every answer comes from a field that a test may flip between requests. The fields are atomic so
// they can be read and set across threads. The counters record busy marks, port openings and open
// attempts.
struct FakeSession : ICommandsSession {
    TComm *comm = nullptr;
    std::atomic<int> baud{115200};
    std::atomic<int> kind{pk_usb};
    std::atomic<bool> hasPort{true};
    std::atomic<bool> simulator{false};
    std::atomic<bool> busy{false};
    std::atomic<int> busyCount{0};
    std::atomic<int> portOpened{0};
    std::atomic<bool> watchdog{true};

    int SessionBaudRate() const override { return baud; }
    int SessionPortKind() const override { return kind; }
    bool HasComPortName() const override { return hasPort; }
    // Opens a fixed device name at the current baud. The scripted serial backend accepts only
    // names listed in its serialPorts. comm must already be set, which SetUp does.
    bool OpenSerialPort() override { return comm->OpenSerial("/dev/ttyVY0", baud); }
    std::atomic<int> openTries{0};
    // Counts every attempt, including failed ones. It then opens device 0, but only when
    // enumeration found at least one device.
    bool OpenPreferredDevice() override
    {
        ++openTries;
        return comm->EnumerateUsb() > 0 && comm->OpenUsb(0, false);
    }
    bool OpenFailureReported() const override { return false; }
    // busyCount grows on each call with on set to true, repeated ones included. Clearing busy
    // never counts.
    void SetBusy(bool on) override
    {
        busy = on;
        if (on)
            ++busyCount;
    }
    // Ends busy without touching busyCount.
    void SessionIdle() override { busy = false; }
    void OnPortOpened() override { ++portOpened; }
    void EnableLinkWatchdog(bool on) override { watchdog = on; }
    bool IsSimulatorTarget() const override { return simulator; }
};

class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel.Install();
        comm = std::make_unique<TComm>(0);
        // The session needs the channel before TCommands is built, since OpenSerialPort and
        // OpenPreferredDevice dereference comm.
        session.comm = comm.get();
        commands = std::make_unique<TCommands>(*comm, &session);
        // The sink appends under logMutex, the same lock Log takes to copy the list.
        SetLinkLogSink([this](const QString &line) {
            std::lock_guard<std::mutex> lock(logMutex);
            log.append(line);
        });
    }
    void TearDown() override
    {
        // The sink goes first so no log line reaches this fixture while the commands and the
        // channel they were built over are destroyed.
        SetLinkLogSink(nullptr);
        commands.reset();
        comm.reset();
    }
    QStringList Log()
    {
        std::lock_guard<std::mutex> lock(logMutex);
        return log;
    }
    // The exit point of the last request, from the reply log.
    int LastExit()
    {
        // Scans from the newest line for a reply line and returns the number between its last '('
        // and the final character. A line ending "(12)" gives 12. With no such line the result is
        // -1.
        const QStringList lines = Log();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (it->startsWith("Cmd-RX: go_") || it->startsWith("Cmd-RX: unknown")) {
                const int open = int(it->lastIndexOf('('));
                return it->mid(open + 1, it->size() - open - 2).toInt();
            }
        }
        return -1;
    }
    bool OpenUsb() { return comm->EnumerateUsb() > 0 && comm->OpenUsb(0, false); }

    // Declared before panel, which takes its address, so the clock is built first and destroyed
    // last; the panel removes its clock events when it goes.
    ManualLinkTime clock;
    ScriptedController panel{&clock};
    FakeSession session;
    std::unique_ptr<TComm> comm;
    std::unique_ptr<TCommands> commands;
    std::mutex logMutex;
    QStringList log;
};

} // namespace vylatest
