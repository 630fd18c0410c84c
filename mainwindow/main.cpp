// VylaStudio: the main program.
#include "command_editor/hints/CmdModeForm.h"
#include "fonts/convert_dialog/FilterEditingUi.h"
#include "foundation/CommandLine.h"
#include "foundation/MyRegistry.h"
#include "mainwindow/MainApplication.h"
#include "mainwindow/fonts_page/FontPageActions.h"
#include "mainwindow/commands_page/CommandEditorSteps.h"
#include "mainwindow/java_page/JavaPageSteps.h"
#include "mainwindow/settings_page/SettingsPageSteps.h"
#include "mainwindow/graphics_page/GraphicsPage.h"
#include "mainwindow/items_page/MsgPageActions.h"
#include "mainwindow/MainFilePage.h"
#include "mainwindow/MainHelp.h"
#include "mainwindow/MainProgramUpdate.h"
#include "mainwindow/MainUsbDriver.h"
#include "mainwindow/dialogs/UpdateForm.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/StepList.h"
#include "mainwindow/TerminationRequest.h"
#include "mainwindow/dialogs/DialogSteps.h"
#include "mainwindow/filepage/DesktopIntegration.h"
#include "mainwindow/dialogs/FileIO.h"
#include "mainwindow/dialogs/MyOptions.h"
#include "mainwindow/dialogs/SimulatorOptions.h"
#include "settings/device_properties/DevicePropertiesForm.h"
#include "settings/pages/SettingsFileDialogs.h"
#include "ui/MsgBox.h"
#include "ui/ProgramIcon.h"
#include "ui/Popup.h"
#include "ui/ShowWait.h"
#include "ui/Styles.h"
#include "ui/ThreadSave.h"
#include "platform/SharedMailslot.h"
#include "platform/crash/CrashHandler.h"
#include "ui/crash/CrashReportOffer.h"
#include "ui/kit/Actions.h"
#include "ui/kit/OfficeHint.h"
#include "ui/dialogs/ColorPickerForm.h"
#include "ui/dialogs/DirectoryDialog.h"
#include "device/session/DeviceComm.h"
#include "device/sim/Simulator.h"
#include "device/sim/windows/SimForm.h"
#include "fonts/convert_dialog/FontForm.h"
#include "fonts/convert_dialog/FontFormConvertDialog.h"
#include "graphics/import/dialog/GraphicFileForm.h"
#include "graphics/import/widgets/ImageSources.h"
#include "graphics/preview/SizeMenu.h"
#include "graphics/table/MyGraphics.h"

#include <csignal>
#include <memory>

namespace {

// The forms of the program in their order of creation; each part of the
// program that brings a form binds it here.
const QStringList kForms{
    "TMForm", "TStylesForm", "TStartupPictureForm", "TSizeMenuF", "TQAT_MenuForm", "TMoveForm", "TGraphicFileForm",
    "TFileIO", "TSerialSettingsForm", "TDeviceMenuForm", "TPopup", "TDevicePropertiesForm", "TShowWait",
    "TCmdModeForm", "TColorPickerForm", "TUpdateForm", "TDirectoryDialog", "TScreenForm", "TFontForm",
    "TFontRefreshForm", "TSimForm", "TSimInputForm", "TSimKeyboardForm", "TFileSelectListForm", "TBreakPropForm",
    "TBreaksForm", "TDiffTimeForm", "TInfoForm"};

// The options dialog's Simulator page works on the simulator window's
// settings.
class TSimFormOptions : public ISimulatorOptions {
public:
    explicit TSimFormOptions(TSimForm &form) : form_(form) {}
    bool GetMuted() const override { return form_.GetToneMute(); }
    void SetMuted(bool on) override { form_.SetToneMute(on); }
    int GetVolume() const override { return form_.GetVolume(); }
    void SetVolume(int volume) override { form_.SetVolume(volume); }
    bool GetSineWave() const override { return form_.GetSineWave(); }
    void SetSineWave(bool on) override { form_.SetSineWave(on); }
    bool GetAntiAliasing() const override { return form_.GetAntiAlias(); }
    void SetAntiAliasing(bool on) override { form_.SetAntiAlias(on); }
    bool GetBacklightSimulation() const override { return form_.GetSimulateBacklight(); }
    void SetBacklightSimulation(bool on) override { form_.SetSimulateBacklight(on); }
    void TestTone() override { form_.TestTone(); }

private:
    TSimForm &form_;
};

} // namespace

