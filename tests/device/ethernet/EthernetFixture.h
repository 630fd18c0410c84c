/*
 * Builds a network channel 0 for tests against scripted Ethernet panels and counts what happens on
 * it. MakeChannel installs a backend factory, so each TEthernet the TComm creates uses the given
 * discovery address and port. It also stacks TCommands on the TComm, with EthernetCommandsSession
 * opening that same TComm. TearDown undoes this in reverse order and restores the previous
 * factory. PromptingUser and the recorded events are locked because tests read them while the
 * channel runs.
 */
#pragma once
// Channel 0 over the network to scripted Ethernet controllers: TEthernet
// with its discovery pointed at one panel on 127.0.0.1 (or, inside the
// private network namespace, the real broadcast), the request layer in
// front, and a user who answers from a queue.
#include "device/ethernet/Ethernet.h"
#include "device/link/Commands.h"
#include "device/link/Comm.h"
#include "tests/device/ethernet/EthernetPanel.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vylatest {

// Counts the password prompts.
class PromptingUser : public AnsweringUserInteraction {
public:
    bool AskPassword(const QString &serial, QString &password) override
    {
        // The prompt count and serial list are updated under the lock, so Prompts() sees a
        // consistent count.
        std::lock_guard<std::mutex> lock(promptMutex_);
        ++prompts;
        promptSerials.append(serial);
        password = this->password;
        // An empty password declines the prompt.
        return !password.isEmpty();
    }
    int Prompts()
    {
        std::lock_guard<std::mutex> lock(promptMutex_);
        return prompts;
    }
    int prompts = 0;
    QStringList promptSerials;

private:
    std::mutex promptMutex_;
};

// Lets the GUI thread's events run until done() or a generous bound passes.
inline bool RunEventsUntil(const std::function<bool()> &done, int boundMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > boundMs)
            return false;
        // Each pass handles at most 5 ms of events, so done() is checked often.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

struct EthernetCommandsSession : ICommandsSession {
    TComm *comm = nullptr;
    int SessionBaudRate() const override { return 115200; }
    int SessionPortKind() const override { return pk_ethernet; }
    bool HasComPortName() const override { return false; }
    bool OpenSerialPort() override { return false; }
    // Counts opens, so a test can see how often TCommands reopened the port. comm must be set
    // first, as MakeChannel does.
    bool OpenPreferredDevice() override
    {
        bool asked = false;
        ++opens;
        return comm->OpenEthernet(0, asked);
    }
    bool OpenFailureReported() const override { return false; }
    void SetBusy(bool) override {}
    void SessionIdle() override {}
    void OnPortOpened() override {}
    void EnableLinkWatchdog(bool) override {}
    bool IsSimulatorTarget() const override { return false; }
    int opens = 0;
};

class EthernetFixture : public ::testing::Test {
protected:
    // discovery: where "lpvy" goes; port: where the panels listen.
    void MakeChannel(const QHostAddress &discovery, uint16_t port)
    {
        // The lambda sets ethernet to the newest backend, so a later open replaces it.
        previous_ = SetEthernetBackendFactory([this, discovery, port](TComm &c) {
            auto e = std::make_unique<TEthernet>(c, discovery, port);
            ethernet = e.get();
            return e;
        });
        factorySet_ = true;
        comm = std::make_unique<TComm>(0);
        // Events may arrive off the test thread, so they are stored under eventMutex_.
        comm->SetEventHandler([this](const TCommEvent &e) {
            std::lock_guard<std::mutex> lock(eventMutex_);
            events_.push_back(e);
        });
        session.comm = comm.get();
        commands = std::make_unique<TCommands>(*comm, &session);
    }
    void RemakeChannel()
    {
        // commands holds a reference to *comm and must go first. The new TComm gets no event
        // handler, so LinkLostEvents stops counting after a remake.
        commands.reset();
        comm.reset();
        comm = std::make_unique<TComm>(0);
        session.comm = comm.get();
        commands = std::make_unique<TCommands>(*comm, &session);
    }
    void TearDown() override
    {
        commands.reset();
        comm.reset();
        if (factorySet_)
            SetEthernetBackendFactory(previous_);
        // Lets events queued during teardown run before the next test.
        QCoreApplication::processEvents();
    }
    bool Open(int index = 0, bool *askedOut = nullptr)
    {
        bool asked = false;
        const bool ok = comm->OpenEthernet(index, asked);
        if (askedOut)
            *askedOut = asked;
        return ok;
    }
    int LinkLostEvents()
    {
        // Delivers queued events first, so link losses still waiting in the queue are counted.
        QCoreApplication::processEvents();
        std::lock_guard<std::mutex> lock(eventMutex_);
        int n = 0;
        for (const auto &e : events_)
            n += e.kind == ce_link_lost;
        return n;
    }

    PromptingUser user;
    std::unique_ptr<TComm> comm;
    // Not owned; it points into the backend that comm owns.
    TEthernet *ethernet = nullptr;
    EthernetCommandsSession session;
    std::unique_ptr<TCommands> commands;

private:
    EthernetBackendFactory previous_;
    bool factorySet_ = false;
    std::mutex eventMutex_;
    std::vector<TCommEvent> events_;
};

} // namespace vylatest
