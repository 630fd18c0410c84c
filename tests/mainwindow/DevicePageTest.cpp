// The Device page and the project actions in the real main window: a project
// written from the ribbon into the real QKM7550 simulator plug-in, the
// actions' rules, the port and device controls, the simulator switch, and
// opening, saving and closing projects.
#include "device/jobs/FlashIO.h"
#include "device/link/widgets/DeviceMenuForm.h"
#include "device/link/widgets/FlashProgressForm.h"
#include "device/session/DeviceComm.h"
#include "device/sim/Simulator.h"
#include "graphics/preview/PreviewFrame.h"
#include "graphics/table/MyGraphics.h"
#include "device/sim/windows/SimForm.h"
#include "document/DefaultProjects.h"
#include "document/Project.h"
#include "foundation/MyRegistry.h"
#include "mainwindow/device_page/DevicePage.h"
#include "mainwindow/FileDropTarget.h"
#include "command_editor/frame/CommandEditors.h"
#include "command_editor/frame/EditFrame.h"
#include "ui/memo/SyntaxMemo.h"
#include "mainwindow/Documentation.h"
#include "mainwindow/MainHelp.h"
#include "mainwindow/MainFilePage.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/filepage/FileFrame.h"
#include "mainwindow/filepage/NewPage.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "mainwindow/java_page/JavaPageSteps.h"
#include "java/model/JavaIDECore.h"
#include "project/JavaAppProvider.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/graphics_page/GraphicsPage.h"
#include "mainwindow/graphics_page/StartupPictureForm.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/PanelsAndControllers.h"
#include "tests/device/ScriptedController.h"
#include "tests/device/serial/PtyLine.h"
#include "tests/device/usb/ScriptedUsbBus.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "mainwindow/TerminationRequest.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/ProgramCatalogue.h"
#include "tests/support/TestEnvironment.h"
#include "ui/Popup.h"
#include "ui/ProgressStatus.h"
#include "ui/html/HtmlLabel.h"
#include "ui/kit/CodePageSelectors.h"
#include "ui/kit/OfficeSelector.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/HintNotes.h"
#include "ui/kit/OfficeControls.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/Ribbon.h"
#include "ui/kit/SpinEdit.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using vylatest::AnsweringUserInteraction;

namespace {

// The limit grows with the machine's load: a simulator write on a busy
// machine takes many times what it takes alone.
bool PumpUntil(const std::function<bool()> &pred, int ms = 20000) { return vylatest::WaitUntil(pred, ms); }

bool WaitForActive(QWidget *window) { return QTest::qWaitForWindowActive(window, vylatest::Scaled(5000)); }

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The user stand-in that also lets a test look at the program while a box
// is up.
class TRecordingUser : public AnsweringUserInteraction {
public:
    std::function<void()> OnBox;
    // Boxes the user turned off ("Messages" holds their key) are not shown,
    // as the program's own message box does.
    bool honourTurnedOff = false;
    int MsgBox(const QString &text, unsigned flags, const QString &key, const QString &a, const QString &b,
               const QString &c, const QString &d) override
    {
        if (honourTurnedOff && !key.isEmpty() && TMyRegistry().ReadInteger(key, 0, "Messages") != 0)
            return ID_NOTSHOWN;
        if (OnBox)
            OnBox();
        return AnsweringUserInteraction::MsgBox(text, flags, key, a, b, c, d);
    }
};

QString SampleProject() { return vylatest::CopyOfSample("Sample-QKM75xx.vylp-flash"); }

class DevicePageTest : public vylatest::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        TMyRegistry registry;
        registry.WriteInteger("Panel", 1143, "Simulator");
        registry.WriteInteger("Touch", 0, "Simulator");
        registry.WriteInteger("AlwaysHideProgress", 0, "Messages");
    }
    void TearDown() override
    {
        ui.reset();
        MainWindowFixture::TearDown();
    }

    void Start(const QStringList &arguments = {})
    {
        StartWindow(nullptr, arguments, true, 60000);
        ui = std::make_unique<TRecordingUser>();
        UseProgramFolders();
        auto previous = form->DeviceComm()->OnConnectionState;
        form->DeviceComm()->OnConnectionState = [this, previous](int state) {
            connectionState = state;
            if (previous)
                previous(state);
        };
    }

    // The window with the File page's steps only; its File view.
    TFileFrame *StartWithTheFilePage()
    {
        TMForm::ClearRegisteredSteps();
        RegisterFilePageSteps();
        Start();
        TMForm::ClearRegisteredSteps();
        return FileFrameOf(*form);
    }

    // The window with the Graphics page's steps and the sample loaded; null
    // (with the failure recorded) when that did not work.
    TGraphicsPageActions *StartWithTheSample()
    {
        TMForm::ClearRegisteredSteps();
        RegisterGraphicsPageSteps();
        Start();
        TMForm::ClearRegisteredSteps();
        TGraphicsPageActions *graphics = GraphicsPageActionsOf(*form);
        EXPECT_NE(graphics, nullptr);
        const bool loaded = form->LoadProject(SampleProject());
        EXPECT_TRUE(loaded) << ui->texts.join("|").toStdString();
        return loaded ? graphics : nullptr;
    }

    // A scripted panel with its flash model behind a real pseudo-terminal,
    // chosen as the serial port; the window started. The pump stops when
    // the panel goes.
    struct TSerialPanel {
        vylatest::PtyLine line;
        vylatest::ScriptedController panel;
        ~TSerialPanel() { line.StopPump(); }
    };
    bool StartWithSerialPanel(TSerialPanel &serial, const char *controllerId)
    {
        if (!serial.line.ok())
            return false;
        serial.panel.controllerId = controllerId;
        serial.panel.flashWriteSize = 256;
        serial.panel.rebootMs = 50;
        serial.panel.EnableFlash(0x200000);
        TMyRegistry registry;
        registry.WriteString("ComPortName", serial.line.SlavePath(), "Preferences");
        registry.WriteString("ExtraSerialPorts", serial.line.SlavePath(), "ProgramOptions");
        registry.WriteInteger("ComPortBaud", 115200, "Preferences");
        Start();
        serial.panel.wire = [&serial](const QByteArray &bytes) { serial.line.WriteFar(bytes); };
        serial.line.StartPump([this, &serial](const QByteArray &bytes) {
            serial.panel.Receive(session().Comm(), reinterpret_cast<const uint8_t *>(bytes.constData()),
                                 int(bytes.size()));
        });
        return true;
    }

    TDevicePage *page() const { return form->DevicePageObject(); }
    TPreviewFrame *ShowSampleInSimulator(TSimForm &simForm);
    bool WriteWithCtrlW();
    TDeviceComm &session() const { return *form->DeviceComm(); }
    TKitAction *action(const char *name) const { return Action(name); }

    // A project of our own: the sample's controller with a graphic, a font
    // and two macros, saved under `name`.
    QString MakeProject(const QString &name)
    {
        EXPECT_TRUE(form->LoadProject(SampleProject())) << ui->texts.join("|").toStdString();
        TEEProm &p = *form->EEProm();
        p.graphics.push_back(imagetest::MakeGraphic("picture", 2, 48, 32));
        p.graphic_file_infos.push_back(TEEProm::DefaultGraphicFileInfo());
        p.GraphicCount = int32_t(p.graphics.size());
        p.fonts.push_back(imagetest::MakePlainFont("plain", 32, 64, 8, 12));
        p.FontCount = int32_t(p.fonts.size());
        p.macros.push_back(imagetest::MakeItem("start", "", {'#', 'A'}));
        p.macros.push_back(imagetest::MakeItem("second", "", {'#', 'B'}));
        p.MacroCount = uint32_t(p.macros.size());
        p.DataChanged();
        const QString path = vylatest::MakeScratchDir("devicepage") + "/" + name + ".vylp-flash";
        EXPECT_TRUE(form->Project()->Save(path));
        return path;
    }

    std::unique_ptr<TRecordingUser> ui;
    int connectionState = -1;
};

// ----------------------------------------------------------- the main road

