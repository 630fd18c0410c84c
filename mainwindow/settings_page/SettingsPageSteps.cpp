/*
 * Registers a "FormCreate" step that builds the settings frame once for each form, hidden under
 * the central widget, then adds the Settings ribbon page and wires project, device and compile
 * events to the frame. The page has category buttons, which the frame binds itself, and
 * settings-file buttons, which run through actions kept by the form. The form also gets four hooks
 * into the frame. Every callback reaches the frame through a QPointer, so one that fires after the
 * frame is destroyed does nothing. The device and compile handlers wrap the handler already
 * installed instead of replacing it.
 */
#include "mainwindow/settings_page/SettingsPageSteps.h"

#include "device/session/DeviceComm.h"
#include "document/Project.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "mainwindow/ribbon/FieldConventions.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "settings/pages/SettingsFrame.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/Ribbon.h"

#include <QPointer>

namespace {

// Creates an action owned by the form and registers it there. On each update it re-runs the
// enabled predicate and applies the result, so the button follows the predicate without any
// explicit refresh.
TKitAction *MakeAction(TMForm &form, const char *name, const QString &caption, std::function<void()> execute,
                       std::function<bool()> enabled)
{
    auto *action = new TKitAction(caption, &form);
    action->setObjectName(QString::fromLatin1(name));
    action->OnExecute = TNotifyEvent([execute = std::move(execute)](QObject *) { execute(); });
    action->OnUpdate = TNotifyEvent([action, enabled = std::move(enabled)](QObject *) { action->setEnabled(enabled()); });
    form.AddAction(action);
    return action;
}

void CreateSettingsRibbonPage(TMForm &form, TSettingsFrame *frame)
{
    auto *page = new TRibbonPage(QStringLiteral("Settings"));
    page->setObjectName(QStringLiteral("SettingsAP"));
    QPointer<TSettingsFrame> guard(frame);
    // The settings-file actions are enabled only while the frame still exists and reports an open
    // project.
    auto isProjectOpenUpdate = [guard] { return guard && guard->IsProjectOpen(); };

    TRibbonToolBar *category = AddRibbonGroup(page, QStringLiteral("CategoryATB"), QStringLiteral("Category"));
    TGlowButton *enable = AddRibbonButton(category, QStringLiteral("CategoryCheckAGB"), QStringLiteral("Enable"), true);
    enable->SetOfficeHint({QStringLiteral("Enable Category"),
                           {QStringLiteral("Write the settings of the selected category to the Vyla panel with the "
                                           "project.")},
                           QPixmap()});
    // The category buttons get no action here; the frame binds them to its own state.
    frame->BindCategoryCheckedAction(enable);
    TGlowButton *defaults =
        AddRibbonButton(category, QStringLiteral("CategoryDefaultAGB"), QStringLiteral("Default"), true);
    defaults->SetOfficeHint({QStringLiteral("Default Category"),
                             {QStringLiteral("Set the selected category's settings to their default values.")},
                             QPixmap()});
    frame->BindCategorySetDefaultAction(defaults);

    TRibbonToolBar *settings = AddRibbonGroup(page, QStringLiteral("SettingsATB"), QStringLiteral("Settings"));
    TKitAction *allDefault = MakeAction(
        form, "AllDefaultA", QStringLiteral("Default All"), [guard] { if (guard) guard->ResetToDefaults(true, true); },
        isProjectOpenUpdate);
    TKitAction *save = MakeAction(
        form, "SaveSettingsA", QStringLiteral("Save"), [guard] { if (guard) guard->SaveToFile(); },
        isProjectOpenUpdate);
    TKitAction *load = MakeAction(
        form, "LoadSettingsA", QStringLiteral("Load"), [guard] { if (guard) guard->LoadFromFile(); },
        isProjectOpenUpdate);
    // One row per settings-file button. The button takes its caption and its hint title from the
    // action's text, so each caption is written only once.
    struct TButton {
        const char *name;
        TKitAction *action;
        const char *hint;
    };
    const TButton buttons[] = {
        {"AllDefaultAGB", allDefault, "Set every category to its default values and enable them all."},
        {"SaveSettingsAGB", save, "Save the project's settings to a settings file."},
        {"LoadSettingsAGB", load, "Load settings from a settings file into the project."},
    };
    for (const TButton &b : buttons) {
        TGlowButton *button = AddRibbonButton(settings, QString::fromLatin1(b.name), b.action->text(), true);
        button->SetAction(b.action);
        button->SetOfficeHint({b.action->text(), {QString::fromLatin1(b.hint)}, QPixmap()});
    }
    // Registered under RibbonPage::Settings, the same value that ReloadSettingsPage compares the
    // current page index against.
    form.AddRibbonPage(RibbonPage::Settings, page);
}

// Each hook is installed only when the form supplies the object it belongs to; a missing
// project-actions, device-comm, device or project object is skipped silently.
void BindProjectEvents(TMForm &form, TSettingsFrame *frame)
{
    QPointer<TSettingsFrame> guard(frame);
    TMForm *owner = &form;
    if (TProjectActions *actions = form.ProjectActions()) {
        // The frame is always reloaded from the project. Its visibility and show preparation are
        // touched only while the Settings page is the current one, so a reload on another page
        // leaves the frame hidden.
        actions->ReloadSettingsPage = [guard, owner] {
            if (!guard)
                return;
            guard->LoadFromProject(true);
            if (owner->GetRibbonPageIndex() == RibbonPage::Settings) {
                guard->setVisible(guard->IsProjectOpen());
                guard->PrepareShow();
            }
        };
    }
    if (TDeviceComm *comm = form.DeviceComm()) {
        // A change reported by the device reloads the frame with false, unlike the project reload,
        // and then marks it modified.
        comm->OnSettingsChanged = [guard] {
            if (!guard)
                return;
            guard->LoadFromProject(false);
            guard->MarkModified();
        };
        comm->OnSdCardSetupHint = [guard] {
            if (guard)
                guard->ShowSdCardHint();
        };
        // The panel byte, width and height that QueryPanelInfo fills are dropped; only the model
        // and the call's result are returned.
        frame->QueryPanelModel = [comm](int &model) {
            int panelByte = 0, width = 0, height = 0;
            return comm->QueryPanelInfo(model, panelByte, width, height);
        };
    }
    if (TDevice *device = form.Device()) {
        // The previous handler is moved into the new one and runs first, so both the earlier
        // listener and the frame's model sync happen on every device change.
        auto before = std::move(device->OnChange);
        device->OnChange = [guard, before](TDevice &sender) {
            if (before)
                before(sender);
            if (guard)
                guard->SyncControllerModel();
        };
    }
    if (TProject *project = form.Project()) {
        auto before = std::move(project->OnBeforeCompile);
        // Same chaining: the earlier compile handler runs, then the frame's current values are
        // stored into the project.
        project->OnBeforeCompile = [guard, before](TProject &sender) {
            if (before)
                before(sender);
            if (guard)
                guard->StoreToProject();
        };
    }
}

} // namespace

