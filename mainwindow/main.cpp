// VylaStudio: the main program.
#include "command_editor/hints/CmdModeForm.h"
#include "foundation/CommandLine.h"
#include "mainwindow/MainApplication.h"
#include "mainwindow/FontPageActions.h"
#include "mainwindow/MsgPageActions.h"
#include "mainwindow/MainFilePage.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/StepList.h"
#include "mainwindow/dialogs/DialogSteps.h"
#include "mainwindow/dialogs/FileIO.h"
#include "mainwindow/dialogs/MyOptions.h"
#include "mainwindow/dialogs/SimulatorOptions.h"
#include "ui/MsgBox.h"
#include "ui/ProgramIcon.h"
#include "ui/Popup.h"
#include "ui/ShowWait.h"
#include "ui/Styles.h"
#include "ui/ThreadSave.h"
#include "platform/SharedMailslot.h"
#include "ui/kit/Actions.h"
#include "ui/kit/OfficeHint.h"
#include "ui/dialogs/ColorPickerForm.h"
#include "ui/dialogs/DirectoryDialog.h"
#include "device/session/DeviceComm.h"
#include "device/sim/Simulator.h"
#include "device/sim/windows/SimForm.h"

#include <QSocketNotifier>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int terminationPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(terminationPipe[1], &c, 1);
}

// The end of the desktop session (or a kill without -9) closes the main
// window as the user would, so that the program leaves nothing behind.
std::unique_ptr<QSocketNotifier> CloseOnTerminationSignal(QWidget *window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, terminationPipe) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(terminationPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, window, [window] {
        char c[16];
        while (::read(terminationPipe[0], c, sizeof c) > 0) {
        }
        window->close();
    });
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    return notifier;
}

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
        TMForm::InstallDeviceParts(true);
        TStepList forms(QStringLiteral("Forms"), kForms);
        RegisterFilePageSteps();
        RegisterFontPageSteps();
        RegisterMsgPageSteps();
        forms.BindAction("TMForm", [&] { mainForm = std::make_unique<TMForm>(QApplication::arguments().mid(1)); });
        forms.BindAction("TQAT_MenuForm", [&] { mainForm->CreateQuickAccessMenu(); });
        forms.BindAction("TStylesForm", [&] { styles = std::make_unique<TStylesForm>(); });
        forms.BindAction("TFileIO", [&] { fileIO = std::make_unique<TFileIO>(); });
        forms.BindAction("TPopup", [&] { popup = std::make_unique<TPopup>(mainForm.get()); });
        forms.BindAction("TShowWait", [&] { showWait = std::make_unique<TShowWait>(mainForm.get()); });
        // The send-mode menu of the device-commands page (opened by its Mode button).
        std::unique_ptr<TCmdModeForm> cmdModeForm;
        forms.BindAction("TCmdModeForm", [&] { cmdModeForm = std::make_unique<TCmdModeForm>(mainForm.get()); });
        forms.BindAction("TColorPickerForm", [&] { colorPicker = std::make_unique<TColorPickerForm>(mainForm.get()); });
        forms.BindAction("TDirectoryDialog", [&] { directoryDialog = std::make_unique<TDirectoryDialog>(); });
        // The simulator window (its inputs and keyboard windows are its own);
        // every simulator the program starts shows itself in it.
        forms.BindAction("TSimForm", [&] {
            simForm = std::make_unique<TSimForm>();
            SetSimForm(simForm.get());
            TSimulator::SetProgramWindows(simForm.get());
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
        forms.Run();
        mainForm->show();
        const std::unique_ptr<QSocketNotifier> termination = CloseOnTerminationSignal(mainForm.get());
        const int rc = app.exec();
        (void)rc;
        directoryDialog.reset();
        fileIO.reset();
        colorPicker.reset();
        showWait.reset();
        // A child of the main window: freed before it, not twice.
        cmdModeForm.reset();
        popup.reset();
        styles.reset();
        mainForm.reset();
        // After the main window, which ends the simulator shown in it.
        TSimulator::SetProgramWindows(nullptr);
        if (TMyOptions *options = MyOptions())
            options->SetSimulatorOptions(nullptr);
        simOptions.reset();
        simForm.reset();
    } catch (...) {
        TMainApplication::ShowException(std::current_exception());
    }
    return 0;
}
