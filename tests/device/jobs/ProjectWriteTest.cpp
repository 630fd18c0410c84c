// The device session's road from the open project to the panel: the
// controller and firmware gates with their texts, the settings questions,
// the compile and the transfer, and the read-back and digest checks.
#include "device/jobs/FlashIO.h"

#include "device/session/DeviceComm.h"
#include "foundation/MyRegistry.h"
#include "image_compiler/ImageCompiler.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/device/ManualLinkTime.h"
#include "tests/device/ScriptedController.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include <cerrno>

using namespace vylatest;

namespace {

struct Panel {
    ManualLinkTime clock;
    ScriptedController panel{&clock};
    AnsweringUserInteraction ui;
    TDevice device;
    TEEProm project{device, true};
    std::unique_ptr<TDeviceComm> session;
    std::unique_ptr<TFlashIO> jobs;
    std::vector<std::pair<int, bool>> done;
    int settingsChanged = 0;

    Panel(const QByteArray &id, const QByteArray &firmware)
    {
        QFile::remove(TMyRegistry::SettingsFolder() + "Config.ini");
        panel.controllerId = id;
        panel.firmwareVersion = firmware;
        panel.EnableFlash(0x200000);
        panel.flashWriteSize = 1024;
        panel.Install();
        session = std::make_unique<TDeviceComm>(&project);
        session->SetReady(true);
        session->OnSettingsChanged = [this] { ++settingsChanged; };
        jobs = std::make_unique<TFlashIO>(*session, &project, QStringList());
        jobs->OnJobDone = [this](int kind, bool ok) { done.emplace_back(kind, ok); };
        session->EnumerateDevices(true);
        int model = 0;
        TEEProm::GetFamilyFromName(id, model);
        device.SetProjectModel(model);
        project.graphics.push_back(imagetest::MakeGraphic("picture", 2, 40, 40));
        project.GraphicCount = 1;
        project.macros.push_back(imagetest::MakeItem("start", "", {'\'', 0}));
        project.MacroCount = 1;
    }
    ~Panel()
    {
        jobs.reset();
        session.reset();
        Drain();
    }
    bool Wait(size_t n = 1) { return PumpUntil(clock, [&] { return done.size() >= n; }, 36000000); }
    int Count(const QByteArray &prefix)
    {
        int n = 0;
        for (const QByteArray &f : panel.Frames())
            n += f.mid(1).startsWith(prefix) ? 1 : 0;
        return n;
    }
    QString LastText() { return ui.texts.isEmpty() ? QString() : ui.texts.last(); }
};

} // namespace

TEST(ProjectWrite, FullWriteCompilesAndTransfers)
{
    Panel p("QKT6380", "4.70");
    ASSERT_TRUE(p.session->WriteProject(false, false));
    ASSERT_TRUE(p.Wait());
    EXPECT_EQ(p.done, (std::vector<std::pair<int, bool>>{{fj_project, true}}));
    ASSERT_TRUE(p.project.ImagePresent);
    const std::vector<uint8_t> flash = p.panel.FlashCopy();
    EXPECT_TRUE(std::equal(p.project.flash_buffer.get(), p.project.flash_buffer.get() + p.project.compiled_size,
                           flash.begin()));
    EXPECT_EQ(p.Count("TG"), 1);
    EXPECT_EQ(p.Count("I?C"), 1);
    EXPECT_TRUE(p.ui.busyTexts.isEmpty()); // a small project shows no busy pop-up
}

TEST(ProjectWrite, ChecksOnlyNeverCompilesOrWrites)
{
    Panel p("QKT6380", "4.70");
    EXPECT_TRUE(p.session->WriteProject(true, true));
    EXPECT_FALSE(p.project.ImagePresent);
    for (const char *flash : {"|p", "|E", "|W", "|K"})
        EXPECT_EQ(p.Count(flash), 0) << flash;
    EXPECT_TRUE(p.done.empty());
}

TEST(ProjectWrite, OldestFamilyHasNoInterfaceQuery)
{
    Panel p("QKT4130", "2.00");
    EXPECT_TRUE(p.session->WriteProject(false, true));
    EXPECT_EQ(p.Count("I?C"), 0);
    EXPECT_EQ(p.Count("?c"), 0);
}

