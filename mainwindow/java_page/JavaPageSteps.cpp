#include "mainwindow/java_page/JavaPageSteps.h"

#include "document/Project.h"
#include "device/session/DeviceComm.h"
#include "java/model/JavaDeviceSession.h"
#include "java/model/JavaIDECore.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "project/Device.h"
#include "project/EEProm.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace {

// The App's view of the main window until the IDE frame brings its panels:
// the open project, its modified flag and the question for a new project.
class TMainJavaAppView : public IJavaAppView {
public:
    explicit TMainJavaAppView(TMForm &form) : form_(&form) {}
    bool IsProjectOpen() const override { return form_ && form_->Project() && form_->Project()->is_open; }
    QString ProjectFileName() const override
    {
        return IsProjectOpen() ? form_->Project()->file_name : QString();
    }
    bool IsProjectModified() const override { return form_ && form_->EEProm() && form_->EEProm()->modified; }
    void SetProjectModified(bool modified) override
    {
        if (form_ && form_->EEProm())
            form_->EEProm()->SetModified(modified);
    }
    bool AskAutoCreateProject(const QString &reason) override
    {
        if (IsProjectOpen())
            return true;
        TProjectActions *actions = form_ ? form_->ProjectActions() : nullptr;
        return actions && actions->AskAutoCreateProject(reason);
    }

private:
    QPointer<TMForm> form_;
};

// The program's device session as the App's device check sees it.
class TMainJavaDeviceSession : public IJavaDeviceSession {
public:
    explicit TMainJavaDeviceSession(TDeviceComm &session) : session_(session) {}
    TCommands &Commands() override { return session_.Commands(); }
    bool ListenMode() const override { return session_.ListenMode(); }
    void SetListenMode(bool on) override { session_.SetListenMode(on); }

private:
    TDeviceComm &session_;
};

// Keeps the core and its view with the form.
class TJavaIdeHolder : public QObject {
public:
    explicit TJavaIdeHolder(TMForm &form) : QObject(&form), view(form)
    {
        setObjectName(QStringLiteral("JavaIdeHolder"));
        core.Project().SetView(&view);
        if (TDeviceComm *session = form.DeviceComm()) {
            device = std::make_unique<TMainJavaDeviceSession>(*session);
            core.Project().SetDeviceSession(device.get());
        }
    }
    TMainJavaAppView view;
    std::unique_ptr<TMainJavaDeviceSession> device;
    TJavaIDECore core;
};

TJavaIdeHolder *HolderOf(TMForm &form)
{
    return form.findChild<TJavaIdeHolder *>(QStringLiteral("JavaIdeHolder"), Qt::FindDirectChildrenOnly);
}

} // namespace

TJavaIDECore *JavaIdeCoreOf(TMForm &form)
{
    TJavaIdeHolder *holder = HolderOf(form);
    return holder ? &holder->core : nullptr;
}

void RegisterJavaPageSteps()
{
    TMForm::RegisterStep(QStringLiteral("FormCreate"), QStringLiteral("TJavaIDE"), [](TMForm &form) {
        if (HolderOf(form))
            return true;
        auto *holder = new TJavaIdeHolder(form);
        TJavaIDECore *core = &holder->core;
        TMForm *owner = &form;
        // Java is there for the targets whose model runs the VM.
        core->SetJavaAvailableQuery([owner] {
            TDevice *device = owner->Device();
            if (!device)
                return false;
            device->EffectiveModel();
            return TEEProm::SupportsFeature(device->project_model, 11);
        });
        SetJavaAppProvider(core);

        TJavaIdeHooks hooks = form.JavaIdeHooks();
        hooks.AskBuildBeforeProjectWrite = [core] { return core->AskBuildBeforeWriteAction(); };
        hooks.RemoveJavaApp = [core] { core->RemoveJavaApp(); };
        form.SetJavaIdeHooks(std::move(hooks));
        if (TProjectActions *actions = form.ProjectActions())
            actions->RemoveJavaApp = [core] { core->RemoveJavaApp(); };
        return true;
    });
    TMForm::RegisterStep(QStringLiteral("FormDestroy"), QStringLiteral("TJavaIDE"), [](TMForm &form) {
        TJavaIdeHolder *holder = HolderOf(form);
        if (!holder)
            return true;
        if (GetJavaAppProvider() == &holder->core)
            SetJavaAppProvider(nullptr);
        TJavaIdeHooks hooks = form.JavaIdeHooks();
        hooks.AskBuildBeforeProjectWrite = nullptr;
        hooks.RemoveJavaApp = nullptr;
        form.SetJavaIdeHooks(std::move(hooks));
        if (TProjectActions *actions = form.ProjectActions())
            actions->RemoveJavaApp = nullptr;
        delete holder;
        return true;
    });
}
