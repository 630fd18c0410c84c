// The project write and the read-back with the simulator as the target:
// the real QKM7550 plug-in behind TSimulator, its flash in POSIX shared
// memory.
#include "command_editor/codec/InterpretCommand.h"
#include "tests/device/SimulatorTestSupport.h"
#include "device/jobs/FlashIO.h"

#include "device/jobs/ProjectReadBack.h"
#include "device/jobs/SessionLinks.h"
#include "document/Project.h"
#include "project/ProjectGallery.h"

#include "device/session/DeviceComm.h"
#include "device/sim/Simulator.h"
#include "foundation/MyRegistry.h"
#include "image_compiler/ImageCompiler.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/simulator_plugin/FirmwareFixture.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QThread>

#include <map>
#include <memory>

using namespace vylatest;

namespace {

// The session, its jobs and the real QKM7550 plug-in on panel 1143, with the
// firmware started on the simulator channel.
class SimulatorJobs : public ::testing::Test {
protected:
    SimulatorJobs()
    {
        TMyRegistry registry;
        registry.WriteInteger("Panel", 1143, "Simulator");
        registry.WriteInteger("Touch", 0, "Simulator");
        session.SetReady(true);
    }

    // Loads the plug-in and starts its firmware on the session's channel.
    void StartSimulator()
    {
        simulator = std::make_unique<TSimulator>(ProgramDir() + "/SimDLLs", &catalogue);
        session.SetPortType(pk_simulator);
        ASSERT_TRUE(session.Comm().OpenSimulator());
        simulator->SetActive(true);
        ASSERT_TRUE(simulator->StartFirmware());
    }

    // Sends a request on the session's channel and waits for up to `length`
    // answer bytes.
    std::vector<uint8_t> Ask(const std::vector<uint8_t> &request, size_t length, int timeoutMs)
    {
        TComm &comm = session.Comm();
        comm.Purge();
        EXPECT_TRUE(comm.Write(request.data(), int(request.size())));
        std::vector<uint8_t> reply(length);
        const int n = length ? comm.ReadTimeout(reply.data(), int(length), timeoutMs) : 0;
        reply.resize(n > 0 ? size_t(n) : 0);
        return reply;
    }

    AnsweringUserInteraction ui;
    TOnePanel catalogue;
    TDevice device;
    TEEProm project{device, true};
    TDeviceComm session{&project};
    TFlashIO jobs{session, &project, {}};
    std::unique_ptr<TSimulator> simulator;
};

} // namespace