TEST_F(DevicePageTest, WritesAProjectFromTheRibbonIntoTheSimulator)
{
    Start();
    const QString path = MakeProject("demo");
    ASSERT_TRUE(form->LoadProject(path)) << ui->texts.join("|").toStdString();
    EXPECT_EQ(form->windowTitle(), "demo -- Panelsmith");
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));

    // Run: the link goes to the simulator, the port bars go away.
    action("RunSimulatorA")->trigger();
    ASSERT_NE(TSimulator::Current(), nullptr) << ui->texts.join("|").toStdString();
    EXPECT_TRUE(action("RunSimulatorA")->isChecked());
    EXPECT_TRUE(page()->PortATB->isHidden());
    EXPECT_TRUE(page()->USB_ATB->isHidden());
    EXPECT_TRUE(page()->SerialATB->isHidden());
    EXPECT_TRUE(PumpUntil([&] { return connectionState == 5; }, 60000)) << connectionState;

    // Write from the Device page.
    ui->texts.clear();
    ASSERT_TRUE(PumpUntil([&] { return Enabled("WriteProjectA"); }, 60000));
    page()->WriteProjectDeviceAGB->click();
    ASSERT_TRUE(PumpUntil([&] { return !ui->texts.isEmpty(); }));
    EXPECT_EQ(ui->texts.last().toStdString(),
              "Project successfully written\fProject data has been successfully written to the simulator.");
    EXPECT_EQ(ui->keys.last().toStdString(), "ProjectWrittenToSImulator");
    TEEProm &p = *form->EEProm();
    ASSERT_TRUE(p.ImagePresent);
    std::vector<uint8_t> flash(p.compiled_size);
    ASSERT_TRUE(TSimulator::Current()->ReadFlash(0, flash.data(), flash.size()));
    EXPECT_TRUE(std::equal(flash.begin(), flash.end(), p.flash_buffer.get()));
    EXPECT_TRUE(Enabled("RunSimulatorA"));

    // Right after the write the panel holds the project: nothing to write.
    ASSERT_TRUE(PumpUntil([&] { return session().IsIdle(); }));
    bool failed = true;
    EXPECT_FALSE(session().GetPanelMd5(failed));
    EXPECT_FALSE(failed);

    // Ctrl+W from another page while the quick-access button shows.
    auto *other = new TRibbonPage("Other");
    ASSERT_TRUE(form->AddRibbonPage(RibbonPage::Graphics, other));
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Graphics));
    p.macros[1] = imagetest::MakeItem("second", "", {'#', 'C'});
    p.DataChanged();
    p.SetModified(true);
    EXPECT_TRUE(session().GetPanelMd5(failed)) << "an edited macro differs";
    ui->texts.clear();
    form->activateWindow();
    ASSERT_TRUE(WaitForActive(form.get()));
    ASSERT_TRUE(PumpUntil([&] { return Enabled("WriteProjectQAMAction"); }, 60000));
    QTest::keyClick(form.get(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(PumpUntil([&] { return !ui->texts.isEmpty(); })) << "Ctrl+W wrote nothing";
    EXPECT_TRUE(ui->texts.last().startsWith("Project successfully written\f"));
    ASSERT_TRUE(PumpUntil([&] { return session().IsIdle(); }));
    EXPECT_FALSE(session().GetPanelMd5(failed));
    // A reloaded plug-in is not trusted to hold the project.
    session().SetTargetCurrent(false);
    EXPECT_TRUE(session().GetPanelMd5(failed));

    // Hidden quick-access button off the Device page: Ctrl+W does nothing.
    auto *qat = form->findChild<TGlowButton *>("WriteProjectAGB");
    ASSERT_NE(qat, nullptr);
    qat->hide();
    ui->texts.clear();
    QTest::keyClick(form.get(), Qt::Key_W, Qt::ControlModifier);
    action("WriteProjectQAMAction")->trigger();
    Settle();
    EXPECT_TRUE(ui->texts.isEmpty()) << ui->texts.join("|").toStdString();
    qat->show();

    // Run again: simulator stopped, port bar back, link closed.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    ASSERT_TRUE(PumpUntil([&] { return Enabled("RunSimulatorA"); }, 60000));
    action("RunSimulatorA")->trigger();
    EXPECT_FALSE(action("RunSimulatorA")->isChecked());
    EXPECT_FALSE(TDevicePage::LastSimulatorState());
    ASSERT_NE(TSimulator::Current(), nullptr);
    EXPECT_FALSE(TSimulator::Current()->IsActive());
    EXPECT_FALSE(page()->PortATB->isHidden());
    EXPECT_FALSE(page()->SerialATB->isHidden());
    EXPECT_FALSE(session().Comm().IsOpen());
}

// Run starts the panel last simulated, whatever the project's controller;
// a write then makes a project that fits take the simulated panel's
// controller without a question. The user learns it from the success box,
// or from the status line once that box is turned off; Run's hint says
// what Run starts.
TEST_F(DevicePageTest, AWriteToASimulatorOfAnotherControllerTellsTheProjectsNewController)
{
    TMyRegistry().WriteInteger("Panel", 1153, "Simulator"); // a QKT6390 panel
    TFileFrame *frame = StartWithTheFilePage();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->NewPage()->SelectTag(1142)); // a QKT6380 panel
    ASSERT_TRUE(frame->NewPage()->CreateNewProject(false)) << ui->texts.join("|").toStdString();
    if (frame->isVisible())
        HideFilePage(*form, true);
    TDevice &device = *form->Device();
    ASSERT_EQ(device.project_model, 38);
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));

    const TRichHintInfo hint = ShownHint(page()->SimulatorAGB);
    EXPECT_TRUE(hint.NotesMarkup().contains("Start or stop the simulated Vyla panel")) << hint.NotesMarkup().toStdString();
    EXPECT_FALSE(hint.NotesMarkup().contains("of the project's controller")) << hint.NotesMarkup().toStdString();

    page()->SimulatorAGB->click();
    ASSERT_TRUE(TDevicePage::LastSimulatorState()) << ui->texts.join("|").toStdString();
    ASSERT_TRUE(PumpUntil([&] { return connectionState == 5; }, 60000)) << connectionState;
    // A write restarts the simulated panel's firmware; the next write, as a
    // user's second Ctrl+W, comes as soon as the session is idle and waits
    // for the restarted panel itself.
    const auto panelStarted = [&] { return PumpUntil([&] { return session().IsIdle(); }, 60000); };

    // The box names the controller the project targets now.
    ui->honourTurnedOff = true;
    WriteWithCtrlW();
    ASSERT_FALSE(ui->texts.isEmpty());
    EXPECT_EQ(ui->texts.last().toStdString(),
              "Project successfully written\fProject data has been successfully written to the simulator.\n\n"
              "The project now targets the <b>QKT6390</b> controller of the simulated Vyla panel (it targeted the "
              "QKT6380 before).");
    EXPECT_EQ(device.project_model, 39);
    TMainStatusBar *status = form->StatusBar();
    EXPECT_EQ(status->Panel(1)->PanelText(), QString()) << "the box has said it";

    // A write that changes nothing adds nothing to the box.
    ASSERT_TRUE(panelStarted());
    WriteWithCtrlW();
    ASSERT_FALSE(ui->texts.isEmpty());
    EXPECT_EQ(ui->texts.last().toStdString(),
              "Project successfully written\fProject data has been successfully written to the simulator.");

    // The box turned off: the status line says it, without the busy
    // animation, and no box comes.
    TMyRegistry().WriteInteger("ProjectWrittenToSImulator", 1, "Messages");
    device.SetProjectModel(38);
    ASSERT_TRUE(panelStarted());
    ASSERT_TRUE(PumpUntil([&] { return session().IsIdle() && Enabled("WriteProjectA"); }, 60000));
    ui->texts.clear();
    form->activateWindow();
    ASSERT_TRUE(WaitForActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(PumpUntil([&] { return !status->Panel(1)->PanelText().isEmpty(); }, 60000))
        << ui->texts.join("|").toStdString();
    EXPECT_EQ(status->Panel(1)->PanelText().toStdString(),
              "The project now targets the QKT6390 controller of the simulated panel (before: QKT6380).");
    EXPECT_FALSE(status->Animating());
    EXPECT_EQ(device.project_model, 39);
    ASSERT_TRUE(PumpUntil([&] { return session().IsIdle(); }, 60000));
    EXPECT_TRUE(ui->texts.isEmpty()) << ui->texts.join("|").toStdString();
    page()->SimulatorAGB->click();
    EXPECT_FALSE(TDevicePage::LastSimulatorState());
}

TEST_F(DevicePageTest, WritesTheShippedSampleAndCtrlWNeedsAProject)
{
    Start();
    // No project: Ctrl+W and the actions do nothing.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    action("RunSimulatorA")->trigger();
    ASSERT_TRUE(TDevicePage::LastSimulatorState());
    EXPECT_FALSE(Enabled("WriteProjectA"));
    form->activateWindow();
    ASSERT_TRUE(WaitForActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_W, Qt::ControlModifier);
    Settle();
    EXPECT_TRUE(ui->texts.isEmpty());

    ASSERT_TRUE(form->LoadProject(SampleProject()));
    ASSERT_TRUE(PumpUntil([&] { return Enabled("WriteProjectA"); }, 60000));
    // Under a debug lock nothing is written.
    bool debugging = true;
    TJavaIdeHooks hooks;
    hooks.IsDebugging = [&] { return debugging; };
    form->SetJavaIdeHooks(hooks);
    EXPECT_FALSE(Enabled("WriteProjectA"));
    page()->WriteProjectExecute();
    EXPECT_TRUE(ui->texts.isEmpty());
    debugging = false;

    ASSERT_TRUE(Enabled("WriteProjectA"));
    action("WriteProjectA")->trigger();
    ASSERT_TRUE(PumpUntil([&] { return !ui->texts.isEmpty(); }));
    EXPECT_TRUE(ui->texts.last().startsWith("Project successfully written\f")) << ui->texts.join("|").toStdString();
    const TEEProm &p = *form->EEProm();
    EXPECT_TRUE(std::equal(p.flash_buffer.get(), p.flash_buffer.get() + p.compiled_size,
                           TSimulator::Current()->FlashView()));
    action("RunSimulatorA")->trigger();
    EXPECT_FALSE(TDevicePage::LastSimulatorState());
}

// The colour a display pixel of the macro's RGB shows on the screen.
QRgb ShownColour(const uint8_t (&rgb)[3])
{
    QImage pixel(1, 1, QImage::Format_RGB16);
    *reinterpret_cast<uint16_t *>(pixel.scanLine(0)) =
        uint16_t(((rgb[0] >> 3) << 11) | ((rgb[1] >> 2) << 5) | (rgb[2] >> 3));
    return pixel.convertToFormat(QImage::Format_RGB32).pixel(0, 0) | 0xFF000000u;
}

// The shipped sample in the simulator as a user brings it there: opened,
// the Device page switched to the simulator, whose window shows the display
// at 100 %. Answers the window's display view, null (with the failure
// recorded) when that did not work.
TPreviewFrame *DevicePageTest::ShowSampleInSimulator(TSimForm &simForm)
{
    TMyRegistry().WriteInteger("ZoomFactor", 100, "SimulatorPreview");
    simForm.SetCatalogue(catalogue_->Get());
    TSimulator::SetProgramWindows(&simForm);
    Start();
    EXPECT_TRUE(form->LoadProject(SampleProject())) << ui->texts.join("|").toStdString();
    EXPECT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    page()->SimulatorAGB->click();
    EXPECT_TRUE(TDevicePage::LastSimulatorState()) << ui->texts.join("|").toStdString();
    EXPECT_TRUE(PumpUntil([&] { return Enabled("WriteProjectA"); }, 60000));
    auto *view = dynamic_cast<TPreviewFrame *>(simForm.Preview());
    EXPECT_NE(view, nullptr);
    return ::testing::Test::HasFailure() ? nullptr : view;
}

// Ctrl+W on the main window, as the user presses it once the last write's
// session has ended (until then the key does nothing: the restarted
// firmware is being asked about its image). True when the write reported
// its success.
bool DevicePageTest::WriteWithCtrlW()
{
    if (!PumpUntil([&] { return session().IsIdle() && Enabled("WriteProjectA"); }, 60000)) {
        ADD_FAILURE() << "the session stays busy";
        return false;
    }
    ui->texts.clear();
    form->activateWindow();
    if (!WaitForActive(form.get())) {
        ADD_FAILURE() << "the main window does not become active";
        return false;
    }
    QTest::keyClick(form.get(), Qt::Key_W, Qt::ControlModifier);
    if (!PumpUntil([&] { return !ui->texts.isEmpty(); }, 60000)) {
        ADD_FAILURE() << "Ctrl+W wrote nothing";
        return false;
    }
    EXPECT_TRUE(ui->texts.last().startsWith("Project successfully written\f")) << ui->texts.join("|").toStdString();
    return !::testing::Test::HasFailure();
}

