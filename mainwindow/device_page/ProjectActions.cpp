/*
 * Runs the project operations: open, save, save-as, close, new, and the refresh after a load. The
 * main form fills in the std::function hooks, which supply dialogs, recent lists and page
 * refreshes, and each use checks its hook first. LoadProject reads the file before closing the
 * open project, then adopts it, settles the controller model and refreshes through
 * RefreshAfterLoad. For new projects it then handles the orientation question and the display
 * size. Answers the user asked to remember are stored as 11 or 10 under their key in the Messages
 * section. Scoped guards keep the controls off and show the busy pop-up for the length of a step.
 */
#include "mainwindow/device_page/ProjectActions.h"

#include "document/Project.h"
#include "foundation/MyRegistry.h"
#include "foundation/UserInteraction.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "ui/dialogs/AskController.h"
#include "ui/kit/Actions.h"
#include "ui/kit/Ribbon.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>

namespace {

const QString kMessages = QStringLiteral("Messages");
const QString kRememberCaption = QStringLiteral("Remember my choice and do not ask me again");

void Pump() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// Uses the program's shared registry when there is one, otherwise a temporary registry object;
// WriteSetting does the same.
int ReadSetting(const QString &key, int def, const QString &section)
{
    if (TMyRegistry *r = GetMyRegistry())
        return r->ReadInteger(key, def, section);
    return TMyRegistry().ReadInteger(key, def, section);
}

void WriteSetting(const QString &key, int value, const QString &section)
{
    if (TMyRegistry *r = GetMyRegistry())
        r->WriteInteger(key, value, section);
    else
        TMyRegistry().WriteInteger(key, value, section);
}

// A keyed box that the user ticked wrote 1 under its key; the answer given
// then is what later calls take without asking.
void RememberAnswer(const QString &key, bool first)
{
    // For example, the user ticks the box and answers Yes: the key holds 1 and becomes 11; with No
    // it becomes 10. An unticked key (0) stays as it is, so the question is asked again.
    if (ReadSetting(key, 0, kMessages) == 1)
        WriteSetting(key, first ? 11 : 10, kMessages);
}

// The busy pop-up for the life of a step (after a delay, when given).
class TBusyPopup {
public:
    TBusyPopup() = default;
    TBusyPopup(const TBusyPopup &) = delete;
    TBusyPopup &operator=(const TBusyPopup &) = delete;
    ~TBusyPopup() { Hide(); }
    // A positive delay asks for the delayed pop-up, zero or less for an immediate one. shown_ is
    // set only when an interaction object exists, so Hide calls HideBusy only for a pop-up that
    // was requested.
    void Show(const QString &text, int delayMs)
    {
        IUserInteraction *ui = GetUserInteraction();
        if (!ui)
            return;
        if (delayMs > 0)
            ui->ShowBusyDelayed(text, delayMs);
        else
            ui->ShowBusy(text);
        shown_ = true;
    }
    // Can be called any number of times. An explicit Hide before the destructor causes no second
    // HideBusy.
    void Hide()
    {
        if (shown_)
            if (IUserInteraction *ui = GetUserInteraction())
                ui->HideBusy();
        shown_ = false;
    }

private:
    bool shown_ = false;
};

// Controls off for the life of a step, on again on every way out.
class TControlsOff {
public:
    // The destructor re-enables the controls, even when the step leaves by an exception.
    explicit TControlsOff(TMForm &form) : form_(form) { form_.SetControlsEnabled(false); }
    ~TControlsOff() { form_.SetControlsEnabled(true); }

private:
    TMForm &form_;
};

} // namespace

TProjectActions::TProjectActions(TMForm &form) : form_(form)
{
    // The default controller question uses the form as parent; openSettings comes back true when
    // the user asks for the settings.
    AskController = [&form](bool &openSettings) { return ::AskController(openSettings, &form); };
}

QString TProjectActions::SaveQuestion(const QString &projectName)
{
    // The project name is HTML-escaped, as these message texts are written with HTML tags.
    return QStringLiteral("Save modified project file?\fThe project \"%1\" has changes that are not saved yet.")
        .arg(projectName.toHtmlEscaped());
}

// Resets to Graphics, so a stored return page is used by one open only.
int TProjectActions::TakeReturnPage()
{
    const int page = ReturnPage;
    ReturnPage = RibbonPage::Graphics;
    return page;
}

bool TProjectActions::IsOpen() const { return form_.Project() && form_.Project()->is_open; }

