#include "mainwindow/java_page/JavaPageSteps.h"

#include "document/Project.h"
#include "device/session/DeviceComm.h"
#include "foundation/Error.h"
#include "java/build/JavaCompiler.h"
#include "java/model/JavaDeviceSession.h"
#include "java/model/JavaIDECore.h"
#include "java/panels/OutputPanel.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "project/Device.h"
#include "project/EEProm.h"

#include <QDockWidget>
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
    // A build shows its output panel.
    void ActivateJavaPage() override
    {
        if (QDockWidget *dock = form_ ? form_->DockPanel(QStringLiteral("OutputLDP")) : nullptr) {
            dock->show();
            dock->raise();
        }
    }
    void ClearBuildOutput() override
    {
        if (output)
            output->ClearOutput();
    }

    QPointer<TOutputPanel> output;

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
    ~TJavaIdeHolder() override { core.Project().SetBuilder(nullptr); }
    TMainJavaAppView view;
    std::unique_ptr<TMainJavaDeviceSession> device;
    TJavaIDECore core;
    std::unique_ptr<TJavaCompiler> compiler;
};

// The build's Output panel in the form's dock site and the compiler that
// writes to it. Without the class library beside the program there is no
// compiler, and a build says so.
void InstallBuilder(TMForm &form, TJavaIdeHolder &holder)
{
    auto *panel = new TOutputPanel;
    form.AddDockPanel(QStringLiteral("OutputLDP"), panel);
    holder.view.output = panel;
    TJavaProject *project = &holder.core.Project();
    panel->OnShowSource = [project](const QString &file, int, int) { project->View().OpenTab(file); };
    try {
        holder.compiler = std::make_unique<TJavaCompiler>(*project, holder.core.Binaries(), holder.core.BinariesMutex(), panel);
    } catch (const EVylaError &) {
        return;
    }
    TJavaIDECore *core = &holder.core;
    TMForm *owner = &form;
    holder.compiler->OnDataChanged = [core, owner] {
        if (core->IsJavaEnabled() && owner->EEProm())
            owner->EEProm()->DataChanged();
    };
    project->SetBuilder(holder.compiler.get());
}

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
        InstallBuilder(form, *holder);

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