TEST_F(SimulatorJobs, WriteAndReadBackThroughTheRealPlugIn)
{
    std::vector<std::pair<int, bool>> done;
    jobs.OnJobDone = [&](int kind, bool ok) { done.emplace_back(kind, ok); };
    int finished = 0;
    session.OnTransferFinished = [&] { ++finished; };

    StartSimulator();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(device.IsSimulatorTarget());
    ASSERT_NE(device.SimulatorFlashBase(), 0u);
    device.SetConnectedModel(55);
    device.SetProjectModel(55);

    project.graphics.push_back(imagetest::MakeGraphic("picture", 2, 50, 50));
    project.GraphicCount = 1;
    project.macros.push_back(imagetest::MakeItem("start", "", {'\'', 0}));
    project.MacroCount = 1;
    ASSERT_TRUE(Compile(project, TCompileContext::For(project), false, false, true));
    const std::vector<uint8_t> image(project.flash_buffer.get(), project.flash_buffer.get() + project.compiled_size);
    jobs.PrepareProjectData(project);

    session.SetTargetCurrent(false);
    int percents = 0;
    session.OnJobProgress = [&](int percent) { percents += percent >= 0 ? 1 : 0; };
    ASSERT_TRUE(jobs.WriteProject(0, true));
    EXPECT_EQ(done, (std::vector<std::pair<int, bool>>{{fj_project, true}}));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(percents, 0); // no progress for a single copy
    EXPECT_TRUE(session.TargetCurrent());
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_EQ(ui.texts[0].toStdString(),
              "Project successfully written\fProject data has been successfully written to the simulator.");
    EXPECT_EQ(ui.keys[0].toStdString(), "ProjectWrittenToSImulator");
    EXPECT_TRUE(std::equal(image.begin(), image.end(), simulator->FlashView()));
    // The firmware runs again and answers.
    EXPECT_TRUE(PumpUntil([&] { return session.Commands().SendNop() == go_ack; }));

    // Read back: the same bytes, adopted without a question (no project open).
    std::vector<uint8_t> read;
    jobs.ReadBack.interpret = [&](uint32_t length, bool simulatorTarget) {
        EXPECT_TRUE(simulatorTarget);
        read.assign(project.flash_buffer.get(), project.flash_buffer.get() + length);
        return true;
    };
    ui.texts.clear();
    ASSERT_TRUE(jobs.ReadProject());
    ASSERT_TRUE(PumpUntil([&] { return done.size() == 2; }));
    EXPECT_EQ(done.back(), std::make_pair(int(fj_read_project), true));
    EXPECT_TRUE(ui.texts.isEmpty()) << ui.texts.join("|").toStdString();
    EXPECT_EQ(read.size(), (image.size() + 511) / 512 * 512);
    ASSERT_GE(read.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), read.begin()));
    EXPECT_EQ(percents, 0);

    // A refused copy is never reported as written.
    std::vector<uint8_t> huge(kSimFlashSize + 512, 0xFF);
    jobs.PrepareImage(huge.data(), uint32_t(huge.size()));
    ui.texts.clear();
    EXPECT_FALSE(jobs.WriteProject(0, true));
    EXPECT_EQ(done.back(), std::make_pair(int(fj_project), false));
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_EQ(ui.texts[0].toStdString(), "Error encountered\fFailed to write data to flash memory.");
    EXPECT_TRUE(PumpUntil([&] { return session.Commands().SendNop() == go_ack; }));
    session.Comm().Close();
}

TEST_F(SimulatorJobs, SessionWritesTheProjectToTheSimulator)
{
    std::vector<std::pair<int, bool>> done;
    jobs.OnJobDone = [&](int kind, bool ok) { done.emplace_back(kind, ok); };
    int settingsChanged = 0;
    session.OnSettingsChanged = [&] { ++settingsChanged; };

    StartSimulator();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(PumpUntil([&] { return session.Commands().SendNop() == go_ack; }));
    device.SetProjectModel(55);
    project.graphics.push_back(imagetest::MakeGraphic("picture", 2, 40, 40));
    project.GraphicCount = 1;
    // Graphics on the SD card mean nothing to the simulator: the option is
    // switched off with an information box that can be silenced.
    project.setup.set_sd_card_graphics(1);

    ASSERT_TRUE(session.WriteProject(false, false)) << ui.texts.join("|").toStdString();
    EXPECT_EQ(done, (std::vector<std::pair<int, bool>>{{fj_project, true}}));
    ASSERT_GE(ui.texts.size(), 2);
    EXPECT_TRUE(ui.texts[0].startsWith("Storing graphics to SD card is not supported\f"));
    EXPECT_EQ(ui.keys[0].toStdString(), "NoSimulatorStoreGraphics");
    EXPECT_EQ(project.setup.sd_card_graphics(), 0);
    EXPECT_EQ(settingsChanged, 1);
    EXPECT_EQ(ui.texts.last().toStdString(),
              "Project successfully written\fProject data has been successfully written to the simulator.");
    ASSERT_TRUE(project.ImagePresent);
    EXPECT_TRUE(std::equal(project.flash_buffer.get(), project.flash_buffer.get() + project.compiled_size,
                           simulator->FlashView()));
    session.Comm().Close();
}

