#pragma once
// What the tests that talk to a real simulator plug-in share: a catalogue
// with the one panel they use, the wait for the firmware's start-up step,
// and a wait that keeps the event loop running.
#include "device/link/Comm.h"
#include "device/sim/Simulator.h"
#include "foundation/MyRegistry.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

namespace vylatest {

// Panel 1143: a QKM7550 with 800 x 480 pixels.
class TOnePanel final : public ISimPanelCatalogue {
public:
    std::optional<TSimPanelEntry> FindPanel(int id) const override
    {
        if (id != 1143)
            return std::nullopt;
        return TSimPanelEntry{55, 800, 480, 3, 0x0040};
    }
};

// Sends "'" until the firmware's start-up step has passed. Under load the
// acknowledges of earlier tries can still be on their way: it waits until
// the line stays quiet, so that none of them is taken for the first byte
// of the next reply.
inline bool WaitSimulatorReady(TComm &comm)
{
    for (int i = 0; i < 100; ++i) {
        comm.Purge();
        const uint8_t nop[2] = {0xAA, 0x27};
        comm.Write(nop, 2);
        uint8_t reply;
        if (comm.ReadTimeout(&reply, 1, 20) == 1 && reply == 0x06) {
            while (comm.ReadTimeout(&reply, 1, 150) == 1) {
            }
            return true;
        }
    }
    return false;
}

// Runs the event loop until the condition holds or the time is up.
inline bool PumpUntil(const std::function<bool()> &pred, int ms = 20000)
{
    for (int i = 0; i < ms / 5 && !pred(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return pred();
}

// A simulator on panel 1143 without touch and a primary channel open on
// it; the test writes an image and starts the firmware.
class SimulatorOnOnePanel : public ::testing::Test {
protected:
    SimulatorOnOnePanel()
    {
        TMyRegistry registry;
        registry.WriteInteger("Panel", 1143, "Simulator");
        registry.WriteInteger("Touch", 0, "Simulator");
        comm.OpenSimulator();
        simulator = std::make_unique<TSimulator>(ProgramDir() + "/SimDLLs", &catalogue);
    }
    ~SimulatorOnOnePanel() override { comm.Close(); }

    bool WaitReady() { return WaitSimulatorReady(comm); }

    TOnePanel catalogue;
    TComm comm;
    std::unique_ptr<TSimulator> simulator;
};

} // namespace vylatest