// The frame the simulator window shows, once the start-up macro has drawn
// the sample's graphic.
bool SamplePictureShown(TPreviewFrame &view)
{
    using namespace SampleMacro;
    const QImage &image = view.DisplayImage();
    const auto shown = [&](int x, int y) {
        return x < image.width() && y < image.height() ? image.pixel(x, y) | 0xFF000000u : QRgb(0);
    };
    return shown(kFrameX, kFrameY) == ShownColour(kInk) && shown(5, 5) == ShownColour(kScreen);
}

// The whole road as a user takes it: the shipped sample opened, the Device
// page switched to the simulator, Ctrl+W; the simulator window then shows
// what the sample's start-up macro draws, and shows it again after a second
// write of the unchanged project.
TEST_F(DevicePageTest, TheSamplesStartupPictureAppearsInTheSimulatorWindow)
{
    using namespace SampleMacro;
    TSimForm simForm(nullptr, false);
    TPreviewFrame *view = ShowSampleInSimulator(simForm);
    ASSERT_NE(view, nullptr);
    const QRgb screen = ShownColour(kScreen), box = ShownColour(kBox), ink = ShownColour(kInk);

    for (int write = 0; write < 2; ++write) {
        SCOPED_TRACE(write);
        if (write == 1) {
            // What the window shows now goes; only the restarted firmware
            // can bring the picture back.
            view->DisplayImage().fill(0);
            ASSERT_FALSE(SamplePictureShown(*view));
        }
        ASSERT_TRUE(WriteWithCtrlW());
        ASSERT_TRUE(PumpUntil([&] { return SamplePictureShown(*view); })) << std::hex
            << view->DisplayImage().pixel(kFrameX, kFrameY) << " " << view->DisplayImage().pixel(5, 5);

        // The window as the user sees it: the canvas at 100 %, the display
        // somewhere inside it.
        view->SetFitMode(0);
        view->ZoomTo(100);
        ASSERT_EQ(view->GetZoom(), 100);
        Settle();
        const QImage grab = view->PaintBox()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QPoint origin(-1, -1);
        for (int y = 0; y < grab.height() && origin.x() < 0; ++y)
            for (int x = 0; x < grab.width() && origin.x() < 0; ++x) {
                QPoint display;
                if (view->ViewToDisplay(QPoint(x, y), display) && display == QPoint(0, 0))
                    origin = QPoint(x, y);
            }
        ASSERT_GE(origin.x(), 0);
        const auto at = [&](int x, int y) { return grab.pixel(origin + QPoint(x, y)) | 0xFF000000u; };
        struct TProbe {
            const char *what;
            int x, y;
            QRgb colour;
        };
        const TProbe probes[] = {
            {"screen", 2, 2, screen},
            {"screen left of the box", kBoxX - 1, kBoxY + 10, screen},
            {"box top-left", kBoxX, kBoxY, box},
            {"box inside", kBoxX + kBoxWidth / 2, kBoxY + kBoxHeight / 2, box},
            {"box bottom-right", kBoxX + kBoxWidth - 1, kBoxY + kBoxHeight - 1, box},
            {"screen below the box", kBoxX + 10, kBoxY + kBoxHeight, screen},
            {"screen right of the box", kBoxX + kBoxWidth, kBoxY + 10, screen},
            {"frame top-left", kFrameX, kFrameY, ink},
            {"frame top edge", kFrameX + 7, kFrameY, ink},
            {"frame bottom-right", kFrameX + kFrameWidth - 1, kFrameY + kFrameHeight - 1, ink},
            {"frame left edge", kFrameX, kFrameY + 4, ink},
            {"frame inside", kFrameX + 5, kFrameY + 3, box},
            {"screen right of the frame", kFrameX + kFrameWidth, kFrameY + 3, screen},
        };
        for (const TProbe &p : probes)
            EXPECT_EQ(at(p.x, p.y), p.colour) << p.what << std::hex << " " << at(p.x, p.y) << " " << p.colour;
    }
    action("RunSimulatorA")->trigger();
    EXPECT_FALSE(TDevicePage::LastSimulatorState());
    form.reset();
    TSimulator::SetProgramWindows(nullptr);
}

// A start-up macro that pauses before it draws its graphic: nothing the
// program sends after the write may end it early (the controller ends a
// running macro at the host's first command byte), so the graphic still
// appears once the pause is over.
TEST_F(DevicePageTest, AStartupMacroThatPausesStillDrawsAfterTheWrite)
{
    TSimForm simForm(nullptr, false);
    TPreviewFrame *view = ShowSampleInSimulator(simForm);
    ASSERT_NE(view, nullptr);
    // A pause of 400 ms (40 ticks) before the graphic command.
    TEEProm &project = *form->EEProm();
    const int startup = project.setup.startup_macro();
    ASSERT_GE(startup, 0);
    std::vector<uint8_t> &bytes = project.macros.at(size_t(startup)).data;
    const uint8_t graphic[] = {0xAA, 'G', 0xFF, 0xFE};
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(graphic), std::end(graphic));
    ASSERT_NE(at, bytes.end());
    bytes.insert(at, {0xAA, 'O', 'D', 0x00, 40});
    project.DataChanged();

    ASSERT_TRUE(WriteWithCtrlW());
    ASSERT_TRUE(PumpUntil([&] { return SamplePictureShown(*view); }));
    action("RunSimulatorA")->trigger();
    form.reset();
    TSimulator::SetProgramWindows(nullptr);
}