// Every start of the simulated firmware (Run, a write, the window's Reboot
// and Erase) leaves it deaf to the host
// until its start-up step has passed. A request right after one waits for
// the panel instead of getting no answer: a second write straight after the
// first (a user's second Ctrl+W with the success box turned off) succeeds,
// and so does the question after each restart. A stopped firmware is not
// waited for: its write fails at once with the write's own error.
TEST_F(SimulatorJobs, RequestsRightAfterTheFirmwareStartsWaitForThePanel)
{
    std::vector<std::pair<int, bool>> done;
    jobs.OnJobDone = [&](int kind, bool ok) { done.emplace_back(kind, ok); };
    StartSimulator();
    if (HasFatalFailure())
        return;
    device.SetProjectModel(55);
    project.graphics.push_back(imagetest::MakeGraphic("picture", 2, 40, 40));
    project.GraphicCount = 1;

    // Two writes back to back, the first right after Run.
    for (int write = 1; write <= 2; ++write) {
        SCOPED_TRACE(write);
        ui.texts.clear();
        ASSERT_TRUE(session.WriteProject(false, false)) << ui.texts.join("|").toStdString();
        ASSERT_EQ(ui.texts.size(), 1) << ui.texts.join("|").toStdString();
        EXPECT_EQ(ui.texts[0].toStdString(),
                  "Project successfully written\fProject data has been successfully written to the simulator.");
        EXPECT_FALSE(ui.waitCursor);
    }
    EXPECT_EQ(done, (std::vector<std::pair<int, bool>>{{fj_project, true}, {fj_project, true}}));

    // The other restarts, each followed at once by a question.
    const struct {
        const char *name;
        std::function<void()> restart;
    } restarts[] = {
        {"Reboot", [&] { simulator->Reboot(); }},
        {"Erase", [&] { simulator->EraseFlashAndReboot(); }},
    };
    for (const auto &r : restarts) {
        SCOPED_TRACE(r.name);
        r.restart();
        int model = 0;
        EXPECT_NE(session.Commands().IdentifyController(model), 0);
        EXPECT_EQ(model, 55);
    }

    // A firmware that does not run answers nothing: the clear error.
    ASSERT_TRUE(simulator->StopFirmware());
    ui.texts.clear();
    EXPECT_FALSE(session.WriteProject(false, false));
    ASSERT_FALSE(ui.texts.isEmpty());
    EXPECT_EQ(ui.texts.last().toStdString(), "Project Write Error\fCouldn't write project to the device.");
    EXPECT_FALSE(ui.waitCursor);
    session.Comm().Close();
}