TSettingsFrame *SettingsFrameOf(const TMForm &form)
{
    // Null when no frame has been set, or when the form's frame is not a TSettingsFrame.
    return qobject_cast<TSettingsFrame *>(form.SettingsFrame());
}

void RegisterSettingsPageSteps()
{
    TMForm::RegisterStep(QStringLiteral("FormCreate"), QStringLiteral("settings frame"), [](TMForm &form) {
        // Returns true both when it skips and when it builds. It skips if a frame already exists,
        // so running the step twice never makes a second frame, and it skips without an EEProm.
        if (SettingsFrameOf(form) || !form.EEProm())
            return true;
        TMForm *owner = &form;
        // The project-open predicate reads the owner's project each time it is called, so it stays
        // correct when the project is replaced or closed later.
        auto *frame = new TSettingsFrame(
            *form.EEProm(), [owner] { return owner->Project() && owner->Project()->is_open; }, form.centralWidget());
        // Starts hidden; the page change and ReloadSettingsPage decide when it shows.
        frame->hide();
        CreateSettingsRibbonPage(form, frame);
        QPointer<TSettingsFrame> guard(frame);
        form.SetSettingsFrame(frame, TSettingsFrameHooks{
                                         [guard] { if (guard) guard->StoreToProject(); },
                                         [guard] { if (guard) guard->PrepareShow(); },
                                         [guard] { if (guard) guard->UpdateLayout(false); },
                                         [guard](int n) { if (guard) guard->SelectPage(n); },
                                     });
        BindProjectEvents(form, frame);
        return true;
    });
}
