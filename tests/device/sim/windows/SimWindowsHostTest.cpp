// The simulator host with its windows and the real firmware plug-ins:
// showing, frames from the SDRAM, panel changes, reboot, erase and close.
#include "device/link/Comm.h"
#include "device/sim/CatalogueSimPanels.h"
#include "device/sim/Simulator.h"
#include "device/sim/windows/SimInputForm.h"
#include "device/sim/windows/SimKeyboardForm.h"
#include "foundation/MyRegistry.h"
#include "graphics/preview/SimulatorPreview.h"
#include "tests/device/sim/windows/SimWindowsFixture.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTest>
#include <QToolButton>

#include <cstring>

namespace {

class SimWindowsHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        TMyRegistry registry;
        registry.WriteInteger("Panel", 1143, "Simulator");
        registry.WriteInteger("Touch", 1, "Simulator");
        // Placed once, so showing keeps the zoom at 100 %.
        registry.WriteInteger("ZoomFactor", 100, "SimulatorPreview");
        form = std::make_unique<TSimForm>(nullptr, false);
        form->SetCatalogue(catalogue.get());
        simulator = std::make_unique<TSimulator>(vylatest::ProgramDir() + "/SimDLLs", &panels);
        simulator->SetWindows(form.get());
    }
    void TearDown() override
    {
        simulator.reset();
        form.reset();
    }

    uint16_t Shown(int x, int y)
    {
        const QImage &image = form->Preview()->DisplayImage();
        return reinterpret_cast<const uint16_t *>(image.constScanLine(y))[x];
    }

    std::unique_ptr<TPanelsAndControllers> catalogue = std::make_unique<TPanelsAndControllers>(simwin::WriteCatalogue());
    TCatalogueSimPanels panels{*catalogue};
    vylatest::AnsweringUserInteraction user;
    std::unique_ptr<TSimForm> form;
    std::unique_ptr<TSimulator> simulator;
};

} // namespace

TEST_F(SimWindowsHost, ActivationShowsTheFramesOfTheSdram)
{
    EXPECT_FALSE(form->IsVisible());
    simulator->SetActive(true);
    EXPECT_TRUE(form->IsVisible());
    EXPECT_EQ(form->PanelId(), 1143);
    EXPECT_EQ(form->Preview()->DisplayImage().size(), QSize(480, 272));

    // A frame written into the SDRAM and announced appears.
    std::vector<uint16_t> frame(480 * 272);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint16_t(i * 7);
    const uint64_t offset = 3 * 1024 * 1024;
    ASSERT_TRUE(simulator->WriteSdram(offset, reinterpret_cast<const uint8_t *>(frame.data()), frame.size() * 2));
    const int copies = form->Refresh().CopyCount();
    simulator->State().SetDisplayOffset(uint32_t(offset));
    simulator->State().RequestRefresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Refresh().CopyCount() > copies; }));
    EXPECT_EQ(Shown(0, 0), frame[0]);
    EXPECT_EQ(Shown(479, 271), frame.back());
    EXPECT_EQ(Shown(17, 100), frame[100 * 480 + 17]);

    // The firmware's own start: its frame at offset 0 reaches the window.
    ASSERT_TRUE(simulator->StartFirmware());
    ASSERT_TRUE(QTest::qWaitFor([&] { return simulator->State().DisplayOffset() == 0 && form->Refresh().CopyCount() > copies + 1; }));
    const uint8_t *sdram = simulator->SdramView();
    uint16_t first;
    std::memcpy(&first, sdram, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(0, 0) == first; }));
    // Touch from the mouse reaches the firmware (the plug-in's answer is
    // its own; only that the host passes it on is checked here).
    ASSERT_TRUE(form->OnTouch);

    // Reboot and erase through the window's buttons restart the firmware.
    form->Preview()->RebootAGB()->click();
    EXPECT_TRUE(simulator->Plugin()->IsRunning());
    const uint8_t marker[4] = {1, 2, 3, 4};
    ASSERT_TRUE(simulator->WriteFlash(marker, sizeof marker));
    ASSERT_TRUE(simulator->StartFirmware());
    form->Preview()->EraseFlashAGB()->click();
    EXPECT_TRUE(simulator->Plugin()->IsRunning());
    uint8_t read[4] = {9, 9, 9, 9};
    ASSERT_TRUE(simulator->ReadFlash(0, read, sizeof read));
    EXPECT_NE(std::memcmp(read, marker, sizeof marker), 0);
}

