// The main window's part of the device session and the project: the
// transfer jobs and their progress form, the Device page, the session's
// events, and the project operations with their events and close questions.
#include "mainwindow/MainForm.h"

#include "device/jobs/FlashIO.h"
#include "device/jobs/ProjectReadBack.h"
#include "device/link/widgets/FlashProgressForm.h"
#include "device/session/DeviceComm.h"
#include "device/session/SessionHooks.h"
#include "document/Project.h"
#include "foundation/MyRegistry.h"
#include "foundation/GuiThread.h"
#include "foundation/ProgramOptions.h"
#include "foundation/UserInteraction.h"
#include "mainwindow/device_page/DevicePage.h"
#include "mainwindow/FileDropTarget.h"
#include "mainwindow/Documentation.h"
#include "mainwindow/MainFilePage.h"
#include "mainwindow/filepage/FileFrame.h"
#include "project/ProjectGallery.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "project/EEProm.h"
#include "settings/device_properties/DevicePropertiesForm.h"
#include "ui/ProgressStatus.h"

#include <QCoreApplication>

namespace {
// Switch set by InstallDeviceParts. While it is false, BindDeviceSteps, CreateDeviceJobs and
// BindProjectEvents return at once, so no transfer form, Device page, session callbacks or project
// actions get wired.
bool g_deviceParts = false;
} // namespace

void TMForm::InstallDeviceParts(bool on) { g_deviceParts = on; }

void TMForm::BindDeviceSteps()
{
    if (!g_deviceParts)
        return;
    // The FormCreate step makes the flash progress form, keeps it in flashProgress_ and routes its
    // events. Going to the background turns the status panel into a hint whose click reopens the
    // form. Coming to the foreground removes that click and the hint. Transfer indication and
    // total percent are passed on to the session, when there is one.
    lists_["FormCreate"]->BindAction("TFlashProgressForm", [this] {
        auto *form = new TFlashProgressForm(this);
        flashProgress_ = form;
        form->OnToBackground = [this](bool popUp) {
            if (!progressStatus_)
                return;
            progressStatus_->SetHintTitle(QStringLiteral("Transferring Data"));
            progressStatus_->SetHintNotes(QStringLiteral("Data is currently transferred to or from the Vyla "
                                                         "panel.\n\nClick on the status panel to open the progress "
                                                         "details screen."));
            progressStatus_->BackgroundHintText =
                QStringLiteral("Keep working while data is transferred in<br>the background.<FONT "
                               "size=\"12\"><BR></FONT>Click to the status bar panel to show details.");
            // flashProgress_ is checked when the click happens, not when the handler is set.
            progressStatus_->OnPanelClick = [this](TStatusPanelHost *) {
                if (flashProgress_)
                    flashProgress_->Reopen();
            };
            progressStatus_->SetBackgroundHint(popUp);
        };
        form->OnForeground = [this] {
            if (!progressStatus_)
                return;
            // Without clearing, a click on the status panel would still reopen a form that is
            // already in front.
            progressStatus_->OnPanelClick = nullptr;
            progressStatus_->SetBackgroundHint(false);
        };
        form->OnTransferIndication = [this](bool on) {
            if (deviceComm_)
                deviceComm_->ReportTransferState(on);
        };
        form->OnTotalPercent = [this](int percent) {
            if (deviceComm_ && deviceComm_->OnJobProgress)
                deviceComm_->OnJobProgress(percent);
        };
        SetTransferProgress(form);
    });

    // The file-page hooks are bound first, so the project actions have their dialogs before the
    // device list starts up. InitDeviceList includes the session's ready mark. Without a page, the
    // session is marked ready directly so it is never left waiting.
    lists_["AfterShow"]->BindAction("device list", [this] {
        // The File page (made at its own FormCreate step) serves the project
        // actions with its dialogs, recent lists and new projects.
        BindFilePageToProjectActions();
        if (devicePage_)
            devicePage_->InitDeviceList();
        else if (deviceComm_)
            deviceComm_->SetReady(true);
    });

    // Each close question returns true to let the window close. A missing project-actions object
    // or a missing Java hook never blocks closing.
    lists_["CloseQuery"]->Bind("modified project", [this] {
        return !projectActions_ || projectActions_->AskSaveModifiedProject();
    });
    lists_["CloseQuery"]->Bind("Java IDE", [this] {
        return !javaHooks_.SaveAllOpenFilesOnExit || javaHooks_.SaveAllOpenFilesOnExit();
    });
}