// The scripted controller with its flash model behind a real pseudo-terminal.
TEST_F(DevicePageTest, WritesOverASerialLineWithTheProgressForm)
{
    TSerialPanel serial;
    ASSERT_TRUE(StartWithSerialPanel(serial, "QKT6380"));
    vylatest::PtyLine &line = serial.line;
    vylatest::ScriptedController &panel = serial.panel;
    TMyRegistry registry;

    ASSERT_TRUE(form->LoadProject(vylatest::CopyOfSample("Sample-QKT63xx.vylp-flash")));
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    EXPECT_TRUE(page()->SerialAORB->isChecked());
    EXPECT_EQ(page()->SerialPortsACB->currentText(), line.SlavePath());
    EXPECT_EQ(page()->BaudRateACB->currentText(), "115200");

    TFlashProgressForm *progress = form->FlashProgress();
    ASSERT_NE(progress, nullptr);
    bool shown = false, reached100 = false, runLocked = false;
    QString caption;
    auto watch = [&] {
        if (progress->isVisible()) {
            shown = true;
            caption = progress->windowTitle();
            reached100 |= progress->TotalProgressText() == "Progress: 100%";
            TActionUpdater::Instance()->UpdateActionsNow();
            runLocked |= !action("RunSimulatorA")->isEnabled();
        }
    };
    ui->texts.clear();
    ASSERT_TRUE(PumpUntil([&] { return Enabled("WriteProjectA"); }, 60000));
    action("WriteProjectA")->trigger();
    ASSERT_TRUE(PumpUntil([&] {
        watch();
        return shown && !progress->JobActive() && session().IsIdle();
    }, 120000)) << ui->texts.join("|").toStdString();
    EXPECT_EQ(caption, "Writing Project to Flash Memory");
    EXPECT_TRUE(reached100);
    EXPECT_TRUE(runLocked);
    EXPECT_FALSE(progress->isVisible());
    for (const QString &text : ui->texts)
        EXPECT_FALSE(text.startsWith("Project successfully written")) << "the form said it already";
    const TEEProm &p = *form->EEProm();
    ASSERT_TRUE(p.ImagePresent);
    const std::vector<uint8_t> flash = panel.FlashCopy();
    ASSERT_GE(flash.size(), size_t(p.compiled_size));
    EXPECT_TRUE(std::equal(p.flash_buffer.get(), p.flash_buffer.get() + p.compiled_size, flash.begin()));
    EXPECT_TRUE(Enabled("RunSimulatorA"));

    // Unchanged project: the digest check writes nothing.
    const int writes = panel.FlashWrites();
    bool failed = true;
    EXPECT_FALSE(session().GetPanelMd5(failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(panel.FlashWrites(), writes);

    // "Hide this screen by default": the write runs in the background and
    // ends with the box.
    registry.WriteInteger("AlwaysHideProgress", 1, "Messages");
    ui->texts.clear();
    shown = false;
    action("WriteProjectA")->trigger();
    ASSERT_TRUE(PumpUntil([&] {
        watch();
        return !ui->texts.isEmpty() && session().IsIdle();
    }, 120000));
    EXPECT_FALSE(shown);
    EXPECT_EQ(ui->texts.last().toStdString(),
              "Project successfully written\fProject data has been successfully written to the Vyla panel's flash "
              "memory.");
    EXPECT_EQ(ui->keys.last().toStdString(), "ProjectWritten");
    registry.WriteInteger("AlwaysHideProgress", 0, "Messages");
}

// A panel of another controller the project fits: the write makes the
// project take it. Under the progress form no success box comes, so the
// status line says it; with the form hidden the success box says it.
TEST_F(DevicePageTest, AWriteToAPanelOfAnotherControllerTellsTheProjectsNewController)
{
    TSerialPanel serial;
    ASSERT_TRUE(StartWithSerialPanel(serial, "QKT6390"));
    TMyRegistry registry;

    ASSERT_TRUE(form->LoadProject(vylatest::ProgramDir() + "/Data/Projects/Info/Sample-QKT63xx.vylp-flash"));
    TDevice &device = *form->Device();
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    TMainStatusBar *status = form->StatusBar();
    for (const bool formShown : {true, false}) {
        SCOPED_TRACE(formShown ? "with the progress form" : "the progress form hidden");
        registry.WriteInteger("AlwaysHideProgress", formShown ? 0 : 1, "Messages");
        device.SetProjectModel(38);
        status->ClearStatusText();
        ui->texts.clear();
        ASSERT_TRUE(PumpUntil([&] { return session().IsIdle() && Enabled("WriteProjectA"); }, 60000));
        action("WriteProjectA")->trigger();
        ASSERT_TRUE(PumpUntil([&] { return !form->FlashProgress()->JobActive() && session().IsIdle() &&
                                           (!ui->texts.isEmpty() || !status->Panel(1)->PanelText().isEmpty()); },
                              120000))
            << ui->texts.join("|").toStdString();
        EXPECT_EQ(device.project_model, 39);
        if (formShown) {
            EXPECT_TRUE(ui->texts.isEmpty()) << ui->texts.join("|").toStdString();
            EXPECT_EQ(status->Panel(1)->PanelText().toStdString(),
                      "The project now targets the QKT6390 controller of the connected panel (before: QKT6380).");
        } else {
            ASSERT_EQ(ui->texts.size(), 1);
            EXPECT_EQ(ui->texts[0].toStdString(),
                      "Project successfully written\fProject data has been successfully written to the Vyla panel's "
                      "flash memory.\n\nThe project now targets the <b>QKT6390</b> controller of the connected Vyla "
                      "panel (it targeted the QKT6380 before).");
            EXPECT_EQ(status->Panel(1)->PanelText(), QString());
        }
    }
    registry.WriteInteger("AlwaysHideProgress", 0, "Messages");
    session().CloseAll();
}

// --------------------------------------------------------- the write guard

TEST_F(DevicePageTest, TheWriteLockIsReleasedExactlyOnceOnEveryPath)
{
    Start();
    ASSERT_TRUE(form->LoadProject(SampleProject()));
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    int disabled = 0, enabled = 0;
    QStringList names;
    int build = 0;
    bool throwInBuild = false;
    TJavaIdeHooks hooks;
    hooks.DisableActions = [&](const QStringList &n, const QList<QPointer<TKitAction>> &) {
        ++disabled;
        names = n;
    };
    hooks.EnableActions = [&] { ++enabled; };
    hooks.AskBuildBeforeProjectWrite = [&] {
        if (throwInBuild)
            throw std::runtime_error("build tool vanished");
        return build;
    };
    form->SetJavaIdeHooks(hooks);

    // The controller is silent (no port on the serial kind): the write ends
    // at the connection.
    ui->defaultAnswer = IDOK;
    page()->WriteProjectExecute();
    EXPECT_EQ(disabled, 1);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(names, (QStringList{"RunA", "DeployA", "StartA", "RunSimulatorA"}));

    ASSERT_TRUE(PumpUntil([&] { return Enabled("RunSimulatorA"); }, 60000));
    action("RunSimulatorA")->trigger();
    ASSERT_TRUE(TDevicePage::LastSimulatorState()) << ui->texts.join("|").toStdString();
    ASSERT_TRUE(PumpUntil([&] { return session().IsIdle(); }));
    struct Case {
        int build;
        bool throws;
        bool writes;
    };
    for (const Case &c : {Case{5, false, false}, Case{1, false, false}, Case{0, true, false}, Case{0, false, true}}) {
        disabled = enabled = 0;
        build = c.build;
        throwInBuild = c.throws;
        ui->texts.clear();
        // A write before restarts the firmware; on a busy machine it may
        // still be coming up.
        ASSERT_TRUE(PumpUntil([&] { return session().Commands().SendNop() == go_ack; }, 60000));
        std::fill(TSimulator::Current()->FlashView(), TSimulator::Current()->FlashView() + 16, 0);
        const std::vector<uint8_t> before(TSimulator::Current()->FlashView(), TSimulator::Current()->FlashView() + 16);
        page()->WriteProjectExecute();
        PumpUntil([&] { return session().IsIdle(); });
        EXPECT_EQ(disabled, 1) << c.build;
        EXPECT_EQ(enabled, 1) << c.build;
        const std::vector<uint8_t> after(TSimulator::Current()->FlashView(), TSimulator::Current()->FlashView() + 16);
        EXPECT_EQ(after != before, c.writes) << c.build;
        if (c.throws) {
            ASSERT_FALSE(ui->texts.isEmpty());
            EXPECT_TRUE(ui->texts.last().contains("build tool vanished")) << ui->texts.last().toStdString();
        }
    }

    // Without a Java IDE the write locks "RunSimulatorA" itself and gives it
    // back afterwards.
    form->SetJavaIdeHooks({});
    bool disabledDuringWrite = false;
    ui->OnBox = [&] { disabledDuringWrite = !action("RunSimulatorA")->isEnabled(); };
    page()->WriteProjectExecute();
    PumpUntil([&] { return session().IsIdle(); });
    ui->OnBox = nullptr;
    EXPECT_TRUE(disabledDuringWrite);
    EXPECT_TRUE(Enabled("RunSimulatorA"));
    action("RunSimulatorA")->trigger();
    EXPECT_FALSE(TDevicePage::LastSimulatorState());
}

// ------------------------------------------------------------ the page

TEST_F(DevicePageTest, PortControlsBaudRatesAndTheSimulatorFailure)
{
    Start();
    TMyRegistry registry;
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    // Serial at start: the serial bar shows.
    EXPECT_TRUE(page()->SerialAORB->isChecked());
    EXPECT_FALSE(page()->SerialATB->isHidden());
    EXPECT_TRUE(page()->USB_ATB->isHidden());

    // The baud box: 12 rates; a stored rate it lacks is put in its place.
    ASSERT_EQ(page()->BaudRateACB->count(), 12);
    ASSERT_TRUE(session().SetComPortBaud(14400));
    page()->SelectBaudRate();
    EXPECT_EQ(page()->BaudRateACB->count(), 13);
    EXPECT_EQ(page()->BaudRateACB->currentText(), "14400");
    EXPECT_EQ(page()->BaudRateACB->itemText(page()->BaudRateACB->currentIndex() - 1), "9600");
    EXPECT_EQ(page()->BaudRateACB->itemText(page()->BaudRateACB->currentIndex() + 1), "19200");
    page()->SelectBaudRate();
    EXPECT_EQ(page()->BaudRateACB->count(), 13);
    const int at = page()->BaudRateACB->findText("57600");
    page()->BaudRateACB->setCurrentIndex(at);
    emit page()->BaudRateACB->activated(at);
    EXPECT_EQ(session().ComPortBaud(), 57600);
    EXPECT_EQ(registry.ReadInteger("ComPortBaud", 0, "Preferences"), 57600);

    // USB scans and finds nothing here; the list shows its placeholder.
    page()->MinimumScanMs = 500;
    page()->USB_AORB->click();
    EXPECT_EQ(session().PortType(), 1);
    EXPECT_FALSE(page()->USB_ATB->isHidden());
    EXPECT_TRUE(page()->SerialATB->isHidden());
    EXPECT_EQ(page()->DevicesLabel->text(), "No USB devices found");
    EXPECT_EQ(page()->DeviceCaption(0), "No items to display");
    EXPECT_FALSE(page()->DeviceListEnabled());
    // USB without a device: nothing to talk to, unless the simulator runs.
    EXPECT_FALSE(Enabled("ReadProjectA"));
    EXPECT_FALSE(Enabled("Test_Vyla_A"));
    // The Devices button keeps "Scanning devices..." up for 500 ms.
    page()->EnumDevicesAGB->click();
    EXPECT_GE(page()->LastScanShownMs(), 500);

    // Serial again: channels closed, kind 2 stored, serial bar shown.
    page()->SerialAORB->click();
    EXPECT_EQ(session().PortType(), 2);
    EXPECT_EQ(registry.ReadInteger("PortType", 0, "Preferences"), 2);
    EXPECT_FALSE(page()->SerialATB->isHidden());

    // A simulator that cannot load: one box, Run off, the port bar back;
    // the next Run tries again.
    const QString empty = vylatest::MakeScratchDir("nosim");
    page()->SimulatorFolder = empty;
    ui->texts.clear();
    action("RunSimulatorA")->trigger();
    ASSERT_EQ(ui->texts.size(), 1);
    EXPECT_TRUE(ui->texts[0].contains("QKM7550")) << ui->texts[0].toStdString();
    EXPECT_FALSE(action("RunSimulatorA")->isChecked());
    EXPECT_FALSE(TDevicePage::LastSimulatorState());
    EXPECT_FALSE(page()->PortATB->isHidden());
    EXPECT_FALSE(page()->SerialATB->isHidden());
    action("RunSimulatorA")->trigger();
    EXPECT_EQ(ui->texts.size(), 2);
    page()->SimulatorFolder = vylatest::ProgramDir() + "/SimDLLs";
    action("RunSimulatorA")->trigger();
    EXPECT_TRUE(TDevicePage::LastSimulatorState());
    // With the simulator on, a USB port kind without device may talk.
    session().SetPortType(1);
    EXPECT_TRUE(PumpUntil([&] { return Enabled("ReadProjectA"); }, 60000));
    action("RunSimulatorA")->trigger();
}

TEST_F(DevicePageTest, TestButtonImagesFollowTheTestStates)
{
    Start();
    TDevicePage &p = *page();
    const struct {
        int state;
        int image;
        int mode;
    } cases[] = {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {4, 4, 3}, {3, 5, 2}};
    for (const auto &c : cases) {
        p.ShowTestState(c.state);
        EXPECT_EQ(p.Test_VYLA_AGB->ImageIndex(), c.image) << c.state;
        EXPECT_EQ(p.TestTimerMode(), c.mode) << c.state;
    }
    // The success animation runs to its last image, then waits 1500 ms and
    // goes back to image 0.
    int asked = 0;
    p.AskForFirmwareUpdate = [&] { ++asked; };
    ASSERT_TRUE(PumpUntil([&] { return p.TestTimerMode() == 3; }, 60000));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(p.Test_Vyla_Timer->interval(), 1500);
    p.TestTimerTick();
    EXPECT_EQ(p.Test_VYLA_AGB->ImageIndex(), 0);
    EXPECT_FALSE(p.Test_Vyla_Timer->isActive());
}

TEST_F(DevicePageTest, SessionEventsReachThePageAndTheTitle)
{
    Start();
    ASSERT_TRUE(form->LoadProject(SampleProject()));
    EXPECT_EQ(form->windowTitle(), "Sample-QKM75xx -- Panelsmith");
    // A write that switched project settings off leaves the project modified.
    session().OnSettingsChanged();
    Settle();
    EXPECT_EQ(form->windowTitle(), "*Sample-QKM75xx -- Panelsmith");
    form->EEProm()->SetModified(false);
}

// Controllers on the scripted USB bus: the list, its captions and hints,
// the pick of an entry and the name attached through the devices menu.
TEST_F(DevicePageTest, UsbDeviceListAndDeviceNames)
{
    vylatest::ScriptedUsbBus bus;
    bus.Install();
    bus.AddController("A1B2");
    bus.AddController("C3D4");
    bus.AddController("E5F6");
    Start();
    page()->MinimumScanMs = 0;
    TDevicePage &p = *page();
    p.USB_AORB->click();
    ASSERT_TRUE(PumpUntil([&] { return p.DeviceCount() == 3; }, 60000));
    p.FillDeviceList(false);
    EXPECT_EQ(p.DevicesLabel->text(), "3 USB devices found:");
    EXPECT_EQ(p.DeviceCaption(0), "(No Name)");
    EXPECT_TRUE(p.DeviceListEnabled());

    // Entry 2: selected through a posted call, remembered, image stale.
    form->EEProm()->rebuild_needed = false;
    p.DeviceEntryChosen(2);
    ASSERT_TRUE(PumpUntil([&] { return session().Selected() == 2; }, 60000));
    EXPECT_EQ(TMyRegistry().ReadString("RecentUSBDevice", "", "Preferences"), session().Devices()[2].id);
    EXPECT_TRUE(form->EEProm()->rebuild_needed);

    // The devices menu names the selected device; mark-up stays text.
    p.DeviceMenu->FormShow();
    EXPECT_TRUE(p.DeviceMenu->NameITI->Caption.endsWith("\n" + session().Devices()[2].id));
    EXPECT_TRUE(p.DeviceMenu->NameITI->Enabled);
    p.DeviceMenu->NameAE->SetText("<b>x</b>");
    QTest::keyClick(p.DeviceMenu->NameAE->LineEdit(), Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([&] { return p.DeviceCaption(2) == "<b>x</b>"; }, 60000));
    EXPECT_TRUE(p.DeviceHint(2).contains("Name: &lt;b&gt;x&lt;/b&gt;")) << p.DeviceHint(2).toStdString();
    EXPECT_FALSE(p.DeviceHint(2).contains("<b>x</b>"));
    EXPECT_EQ(session().GetDeviceName(session().Devices()[2].id), "<b>x</b>");
    // Escape stores nothing.
    p.DeviceMenu->NameAE->SetText("other");
    QTest::keyClick(p.DeviceMenu->NameAE->LineEdit(), Qt::Key_Escape);
    Settle();
    EXPECT_EQ(session().GetDeviceName(session().Devices()[2].id), "<b>x</b>");

    // A single device, then none.
    bus.RemoveSerial("A1B2");
    bus.RemoveSerial("C3D4");
    p.EnumDevices(false);
    ASSERT_TRUE(PumpUntil([&] { return p.DeviceCount() == 1; }, 60000));
    EXPECT_EQ(p.DevicesLabel->text(), "USB device found:");
    bus.RemoveAll();
    p.EnumDevices(false);
    ASSERT_TRUE(PumpUntil([&] { return p.DeviceCount() == 0; }, 60000));
    EXPECT_EQ(p.DevicesLabel->text(), "No USB devices found");
    TMyRegistry().WriteInteger("PortType", 2, "Preferences");
}

// The command editor's code page, its focus button, the documentation
// button with both references, and the note that automatic help is on.
TEST_F(DevicePageTest, CodePageDocumentationAndTheAutoHelpNote)
{
    TMyRegistry().DeleteKey("AutoHelpOpen", "Messages");
    TMyRegistry().WriteInteger("AutoHelpShow", 1, "ProgramOptions");
    // The program's one balloon (the program makes it beside its window).
    std::unique_ptr<TPopup> balloon;
    if (!TPopup::Instance())
        balloon = std::make_unique<TPopup>();
    Start();
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    Settle();
    TDevicePage &p = *page();
    TEditFrame *editor = form->CommandEditors()->Frame(em_commands);
    ASSERT_NE(p.DeviceCodePageAOS, nullptr);
    // Filled at the show, showing the editor's page.
    EXPECT_GT(p.DeviceCodePageAOS->Count(), 5);
    EXPECT_EQ(GetSelectedCodePage(p.DeviceCodePageAOS), editor->EntryCodePage());
    for (int page : {1251, 1250}) {
        ASSERT_TRUE(SelectCodePage(p.DeviceCodePageAOS, page));
        p.DeviceCodePageAOS->OnSelect(p.DeviceCodePageAOS, p.DeviceCodePageAOS->ItemIndex());
        EXPECT_EQ(editor->EntryCodePage(), page);
    }
    // The zero-width button moves the focus into the selector afterwards.
    EXPECT_EQ(p.DummyDeviceCodePageAGB->width(), 0);
    // Wide enough that the Code Page group is not folded into a drop-down.
    form->resize(1600, form->height());
    form->activateWindow();
    ASSERT_TRUE(WaitForActive(form.get()));
    Settle();
    ASSERT_TRUE(p.DeviceCodePageAOS->isVisible());
    editor->FocusEntry();
    Settle();
    p.DummyDeviceCodePageAGB->click();
    ASSERT_TRUE(PumpUntil([&] { return p.DeviceCodePageAOS->hasFocus() || p.DeviceCodePageAOS->isAncestorOf(QApplication::focusWidget()); }, 5000));

    // The documentation button: the colour reference, and in its drop-down
    // both references.
    ASSERT_NE(p.OpenDocumentationAGB, nullptr);
    EXPECT_EQ(p.OpenDocumentationAGB->DropDownMenu(), DocumentationMenu(*form));
    EXPECT_EQ(p.OpenDocumentationAGB->Action(), action("OpenDocumentationA"));
    ASSERT_EQ(DocumentationMenu(*form)->actions().size(), 2);

    // Entering the command editor brings the note once per run, at the
    // parameter button, and its link switches the option off.
    TPopup *note = TPopup::Instance();
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(form->AutoHelpNoticeShown());
    EXPECT_EQ(note->Title(), "Information");
    EXPECT_EQ(note->Key, "AutoHelpOpen");
    EXPECT_TRUE(note->IsShowing());
    EXPECT_EQ(note->Tag, "AutoHelpOpen");
    // It points at the commands button and keeps clear of the line the
    // caret stands on, which it would hide hanging below the button.
    {
        TSyntaxMemo *memo = editor->EntryAM();
        const long caret = memo->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        const int y = int(memo->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, caret));
        const int height = int(memo->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
        const QRect caretLine(memo->mapToGlobal(QPoint(0, 0)).x(), memo->viewport()->mapToGlobal(QPoint(0, y)).y(),
                              memo->width(), height);
        ASSERT_TRUE(QRect(memo->mapToGlobal(QPoint(0, 0)), memo->size()).contains(caretLine.topLeft()));
        EXPECT_FALSE(note->BodyOnScreen().intersects(caretLine))
            << "the note's top " << note->BodyOnScreen().top() << ", the caret's line at " << caretLine.top();
        const TGlowButton *button = editor->ParamButton();
        const QRect edge(button->mapToGlobal(QPoint(0, 0)), button->size());
        const QPoint tip = note->ArrowTip();
        EXPECT_TRUE(tip.x() >= edge.left() && tip.x() <= edge.right()) << tip.x();
        EXPECT_TRUE(tip.y() == edge.top() || tip.y() == edge.bottom() + 1) << tip.y();
    }
    note->CloseNow();
    Settle();
    p.DeviceCodePageAOS->setFocus();
    editor->FocusEntry();
    Settle();
    EXPECT_FALSE(note->IsShowing());
    // The link of the note (shown again by hand) turns automatic help off.
    ASSERT_TRUE(editor->AutoHelpEnabled());
    note->Tag = QStringLiteral("AutoHelpOpen");
    note->ShowAt(10, 10, QStringLiteral("x <A href=\"AutoHelpOff\">click here</A>"), QString());
    emit note->TextLabel()->anchorClicked(QStringLiteral("AutoHelpOff"));
    EXPECT_FALSE(editor->AutoHelpEnabled());
    editor->AutoHelpMIClick();
    EXPECT_TRUE(editor->AutoHelpEnabled());
}

// The device list greys its entries with the list, and the Test button
// keeps the progress status active for the test's length.
TEST_F(DevicePageTest, TheDeviceListGreysItsEntriesAndTheTestShowsItsProgress)
{
    vylatest::ScriptedUsbBus bus;
    bus.Install();
    bus.AddController("A1B2");
    bus.AddController("C3D4");
    Start();
    TDevicePage &p = *page();
    p.MinimumScanMs = 0;
    p.USB_AORB->click();
    ASSERT_TRUE(PumpUntil([&] { return p.DeviceCount() == 2; }, 5000));
    p.FillDeviceList(false);
    ASSERT_TRUE(p.DeviceListEnabled());
    const QColor black(0, 0, 0), grey(0x80, 0x80, 0x80);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(p.DeviceList->Item(i)->CaptionColor, black);
    p.SetDeviceListEnabled(false);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(p.DeviceList->Item(i)->CaptionColor, grey) << i;
    EXPECT_EQ(p.DevicesLabel->palette().color(QPalette::WindowText), grey);
    EXPECT_EQ(p.DeviceFDDI->palette().color(QPalette::Disabled, QPalette::ButtonText), grey);
    EXPECT_FALSE(p.DeviceFDDI->isEnabled());
    p.SetDeviceListEnabled(true);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(p.DeviceList->Item(i)->CaptionColor, black) << i;
    EXPECT_EQ(p.DevicesLabel->palette().color(QPalette::WindowText), black);

    // The test: no panel answers behind these entries; the progress status
    // is active while it runs and not afterwards.
    TProgressStatus *progress = form->ProgressStatus();
    ASSERT_NE(progress, nullptr);
    progress->OnPanelClick = [](TStatusPanelHost *) {};
    bool activeWhileRunning = false;
    session().OnTestState = [&, previous = session().OnTestState](int state) {
        if (state == 0)
            activeWhileRunning = progress->IsActive();
        if (previous)
            previous(state);
    };
    p.TestExecute();
    EXPECT_TRUE(activeWhileRunning);
    EXPECT_FALSE(progress->OnPanelClick);
    EXPECT_FALSE(progress->HintShown());
    ASSERT_TRUE(PumpUntil([&] { return session().TestState() == 3 || session().TestState() == 4; }, 20000));
    EXPECT_FALSE(progress->IsActive());
    // The window (and its open channel) goes before the bus it reads.
    form.reset();
}

// Every dialog that comes up, noted and closed at once (a box the program
// shows itself, outside the user stand-in, would otherwise wait forever).
class TBoxWatch : public QObject {
public:
    TBoxWatch()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) {
                    seen.append(QString::fromLatin1(dialog->metaObject()->className()) + ": " +
                                dialog->windowTitle());
                    dialog->reject();
                }
        });
        timer_.start();
    }
    QStringList seen;