TEST(ProjectWrite, FirmwareGates)
{
    struct Case {
        const char *id;
        const char *firmware;
        bool unicode, encoder;
        const char *text; // null: passes
    } cases[] = {
        {"QKT6380", "4.9", true, false, nullptr},
        {"QKT6380", "3.99", true, false,
         "Current firmware version does not support Unicode\fUnicode fonts and messages are not supported before "
         "firmware version 4.00\nCurrent firmware version is 3.99\n\nPlease update the firmware before writing the "
         "project to the Vyla panel."},
        {"QKT6350", "4.09", false, true,
         "Current firmware version does not support a rotary encoder\fA rotary encoder is not supported before "
         "firmware version 4.10\nCurrent firmware version is 4.09\n\nPlease update the firmware before writing the "
         "project to the Vyla panel or switch off 'Rotary Encoder' on the <A href=\"GoSettings:1\"><U>Hardware "
         "Settings</U></A><FONT color=\"#000000\"> screen instead."},
        {"QKT6320", "4.09", false, true, nullptr},
        {"QKT6350", "4.10", false, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.firmware);
        Panel p(c.id, c.firmware);
        if (c.unicode) {
            p.project.messages.push_back(imagetest::MakeItem("wide", "x", {'x', 0}, 65001));
            p.project.MessageCount = 1;
        }
        if (c.encoder)
            p.project.setup.set_encoder_enabled(85);
        const bool passed = p.session->WriteProject(false, true);
        if (c.text) {
            EXPECT_FALSE(passed);
            EXPECT_EQ(p.LastText().toStdString(), c.text);
            EXPECT_EQ(p.Count("?s"), 0);
        } else {
            EXPECT_TRUE(passed) << p.LastText().toStdString();
        }
    }
}

TEST(ProjectWrite, ReadBackDisableQuestion)
{
    Panel p("QKT6380", "2.05");
    p.project.setup.set_read_protect(1);
    p.ui.answers = {IDCANCEL};
    EXPECT_FALSE(p.session->WriteProject(false, true));
    ASSERT_EQ(p.ui.texts.size(), 1);
    EXPECT_TRUE(p.ui.texts[0].contains("Firmware version on the Vyla panel is 2.05."));
    EXPECT_TRUE(p.ui.texts[0].contains("not supported by firmware versions prior to 2.10"));
    EXPECT_EQ(p.project.setup.read_protect(), 1);
    EXPECT_EQ(p.settingsChanged, 0);

    p.ui.answers = {IDOK};
    EXPECT_TRUE(p.session->WriteProject(false, true));
    EXPECT_EQ(p.project.setup.read_protect(), 0);
    EXPECT_EQ(p.settingsChanged, 1);
}

TEST(ProjectWrite, PanelTextsAreEscaped)
{
    Panel p("QKT6380", "2.05<a href=\"GoOptions:2\">x</a>");
    p.project.setup.set_read_protect(1);
    p.ui.answers = {IDCANCEL};
    EXPECT_FALSE(p.session->WriteProject(false, true));
    ASSERT_EQ(p.ui.texts.size(), 1);
    EXPECT_FALSE(p.ui.texts[0].contains("<a href=\"GoOptions"));
    EXPECT_TRUE(p.ui.texts[0].contains("2.05&lt;a href="));
}

TEST(ProjectWrite, ReadBackRefusedByThePanel)
{
    Panel p("QKT6380", "4.70");
    QByteArray stored(374, '\0');
    stored[7] = 1;
    p.panel.storedSetup = stored;
    p.panel.ClearLog();
    EXPECT_FALSE(p.session->ReadProjectBack());
    EXPECT_EQ(p.LastText().toStdString(), "Unable to read data\fApplication data read-back disabled.");
    const QList<QByteArray> frames = p.panel.Frames();
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames.last(), QByteArray("\xAA?ls"));
}