// For example, a modified open project named "demo" gives "*demo -- Panelsmith"; with no project
// open, just the program name.
QString TProjectActions::TitleText() const
{
    const QString program = QStringLiteral("Panelsmith");
    if (!IsOpen())
        return program;
    TProject &p = *form_.Project();
    return (p.IsModified() ? QStringLiteral("*") : QString()) + p.short_name + QStringLiteral(" -- ") + program;
}

void TProjectActions::UpdateTitle()
{
    // Skipped while busy. LoadProject and RefreshAfterLoad call it again after EndBusy, so the
    // title catches up.
    if (form_.BusyDepth() > 0)
        return;
    const QString title = TitleText();
    // The caption and the event pump run only when the title actually changes.
    if (form_.windowTitle() != title) {
        form_.setWindowTitle(title);
        if (form_.Pager())
            form_.Pager()->SetCaption(title);
        Pump();
    }
}

bool TProjectActions::AskSaveModifiedProject()
{
    // No question when nothing is open or nothing changed. Yes returns the save's result, No
    // returns true, and Cancel or anything else returns false.
    if (!IsOpen() || !form_.Project()->IsModified())
        return true;
    const int answer = ShowMsgBox(SaveQuestion(form_.Project()->short_name), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDYES)
        return SaveProject();
    return answer == IDNO;
}

bool TProjectActions::SaveProject()
{
    if (!IsOpen())
        return false;
    TProject &p = *form_.Project();
    bool result = false;
    {
        TControlsOff off(form_);
        // With no file name yet, saving goes through the Save As dialog; a missing dialog hook
        // counts as a failed save. The title and ProjectSaved come after the controls are on
        // again.
        if (!p.file_name.isEmpty()) {
            result = p.SaveCurrent();
            if (result && AddRecentProject)
                AddRecentProject(p.file_name);
        } else {
            result = SaveProjectAsDialog && SaveProjectAsDialog();
        }
    }
    UpdateTitle();
    if (result && ProjectSaved)
        ProjectSaved();
    return result;
}

bool TProjectActions::SaveProjectAs()
{
    if (!IsOpen())
        return false;
    bool result = false;
    {
        TControlsOff off(form_);
        result = SaveProjectAsDialog && SaveProjectAsDialog();
    }
    UpdateTitle();
    if (result && ProjectSaved)
        ProjectSaved();
    return result;
}

void TProjectActions::OpenProject(const QString &path)
{
    if (HideFilePage)
        HideFilePage();
    // A failed or cancelled save keeps the open project: the open stops
    // rather than throwing the modifications away.
    if (!AskSaveModifiedProject())
        return;
    QString file = path;
    // An empty path, or one ending in a separator, is treated as a folder: the open dialog starts
    // there, and cancelling it opens nothing.
    if (file.isEmpty() || file.endsWith(QLatin1Char('/')) || file.endsWith(QDir::separator())) {
        if (!OpenProjectDialog)
            return;
        file = OpenProjectDialog(path);
        if (file.isEmpty())
            return;
    }
    LoadProject(file, nullptr);
}

bool TProjectActions::AskOrientation(int orientation, bool &applied)
{
    applied = false;
    const QString key = QStringLiteral("AutoSetOrientation");
    // A remembered 11 or 10 answers the question without showing the box.
    const int remembered = ReadSetting(key, 0, kMessages);
    int answer;
    if (remembered == 11)
        answer = IDYES;
    else if (remembered == 10)
        answer = IDNO;
    else {
        // Orientation 1 gives 90°, 2 gives 180°, and any other value 270°; LoadProject calls this
        // only for a non-zero orientation.
        const QString degrees = orientation == 1   ? QStringLiteral("90°")
                                : orientation == 2 ? QStringLiteral("180°")
                                                   : QStringLiteral("270°");
        answer = ShowMsgBox(
            QStringLiteral("Change display orientation\fThe display orientation of the Vyla panel currently connected is "
                           "%1.\n\nDo you want to use this display orientation for the new project too?\n\nNote: The "
                           "display orientation can be set on the '<A href=\"GoSettings:6\"><U>Display "
                           "Settings</U></A><FONT color=\"#000000\">' category \non the 'Settings' page at any time.")
                .arg(degrees),
            MB_YESNO | MB_ICONQUESTION, key, kRememberCaption);
        if (answer == IDYES || answer == IDNO)
            RememberAnswer(key, answer == IDYES);
    }
    if (answer == IDYES) {
        applied = true;
        return true;
    }
    // applied is true only for Yes. The result is false only when the box returned neither Yes nor
    // No.
    return answer == IDNO;
}