// A written project runs in the simulator: its start-up macro, and a macro
// the host calls by name, answered only when it has ended.
TEST_F(SimulatorJobs, WrittenMacrosRunInTheSimulator)
{
    StartSimulator();
    if (HasFatalFailure())
        return;
    device.SetConnectedModel(55);
    device.SetProjectModel(55);
    TComm &comm = session.Comm();
    const auto ask = [this](const std::vector<uint8_t> &request, size_t length, int timeoutMs) {
        return Ask(request, length, timeoutMs);
    };
    ASSERT_TRUE(PumpUntil([&] { return session.Commands().SendNop() == go_ack; }));
    QThread::msleep(100);
    // Clear the byte the start-up macro will set.
    EXPECT_EQ(ask({0xAA, 'E', 'W', 0x01, 0x23, 0x00}, 1, 2000), std::vector<uint8_t>{0x06});

    project.macros.push_back(imagetest::MakeItem("first", "", {0xAA, '\''}));
    project.macros.push_back(imagetest::MakeItem("boot", "", {0xAA, 'E', 'W', 0x01, 0x23, 0x5A}));
    project.macros.push_back(
        imagetest::MakeItem("later", "", {0xAA, 'O', 'D', 0x00, 50, 0xAA, 'E', 'W', 0x01, 0x24, 0x77}));
    project.MacroCount = 3;
    project.setup.set_startup_macro(1);
    ASSERT_TRUE(Compile(project, TCompileContext::For(project), false, false, true));
    jobs.PrepareProjectData(project);
    ASSERT_TRUE(jobs.WriteProject(0, true));
    ASSERT_TRUE(PumpUntil([&] { return session.Commands().SendNop() == go_ack; }));
    QThread::msleep(100);

    // The restarted firmware ran the start-up macro.
    EXPECT_EQ(ask({0xAA, 'E', 'R', 0x01, 0x23}, 3, 2000), (std::vector<uint8_t>{0x06, 0x5A, 0x06}));

    // OE by name: no answer while the macro waits its half second...
    EXPECT_EQ(ask({0xAA, 'E', 'W', 0x01, 0x24, 0x00}, 1, 2000), std::vector<uint8_t>{0x06});
    std::vector<uint8_t> call = {0xAA, 'O', 'E', 0xFF, 0xFE, 'l', 'a', 't', 'e', 'r', 0};
    EXPECT_TRUE(ask(call, 1, 150).empty());
    // ...and 0x06 once it has ended, with its write done.
    uint8_t ack = 0;
    EXPECT_EQ(comm.ReadTimeout(&ack, 1, 5000), 1);
    EXPECT_EQ(ack, 0x06);
    EXPECT_EQ(ask({0xAA, 'E', 'R', 0x01, 0x24}, 3, 2000), (std::vector<uint8_t>{0x06, 0x77, 0x06}));
    comm.Close();
}

TEST_F(SimulatorJobs, StartupMacroDrawsItsScreen)
{
    StartSimulator();
    if (HasFatalFailure())
        return;
    device.SetConnectedModel(55);
    device.SetProjectModel(55);
    TComm &comm = session.Comm();
    const auto ask = [this](const std::vector<uint8_t> &request, size_t length, int timeoutMs) {
        return Ask(request, length, timeoutMs);
    };
    ASSERT_TRUE(PumpUntil([&] { return session.Commands().SendNop() == go_ack; }));
    QThread::msleep(100);
    EXPECT_EQ(ask({0xAA, 'E', 'W', 0x01, 0x25, 0x00}, 1, 2000), std::vector<uint8_t>{0x06});

    // A gradient background, a shadowed box with round corners and a disc.
    const std::vector<uint8_t> drawing = {
        0xAA, 'A', 'P', 'G', 4, 0x00, 0x00, 0x20, 0x40, 0x80, 0xF0, 0xF0, 0x30,
        0xAA, 'D', 'F',
        0xAA, 'A', 'L', 'T', 3,
        0xAA, 'C', 'K', 0x00, 0x50, 0x00, 0x40,
        0xAA, 'D', 'R', 0x23, 0x01, 0x2C, 0x00, 0xC8,
        0xAA, 'C', 'K', 0x01, 0xC2, 0x00, 0xF0,
        0xAA, 'D', 'c', 0x28, 0x00, 0x64,
    };
    std::vector<uint8_t> macro = drawing;
    for (int b : {0xAA, int('E'), int('W'), 0x01, 0x25, 0x5A})
        macro.push_back(uint8_t(b));
    project.macros.push_back(imagetest::MakeItem("boot", "", macro));
    project.MacroCount = 1;
    project.setup.set_startup_macro(0);
    ASSERT_TRUE(Compile(project, TCompileContext::For(project), false, false, true));
    jobs.PrepareProjectData(project);
    ASSERT_TRUE(jobs.WriteProject(0, true));
    ASSERT_TRUE(PumpUntil([&] { return session.Commands().SendNop() == go_ack; }));
    // The macro has drawn once its last command has written the marker.
    bool drawn = false;
    QElapsedTimer waited;
    waited.start();
    while (!drawn && waited.elapsed() < 30000) {
        drawn = ask({0xAA, 'E', 'R', 0x01, 0x25}, 3, 2000) == std::vector<uint8_t>{0x06, 0x5A, 0x06};
        if (!drawn)
            QThread::msleep(20);
    }
    ASSERT_TRUE(drawn);

    simtest::TFirmwareRig rig;
    rig.Boot(143, 0xFEBF, 800, 480);
    EXPECT_EQ(rig.Send(drawing), std::vector<uint8_t>(7, 0x06));
    const size_t bytes = 800 * 480 * 2;
    EXPECT_EQ(std::memcmp(simulator->SdramView(), rig.sdram.data(), bytes), 0);
    comm.Close();
}

