#pragma once
// The session, its jobs and the real QKM7550 plug-in on panel 1143, for
// the tests that put Java into the simulator; StartSimulator starts the
// firmware on the session's channel and waits for its start-up.
#include "device/jobs/FlashIO.h"
#include "device/link/LinkHooks.h"
#include "device/session/DeviceComm.h"
#include "device/sim/Simulator.h"
#include "foundation/MyRegistry.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/device/SimulatorTestSupport.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace vylatest {

class SimulatorJava : public ::testing::Test {
protected:
    SimulatorJava()
    {
        TMyRegistry registry;
        registry.WriteInteger("Panel", 1143, "Simulator");
        registry.WriteInteger("Touch", 0, "Simulator");
        session.SetReady(true);
        jobs.OnJobDone = [this](int kind, bool ok) { done.emplace_back(kind, ok); };
    }
    ~SimulatorJava() override { SetJavaLinkHooks(TJavaLinkHooks()); }

    void StartSimulator()
    {
        simulator = std::make_unique<TSimulator>(ProgramDir() + "/SimDLLs", &catalogue);
        session.SetPortType(pk_simulator);
        ASSERT_TRUE(session.Comm().OpenSimulator());
        simulator->SetActive(true);
        ASSERT_TRUE(simulator->StartFirmware());
        ASSERT_TRUE(WaitSimulatorReady(session.Comm()));
        device.SetConnectedModel(55);
        device.SetProjectModel(55);
    }

    AnsweringUserInteraction ui;
    TOnePanel catalogue;
    TDevice device;
    TEEProm project{device, true};
    TDeviceComm session{&project};
    TFlashIO jobs{session, &project, {}};
    std::unique_ptr<TSimulator> simulator;
    std::vector<std::pair<int, bool>> done;
};

} // namespace vylatest