bool TProjectActions::LoadProject(const QString &path, const TProjectAttributes *attributes)
{
    TProjectAttributes a;
    if (attributes)
        a = *attributes;
    TProject &project = *form_.Project();
    TEEProm &eeprom = *form_.EEProm();
    TDevice &device = *form_.Device();
    TMainStatusBar *status = form_.StatusBar();
    // A new project has an empty path or type 1. Without attributes there is nothing to build, so
    // the open project is closed and the step counts as done.
    const bool newProject = path.isEmpty() || a.type == 1;
    if (newProject && !attributes) {
        // Nothing to make: the step counts as done.
        CloseProject();
        eeprom.SetModified(false);
        RefreshAfterLoad(true);
        UpdateTitle();
        return true;
    }

    // The file is read and checked before the open project goes: a file
    // that cannot be opened leaves the open project as it was.
    status->ShowStatusText(QStringLiteral("Processing project file..."));
    form_.BeginBusy();
    std::unique_ptr<TProjectFileRead> read;
    QString file = path;
    QString failure;
    try {
        TControlsOff off(form_);
        QString reason;
        if (newProject) {
            file = project.TemplateFileFor(a.targetModel);
            if (file.isEmpty())
                failure = TProject::NoFamilyText();
        }
        if (failure.isEmpty()) {
            read = project.ReadProjectFile(file, reason);
            if (!read)
                failure = TProject::ReadFailureText(file, reason);
        }
    } catch (...) {
        status->ShowStatusText(QString());
        form_.EndBusy();
        throw;
    }
    if (!read) {
        status->ShowStatusText(QString());
        form_.EndBusy();
        // A file that failed to open leaves the recent list. For a new project the file was a
        // template, so the list is untouched.
        if (!newProject && RemoveRecentProject)
            RemoveRecentProject(path);
        ShowMsgBox(failure, MB_OK | MB_ICONHAND);
        UpdateTitle();
        return false;
    }
    // The open project is closed only now, after the new file was read successfully.
    CloseProject();
    {
        TControlsOff off(form_);
        if (newProject) {
            project.AdoptNew(*read, a.targetModel);
        } else {
            project.Adopt(*read, a.type);
            // Only loads of type 2 are added to the recent list.
            if (a.type == 2 && AddRecentProject)
                AddRecentProject(path);
        }
    }
    read.reset();
    eeprom.SetModified(false);
    RefreshAfterLoad(path.isEmpty());
    // Worked example: target 5, lowest 3, highest 8: it fits, so the model is 5. With target 9, it
    // does not fit, so the stored model is kept and raised to 3 if it is lower. A bound of 0 means
    // no bound.
    if (attributes && (a.targetModel || a.lowestModel)) {
        // A demo or sample takes the chosen controller only when it is one
        // the entry is meant for; opened for other hardware (after the
        // question) it keeps the controller its file stores.
        const bool chosenFits = (a.lowestModel == 0 || a.targetModel >= a.lowestModel) &&
                                (a.highestModel == 0 || a.targetModel <= a.highestModel);
        int model = a.targetModel && chosenFits ? a.targetModel : device.project_model;
        if (a.lowestModel && model < a.lowestModel)
            model = a.lowestModel;
        if (model != device.project_model)
            device.SetProjectModel(model);
        // The project is marked unmodified again, so a model set from the attributes does not
        // count as an unsaved change.
        eeprom.SetModified(false);
    }
    // Uses the family of the project's model, or the target family when the project has no model.
    // Only families 3 and 4 remember the model or ask for a controller.
    const int family = device.project_model ? TEEProm::GetFamily(device.project_model) : device.target_family;
    if (project.is_open && (family == 3 || family == 4)) {
        if (device.project_model) {
            WriteSetting(QStringLiteral("MostRecentQKT63xx"), device.project_model, QStringLiteral("NewProject"));
        } else {
            bool openSettings = false;
            // When the user picks no controller (0), the project stays without a model and nothing
            // is written. openSettings leads to the GoSettings link.
            const int model = AskController ? AskController(openSettings) : 0;
            if (model) {
                device.SetProjectModel(model);
                eeprom.DataChanged();
                eeprom.SetModified(true);
                if (openSettings)
                    form_.OnMsgBoxLink(QStringLiteral("GoSettings"), 0);
            }
        }
        if (device.project_model)
            WriteSetting(QStringLiteral("MostRecentController"), device.project_model, QStringLiteral("NewProject"));
    }
    if (ProjectTargetSettled)
        ProjectTargetSettled();
    // Closing the old project emptied the controller panel; a project for
    // the same controller changes no model, so nothing else fills it.
    if (project.is_open)
        status->ShowControllerModel(QString::fromLatin1(eeprom.GetTargetName()),
                                    form_.GetRibbonPageIndex() == RibbonPage::Settings);
    // EndBusy comes before UpdateTitle and the questions, since UpdateTitle does nothing while
    // busy.
    form_.EndBusy();
    UpdateTitle();

    bool result = true;
    // Only type-1 projects with a non-zero orientation ask. A No keeps the result true; only a
    // dismissed box makes the load return false.
    if (a.type == 1 && a.orientation != 0) {
        bool applied = false;
        if (!AskOrientation(a.orientation, applied))
            result = false;
        if (applied) {
            eeprom.SetOrientation(uint32_t(a.orientation));
            eeprom.SetModified(false);
            if (ReloadSettingsPage)
                ReloadSettingsPage();
        }
    }
    if (a.type == 1) {
        // For example, 480×272 at orientation 1 becomes 272×480. The size is applied only when
        // both sides are positive and differ from the shown size, or the shown size is unknown.
        int w = a.width, h = a.height;
        if (a.orientation == 1 || a.orientation == 3)
            std::swap(w, h);
        int gw = 0, gh = 0;
        const bool known = GraphicsDisplaySize && GraphicsDisplaySize(gw, gh);
        if (w > 0 && h > 0 && (!known || gw != w || gh != h)) {
            project.SetDisplaySize(w, h);
            if (SetGraphicsDisplaySize)
                SetGraphicsDisplaySize(w, h);
            eeprom.SetModified(false);
        }
    }
    UpdateTitle();
    return result;
}