TEST_F(SimWindowsHost, PanelChangesReselectThePanel)
{
    simulator->SetActive(true);
    // Within the controller: the same plug-in, the new geometry.
    ASSERT_TRUE(form->OnPanelChange);
    form->OnPanelChange(1144, 2);
    EXPECT_EQ(simulator->PanelId(), 1144);
    EXPECT_EQ(form->PanelId(), 1144);
    EXPECT_EQ(form->Preview()->DisplayImage().size(), QSize(800, 480));
    EXPECT_EQ(form->windowTitle(), "Vyla Simulator VY70-800 (800 x 480 Pixel)");
    // Across controllers: another plug-in, and the window stays.
    form->OnPanelChange(1153, 1);
    EXPECT_EQ(simulator->PanelId(), 1153);
    EXPECT_TRUE(simulator->IsLoaded());
    EXPECT_EQ(form->PanelId(), 1153);
    EXPECT_EQ(form->Preview()->DisplayImage().size(), QSize(640, 480));
    EXPECT_TRUE(form->IsVisible());
    EXPECT_TRUE(simulator->IsActive());
    EXPECT_TRUE(simulator->Plugin()->IsRunning());
}

TEST_F(SimWindowsHost, ClosingStopsTheSimulationOnce)
{
    int closed = 0;
    simulator->OnClosed = [&closed] { ++closed; };
    simulator->SetActive(true);
    ASSERT_TRUE(simulator->StartFirmware());
    form->Inputs()->show();
    user.answers.push_back(IDOK);
    form->close();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(simulator->IsActive());
    EXPECT_FALSE(simulator->Plugin()->IsRunning());
    EXPECT_FALSE(form->IsVisible());
    EXPECT_FALSE(form->Inputs()->isVisible());

    // Shown again; switching the simulator off closes silently.
    simulator->SetActive(true);
    EXPECT_TRUE(form->IsVisible());
    const int asked = user.texts.size();
    simulator->SetActive(false);
    EXPECT_FALSE(form->IsVisible());
    EXPECT_EQ(user.texts.size(), asked);
    EXPECT_EQ(closed, 1);

    // Without windows the host stays headless.
    simulator->SetWindows(nullptr);
    EXPECT_FALSE(form->OnTouch);
    simulator->SetActive(true);
    EXPECT_FALSE(form->IsVisible());
    EXPECT_TRUE(simulator->IsActive());
}

TEST_F(SimWindowsHost, EverySimulatorOfTheProgramAdoptsItsWindow)
{
    simulator.reset();
    TSimulator::SetProgramWindows(form.get());
    simulator = std::make_unique<TSimulator>(vylatest::ProgramDir() + "/SimDLLs", &panels);
    TSimulator::SetProgramWindows(nullptr);
    EXPECT_EQ(simulator->Windows(), form.get());
    simulator->SetActive(true);
    EXPECT_TRUE(form->IsVisible());
    // The layout reset of the main window reaches the windows.
    form->Preview()->SetFitMode(0);
    simulator->ArrangeWindows(true);
    EXPECT_EQ(form->Preview()->GetFitMode(), -1);
    // Gone with the simulator: the window forgets it.
    simulator.reset();
    EXPECT_FALSE(form->OnClosed);
}

TEST_F(SimWindowsHost, KeyboardWindowDrivesTheFirmwaresKeys)
{
    // A primary channel on the simulator, opened before it loads.
    simulator.reset();
    TComm comm;
    comm.OpenSimulator();
    simulator = std::make_unique<TSimulator>(vylatest::ProgramDir() + "/SimDLLs", &panels);
    simulator->SetWindows(form.get());
    simulator->SetActive(true);
    ASSERT_TRUE(simulator->StartFirmware());
    // The built-in setup: columns 0..8, scanning and reports on.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return form->Keyboard()->ColumnMask() == 0x01FF && form->Keyboard()->KeybEnableCB()->isChecked();
    }));
    EXPECT_TRUE(form->Keyboard()->KeyReportCB()->isChecked());
    EXPECT_EQ(form->Keyboard()->KeyCode(2, 1), 0x36);
    // The firmware's start-up step has passed once it answers a NOP and the
    // line is quiet.
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i) {
        comm.Purge();
        const uint8_t nop[2] = {0xAA, 0x27};
        comm.Write(nop, 2);
        uint8_t reply = 0;
        ready = comm.ReadTimeout(&reply, 1, 20) == 1 && reply == 0x06;
    }
    ASSERT_TRUE(ready);
    uint8_t extra;
    while (comm.ReadTimeout(&extra, 1, 150) == 1) {
    }
    form->Keyboard()->SetKeyDown(2, 1, true);
    uint8_t report[3] = {};
    ASSERT_EQ(comm.ReadTimeout(report, 3, 2000), 3);
    EXPECT_EQ(report[0], 0x4B);
    EXPECT_EQ(report[1], 0x36);
    EXPECT_EQ(report[2], 0x06);
    form->Keyboard()->SetKeyDown(2, 1, false);
    ASSERT_EQ(comm.ReadTimeout(report, 3, 2000), 3);
    EXPECT_EQ(report[0], 0x6B);
    // "IKE 0" switches scanning off: the box is unticked without sending.
    const uint8_t off[5] = {0xAA, 'I', 'K', 'E', 0};
    ASSERT_TRUE(comm.Write(off, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Keyboard()->KeybEnableCB()->isChecked(); }));
    simulator->SetActive(false);
    comm.Close();
}