// Part of FormCreate step "TDeviceComm", after the session exists.
void TMForm::CreateDeviceJobs()
{
    if (!g_deviceParts)
        return;
    // Needs deviceComm_ to exist already. flashIO_ must be made before CreateFirmwareUpdates,
    // which returns without doing anything when flashIO_ is missing.
    flashIO_ = std::make_unique<TFlashIO>(*deviceComm_, eeprom_.get(), arguments_);
    if (project_)
        ConnectReadBackToProject(*flashIO_, *project_);

    // The page's documentation button takes the action and its menu.
    CreateDocumentationActions(*this);
    auto *page = new TDevicePage(*this);
    devicePage_ = page;
    page->Create();
    // The firmware discovery binds to the session and to flashIO_, both of which exist at this
    // point.
    CreateFirmwareUpdates();

    // Every session callback looks up devicePage_ when it fires, so the callbacks do nothing once
    // the page is gone.
    deviceComm_->OnTestState = [this](int state) {
        if (devicePage_)
            devicePage_->ShowTestState(state);
    };
    // A change in the device set refills with the minimum "Scanning devices..." time. A change of
    // names only (OnDeviceNamesChanged below) refills without it.
    deviceComm_->OnDevicesChanged = [this] {
        if (devicePage_)
            devicePage_->FillDeviceList(true);
    };
    deviceComm_->OnDeviceNamesChanged = [this] {
        if (devicePage_)
            devicePage_->FillDeviceList(false);
    };
    // Received bytes belong to a command editor; none exists yet.
    deviceComm_->OnListenData = [](const QByteArray &) {};
    deviceComm_->OnTransferFinished = [this] {
        if (devicePage_)
            devicePage_->OnTransferFinished();
    };
    // The properties dialog opens with its page flag true, because ShowPanelInfo passes page == 1.
    // The firmware offer calls ShowPanelInfo(0) instead.
    deviceComm_->OnBootLoaderUpdated = [this] { ShowPanelInfo(1); };
    // The properties form is looked up each time the offer is made; when none exists, nothing
    // happens.
    page->AskForFirmwareUpdate = [] {
        if (TDevicePropertiesForm *properties = TDevicePropertiesForm::Instance())
            properties->AskForFirmwareUpdate();
    };
    deviceComm_->OnRefreshActions = [this] {
        if (devicePage_)
            devicePage_->RevalidateDeviceActions();
    };
    deviceComm_->OnSettingsChanged = [this] {
        // The write switched settings off in the project: without a
        // settings frame to say so, the project itself must be saved again.
        if (projectActions_ && projectActions_->ReloadSettingsPage)
            projectActions_->ReloadSettingsPage();
        // Marks the project modified, so the change to the settings is saved with it.
        if (eeprom_)
            eeprom_->SetModified(true);
    };
}

// Part of FormCreate step "TProject".
void TMForm::BindProjectEvents()
{
    if (!g_deviceParts)
        return;
    // Made before the project callbacks below. OnCloseQuery and OnAfterRead use projectActions_
    // without checking it, relying on it being created here.
    projectActions_ = std::make_unique<TProjectActions>(*this);
    project_->OnChange = [this](TProject &) {
        ShowFlashUse();
        UpdateTitle();
    };
    project_->OnModifiedChange = [this](TProject &) { UpdateTitle(); };
    // The project's own close question asks to save, then closes; a cancelled save keeps the
    // project open.
    project_->OnCloseQuery = [this] { return projectActions_->ConfirmCloseProject(); };
    project_->OnAfterRead = [this](TProject &) { projectActions_->RefreshAfterLoad(false); };
    // A project handed in asks about the open one before it is loaded.
    RegisterFileOpener(3, [this](const QString &path) { OpenProject(path); });
    projectActions_->CreateActions();
}

// False when the project actions were never created, as well as when the load fails.
bool TMForm::LoadProject(const QString &path) { return projectActions_ && projectActions_->LoadProject(path); }

void TMForm::OpenProject(const QString &path)
{
    if (projectActions_)
        projectActions_->OpenProject(path);
}

bool TMForm::OpenDroppedProject(const QStringList &files)
{
    // Only a drop of a single project is taken; any other drop returns false untouched.
    if (!IsSingleProjectDrop(files))
        return false;
    droppedProject_ = files.first();
    // Posted: the drop ends before the project (and its questions) opens.
    QPointer<TMForm> self(this);
    // Copied so a later drop that overwrites droppedProject_ cannot change which file this call
    // opens.
    const QString path = droppedProject_;
    PostMainThreadCall([self, path] {
        if (self && !self->closing_)
            self->OpenProject(path);
    });
    return true;
}

void TMForm::AddDropTarget(TFileDropTarget *target, bool enableAtShow)
{
    if (!target)
        return;
    // A target meant to be enabled at show stays disabled until then; the flag is stored with its
    // entry.
    if (enableAtShow && !shown_)
        target->SetEnabled(false);
    dropTargets_.push_back({target, enableAtShow});
}

TFileDropTarget *TMForm::DropTarget(const QString &name) const
{
    // Returns the first live target whose object name matches, skipping entries whose target is
    // null; nullptr when none matches.
    for (const TDropTargetEntry &e : dropTargets_) {
        if (e.target && e.target->objectName() == name)
            return e.target;
    }
    return nullptr;
}