// The whole road with the real plug-in, wired as the program wires it: a
// project whose display differs from the simulated panel's is written
// without a question, read back with the panel's display size and its
// graphics size hidden, and a simulator that loads new flash makes the
// session distrust the digest of that write.
TEST_F(SimulatorJobs, WriteReadBackAndStaleFlashAsTheProgramWiresThem)
{
    TProject document(project);
    ConnectReadBackToProject(jobs, document);
    TSessionLinks links(session);
    std::vector<std::pair<int, bool>> done;
    jobs.OnJobDone = [&](int kind, bool ok) { done.emplace_back(kind, ok); };
    int keepWorkingOff = 0;
    session.OnKeepWorkingOff = [&] { ++keepWorkingOff; };

    StartSimulator();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(PumpUntil([&] { return session.Commands().SendNop() == go_ack; }));
    device.SetProjectModel(55);
    project.graphics.push_back(imagetest::MakeGraphic("picture", 2, 40, 40));
    project.GraphicCount = 1;
    project.setup_categories = 0xFFFF;
    project.setup.set_lcd_width(320); // the simulated panel has 800 x 480
    project.setup.set_lcd_height(240);

    ASSERT_TRUE(session.WriteProject(false, false)) << ui.texts.join("|").toStdString();
    EXPECT_EQ(done, (std::vector<std::pair<int, bool>>{{fj_project, true}}));
    ASSERT_EQ(ui.texts.size(), 1) << ui.texts.join("|").toStdString();
    EXPECT_EQ(ui.texts[0].toStdString(),
              "Project successfully written\fProject data has been successfully written to the simulator.");
    EXPECT_EQ(project.setup.lcd_width(), 320u);
    EXPECT_GE(ui.waitCursorShown, 1);
    EXPECT_FALSE(ui.waitCursor);
    EXPECT_EQ(keepWorkingOff, 1);
    EXPECT_TRUE(session.TargetCurrent());

    // Read back into the open project: the image lies at the simulator's
    // flash address, the display size comes from the panel.
    ASSERT_TRUE(PumpUntil([&] { return session.Commands().SendNop() == go_ack; }));
    ui.texts.clear();
    ASSERT_NE(project.GraphicsSizeShown, 0u);
    // The figures the read image gives, before the read project is adopted
    // (whose change recomputes them).
    uint32_t shownWhenRead = 1;
    const std::function<void()> afterRead = jobs.ReadBack.afterRead;
    jobs.ReadBack.afterRead = [&] {
        shownWhenRead = project.GraphicsSizeShown;
        afterRead();
    };
    ASSERT_TRUE(jobs.ReadProject());
    ASSERT_TRUE(PumpUntil([&] { return done.size() == 2; }));
    EXPECT_EQ(done.back(), std::make_pair(int(fj_read_project), true)) << ui.texts.join("|").toStdString();
    EXPECT_EQ(project.flash_base, simulator->PluginFlashBase());
    EXPECT_EQ(project.GraphicCount, 1);
    EXPECT_EQ(shownWhenRead, 0u);
    EXPECT_EQ(document.display_width, 800);
    EXPECT_EQ(document.display_height, 480);

    // New flash in the simulator: the digest of the last write no longer
    // says anything about the target.
    session.Comm().Close();
    simulator->Load(1143, 0);
    EXPECT_FALSE(session.TargetCurrent());
}

