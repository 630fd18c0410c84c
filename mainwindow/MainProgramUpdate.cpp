#include "mainwindow/MainProgramUpdate.h"

#include "device/jobs/UsbDriver.h"
#include "device/link/widgets/FlashProgressForm.h"
#include "device/session/DeviceComm.h"
#include "foundation/ProgramOptions.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/dialogs/MyOptions.h"
#include "mainwindow/update/ProgramUpdate.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

struct TMainUpdate {
    std::unique_ptr<TProgramUpdate> update;
    IUpdateWizard *wizard = nullptr;
    QTimer startTimer; // retries the start while the window is busy
    bool startupUpdateStarted = false;
};

std::unique_ptr<TMainUpdate> &State()
{
    static std::unique_ptr<TMainUpdate> state;
    return state;
}

// A transfer that the user cannot cancel holds a restart back; the device
// session knows which transfer runs and whether it may be cancelled.
bool TransferRunning(TMForm &form)
{
    if (const TDeviceComm *session = form.DeviceComm())
        return !session->CanInterruptTransfer();
    TFlashProgressForm *progress = form.FlashProgress();
    return progress && progress->IsJobRunning() && !progress->IsCancelEnabled();
}

// Whether the window can take the user now: nothing modal open, started,
// not busy or closing, the ribbon enabled, no transfer shown and the device
// link idle.
bool CanTakeUser(TMForm &form)
{
    if (QApplication::activeModalWidget() || !form.IsStarted() || form.BusyDepth() > 0 || form.IsClosing() ||
        !form.ControlsEnabled())
        return false;
    if (TFlashProgressForm *progress = form.FlashProgress(); progress && progress->IsShown())
        return false;
    return !form.DeviceComm() || form.DeviceComm()->IsIdle();
}

void RunUpdate(TMForm &form)
{
    TMainUpdate *state = State().get();
    if (!state || !state->update)
        return;
    state->startTimer.stop();
    const bool automatic = ReadProgramOptionBool(QStringLiteral("AutoInstallUpdate"));
    (void)form;
    state->update->RunUpdate(automatic);
}

void StartUpdateWhenIdle(TMForm &form)
{
    TMainUpdate *state = State().get();
    if (!state)
        return;
    if (!CanTakeUser(form)) {
        state->startTimer.start();
        return;
    }
    RunUpdate(form);
}

} // namespace

TProgramUpdate *MainProgramUpdate() { return State() ? State()->update.get() : nullptr; }

void SetMainUpdateWizard(IUpdateWizard *wizard)
{
    if (!State())
        return;
    State()->wizard = wizard;
    if (State()->update)
        State()->update->SetWizard(wizard);
}

void BringMainUpdateWizardToTop()
{
    if (State() && State()->wizard)
        State()->wizard->BringToTop();
}

void RegisterProgramUpdateSteps()
{
    TMForm::RegisterStep(QStringLiteral("FormCreate"), QStringLiteral("TProgramUpdate"), [](TMForm &form) {
        State() = std::make_unique<TMainUpdate>();
        TMainUpdate &state = *State();
        state.update = std::make_unique<TProgramUpdate>(DefaultProgramUpdateConfig(form.Arguments()));
        state.startTimer.setSingleShot(true);
        state.startTimer.setInterval(3000);
        QObject::connect(&state.startTimer, &QTimer::timeout, &form, [&form] { StartUpdateWhenIdle(form); });
        TProgramUpdate &update = *state.update;
        update.OnUpdateFound = [&form] {
            if (form.isVisible() && State() && !State()->startupUpdateStarted)
                StartUpdateWhenIdle(form);
        };
        update.OnCanRestart = [&form](bool &transferRunning) {
            transferRunning = TransferRunning(form);
            return !transferRunning && form.ControlsEnabled();
        };
        update.OnBeforeRestart = [&form] {
            if (!form.FormCloseQuery())
                return false;
            // The next start checks the USB access rules once.
            TUSBDriver::MarkJustUpdated();
            form.SetUpdateInstalling(true);
            return true;
        };
        update.OnCloseProgram = [&form] { QTimer::singleShot(0, &form, &QWidget::close); };
        return true;
    });
    // The options' Update page is always offered; it says when the update
    // is not configured for this installation.
    TMForm::RegisterStep(QStringLiteral("FormCreate"), QStringLiteral("TMyOptions"), [](TMForm &form) {
        TMyOptions *options = TMyOptions::Instance();
        TProgramUpdate *update = MainProgramUpdate();
        if (!options || !update)
            return true;
        options->SetUpdateConfigured(update->IsConfigured());
        options->OnCheckUpdateNow = [&form] {
            if (State())
                State()->startTimer.stop();
            if (TProgramUpdate *u = MainProgramUpdate())
                u->RunUpdate(false);
            (void)form;
        };
        if (update->IsConfigured() && options->Options().AutoCheckUpdate)
            update->StartBackgroundCheck();
        return true;
    });
    TMForm::RegisterStep(QStringLiteral("AfterShow"), QStringLiteral("program update"), [](TMForm &form) {
        TMainUpdate *state = State().get();
        if (!state || !state->update || !ReadProgramOptionBool(QStringLiteral("AutoCheckUpdate")))
            return true;
        if (state->update->CheckRunning() || !state->update->NewVersionFound())
            return true;
        state->startupUpdateStarted = true;
        RunUpdate(form);
        // An update waiting for the restart skips the rest of the start.
        return !state->update->RestartPending();
    });
    TMForm::RegisterStep(QStringLiteral("FormDestroy"), QStringLiteral("TProgramUpdate"), [](TMForm &) {
        State().reset();
        return true;
    });
}