TEST(ProjectWrite, PanelDigest)
{
    Panel p("QKT6380", "4.70");
    // Unanswered twice: the error, failed, and listen mode stays off.
    p.panel.lowerUSilent = true;
    bool failed = false;
    EXPECT_TRUE(p.session->GetPanelMd5(failed));
    EXPECT_TRUE(failed);
    EXPECT_EQ(p.LastText().toStdString(), "Error Writing Project\fCouldn't get md5 value from Vyla panel.");
    EXPECT_FALSE(p.session->ListenMode());
    EXPECT_EQ(p.Count("?u"), 2);

    // A stale image is compiled first; then the panel's digest decides.
    p.panel.lowerUSilent = false;
    p.project.rebuild_needed = true;
    EXPECT_FALSE(p.session->VerifyProjectOnPanel());
    EXPECT_TRUE(p.session->GetPanelMd5(failed));
    EXPECT_FALSE(failed);
    ASSERT_TRUE(p.project.ImagePresent);
    QByteArray block(115, '\0');
    block.replace(99, 16, QByteArray(reinterpret_cast<const char *>(p.project.device_header.data()) + 119, 16));
    p.panel.lowerU = block;
    EXPECT_FALSE(p.session->GetPanelMd5(failed));
    EXPECT_FALSE(failed);
    // Not trusted while the target holds something else.
    p.session->SetTargetCurrent(false);
    EXPECT_TRUE(p.session->GetPanelMd5(failed));
    EXPECT_FALSE(failed);
}

TEST(ProjectWrite, SizeLimitAndBusyPopUp)
{
    {
        // More project data than the model's flash: the size error, nothing compiled.
        Panel p("QKT6350", "4.70");
        p.project.graphics.push_back(imagetest::MakeGraphic("huge", 2, 1100, 1000));
        p.project.GraphicCount = 2;
        EXPECT_FALSE(p.session->WriteProject(false, true));
        ASSERT_FALSE(p.ui.texts.isEmpty());
        EXPECT_TRUE(p.LastText().startsWith("Project data error\fProject data ("));
        EXPECT_TRUE(p.LastText().endsWith(") exceeds flash memory size (2.00 MByte)."));
        EXPECT_FALSE(p.project.ImagePresent);
    }
    {
        // Above 500000 bytes of data the compile shows the busy pop-up.
        Panel p("QKT6380", "4.70");
        p.project.graphics.push_back(imagetest::MakeGraphic("big", 2, 600, 500));
        p.project.GraphicCount = 2;
        p.ui.answers = {IDNO}; // graphics stay in flash when the SD card is offered
        EXPECT_TRUE(p.session->WriteProject(true, false));
        EXPECT_TRUE(p.project.ImagePresent);
        EXPECT_EQ(p.ui.busyTexts, QStringList{"Preparing data..."});
        EXPECT_EQ(p.ui.busyHidden, 1);
        EXPECT_TRUE(p.done.empty()); // compile only: nothing transferred
    }
}

// The panel's display differs from the project's. The newer families take
// the project's values without a question; the older ones ask, and No
// stops the write. Nothing the panel reports counts as fixed, so the
// "Unable to change value" note never comes up.
TEST(ProjectWrite, SettingsMergeAsksOnlyOnTheOlderFamilies)
{
    const QString question = QStringLiteral("Values have been changed\f");
    struct Case {
        const char *id;
        int answer;
        bool asked, written;
    } cases[] = {
        {"QKT5260", IDNO, true, false},
        {"QKT5260", IDYES, true, true},
        {"QKT6380", IDNO, false, true},
        {"QKM7550", IDNO, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.answer == IDNO ? " No" : " Yes"));
        Panel p(c.id, "4.70");
        p.project.setup_categories = 0xFFFF;
        p.project.setup.set_lcd_width(123);
        p.project.setup.set_lcd_height(45);
        p.ui.defaultAnswer = c.answer;
        EXPECT_EQ(p.session->WriteProject(false, true), c.written) << p.ui.texts.join("|").toStdString();
        int questions = 0;
        for (const QString &text : p.ui.texts) {
            questions += text.startsWith(question) ? 1 : 0;
            EXPECT_FALSE(text.startsWith("Unable to change value")) << text.toStdString();
        }
        EXPECT_EQ(questions, c.asked ? 1 : 0);
        // The project keeps its own display values.
        EXPECT_EQ(p.project.setup.lcd_width(), 123u);
        EXPECT_EQ(p.project.setup.lcd_height(), 45u);
        EXPECT_FALSE(p.ui.waitCursor);
    }
}