void TProjectActions::TakeProjectDisplaySize()
{
    // The project names the panel it was made for: the previews, their
    // captions and every place computed from the display size follow it,
    // not the size the previous project left behind. A project without one
    // (new, sample, a read-back of a silent panel) keeps the current size.
    const TProject &project = *form_.Project();
    const int width = project.display_width, height = project.display_height;
    // Nothing happens without an open project, a positive size or the setter hook.
    if (!project.is_open || width <= 0 || height <= 0 || !SetGraphicsDisplaySize)
        return;
    int shownWidth = 0, shownHeight = 0;
    if (GraphicsDisplaySize && GraphicsDisplaySize(shownWidth, shownHeight) && shownWidth == width &&
        shownHeight == height)
        return;
    // Taking the project's own size is no change to the project.
    TEEProm &eeprom = *form_.EEProm();
    // The modified flag is reset only when the setter raised it. An already modified project stays
    // modified.
    const bool modified = eeprom.modified;
    SetGraphicsDisplaySize(width, height);
    if (!modified && eeprom.modified)
        eeprom.SetModified(false);
}

void TProjectActions::RefreshAfterLoad(bool keepPage)
{
    // Before the page change below, which may leave the File view.
    if (ProjectTargetSettled)
        ProjectTargetSettled();
    form_.BeginBusy();
    // Before the graphics are shown: they are centred on this size.
    TakeProjectDisplaySize();
    // Building many or large thumbnails takes a while: the user is told.
    const TEEProm &eeprom = *form_.EEProm();
    TBusyPopup busy;
    // The pop-up appears only for more than 30 graphics or graphics larger than 1,000,000 in size.
    if (eeprom.GraphicCount > 30 || eeprom.GraphicsSize > 1000000)
        busy.Show(QStringLiteral("Creating thumbnails..."), 0);
    // Switches to Graphics unless keepPage is set, the Java page is active, or there is no
    // Graphics page.
    if (!keepPage && form_.GetRibbonPageIndex() != RibbonPage::Java && form_.HasRibbonPage(RibbonPage::Graphics))
        form_.SetActiveRibbonPage(RibbonPage::Graphics);
    if (ReloadSettingsPage)
        ReloadSettingsPage();
    form_.ShowFlashUse();
    if (RefreshGraphicList)
        RefreshGraphicList();
    form_.StatusBar()->ShowStatusText(QString());
    Pump();
    busy.Hide();
    if (RebuildItemLists)
        RebuildItemLists();
    form_.EndBusy();
    UpdateTitle();
}

void TProjectActions::CloseProject()
{
    // Shown only when the clean-up is still running after 200 ms.
    TBusyPopup busy;
    // The 200 ms delay keeps a quick close from flashing the pop-up; the destructor hides it on
    // return.
    busy.Show(QStringLiteral("Cleaning up..."), 200);
    if (RemoveJavaApp)
        RemoveJavaApp();
    form_.Project()->Close();
    UpdateTitle();
    if (ClearItemLists)
        ClearItemLists();
    if (RefreshGraphicList)
        RefreshGraphicList();
    // Re-evaluates the actions at once, so for example Save and Close reflect that no project is
    // open.
    if (TActionUpdater *updater = TActionUpdater::Instance())
        updater->UpdateActionsNow();
    Pump();
    form_.ShowFlashUse();
    form_.StatusBar()->ShowControllerModel(QString(), false);
    if (ReloadSettingsPage)
        ReloadSettingsPage();
}