private:
    QTimer timer_;
};

// A start with nothing connected, whatever port kind was chosen last, asks
// nothing and shows no box: only a request of the user's reports a missing
// device.
TEST_F(DevicePageTest, AStartWithNothingConnectedShowsNoBox)
{
    struct Case {
        const char *name;
        int kind;
        QString port;
        bool unopenableController; // listed on the bus, but it cannot be opened
    } cases[] = {
        {"USB", 1, QString(), false},
        {"USB, a controller without access rights", 1, QString(), true},
        {"serial, no port chosen", 2, QString(), false},
        {"serial, a port that is gone", 2, QStringLiteral("/dev/ttyVY-gone"), false},
        {"Ethernet", 3, QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<vylatest::ScriptedUsbBus> bus;
        if (c.unopenableController) {
            bus.emplace();
            bus->Install();
            vylatest::ScriptedHidInterface hid;
            hid.path = QStringLiteral("/dev/hidraw3");
            hid.serialNumber = QStringLiteral("LOCKED-1");
            hid.openError = EACCES;
            bus->AddHid(hid);
        }
        TMyRegistry registry;
        registry.WriteInteger("PortType", c.kind, "Preferences");
        registry.WriteString("ComPortName", c.port, "Preferences");
        TRecordingUser user;
        TBoxWatch watch;
        form = std::make_unique<TMForm>(QStringList());
        form->CreateQuickAccessMenu();
        form->show();
        ASSERT_TRUE(PumpUntil([&] { return form->IsStarted(); }, 20000));
        // Long enough for the late error box and several looks at the bus.
        QElapsedTimer t;
        t.start();
        PumpUntil([&] { return t.elapsed() > 4000; }, 6000);
        EXPECT_TRUE(user.texts.isEmpty()) << user.texts.join("|").toStdString();
        EXPECT_TRUE(watch.seen.isEmpty()) << watch.seen.join("|").toStdString();
        if (c.kind != 2) {
            EXPECT_EQ(page()->DevicesLabel->text(),
                      c.unopenableController ? "USB device found:"
                                             : c.kind == 1 ? "No USB devices found" : "No Ethernet devices found");
        }
        // A request of the user's does say why nothing happens.
        if (!c.unopenableController && c.kind != 2) {
            page()->MinimumScanMs = 0;
            page()->EnumDevicesAGB->click();
            PumpUntil([&] { return user.texts.size() + watch.seen.size() >= 1; }, 5000);
            EXPECT_EQ(user.texts.size() + watch.seen.size(), 1);
        }
        form.reset();
        Settle();
        registry.WriteInteger("PortType", 2, "Preferences");
        registry.WriteString("ComPortName", QString(), "Preferences");
    }
}

// ------------------------------------------------------- project actions

TEST_F(DevicePageTest, TitleSaveAndReadOnlyFolder)
{
    Start();
    EXPECT_EQ(form->windowTitle(), "Panelsmith");
    const QString path = MakeProject("demo");
    TProjectActions &actions = *form->ProjectActions();
    ASSERT_TRUE(form->LoadProject(path));
    EXPECT_EQ(form->windowTitle(), "demo -- Panelsmith");
    form->EEProm()->SetModified(true);
    EXPECT_EQ(form->windowTitle(), "*demo -- Panelsmith");
    // Busy: the title waits.
    form->BeginBusy();
    form->EEProm()->SetModified(false);
    EXPECT_EQ(form->windowTitle(), "*demo -- Panelsmith");
    form->EndBusy();
    actions.UpdateTitle();
    EXPECT_EQ(form->windowTitle(), "demo -- Panelsmith");
    form->EEProm()->SetModified(true);
    int added = 0;
    actions.AddRecentProject = [&](const QString &) { ++added; };
    EXPECT_TRUE(actions.SaveProject());
    EXPECT_EQ(form->windowTitle(), "demo -- Panelsmith");
    EXPECT_EQ(added, 1);

    // A save into a folder that cannot be written: false, still modified,
    // and the box names the file and the way out. Root may write into any
    // folder of its own; the kernel's folder refuses it as well.
    {
        const bool root = ::geteuid() == 0;
        const QString dir = root ? QStringLiteral("/sys") : vylatest::MakeScratchDir("readonly");
        form->Project()->SetFileName(dir + "/ro.vylp-flash");
        if (!root)
            ::chmod(dir.toLocal8Bit().constData(), 0500);
        form->EEProm()->SetModified(true);
        ui->texts.clear();
        EXPECT_FALSE(actions.SaveProject());
        EXPECT_TRUE(form->Project()->IsModified());
        EXPECT_TRUE(form->windowTitle().startsWith("*"));
        ASSERT_EQ(ui->texts.size(), 1);
        EXPECT_TRUE(ui->texts[0].startsWith("Failed to write data to the file\fThe project could not be saved as <b>" +
                                            dir + "/ro.vylp-flash</b>: "))
            << ui->texts[0].toStdString();
        EXPECT_TRUE(ui->texts[0].endsWith("Use <b>Save As</b> to save the project in a folder you can write to."))
            << ui->texts[0].toStdString();
        if (!root)
            ::chmod(dir.toLocal8Bit().constData(), 0700);
    }

    // Closing: title and panels 4 and 5 empty.
    form->EEProm()->SetModified(false);
    actions.CloseProject();
    EXPECT_EQ(form->windowTitle(), "Panelsmith");
}

// A termination signal (the desktop session's end, a kill) closes the window
// as its close button does: the save question's answer decides, and the
// program stays only where the user chose to keep it. The real signal is
// raised in the process and caught by the program's own handler.
TEST_F(DevicePageTest, ATerminationSignalClosesThroughTheSaveQuestion)
{
    Start();
    const QString path = MakeProject("ended");
    TProjectActions &actions = *form->ProjectActions();
    ASSERT_TRUE(actions.SaveProject());
    auto *request = new TTerminationRequest(*form);
    request->WindowShown();
    auto fileBytes = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    auto change = [&](const char *name) {
        TEEProm &p = *form->EEProm();
        p.graphics.push_back(imagetest::MakeGraphic(name, 2, 16, 16));
        p.graphic_file_infos.push_back(TEEProm::DefaultGraphicFileInfo());
        p.GraphicCount = int32_t(p.graphics.size());
        p.DataChanged();
        p.SetModified(true);
    };
    int asked = 0;
    int answer = IDCANCEL;
    bool secondSignal = false;
    ui->whileOpen = [&](const QString &text) {
        if (!text.startsWith("Save modified project file?\f"))
            return;
        ++asked;
        ui->answers.push_front(answer);
        if (!secondSignal)
            return;
        // Another signal while the question stands: it is read there.
        secondSignal = false;
        const int seen = request->Requests();
        ::raise(SIGTERM);
        EXPECT_TRUE(vylatest::WaitUntil([&] { return request->Requests() > seen; }, 10000));
    };
    auto terminate = [&] {
        asked = 0;
        ASSERT_EQ(::raise(SIGTERM), 0);
    };

    // Cancel keeps the program with its changes; the second signal asks
    // nothing more.
    change("kept");
    const QByteArray before = fileBytes();
    secondSignal = true;
    terminate();
    ASSERT_TRUE(vylatest::WaitUntil([&] { return asked > 0 && !request->IsClosing(); }, 30000));
    EXPECT_EQ(asked, 1) << ui->texts.join("|").toStdString();
    EXPECT_EQ(request->Requests(), 2);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->IsClosing());
    EXPECT_TRUE(form->Project()->IsModified());
    EXPECT_EQ(fileBytes(), before);

    // During a job the request waits for its end: no question, no close.
    form->SetControlsEnabled(false);
    terminate();
    ASSERT_TRUE(vylatest::WaitUntil([&] { return request->IsPending(); }, 30000));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(form->isVisible());
    // Then the question comes, and Yes saves before the window goes.
    answer = IDYES;
    form->SetControlsEnabled(true);
    ASSERT_TRUE(vylatest::WaitUntil([&] { return form->IsClosing(); }, 30000)) << ui->texts.join("|").toStdString();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Project()->IsModified());
    EXPECT_NE(fileBytes(), before);
}