// A garbled identification ends the write like the other failed requests:
// the write error box, and no size message about a nameless controller.
TEST(ProjectWrite, AGarbledIdentificationEndsTheWrite)
{
    for (Fault fault : {Fault::StrayByte, Fault::CutReply}) {
        Panel p("QKT6380", "4.70");
        p.panel.InjectFaultFor("?C", fault, 10);
        p.panel.ClearLog();
        EXPECT_FALSE(p.session->WriteProject(false, false));
        ASSERT_EQ(p.ui.texts.size(), 1) << p.ui.texts.join("|").toStdString();
        EXPECT_EQ(p.ui.texts[0].toStdString(), "Project Write Error\fCouldn't write project to the device.");
        EXPECT_FALSE(p.ui.waitCursorAtBox[0]);
        for (const char *later : {"?V", "?s", "?c", "|W"})
            EXPECT_EQ(p.Count(later), 0) << later;
        EXPECT_FALSE(p.ui.waitCursor);
        EXPECT_TRUE(p.done.empty());
    }
}

// A port that cannot be opened is reported once by the quiet connect; the
// write does not try a second, loud connect.
TEST(ProjectWrite, OneFailedOpenShowsOneBox)
{
    {
        Panel p("QKT6380", "4.70");
        p.session->Comm().Close();
        p.panel.usbOpenError = EACCES;
        EXPECT_FALSE(p.session->WriteProject(false, false));
        Drain();
        ASSERT_EQ(p.ui.texts.size(), 1) << p.ui.texts.join("|").toStdString();
        EXPECT_TRUE(p.ui.texts[0].startsWith("Error opening port\fCannot open USB port: ")) << p.LastText().toStdString();
        EXPECT_TRUE(p.done.empty());
        EXPECT_FALSE(p.ui.waitCursor);
    }
    // The remembered failure is that of this write's quiet connect, not an
    // earlier one: a port that failed once and is open now, with a panel
    // that does not answer, gets the loud connect and its box.
    Panel q("QKT6380", "4.70");
    q.session->Comm().Close();
    q.panel.usbOpenError = EACCES;
    EXPECT_EQ(q.session->Commands().SendNop(), go_sys_err);
    ASSERT_TRUE(q.session->OpenFailed());
    q.panel.usbOpenError = 0;
    ASSERT_GT(q.session->Comm().EnumerateUsb(), 0);
    ASSERT_TRUE(q.session->Comm().OpenUsb(0, false));
    for (int i = 0; i < 100; ++i)
        q.panel.InjectFault(Fault::Silence);
    q.ui.texts.clear();
    EXPECT_FALSE(q.session->WriteProject(false, false));
    EXPECT_TRUE(q.ui.texts.contains("Communication error\fGot no response from the Vyla panel."))
        << q.ui.texts.join("|").toStdString();
}