void TMForm::UpdateTitle()
{
    if (projectActions_)
        projectActions_->UpdateTitle();
}

// Without a file on the command line: the newest recent project, when the
// user's options ask for it.
void TMForm::LoadNewestProjectWhenAsked()
{
    // The most-recent hook is bound only in BindFilePageToProjectActions. Without it, without the
    // AutoLoadProject option, or with an empty recent list, nothing is loaded.
    if (!projectActions_ || !projectActions_->GetMostRecentProject)
        return;
    if (!ReadProgramOptionBool(QStringLiteral("AutoLoadProject")))
        return;
    const QString newest = projectActions_->GetMostRecentProject();
    if (!newest.isEmpty())
        LoadProject(newest);
}

TFlashProgressForm *TMForm::FlashProgress() const { return flashProgress_; }

void TMForm::ShowPanelInfo(int page)
{
    TDevicePropertiesForm *properties = TDevicePropertiesForm::Instance();
    if (!properties)
        return;
    // The status panel shows a non-clickable collecting hint for the read. Clearing OnPanelClick
    // stops it from reopening the transfer form.
    if (progressStatus_) {
        progressStatus_->SetHintTitle(QStringLiteral("Transferring Data"));
        progressStatus_->SetHintNotes(QStringLiteral("Data is currently transferred from the Vyla panel."));
        progressStatus_->BackgroundHintText = QStringLiteral("Collecting data...");
        progressStatus_->OnPanelClick = nullptr;
        progressStatus_->SetBackgroundHint(true);
    }
    // The callback gets this form back as context. Busy true sets the wait cursor and activates
    // the progress status; false undoes both.
    properties->ShowDeviceProperties(
        [](void *context, bool busy) {
            auto *form = static_cast<TMForm *>(context);
            SetWaitCursor(busy);
            if (form->progressStatus_)
                form->progressStatus_->SetActive(busy);
        },
        this, page == 1);
}

TDevicePage *TMForm::DevicePageObject() const { return devicePage_; }

void TMForm::BindFilePageToProjectActions()
{
    // Without the frame or the project actions, no hook is bound. TProjectActions checks each hook
    // before calling it, so the related features simply do nothing.
    TFileFrame *frame = FileFrameOf(*this);
    if (!frame || !projectActions_)
        return;
    TProjectActions &actions = *projectActions_;
    // Held through a QPointer: once the frame is destroyed, each hook returns an empty string or
    // false instead of touching it.
    QPointer<TFileFrame> page(frame);
    actions.OpenProjectDialog = [page](const QString &folder) { return page ? page->OpenProjectDialog(folder) : QString(); };
    actions.SaveProjectAsDialog = [this, page] {
        return page && page->SaveProjectAs(project_ ? project_->file_name : QString());
    };
    actions.AddRecentProject = [page](const QString &path) {
        if (page)
            page->AddRecentProject(path);
    };
    actions.RemoveRecentProject = [page](const QString &path) {
        if (page)
            page->RemoveRecentProject(path);
    };
    // Mode 1 (the Auto-Set choice of AskAutoCreateProject) becomes true. Mode 2 (Use Last) becomes
    // false.
    actions.CreateNewProject = [page](int mode) { return page && page->CreateNewProject(mode == 1); };
    actions.GetMostRecentProject = [page] { return page ? page->GetMostRecentProject() : QString(); };
    actions.ShowFileNewPage = [this] { ShowFilePage(*this, TFileFrame::PageNew); };
    actions.HideFilePage = [this] { HideFilePage(*this, false); };
    actions.ProjectTargetSettled = [page] {
        if (page)
            page->KeepProjectTarget();
    };
    frame->OnOpenProject = [this](const QString &path) { OpenProject(path); };
    // Order: hide the File page, switch to the return page, ask about unsaved changes, then load
    // with the record's attributes. A cancelled save returns false and nothing is loaded.
    frame->OnOpenProjectFile = [this](const QString &path, const project_attributes_t &record) {
        HideFilePage(*this, false);
        if (!projectActions_)
            return false;
        // The page the open returns to (the Fonts page after a font add
        // asked for a project), then the Graphics page again.
        const int page = projectActions_->TakeReturnPage();
        // For example, after a font add asked for a project, TakeReturnPage gives the Fonts page
        // and resets itself to Graphics. Non-input events are processed so the page change shows
        // before the save question.
        if (page != GetRibbonPageIndex() && HasRibbonPage(page)) {
            SetActiveRibbonPage(page);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        if (!projectActions_->AskSaveModifiedProject())
            return false;
        TProjectAttributes a;
        a.type = record.ProjectType;
        a.targetModel = record.ModelId;
        a.lowestModel = record.MinChipId;
        a.highestModel = record.MaxChipId;
        a.width = record.DisplayWidth;
        a.height = record.DisplayHeight;
        a.orientation = record.PanelSetting;
        return projectActions_->LoadProject(path, &a);
    };
}