// True when nothing was open or the project was closed; false when the user cancelled the save
// question.
bool TProjectActions::ConfirmCloseProject()
{
    if (HideFilePage)
        HideFilePage();
    if (IsOpen()) {
        if (!AskSaveModifiedProject())
            return false;
        CloseProject();
    }
    return true;
}

bool TProjectActions::AskAutoCreateProject(const QString &reason)
{
    if (IsOpen())
        return true;
    const QString key = QStringLiteral("AutoCreateProject");
    const int remembered = ReadSetting(key, 0, kMessages);
    // A remembered 11 means Auto-Set (1), 10 means Use Last (2), anything else means ask (0).
    int choice = remembered == 11 ? 1 : remembered == 10 ? 2 : 0;
    // The new project returns to the page that asked for it (the Fonts
    // page for a font add).
    const int asking = form_.GetRibbonPageIndex();
    // The asking page is kept only for indices from 0 up to, but not including, RibbonPage::File;
    // any other page returns to Graphics.
    ReturnPage = asking >= 0 && asking < RibbonPage::File ? asking : int(RibbonPage::Graphics);
    // The New page is shown unless Use Last was remembered.
    if (choice != 2 && ShowFileNewPage) {
        ShowFileNewPage();
        Pump();
    }
    if (choice == 0) {
        QThread::msleep(100);
        Pump();
        const int answer = ShowMsgBox(
            QStringLiteral("Create a new empty project\f") + reason +
                QStringLiteral("<BR><BR>Click the <B>Auto-Set</B> button to create a new project for the Vyla panel "
                               "currently used.<FONT size=\"11\"><BR></FONT><FONT size=\"8\" color=\"#0\">Click the "
                               "<B>Use Last</B> button to create a new project by using settings currently "
                               "selected.</FONT>"),
            MB_YESNOCANCEL | MB_ICONQUESTION, key, kRememberCaption, QStringLiteral("&Auto-Set"),
            QStringLiteral("&Use Last"), QStringLiteral("&Cancel"));
        if (answer == IDYES)
            choice = 1;
        else if (answer == IDNO)
            choice = 2;
        else {
            // Cancel also drops the stored return page back to Graphics and creates nothing.
            ReturnPage = RibbonPage::Graphics;
            return false;
        }
        RememberAnswer(key, choice == 1);
    }
    // The choice goes to the hook as its mode: 1 for Auto-Set, 2 for Use Last. False when there is
    // no hook.
    return CreateNewProject && CreateNewProject(choice);
}

void TProjectActions::CreateActions()
{
    // Each action gets its object name and, only when one is given, a shortcut, and is added to
    // the form.
    auto make = [this](const char *name, const QString &caption, QKeySequence key) {
        auto *a = new TKitAction(caption, &form_);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        form_.AddAction(a);
        return a;
    };
    TKitAction *open = make("LoadProjectA", QStringLiteral("&Open Project..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    open->OnExecute = [this](QObject *) { OpenProject(QString()); };
    TKitAction *save = make("SaveProjectA", QStringLiteral("&Save Project"), QKeySequence(Qt::CTRL | Qt::Key_S));
    save->OnExecute = [this](QObject *) { SaveProject(); };
    // Save is enabled only for an open, modified project. Save As and Close are enabled for any
    // open project.
    save->OnUpdate = [this](QObject *sender) {
        static_cast<TKitAction *>(sender)->setEnabled(IsOpen() && form_.Project()->IsModified());
    };
    TKitAction *saveAs = make("SaveProjectAsA", QStringLiteral("Save Project &As..."), QKeySequence());
    saveAs->OnExecute = [this](QObject *) { SaveProjectAs(); };
    saveAs->OnUpdate = [this](QObject *sender) { static_cast<TKitAction *>(sender)->setEnabled(IsOpen()); };
    // The File page's Close item.
    TKitAction *close = make("CloseProjectA", QStringLiteral("&Close Project"), QKeySequence());
    // Close asks about unsaved changes first; cancelling that question keeps the project open.
    close->OnExecute = [this](QObject *) {
        if (HideFilePage)
            HideFilePage();
        if (AskSaveModifiedProject())
            CloseProject();
    };
    close->OnUpdate = [this](QObject *sender) { static_cast<TKitAction *>(sender)->setEnabled(IsOpen()); };
}
