#include "mainwindow/MainFilePage.h"

#include "device/session/DeviceComm.h"
#include "document/Project.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/filepage/FileFrame.h"
#include "mainwindow/filepage/NewPage.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/Ribbon.h"

#include <QEvent>
#include <QPointer>

namespace {

// The main window's actions behind the menu's action entries.
const std::pair<TFileFrame::TMenuEntry, const char *> kMenuActions[] = {
    {TFileFrame::meSave, "SaveProjectA"},   {TFileFrame::meSaveAs, "SaveProjectAsA"},
    {TFileFrame::meOpen, "LoadProjectA"},   {TFileFrame::meClose, "CloseProjectA"},
    {TFileFrame::meOptions, "OpenProgOptionsA"},
};

// Keeps the frame over the work area while the form changes its size.
class TFilePageResizer : public QObject {
public:
    TFilePageResizer(TMForm &form, TFileFrame &frame) : QObject(&frame), form_(form), frame_(frame) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &form_ && event->type() == QEvent::Resize && frame_.isVisible()) {
            if (QWidget *central = form_.centralWidget())
                frame_.setGeometry(central->geometry());
            frame_.ResizePage(frame_.width(), frame_.height());
        }
        return false;
    }

private:
    TMForm &form_;
    TFileFrame &frame_;
};

// The menu entries follow the actions that exist and the project's state.
void UpdateFilePage(TMForm &form, TFileFrame &frame)
{
    for (const auto &[entry, name] : kMenuActions) {
        const bool has = form.FindAction(QString::fromLatin1(name)) != nullptr;
        if (has != frame.IsMenuEntryShown(entry)) {
            if (!has) {
                frame.SetMenuHandler(entry, nullptr);
                continue;
            }
            QPointer<TMForm> self(&form);
            const QString actionName = QString::fromLatin1(name);
            frame.SetMenuHandler(entry, [self, actionName] {
                if (!self)
                    return;
                HideFilePage(*self, false);
                if (TKitAction *action = self->FindAction(actionName))
                    action->trigger();
            });
        }
    }
    TProject *project = form.Project();
    const bool open = project && project->is_open;
    frame.UpdateMenuStates(open, open && project->IsModified());
    frame.IdleUpdate();
}

int &IdleHookId()
{
    static int id = 0;
    return id;
}

} // namespace

TFileFrame *FileFrameOf(const TMForm &form)
{
    return form.findChild<TFileFrame *>(QStringLiteral("FileFrame"), Qt::FindDirectChildrenOnly);
}

void ShowFilePage(TMForm &form)
{
    TFileFrame *frame = FileFrameOf(form);
    if (!frame || frame->isVisible())
        return;
    frame->PrepareShow();
    TProject *project = form.Project();
    frame->ShowPage(frame->StartPage(project && project->is_open));
    if (QWidget *central = form.centralWidget())
        frame->setGeometry(central->geometry());
    frame->raise();
    frame->ResizePage(frame->width(), frame->height());
    frame->Menu()->setFocus(Qt::OtherFocusReason);
    form.SetFileViewShown(true);
    if (TActionUpdater *updater = TActionUpdater::Instance())
        updater->UpdateActionsNow();
}

void HideFilePage(TMForm &form, bool prepareHide)
{
    TFileFrame *frame = FileFrameOf(form);
    if (!frame || !frame->isVisible())
        return;
    form.SetFileViewShown(false);
    if (prepareHide)
        frame->PrepareHide();
    else
        frame->hide();
}

void RegisterFilePageSteps()
{
    TMForm::RegisterStep(QStringLiteral("FormCreate"), QStringLiteral("File page"), [](TMForm &form) {
        auto *frame = new TFileFrame(&form);
        frame->hide();
        frame->SetTargetObjects(form.Device(), form.EEProm(), form.Project());
        frame->Init();
        QPointer<TMForm> self(&form);
        frame->OnLeave = [self] {
            if (self)
                HideFilePage(*self, true);
        };
        TNewPage *page = frame->NewPage();
        page->ConnectDeviceSession([self]() -> TDeviceComm * { return self ? self->DeviceComm() : nullptr; });
        form.installEventFilter(new TFilePageResizer(form, *frame));
        if (!form.FindAction(QStringLiteral("ShowFileFrameA"))) {
            auto *show = new TKitAction(QStringLiteral("File"), &form);
            show->setObjectName(QStringLiteral("ShowFileFrameA"));
            form.AddAction(show);
        }
        if (TKitAction *show = form.FindAction(QStringLiteral("ShowFileFrameA")))
            QObject::connect(show, &QAction::triggered, frame, [self] {
                if (self)
                    ShowFilePage(*self);
            });
        if (form.Pager() && form.Pager()->FileButton()) {
            form.Pager()->FileButton()->OnClick = [self](QObject *) {
                if (self)
                    if (TKitAction *show = self->FindAction(QStringLiteral("ShowFileFrameA")))
                        show->trigger();
            };
            form.Pager()->FileButton()->show();
        }
        if (TActionUpdater *updater = TActionUpdater::Instance())
            IdleHookId() = updater->AddIdleHook([self] {
                if (!self)
                    return;
                if (TFileFrame *f = FileFrameOf(*self))
                    UpdateFilePage(*self, *f);
            });
        return true;
    });
    TMForm::RegisterStep(QStringLiteral("FormDestroy"), QStringLiteral("File page"), [](TMForm &form) {
        if (IdleHookId() && TActionUpdater::Instance())
            TActionUpdater::Instance()->RemoveIdleHook(IdleHookId());
        IdleHookId() = 0;
        if (TFileFrame *frame = FileFrameOf(form)) {
            frame->Shutdown();
            delete frame;
        }
        return true;
    });
}
