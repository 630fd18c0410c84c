/*
 * Gives each USB test a channel on the scripted bus. Make installs the bus under TUSB and only
 * then builds the channel, whose events are gathered under a mutex so Events can filter them by
 * kind. ReadBytes and WriteText wrap the channel's timed calls. TearDown destroys the channel
 * before delivering whatever it left posted.
 */
#pragma once
// Channel 0 (and with it channels 1 and 2) on TUSB, over the scripted bus,
// with the manual link clock.
#include "device/link/Comm.h"
#include "device/usb/Usb.h"
#include "tests/device/ManualLinkTime.h"
#include "tests/device/ScriptedController.h"
#include "tests/device/usb/ScriptedUsbBus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <mutex>
#include <vector>

namespace vylatest {

inline void DrainEvents()
{
    // Five rounds, so events posted while earlier ones are handled still get delivered.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

class UsbFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        comm.reset();
        DrainEvents();
    }
    void Make(TUsbOptions options = TUsbOptions())
    {
        bus.Install(options);
        comm = std::make_unique<TComm>(0);
        comm->SetEventHandler([this](const TCommEvent &e) {
            std::lock_guard<std::mutex> lock(eventMutex);
            events.push_back(e);
        });
    }
    std::vector<TCommEvent> Events(int kind)
    {
        DrainEvents();
        std::lock_guard<std::mutex> lock(eventMutex);
        std::vector<TCommEvent> out;
        for (const auto &e : events)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }
    // Reads n bytes within the time-out on the link clock.
    QByteArray ReadBytes(TComm &channel, int n, int timeoutMs = 1000)
    {
        QByteArray out(n, '\0');
        const int got = channel.ReadTimeout(reinterpret_cast<uint8_t *>(out.data()), n, timeoutMs);
        // A failed read (negative result) gives an empty array, and a short read gives a shorter
        // one.
        out.resize(std::max(got, 0));
        return out;
    }
    bool WriteText(TComm &channel, const QByteArray &bytes, int timeoutMs = 1000)
    {
        return channel.WriteTimeout(reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()),
                                    timeoutMs);
    }

    // Declared first because panel and bus take its address; members are destroyed in reverse, so
    // the clock outlives both.
    ManualLinkTime clock;
    ScriptedController panel{&clock};
    ScriptedUsbBus bus{&clock};
    std::unique_ptr<TComm> comm;
    std::mutex eventMutex;
    std::vector<TCommEvent> events;
};

} // namespace vylatest