// Every sample project of the gallery goes into the simulated QKM7550 panel,
// whose display is none of theirs, without a single question.
TEST_F(SimulatorJobs, SampleProjectsGoIntoTheSimulatorWithoutQuestions)
{
    // The samples' macros are read back into text, as the program does.
    TInterpretCommand codec;
    codec.InstallCommandTextCodec();
    TProject document(project);
    StartSimulator();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(PumpUntil([&] { return session.Commands().SendNop() == go_ack; }));
    std::vector<std::pair<int, bool>> done;
    jobs.OnJobDone = [&](int kind, bool ok) { done.emplace_back(kind, ok); };
    const auto gallery = ReadProjectGallery(ProgramDir() + QStringLiteral("/Data/Projects/Info"));
    ASSERT_FALSE(gallery.empty());
    for (const auto &entry : gallery) {
        SCOPED_TRACE(entry->ProjectFileName.toStdString());
        ui.texts.clear();
        done.clear();
        ASSERT_TRUE(document.Open(entry->ProjectFileName, TProject::KIND_FILE)) << ui.texts.join("|").toStdString();
        ui.texts.clear();
        ASSERT_TRUE(session.WriteProject(false, false)) << ui.texts.join("|").toStdString();
        EXPECT_EQ(done, (std::vector<std::pair<int, bool>>{{fj_project, true}}));
        ASSERT_EQ(ui.texts.size(), 1) << ui.texts.join("|").toStdString();
        EXPECT_TRUE(ui.texts[0].startsWith("Project successfully written\f"));
        EXPECT_EQ(device.project_model, 55);
        ASSERT_TRUE(PumpUntil([&] { return session.Commands().SendNop() == go_ack; }));
    }
    session.Comm().Close();
}

TEST_F(SimulatorJobs, TerminalModeByTheSetupEndsThroughTheLink)
{
    StartSimulator();
    if (HasFatalFailure())
        return;
    device.SetConnectedModel(55);
    device.SetProjectModel(55);
    ASSERT_TRUE(PumpUntil([&] { return session.Commands().SendNop() == go_ack; }));
    project.setup.set_terminal_mode(1);
    ASSERT_TRUE(Compile(project, TCompileContext::For(project), false, false, true));
    jobs.PrepareProjectData(project);
    ASSERT_TRUE(jobs.WriteProject(0, true));
    QThread::msleep(300);
    // The restarted firmware takes every byte as text: a command gets no
    // answer.
    EXPECT_TRUE(Ask({0xAA, '\''}, 1, 300).empty());
    // The link's leave sequence brings it back to commands.
    EXPECT_TRUE(session.Commands().EndTerminalMode());
    EXPECT_EQ(Ask({0xAA, '\''}, 1, 2000), std::vector<uint8_t>{0x06});
    session.Comm().Close();
}