// The hourglass is on while the write checks the panel, off for every box
// after the checks and on every way out; the keep-working pop-up of an
// earlier transfer is dropped once the image goes to the job.
TEST(ProjectWrite, CursorAndKeepWorkingPopUp)
{
    {
        Panel p("QKT6380", "4.70");
        int keepWorkingOff = 0;
        p.session->OnKeepWorkingOff = [&] { ++keepWorkingOff; };
        ASSERT_TRUE(p.session->WriteProject(false, false));
        ASSERT_TRUE(p.Wait());
        EXPECT_GE(p.ui.waitCursorShown, 1);
        EXPECT_FALSE(p.ui.waitCursor);
        EXPECT_EQ(keepWorkingOff, 1);
        // Checks only: no transfer, the pop-up stays as it is.
        EXPECT_TRUE(p.session->WriteProject(false, true));
        EXPECT_EQ(keepWorkingOff, 1);
        EXPECT_FALSE(p.ui.waitCursor);
    }
    {
        // The size error comes after the checks: under the default cursor.
        Panel p("QKT6350", "4.70");
        p.project.graphics.push_back(imagetest::MakeGraphic("huge", 2, 1100, 1000));
        p.project.GraphicCount = 2;
        EXPECT_FALSE(p.session->WriteProject(false, true));
        ASSERT_FALSE(p.ui.texts.isEmpty());
        EXPECT_TRUE(p.LastText().startsWith("Project data error\f"));
        EXPECT_FALSE(p.ui.waitCursorAtBox.last());
        EXPECT_FALSE(p.ui.waitCursor);
    }
    {
        // The transfer job's own error boxes put the default cursor back
        // first: a panel whose flash it cannot address, then no image.
        Panel p("QKT6380", "4.70");
        p.device.SetConnectedModel(0);
        SetWaitCursor(true);
        EXPECT_FALSE(p.jobs->WriteProject(0, true));
        ASSERT_EQ(p.ui.texts.size(), 1);
        EXPECT_TRUE(p.LastText().startsWith("Communication error")) << p.LastText().toStdString();
        EXPECT_FALSE(p.ui.waitCursorAtBox[0]);

        ASSERT_TRUE(p.session->WriteProject(false, true));
        p.ui.texts.clear();
        p.ui.waitCursorAtBox.clear();
        SetWaitCursor(true);
        EXPECT_FALSE(p.jobs->WriteProject(0, true));
        ASSERT_EQ(p.ui.texts.size(), 1);
        EXPECT_EQ(p.LastText().toStdString(), "Internal Error\fFRawData == NULL");
        EXPECT_FALSE(p.ui.waitCursorAtBox[0]);
        EXPECT_FALSE(p.ui.waitCursor);
    }
}


// Large graphics in flash on a card-capable panel bring up the offer to use
// the SD card instead; the answer decides whether the write goes on.
TEST(ProjectWrite, SdCardOffer)
{
    struct Case {
        const char *id;
        const char *firmware;
        bool bigGraphics;
        bool sdOptionOn;
        int answer;
        bool asked;
        bool goesOn;
    } cases[] = {
        {"QKT6380", "2.10", true, false, IDNO, true, true},          // "&Flash"
        {"QKT6380", "2.10", true, false, IDYES, true, false},        // "&Setup"
        {"QKT6380", "2.10", true, false, IDCANCEL, true, false},
        {"QKT6380", "2.10", true, false, ID_NOTSHOWN, true, true},   // suppressed by its key
        {"QKT6380", "2.10", false, false, IDCANCEL, false, true},    // graphics small enough
        {"QKT6380", "2.09", true, false, IDCANCEL, false, true},     // firmware without the card road
        {"QKT6350", "4.70", true, false, IDCANCEL, false, true},     // model without the card road
        {"QKT6380", "2.10", true, true, IDCANCEL, false, true},      // the option is on already
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.firmware + " answer " + std::to_string(c.answer));
        Panel p(c.id, c.firmware);
        if (c.bigGraphics) {
            p.project.graphics.push_back(imagetest::MakeGraphic("big", 2, 400, 400));
            p.project.GraphicCount = 2;
        }
        ASSERT_EQ(p.project.GetGraphicsSize(false) > 250000, c.bigGraphics);
        p.project.setup.set_sd_card_graphics(c.sdOptionOn ? 1 : 0);
        int setupHints = 0;
        p.session->OnSdCardSetupHint = [&] { ++setupHints; };
        p.ui.answers = {c.answer};
        EXPECT_EQ(p.session->WriteProject(false, true), c.goesOn);
        const bool asked = !p.ui.texts.isEmpty() &&
                           p.ui.texts[0].startsWith("Write graphics to SD card instead of on-board flash?\f");
        EXPECT_EQ(asked, c.asked);
        if (asked) {
            EXPECT_EQ(p.ui.keys[0], "SdcGraphicInfo");
            EXPECT_EQ(p.ui.captions[0],
                      (QStringList{"Don't ask me this question again", "&Setup", "&Flash", QString()}));
        }
        const bool setup = c.asked && c.answer == IDYES;
        EXPECT_EQ(p.ui.links, setup ? QStringList{"GoSettings:0"} : QStringList());
        EXPECT_EQ(setupHints, setup ? 1 : 0);
    }
}