TEST_F(DevicePageTest, OpenStopsWhenTheSaveFailsAndFolderPathsOpenTheDialog)
{
    Start();
    TProjectActions &actions = *form->ProjectActions();
    const QString path = MakeProject("first");
    ASSERT_TRUE(form->LoadProject(path));
    QStringList dialogs;
    QString answer;
    actions.OpenProjectDialog = [&](const QString &folder) {
        dialogs.append(folder);
        return answer;
    };

    // Modified, unnamed, save-as cancelled: nothing opens, nothing is lost.
    form->Project()->file_name.clear();
    form->EEProm()->SetModified(true);
    actions.SaveProjectAsDialog = [] { return false; };
    ui->answers = {IDYES};
    actions.OpenProject(SampleProject());
    EXPECT_TRUE(form->Project()->IsModified());
    EXPECT_EQ(form->Project()->short_name, "first");
    EXPECT_TRUE(dialogs.isEmpty());
    // Cancel: nothing.
    ui->answers = {IDCANCEL};
    actions.OpenProject(SampleProject());
    EXPECT_EQ(form->Project()->short_name, "first");
    // No: the path loads.
    ui->answers = {IDNO};
    actions.OpenProject(SampleProject());
    EXPECT_EQ(form->Project()->short_name, "Sample-QKM75xx");
    EXPECT_FALSE(form->Project()->IsModified());
    // Empty path or a folder: the dialog, there; its empty answer ends it.
    actions.OpenProject(QString());
    const QString folder = QFileInfo(path).absolutePath() + "/";
    actions.OpenProject(folder);
    EXPECT_EQ(dialogs, (QStringList{QString(), folder}));
    answer = path;
    actions.OpenProject(folder);
    EXPECT_EQ(form->Project()->short_name, "first");
}