int main(int argc, char **argv)
{
    InstallCrashHandler(QStringLiteral("VylaStudio"), TMyRegistry::SettingsFolder());
    // Started by the loader, the program inherits its output; once the
    // launcher stops reading, a warning on stderr must not end the program.
    ::signal(SIGPIPE, SIG_IGN);
    TSharedMailslot::PrepareRuntimeDirectory();
    TMainApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VylaStudio"));
    QApplication::setOrganizationName(QStringLiteral("Talvener"));
    InitDebugAreas(QApplication::arguments());
    InitUserInterface();
    SetProgramIcon();
    try {
        // The application's hint window and action updates exist before any form.
        TOfficeHint::Install();
        TActionUpdater actionUpdater;
        std::unique_ptr<TMForm> mainForm;
        std::unique_ptr<TStylesForm> styles;
        std::unique_ptr<TPopup> popup;
        std::unique_ptr<TShowWait> showWait;
        std::unique_ptr<TColorPickerForm> colorPicker;
        std::unique_ptr<TDirectoryDialog> directoryDialog;
        std::unique_ptr<TSimForm> simForm;
        std::unique_ptr<TSimFormOptions> simOptions;
        std::unique_ptr<TFileIO> fileIO;
        RegisterProgramDialogSteps();
        RegisterProgramUpdateSteps();
        TMForm::InstallDeviceParts(true);
        TStepList forms(QStringLiteral("Forms"), kForms);
        // The File page registers the project type and reports recent files through it.
        TDesktopIntegration desktop;
        FilePageDesktop() = &desktop;
        RegisterFilePageSteps();
        RegisterHelpSteps();
        RegisterUsbDriverSteps();
        RegisterFontPageSteps();
        RegisterCommandEditorSteps();
        RegisterJavaPageSteps();
        RegisterSettingsPageSteps();
        // The font page's conversion roads open the dialog made at "TFontForm";
        // the page decides at its creation whether those roads exist.
        TFontFormConvertDialog convertDialog([&mainForm]() -> TFontItems * {
            TFontPageActions *fonts = mainForm ? FontPageActionsOf(*mainForm) : nullptr;
            return fonts ? fonts->Items() : nullptr;
        });
        TFontPageActions::RegisterConvertDialog([&convertDialog](TMForm &) { return &convertDialog; });
        RegisterGraphicsPageSteps();
        RegisterMsgPageSteps();
        // Reports of earlier crashes of any of the programs, once the window shows.
        TMForm::RegisterStep(QStringLiteral("AfterShow"), QStringLiteral("crash report"), [](TMForm &form) {
            OfferCrashReports(&form);
            return true;
        });
        // The termination signals are caught from the moment the window
        // exists (it registers in its group while it is made), so that an end
        // asked for during the start-up still leaves nothing behind.
        TTerminationRequest *termination = nullptr;
        forms.BindAction("TMForm", [&] {
            mainForm = std::make_unique<TMForm>(QApplication::arguments().mid(1));
            termination = new TTerminationRequest(*mainForm);
        });
        forms.BindAction("TQAT_MenuForm", [&] { mainForm->CreateQuickAccessMenu(); });
        forms.BindAction("TStylesForm", [&] { styles = std::make_unique<TStylesForm>(); });
        forms.BindAction("TFileIO", [&] {
            fileIO = std::make_unique<TFileIO>();
            // The conversion dialog's filter and sample-text files, and the
            // settings pages' settings, key-assignment and port-assignment files.
            auto open = [](int kind) {
                TFileIO *io = FileIO();
                if (!io)
                    return QString();
                io->MultiSelect = false;
                return io->OpenDialog(kind);
            };
            auto save = [](int kind) { return FileIO() ? FileIO()->SaveDialog(kind) : QString(); };
            SetFilterFileDialogs({open, save});
            SetSettingsFileDialogs({open, save});
        });
        forms.BindAction("TPopup", [&] { popup = std::make_unique<TPopup>(mainForm.get()); });
        forms.BindAction("TShowWait", [&] { showWait = std::make_unique<TShowWait>(mainForm.get()); });
        // The panel properties dialog: one for the run, reached through its
        // accessor by the Properties command and the device link.
        std::unique_ptr<TDevicePropertiesForm> deviceProperties;
        forms.BindAction("TDevicePropertiesForm", [&] {
            if (TDeviceComm *session = mainForm->DeviceComm())
                deviceProperties =
                    std::make_unique<TDevicePropertiesForm>(*session, mainForm->EEProm(), mainForm.get());
        });
        // The send-mode menu of the device-commands page (opened by its Mode button).
        std::unique_ptr<TCmdModeForm> cmdModeForm;
        forms.BindAction("TCmdModeForm", [&] { cmdModeForm = std::make_unique<TCmdModeForm>(mainForm.get()); });
        forms.BindAction("TColorPickerForm", [&] { colorPicker = std::make_unique<TColorPickerForm>(mainForm.get()); });
        forms.BindAction("TDirectoryDialog", [&] { directoryDialog = std::make_unique<TDirectoryDialog>(); });
        forms.BindAction("TFontRefreshForm", [&] {
            if (TFontPageActions *fonts = FontPageActionsOf(*mainForm))
                fonts->CreateRefreshForm();
        });
        // The one preview-size menu of the graphic and font previews, and the
        // one Select Image Area dialog of the picture import.
        std::unique_ptr<TSizeMenuF> sizeMenu;
        std::unique_ptr<TGraphicFileForm> graphicFileForm;
        forms.BindAction("TSizeMenuF", [&] { sizeMenu = std::make_unique<TSizeMenuF>(); });
        forms.BindAction("TGraphicFileForm", [&] {
            TMForm *main = mainForm.get();
            graphicFileForm = std::make_unique<TGraphicFileForm>(*main->EEProm(), main);
            graphicFileForm->DisplaySize = [main] {
                const TMyGraphics *graphics = main->Graphics();
                return graphics != nullptr ? QSize(graphics->DisplayWidth, graphics->DisplayHeight) : QSize(640, 480);
            };
            graphicFileForm->TempGraphPath = [] {
                return MyOptions() != nullptr ? MyOptions()->Options().TempGraphPath : QString();
            };
            // The screenshot source reads the panel through this dialog.
            if (TImageSources *sources = main->ImageSources()) {
                sources->Dialog = graphicFileForm.get();
                graphicFileForm->OnStartScreenshotRead = [main] {
                    if (TImageSources *s = main->ImageSources())
                        s->StartScreenshotRead();
                };
            }
        });
        // The simulator window (its inputs and keyboard windows are its own);
        // every simulator the program starts shows itself in it.
        forms.BindAction("TSimForm", [&] {
            simForm = std::make_unique<TSimForm>();
            SetSimForm(simForm.get());
            TSimulator::SetProgramWindows(simForm.get());
            // The main window's zoom keys reach the simulator's display while
            // its window is the active one.
            // SimForm() forgets the window when it is destroyed.
            SetSimulatorZoomTarget([]() -> ISimulatorPreview * {
                TSimForm *form = SimForm();
                return form && form->isActiveWindow() ? form->Preview() : nullptr;
            });
            TMForm *main = mainForm.get();
            simForm->OnStopMacro = [main] { return main->DeviceComm() != nullptr && main->DeviceComm()->SendNopQuietly(); };
            simForm->SetKeyboardScanHandler([main](int keyboard, int report) {
                return main->DeviceComm() != nullptr && main->DeviceComm()->SetKeyboardScan(keyboard, report);
            });
            if (TMyOptions *options = MyOptions()) {
                simOptions = std::make_unique<TSimFormOptions>(*simForm);
                options->SetSimulatorOptions(simOptions.get());
                options->OnResetWindowLayout = [main] { main->ResetWindowLayout(); };
            }
            main->AddResetLayoutHook([] {
                if (TSimulator *simulator = TSimulator::Current())
                    simulator->ArrangeWindows(false);
            });
        });
        // The font conversion dialog: one for the run, hidden until a font
        // road opens it.
        std::unique_ptr<TFontForm> fontForm;
        forms.BindAction("TFontForm", [&] {
            fontForm = std::make_unique<TFontForm>(mainForm.get());
            SetFontForm(fontForm.get());
            mainForm->AddResetLayoutHook([form = fontForm.get()] { form->ResetLayout(); });
        });
        // The update wizard, a child of the main window; the program update
        // drives it.
        forms.BindAction("TUpdateForm", [&] { SetMainUpdateWizard(new TUpdateForm(mainForm.get())); });
        forms.Run();
        mainForm->show();
        if (termination)
            termination->WindowShown();
        const int rc = app.exec();
        (void)rc;
        directoryDialog.reset();
        fileIO.reset();
        colorPicker.reset();
        showWait.reset();
        deviceProperties.reset();
        // A child of the main window: freed before it, not twice.
        cmdModeForm.reset();
        fontForm.reset();
        if (TImageSources *sources = mainForm ? mainForm->ImageSources() : nullptr)
            sources->Dialog = nullptr;
        graphicFileForm.reset();
        popup.reset();
        styles.reset();
        mainForm.reset();
        TFontPageActions::RegisterConvertDialog(nullptr);
        // After the preview frames of the main window, which show it.
        sizeMenu.reset();
        // After the main window, which ends the simulator shown in it.
        TSimulator::SetProgramWindows(nullptr);
        SetSimulatorZoomTarget(nullptr);
        if (TMyOptions *options = MyOptions())
            options->SetSimulatorOptions(nullptr);
        simOptions.reset();
        simForm.reset();
        FilePageDesktop() = nullptr;
    } catch (...) {
        TMainApplication::ShowException(std::current_exception());
    }
    return 0;
}