// What a write into the simulator leaves behind once the restarted firmware
// answers, as digests of the whole flash, SDRAM and EEPROM: a project with a
// start-up picture, one whose start-up macro draws, a smaller image over the
// larger one, and flash that holds no project at all. The hand-over between
// the stopped and the restarted firmware must not change a byte of these.
TEST_F(SimulatorJobs, WritesLeaveTheirMemoriesByteForByte)
{
    StartSimulator();
    if (HasFatalFailure())
        return;
    device.SetConnectedModel(55);
    device.SetProjectModel(55);
    ASSERT_TRUE(PumpUntil([&] { return session.Commands().SendNop() == go_ack; }));
    const auto compile = [this] {
        TCompileContext context = TCompileContext::For(project);
        context.clock = [] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)); };
        return Compile(project, context, false, false, true);
    };
    const auto md5 = [](const uint8_t *bytes, size_t size) {
        return QCryptographicHash::hash(QByteArrayView(bytes, qsizetype(size)), QCryptographicHash::Md5)
            .toHex()
            .toStdString();
    };
    const std::vector<uint8_t> drawing = {
        0xAA, 'A', 'P', 'G', 4, 0x00, 0x00, 0x20, 0x40, 0x80, 0xF0, 0xF0, 0x30,
        0xAA, 'C', 'K', 0x01, 0xC2, 0x00, 0xF0,
        0xAA, 'D', 'c', 0x28, 0x00, 0x64,
        0xAA, 'E', 'W', 0x01, 0x26, 0x5A,
    };
    struct TCase {
        const char *name;
        std::function<void()> build; // fills the project, or leaves the raw image prepared
        bool startupMacro;           // wait until the macro has written its marker
        const char *flash;
        const char *sdram;
        const char *eeprom;
    };
    const TCase cases[] = {
        {"start-up picture",
         [&] {
             project.graphics.push_back(imagetest::MakeGraphic("picture", 2, 120, 80, 1, 1, 7));
             project.GraphicCount = 1;
             project.setup.set_startup_picture(0);
             project.setup.set_startup_picture_x(30);
             project.setup.set_startup_picture_y(40);
             ASSERT_TRUE(compile());
             jobs.PrepareProjectData(project);
         },
         false, "b6f271e0c85445b29e07b4c780a91469", "b996cd7731d2f43dc0b9d93ecbca28a6",
         "697d7ffabc6ae505071c9e332f7b8de5"},
        {"start-up macro",
         [&] {
             project.macros.push_back(imagetest::MakeItem("boot", "", drawing));
             project.MacroCount = 1;
             project.setup.set_startup_macro(0);
             ASSERT_TRUE(compile());
             jobs.PrepareProjectData(project);
         },
         true, "851d670d004e0ef152825a4fa71751f6", "5274b729176e7148b8a60353dcc90015",
         "db01ba7b634c422c8120546bbed2b8f3"},
        {"smaller image",
         [&] {
             project.graphics.clear();
             project.GraphicCount = 0;
             project.macros.clear();
             project.MacroCount = 0;
             project.setup.set_startup_macro(-1);
             project.setup.set_startup_picture(-1);
             ASSERT_TRUE(compile());
             jobs.PrepareProjectData(project);
         },
         false, "3215951337691cab86be6d93213bb29d", "36799d591bdaf385bbe81841c20afc9f",
         "db01ba7b634c422c8120546bbed2b8f3"},
        {"no project",
         [&] {
             const std::vector<uint8_t> erased(64 * 1024, 0xFF);
             jobs.PrepareImage(erased.data(), uint32_t(erased.size()));
         },
         false, "7751831f4b35d5d2c77cd9819250be21", "a2d4888d24529d82b41eec3da9787a4e",
         "db01ba7b634c422c8120546bbed2b8f3"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        c.build();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(jobs.WriteProject(0, true));
        ASSERT_TRUE(PumpUntil([&] { return session.Commands().SendNop() == go_ack; }));
        if (c.startupMacro) {
            bool drawn = false;
            for (int i = 0; i < 100 && !drawn; ++i) {
                drawn = Ask({0xAA, 'E', 'R', 0x01, 0x26}, 3, 2000) == std::vector<uint8_t>{0x06, 0x5A, 0x06};
                if (!drawn)
                    QThread::msleep(20);
            }
            ASSERT_TRUE(drawn);
        }
        // One more answered request: whatever the start-up drew is done.
        ASSERT_EQ(session.Commands().SendNop(), go_ack);
        EXPECT_EQ(md5(simulator->FlashView(), kSimFlashSize), c.flash);
        EXPECT_EQ(md5(simulator->SdramView(), kSimSdramSize), c.sdram);
        EXPECT_EQ(md5(simulator->EepromView(), kSimEepromSize), c.eeprom);
    }
    session.Comm().Close();
}