TEST_F(DevicePageTest, FailedLoadsAndTheCreateQuestion)
{
    Start();
    TProjectActions &actions = *form->ProjectActions();
    const QString bad = vylatest::MakeScratchDir("bad") + "/broken.vylp-flash";
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a project");
    f.close();
    ASSERT_TRUE(form->LoadProject(SampleProject()));
    EXPECT_FALSE(form->LoadProject(bad));
    // A file that cannot be read leaves the open project as it was.
    EXPECT_TRUE(form->Project()->is_open);
    EXPECT_FALSE(form->Project()->IsModified());
    EXPECT_EQ(form->windowTitle(), "Sample-QKM75xx -- Panelsmith");
    actions.CloseProject();
    Settle();
    EXPECT_FALSE(form->Project()->is_open);
    EXPECT_EQ(form->windowTitle(), "Panelsmith");

    // The create question: remembered answers and Cancel.
    TMyRegistry registry;
    std::vector<int> made;
    actions.CreateNewProject = [&](int mode) {
        made.push_back(mode);
        return true;
    };
    registry.WriteInteger("AutoCreateProject", 10, "Messages");
    ui->texts.clear();
    EXPECT_TRUE(actions.AskAutoCreateProject("Adding a macro item needs to create a new project first."));
    EXPECT_EQ(made, std::vector<int>{2});
    EXPECT_TRUE(ui->texts.isEmpty());
    registry.WriteInteger("AutoCreateProject", 0, "Messages");
    ui->answers = {IDCANCEL};
    ui->keys.clear();
    EXPECT_FALSE(actions.AskAutoCreateProject("Adding a macro item needs to create a new project first."));
    ASSERT_EQ(ui->texts.size(), 1);
    EXPECT_TRUE(ui->texts[0].startsWith(
        "Create a new empty project\fAdding a macro item needs to create a new project first.<BR><BR>Click the "
        "<B>Auto-Set</B>"));
    EXPECT_EQ(ui->keys[0], "AutoCreateProject");
    EXPECT_EQ(made.size(), 1u);

    // A new 90-degree project for a 480 x 272 panel, the orientation taken.
    TProjectAttributes a;
    a.type = 1;
    a.targetModel = 55;
    a.width = 480;
    a.height = 272;
    a.orientation = 1;
    ui->answers = {IDYES};
    ui->texts.clear();
    ASSERT_TRUE(actions.LoadProject(QString(), &a)) << ui->texts.join("|").toStdString();
    ASSERT_EQ(ui->texts.size(), 1);
    EXPECT_TRUE(ui->texts[0].startsWith("Change display orientation\f"));
    EXPECT_TRUE(ui->texts[0].contains("90°"));
    EXPECT_EQ(form->Project()->display_width, 272);
    EXPECT_EQ(form->Project()->display_height, 480);
    EXPECT_EQ(form->EEProm()->setup.orientation(), 1u);
    // Remembered: no question.
    registry.WriteInteger("AutoSetOrientation", 10, "Messages");
    ui->texts.clear();
    ASSERT_TRUE(actions.LoadProject(QString(), &a));
    EXPECT_TRUE(ui->texts.isEmpty());
    registry.WriteInteger("AutoSetOrientation", 0, "Messages");
}

// Close (File > Close runs the project actions' Close) leaves nothing of
// the closed project on the Graphics page: its item, colour, dithering and
// start-up buttons wait for a project again, the start-up button is no
// longer down, and the fields are empty, the centred position included.
TEST_F(DevicePageTest, CloseResetsTheGraphicsPagesButtonsAndFields)
{
    TGraphicsPageActions *graphics = StartWithTheSample();
    ASSERT_NE(graphics, nullptr);
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Graphics));
    // A colour picture from a file (its colours and dithering can be
    // chosen), shown centred and made the start-up picture with a click.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(0x30, 0x80, 0xC0));
    const QString png = vylatest::MakeScratchDir("close-reset") + "/shown.png";
    ASSERT_TRUE(picture.save(png, "PNG"));
    if (!graphics->CenterAGB->isChecked())
        graphics->CenterAGB->click();
    ASSERT_EQ(graphics->AddGraphics(false, amDropped, {png}), 1) << ui->texts.join("|").toStdString();
    const int shown = graphics->GraphicCount() - 1;
    graphics->ShowGraphic(shown);
    graphics->SelectColorTag(1);
    TActionUpdater::Instance()->UpdateActionsNow();
    ASSERT_TRUE(graphics->StartupGraphicAGB->isEnabled());
    graphics->StartupGraphicAGB->click();
    ASSERT_EQ(form->Graphics()->GetStartupPicture().index, shown);
    TActionUpdater::Instance()->UpdateActionsNow();

    struct Button {
        const char *name;
        TGlowButton *button;
    } const buttons[] = {{"Save As", graphics->SaveAsAGB},    {"Remove", graphics->RemoveAGB},
                         {"Reload", graphics->ReloadAGB},     {"Colors", graphics->ColorAGB},
                         {"Dithering", graphics->DitherAGB},  {"Startup", graphics->StartupGraphicAGB}};
    for (const Button &b : buttons)
        ASSERT_TRUE(b.button->isEnabled()) << b.name;
    ASSERT_TRUE(graphics->StartupGraphicAGB->Down());
    ASSERT_NE(graphics->XPosAOSE->Value(), 0);
    ASSERT_FALSE(graphics->GraphNameAOE->Text().isEmpty());

    ui->answers = {IDNO}; // the changed project is not saved
    form->ProjectActions()->CloseProject();
    Settle();
    TActionUpdater::Instance()->UpdateActionsNow();
    ASSERT_FALSE(form->Project()->is_open);
    for (const Button &b : buttons)
        EXPECT_FALSE(b.button->isEnabled()) << b.name;
    EXPECT_FALSE(graphics->StartupGraphicAGB->Down());
    struct Field {
        const char *name;
        TKitSpinEdit *field;
    } const fields[] = {{"X", graphics->XPosAOSE},
                        {"Y", graphics->YPosAOSE},
                        {"Frame", graphics->FrameNumberAOSE},
                        {"Repetitions", graphics->RepetitionsAOSE},
                        {"Index", graphics->GraphicListIndexASE}};
    for (const Field &f : fields)
        EXPECT_EQ(f.field->Value(), 0) << f.name;
    EXPECT_TRUE(graphics->GraphNameAOE->Text().isEmpty());
    EXPECT_EQ(graphics->StartupGraphicLabel->html(),
              "<font color=\"#808080\">No startup graphic<br>No graphic loaded</font>");
}

TEST_F(DevicePageTest, ACommandLineProjectLoadsAfterShowAndTheCloseQueryAsks)
{
    const QString path = vylatest::MakeScratchDir("cmdline") + "/p.vylp-flash";
    ASSERT_TRUE(QFile::copy(SampleProject(), path));
    Start({"--", path});
    EXPECT_TRUE(PumpUntil([&] { return form->windowTitle() == "p -- Panelsmith"; }, 60000))
        << form->windowTitle().toStdString();
    ASSERT_TRUE(form->LoadProject(SampleProject()));
    form->EEProm()->SetModified(true);
    ui->answers = {IDCANCEL};
    EXPECT_FALSE(form->FormCloseQuery());
    ui->answers = {IDNO};
    EXPECT_TRUE(form->FormCloseQuery());
}

// ------------------------------------------------------- documentation

TEST_F(DevicePageTest, PdfDocumentationOpensThroughTheDesktop)
{
    Start();
    // The box names the file it could not show.
    const auto kBox = [](const QString &file) {
        return "Failed to display PDF file\fEither the file does not exist or the desktop's PDF viewer is not working "
               "properly.\n\nFile: '" + file + "'";
    };
    const QString folder = vylatest::MakeScratchDir("pdf");
    ui->texts.clear();
    EXPECT_FALSE(OpenPdf(folder + "/missing.pdf"));
    ASSERT_EQ(ui->texts.size(), 1);
    EXPECT_EQ(ui->texts[0], kBox(folder + "/missing.pdf"));
    EXPECT_FALSE(ui->waitCursor);
    EXPECT_GE(ui->waitCursorShown, 1);

    // An existing file goes to the desktop's opener (a recording one here).
    const QString log = folder + "/opened.log";
    QFile script(folder + "/xdg-open");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + QFile::encodeName(log) + "\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile pdf(folder + "/doc.pdf");
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n");
    pdf.close();
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(folder) + ":" + oldPath);
    ui->texts.clear();
    EXPECT_TRUE(OpenPdf(folder + "/doc.pdf"));
    qputenv("PATH", oldPath);
    EXPECT_TRUE(ui->texts.isEmpty());
    EXPECT_TRUE(PumpUntil([&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("doc.pdf");
    }, 60000));

    // Ctrl+Shift+F1 opens the command reference on the Device page only
    // (the build ships no PDF yet: the box).
    auto *other = new TRibbonPage("Other");
    ASSERT_TRUE(form->AddRibbonPage(RibbonPage::Graphics, other));
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Graphics));
    ui->texts.clear();
    action("OpenDocumentationA")->trigger();
    EXPECT_TRUE(ui->texts.isEmpty());
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    action("OpenDocumentationA")->trigger();
    ASSERT_EQ(ui->texts.size(), 1);
    EXPECT_EQ(ui->texts[0], kBox(DocumentationRoot() + "Color Vyla Commands.pdf"));
    EXPECT_EQ(action("OpenDocumentationA")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F1));

    // SelectHelpAPM: the colour reference as Ctrl+Shift+F1 does, the older
    // controllers' reference on any page.
    QMenu *help = DocumentationMenu(*form);
    ASSERT_TRUE(help);
    ASSERT_EQ(help->actions().size(), 2);
    EXPECT_EQ(help->actions()[1]->text(), "Vyla C&ommands for QKT6320 and Lower");
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Graphics));
    ui->texts.clear();
    help->actions()[0]->trigger();
    EXPECT_TRUE(ui->texts.isEmpty());
    help->actions()[1]->trigger();
    ASSERT_EQ(ui->texts.size(), 1);
    EXPECT_EQ(ui->texts[0], kBox(DocumentationRoot() + "Vyla Commands.pdf"));
}

// ------------------------------------------------------------- drops

TEST_F(DevicePageTest, FilesDroppedOnTheCommandEditor)
{
    Start();
    const QString path = MakeProject("dropped");
    form->ProjectActions()->CloseProject();
    ASSERT_FALSE(form->Project()->is_open);
    TFileDropTarget *target = form->DropTarget("CommandJDF");
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->IsEnabled());
    QWidget *memo = static_cast<QAbstractScrollArea *>(target->Control())->viewport();
    auto drop = [&](const QStringList &files) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &f : files)
            urls << QUrl::fromLocalFile(f);
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        enter.ignore();
        QCoreApplication::sendEvent(memo, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        QCoreApplication::sendEvent(memo, &event);
        return event.isAccepted();
    };

    // One project file: opened as the project, after the drop has ended.
    const QString before = form->CommandEditors()->Frame(0)->EntryAM()->text();
    ASSERT_TRUE(drop({path}));
    EXPECT_FALSE(form->Project()->is_open);
    EXPECT_EQ(form->DroppedProjectFile(), path);
    EXPECT_TRUE(PumpUntil([&] { return form->Project()->is_open; }, 60000));
    EXPECT_EQ(form->Project()->file_name, path);
    EXPECT_EQ(form->CommandEditors()->Frame(0)->EntryAM()->text(), before);

    // A command file loads into the entry; two files are refused.
    const QString folder = vylatest::MakeScratchDir("drops");
    QFile cmd(folder + "/hello.txt");
    ASSERT_TRUE(cmd.open(QIODevice::WriteOnly));
    cmd.write("\"Dropped text\"\r\n");
    cmd.close();
    EXPECT_FALSE(drop({cmd.fileName(), path}));
    ASSERT_TRUE(drop({cmd.fileName()}));
    EXPECT_TRUE(form->CommandEditors()->Frame(0)->EntryAM()->text().contains("Dropped text"));
}

