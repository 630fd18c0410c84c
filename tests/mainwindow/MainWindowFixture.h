#pragma once
// The set-up the tests of the whole main window share: the device parts and
// the action updater the program installs, a port with nothing to find at
// the start (serial, no port named, so that no earlier test's vanished
// pseudo-terminal is opened), the shipped catalogue, and a window started
// with the pages a test registers. The shared-memory scope of the process
// comes from the test main.
#include "device/sim/Simulator.h"
#include "document/Project.h"
#include "foundation/MyRegistry.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/device_page/DevicePage.h"
#include "platform/SharedMailslot.h"
#include "tests/support/ProgramCatalogue.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"
#include "ui/kit/Actions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vylatest {

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TMForm::InstallDeviceParts(true);
        if (!TActionUpdater::Instance())
            updater_ = std::make_unique<TActionUpdater>();
        TMyRegistry registry;
        registry.WriteInteger("PortType", 2, "Preferences");
        registry.WriteString("ComPortName", QString(), "Preferences");
        registry.WriteString("ComPort", QString(), "Preferences");
        catalogue_ = std::make_unique<TProgramCatalogue>();
    }
    // Derived fixtures free their user stand-in first, then call this.
    void TearDown() override
    {
        form.reset();
        TMForm::InstallDeviceParts(false);
        catalogue_.reset();
        TSharedMailslot::RemoveGroupTable("VylaStudio");
    }

    // The window made with the pages `registerSteps` registers (the program
    // registers them before it makes its window; without it, those the test
    // registered), shown and started.
    void StartWindow(const std::function<void()> &registerSteps, const QStringList &arguments = {},
                     bool quickAccess = false, int startLimit = 30000)
    {
        if (registerSteps) {
            TMForm::ClearRegisteredSteps();
            registerSteps();
        }
        form = std::make_unique<TMForm>(arguments);
        TMForm::ClearRegisteredSteps();
        if (quickAccess)
            form->CreateQuickAccessMenu();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return form->IsStarted(); }, startLimit));
    }
    // The folders the shipped program finds beside itself.
    void UseProgramFolders()
    {
        form->Project()->defaults_folder = ProgramDir() + "/Data/Projects/Defaults";
        form->DevicePageObject()->SimulatorFolder = ProgramDir() + "/SimDLLs";
    }
    // A simulator a test left running ends before its window.
    void StopSimulator()
    {
        if (TDevicePage::LastSimulatorState() && form)
            form->DevicePageObject()->SetSimulatorActive(false);
    }

    TKitAction *Action(const char *name) const { return form->FindAction(QString::fromLatin1(name)); }
    // The action's state after the updater ran its rules.
    bool Enabled(const char *name) const
    {
        TActionUpdater::Instance()->UpdateActionsNow();
        TKitAction *a = Action(name);
        EXPECT_NE(a, nullptr) << name;
        return a && a->isEnabled();
    }

    std::unique_ptr<TActionUpdater> updater_;
    std::unique_ptr<TProgramCatalogue> catalogue_;
    std::unique_ptr<TMForm> form;
};

} // namespace vylatest
