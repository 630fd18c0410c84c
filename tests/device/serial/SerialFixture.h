/*
 * Builds channel 0 as a TComm with the serial transport installed, plus a TCommands request layer
 * that reaches the port through PtySession. Every TCommEvent is recorded in a list guarded by a
 * mutex, so Events and ClearEvents can read it while events are still arriving. The scripted
 * controller answers only after a test calls AttachController. TearDown works in reverse order: it
 * stops the pump, drops commands, closes and frees the channel, and puts back the previous backend
 * factory.
 */
#pragma once
// Channel 0 on the machine's serial port, opened on a real pseudo-terminal,
// with the scripted controller on the far side (fed by the line's pump
// thread) and the request layer in front.
#include "device/link/Commands.h"
#include "device/serial/Serial.h"
#include "tests/device/ScriptedController.h"
#include "tests/device/serial/PtyLine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <memory>
#include <mutex>
#include <vector>

namespace vylatest {

struct PtySession : ICommandsSession {
    TComm *comm = nullptr;
    QString port;
    // Atomic so a test can change it while the channel is in use; OpenSerialPort opens at whatever
    // value it holds.
    std::atomic<int> baud{115200};
    int SessionBaudRate() const override { return baud; }
    int SessionPortKind() const override { return pk_serial; }
    bool HasComPortName() const override { return !port.isEmpty(); }
    // comm must be set before this is called; SetUp points it at the fixture's channel.
    bool OpenSerialPort() override { return comm->OpenSerial(port, baud); }
    bool OpenPreferredDevice() override { return false; }
    bool OpenFailureReported() const override { return false; }
    void SetBusy(bool) override {}
    void SessionIdle() override {}
    void OnPortOpened() override {}
    void EnableLinkWatchdog(bool) override {}
    bool IsSimulatorTarget() const override { return false; }
};

class SerialFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(line.ok());
        // The factory that was in place is kept so TearDown can restore it.
        previous_ = InstallSerialTransport();
        comm = std::make_unique<TComm>(0);
        session.comm = comm.get();
        session.port = line.SlavePath();
        // commands holds *comm, so TearDown destroys it before comm.
        commands = std::make_unique<TCommands>(*comm, &session);
        comm->SetEventHandler([this](const TCommEvent &e) {
            std::lock_guard<std::mutex> lock(eventMutex_);
            events_.push_back(e);
        });
    }
    void TearDown() override
    {
        line.StopPump();
        commands.reset();
        if (comm && comm->IsOpen())
            comm->Close();
        comm.reset();
        SetSerialBackendFactory(previous_);
        QCoreApplication::processEvents();
    }
    // The controller answers on the far side.
    void AttachController()
    {
        panel.wire = [this](const QByteArray &bytes) { line.WriteFar(bytes); };
        line.StartPump([this](const QByteArray &bytes) {
            panel.Receive(*comm, reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()));
        });
    }
    // Opens straight on the channel at the given rate, without going through the session.
    bool Open(int rate = 115200) { return comm->OpenSerial(line.SlavePath(), rate); }
    // Lets posted port events arrive.
    static void ProcessFor(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
    }
    // Returns a filtered copy taken under the lock, so the caller can iterate over it while new
    // events arrive.
    std::vector<TCommEvent> Events(int kind)
    {
        std::lock_guard<std::mutex> lock(eventMutex_);
        std::vector<TCommEvent> out;
        for (const auto &e : events_)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }
    void ClearEvents()
    {
        std::lock_guard<std::mutex> lock(eventMutex_);
        events_.clear();
    }

    PtyLine line;
    ScriptedController panel;
    PtySession session;
    std::unique_ptr<TComm> comm;
    std::unique_ptr<TCommands> commands;

private:
    SerialBackendFactory previous_;
    std::mutex eventMutex_;
    std::vector<TCommEvent> events_;
};

} // namespace vylatest