// --------------------------------------------------------- the File page

TEST_F(DevicePageTest, TheFilePageServesTheProjectActions)
{
    TFileFrame *frame = StartWithTheFilePage();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(form->ProjectActions()->AddRecentProject);

    // An open request of the page goes through the project actions.
    frame->OnOpenProject(SampleProject());
    EXPECT_EQ(form->Project()->short_name, "Sample-QKM75xx");
    EXPECT_EQ(frame->GetMostRecentProject(), SampleProject());
    // The page's Save and Close items reach the window's actions.
    form->EEProm()->SetModified(true);
    TActionUpdater::Instance()->UpdateActionsNow();
    frame->ActivateMenuEntry(TFileFrame::meSave);
    EXPECT_FALSE(form->Project()->IsModified());
    frame->ActivateMenuEntry(TFileFrame::meClose);
    EXPECT_FALSE(form->Project()->is_open);
    EXPECT_EQ(form->windowTitle(), "Panelsmith");
}

// A project read back from the panel while the File view is up (Read on the
// quick-access toolbar, no project open) keeps the panel's controller, not
// the one the view found when it opened.
TEST_F(DevicePageTest, AProjectReadBackUnderTheFileViewKeepsThePanelsController)
{
    TFileFrame *frame = StartWithTheFilePage();
    ASSERT_NE(frame, nullptr);
    TDevice &device = *form->Device();
    if (frame->isVisible())
        HideFilePage(*form, true);
    ASSERT_TRUE(form->LoadProject(SampleProject())) << ui->texts.join("|").toStdString();
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    action("RunSimulatorA")->trigger();
    ASSERT_NE(TSimulator::Current(), nullptr) << ui->texts.join("|").toStdString();
    ASSERT_TRUE(PumpUntil([&] { return connectionState == 5 && Enabled("WriteProjectA"); }, 60000));
    ui->texts.clear();
    page()->WriteProjectDeviceAGB->click();
    ASSERT_TRUE(PumpUntil([&] { return !ui->texts.isEmpty(); }));
    ASSERT_TRUE(ui->texts.last().startsWith("Project successfully written\f")) << ui->texts.join("|").toStdString();
    ASSERT_TRUE(PumpUntil([&] { return session().IsIdle(); }));

    // Another controller's project, closed: its controller is the target
    // when the view opens.
    ASSERT_TRUE(form->LoadProject(vylatest::CopyOfSample("Sample-QKT63xx.vylp-flash")));
    ASSERT_EQ(device.project_model, 38);
    TActionUpdater::Instance()->UpdateActionsNow();
    ShowFilePage(*form);
    frame->ActivateMenuEntry(TFileFrame::meClose);
    ASSERT_FALSE(form->Project()->is_open);
    ShowFilePage(*form, TFileFrame::PageNew);
    ASSERT_TRUE(frame->isVisible());

    // The write restarted the firmware; on a busy machine it may still be
    // coming up.
    ASSERT_TRUE(PumpUntil([&] { return session().Commands().SendNop() == go_ack; }, 60000));
    ui->texts.clear();
    ASSERT_TRUE(PumpUntil([&] { return Enabled("ReadProjectA"); }, 60000));
    action("ReadProjectA")->trigger();
    ASSERT_TRUE(PumpUntil([&] { return form->Project()->is_open && session().IsIdle(); }, 60000))
        << ui->texts.join("|").toStdString();
    EXPECT_EQ(device.project_model, 55);
    // This window has no Graphics page to go to: the view stays until a tab
    // leaves it.
    ASSERT_TRUE(frame->isVisible());
    TRibbonPager *pager = form->Pager();
    const QRect tab = pager->TabRect(form->PagerIndexOf(RibbonPage::Device)).translated(-pager->TabRow()->pos());
    QTest::mouseClick(pager->TabRow(), Qt::LeftButton, {}, tab.center());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(device.project_model, 55);
    EXPECT_EQ(form->EEProm()->GetTargetName(), QByteArray("QKM7550"));
    action("RunSimulatorA")->trigger();
}

// The graphic preview's Send into the simulator shows its transfer on the
// status bar like the other transfers, with the screenshot's own hint.
TEST_F(DevicePageTest, TheGraphicPreviewsSendShowsItsTransferOnTheStatusBar)
{
    TGraphicsPageActions *graphics = StartWithTheSample();
    ASSERT_NE(graphics, nullptr);
    ASSERT_GT(graphics->GraphicCount(), 0);
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    action("RunSimulatorA")->trigger();
    ASSERT_TRUE(PumpUntil([&] { return connectionState == 5; }, 60000)) << connectionState;
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Graphics));

    TProgressStatus *status = form->ProgressStatus();
    ASSERT_NE(status, nullptr);
    TMainStatusPanel *panel = form->StatusBar()->Panel(6);
    struct TSeen {
        int percent;
        QString title, notes, keepWorking;
    };
    std::vector<TSeen> seen;
    auto previous = session().OnJobProgress;
    session().OnJobProgress = [&](int percent) {
        if (previous)
            previous(percent);
        seen.push_back({percent, panel->HintTitle(), panel->HintNotes(), status->BackgroundHintText});
    };
    TPreviewFrame *frame = graphics->PreviewFrame;
    ASSERT_TRUE(PumpUntil([&] {
        frame->UpdateActions();
        return frame->SendAction()->isEnabled();
    }, 60000));
    // The preview takes the panel's size when it differs.
    ui->defaultAnswer = IDYES;
    ui->texts.clear();
    frame->SendAction()->trigger();
    ASSERT_TRUE(PumpUntil([&] { return !seen.empty() && seen.back().percent == -1; }))
        << ui->texts.join("|").toStdString();
    ui->defaultAnswer = IDOK;
    session().OnJobProgress = previous;

    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[seen.size() - 2].percent, 100);
    for (const TSeen &s : seen) {
        if (s.percent < 0)
            continue;
        SCOPED_TRACE(s.percent);
        EXPECT_EQ(s.title, "Transferring Data");
        EXPECT_EQ(s.notes, "Data is currently transferred to the Vyla panel.");
        EXPECT_EQ(s.keepWorking, "Keep working while the screenshot<br>is transferred in the background.");
    }
    // Done: the panel is free again and no error was shown.
    EXPECT_EQ(status->LastPercent(), -1);
    EXPECT_EQ(panel->PanelText(), "");
    for (const QString &text : ui->texts)
        EXPECT_FALSE(text.startsWith("Communication error")) << text.toStdString();

    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    ASSERT_TRUE(PumpUntil([&] { return Enabled("RunSimulatorA"); }, 60000));
    action("RunSimulatorA")->trigger();
    EXPECT_FALSE(TDevicePage::LastSimulatorState());
}

} // namespace


// ------------------------------------------------------------ the Java App

TEST_F(DevicePageTest, AProjectsJavaAppIsAskedForBeforeAWriteAndKeptWithTheFile)
{
    TMForm::ClearRegisteredSteps();
    RegisterJavaPageSteps();
    Start();
    TJavaIDECore *core = JavaIdeCoreOf(*form);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(GetJavaAppProvider(), core);

    const QString path = MakeProject("javaapp");
    ASSERT_TRUE(form->LoadProject(path)) << ui->texts.join("|").toStdString();
    EXPECT_TRUE(core->IsJavaEnabled()) << "the sample's controller runs Java";
    const QString source = QFileInfo(path).absolutePath() + "/Main.java";
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("public class Main { public static void main(String[] a) {} }\n");
    }
    TJavaProject &app = core->Project();
    ASSERT_TRUE(app.CreateJavaApp("Clock", false));
    ASSERT_NE(app.AddFile(source, true), nullptr);
    app.SetMainClass(source);
    EXPECT_TRUE(form->EEProm()->modified) << "a new App marks the project modified";

    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    action("RunSimulatorA")->trigger();
    ASSERT_NE(TSimulator::Current(), nullptr) << ui->texts.join("|").toStdString();
    ASSERT_TRUE(PumpUntil([&] { return connectionState == 5; }, 5000)) << connectionState;
    ASSERT_TRUE(PumpUntil([&] { return Enabled("WriteProjectA"); }, 5000));

    // Not built yet: the write asks, and Cancel writes nothing.
    ui->texts.clear();
    ui->answers = {IDCANCEL};
    page()->WriteProjectDeviceAGB->click();
    Settle();
    ASSERT_FALSE(ui->texts.isEmpty());
    EXPECT_EQ(ui->texts.first(), QString("Java Binary not up to date\fDo you want to build the Java Binary?"));
    EXPECT_EQ(ui->keys.first(), QString("AskForCompilationOnProjectWrite"));
    EXPECT_EQ(ui->texts.size(), 1) << ui->texts.join("|").toStdString();
    EXPECT_FALSE(form->EEProm()->ImagePresent && ui->texts.last().startsWith("Project successfully written"));

    // No: the write goes on without a Java section, to the panel's Java
    // check, which this simulator's firmware does not answer yet.
    ui->texts.clear();
    ui->answers = {IDNO};
    ASSERT_TRUE(PumpUntil([&] { return Enabled("WriteProjectA"); }, 5000));
    page()->WriteProjectDeviceAGB->click();
    ASSERT_TRUE(PumpUntil([&] { return ui->texts.size() >= 2; })) << ui->texts.join("|").toStdString();
    EXPECT_TRUE(ui->texts[1].startsWith("Project successfully written\f")
                || ui->texts[1] == QString("Java Command Error\fFirmware doesn't acknowlede Java command."))
        << ui->texts.join("|").toStdString();
    ASSERT_TRUE(PumpUntil([&] { return session().IsIdle(); }));

    // Saved and opened again, the App comes back with its file and main class.
    ui->answers = {IDNO};
    ASSERT_TRUE(form->Project()->Save(path)) << ui->texts.join("|").toStdString();
    app.ClearJavaApp();
    ASSERT_TRUE(form->LoadProject(path)) << ui->texts.join("|").toStdString();
    ASSERT_TRUE(app.HasJavaApp());
    EXPECT_EQ(app.AppName(), QString("Clock"));
    ASSERT_EQ(app.Files().size(), 1u);
    EXPECT_EQ(app.Files()[0]->FFullName, QDir::cleanPath(source));
    EXPECT_EQ(app.MainClassName(), QString("Main"));

    // Closing the project empties the App.
    form->ProjectActions()->CloseProject();
    Settle();
    EXPECT_FALSE(app.HasJavaApp());

    action("RunSimulatorA")->trigger();
    form.reset();
    EXPECT_EQ(GetJavaAppProvider(), nullptr);
    TMForm::ClearRegisteredSteps();
}
