#include "mainwindow/MainFilePage.h"

#include "device/session/DeviceComm.h"
#include "document/Project.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainHelp.h"
#include "mainwindow/dialogs/MyOptions.h"
#include "mainwindow/filepage/FileFrame.h"
#include "mainwindow/filepage/InfoPage.h"
#include "mainwindow/filepage/RecentPage.h"
#include "mainwindow/filepage/NewPage.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/cmdline/CmdLineFiles.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/Ribbon.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace {

// The main window's actions behind the menu's action entries.
const std::pair<TFileFrame::TMenuEntry, const char *> kMenuActions[] = {
    {TFileFrame::meSave, "SaveProjectA"},   {TFileFrame::meSaveAs, "SaveProjectAsA"},
    {TFileFrame::meOpen, "LoadProjectA"},   {TFileFrame::meClose, "CloseProjectA"},
    {TFileFrame::meOptions, "OpenProgOptionsA"},
};

// Keeps the view over its area while the form or the ribbon changes size.
class TFilePageResizer : public QObject {
public:
    TFilePageResizer(TMForm &form, TFileFrame &frame) : QObject(&frame), form_(form), frame_(frame) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && frame_.isVisible())
            CoverWithFilePage(form_);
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

void CoverWithFilePage(TMForm &form)
{
    TFileFrame *frame = FileFrameOf(form);
    QWidget *central = form.centralWidget();
    if (!frame || !central)
        return;
    // Below the tabs: from the top of the ribbon's page area down to the
    // window's bottom edge, over the status bar.
    int top = central->y();
    if (TRibbonPager *pager = form.Pager(); pager && pager->isVisible())
        top = pager->mapTo(&form, pager->PageAreaRect().topLeft()).y();
    const QRect area(central->x(), top, central->width(), std::max(1, form.height() - top));
    if (frame->geometry() != area)
        frame->setGeometry(area);
    frame->raise();
    frame->ResizePage(frame->width(), frame->height());
}

void ShowFilePage(TMForm &form, int page)
{
    TFileFrame *frame = FileFrameOf(form);
    if (!frame)
        return;
    if (frame->isVisible()) {
        if (page >= 0)
            frame->ShowPage(page);
        return;
    }
    // Opening the view is a page change to the placeholder; a refused one
    // (the Java IDE keeps its page) leaves the ribbon as it is.
    form.SetFileViewShown(true);
    const int placeholder = form.PagerIndexOf(RibbonPage::File);
    if (placeholder >= 0 && form.Pager()->ActivePageIndex() != placeholder &&
        !form.SetActiveRibbonPage(RibbonPage::File)) {
        form.SetFileViewShown(false);
        return;
    }
    frame->PrepareShow();
    TProject *project = form.Project();
    frame->ShowPage(page >= 0 ? page : frame->StartPage(project && project->is_open));
    CoverWithFilePage(form);
    frame->Menu()->setFocus(Qt::OtherFocusReason);
    if (TActionUpdater *updater = TActionUpdater::Instance())
        updater->UpdateActionsNow();
}

void HideFilePage(TMForm &form, bool prepareHide)
{
    TFileFrame *frame = FileFrameOf(form);
    if (!frame || (form.IsRibbonShown() && !frame->isVisible()))
        return;
    const int restore = form.PageToRestore();
    form.SetFileViewShown(false);
    // Still on the placeholder: the page the view covered comes back
    // through the page change.
    const int placeholder = form.PagerIndexOf(RibbonPage::File);
    if (placeholder >= 0 && form.Pager()->ActivePageIndex() == placeholder && form.HasRibbonPage(restore)) {
        form.SetActiveRibbonPage(restore);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (prepareHide) {
        frame->PrepareHide();
    } else {
        // A controller picked on the Export page never reaches the action.
        frame->RestoreTarget();
        frame->hide();
    }
    if (form.StatusBar())
        form.StatusBar()->update();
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
        frame->IsUpdatePageListed = [] { return MyOptions() && MyOptions()->IsPageListed(TMyOptions::pgUpdate); };
        TInfoPage *info = frame->InfoPage();
        info->SetWebSite(VylaWebSite());
        info->OnSetupUpdate = [frame] {
            if (TMyOptions *options = MyOptions(); options && !options->isVisible()) {
                options->ShowPage(TMyOptions::pgUpdate);
                // The options may have changed the lists' lengths.
                frame->Recent()->ArrangeLists();
            }
        };
        TNewPage *page = frame->NewPage();
        page->ConnectDeviceSession([self]() -> TDeviceComm * { return self ? self->DeviceComm() : nullptr; });
        auto *resizer = new TFilePageResizer(form, *frame);
        form.installEventFilter(resizer);
        if (TRibbonPager *pager = form.Pager()) {
            pager->installEventFilter(resizer);
            // The File view's page: no tab, no panels, no layout.
            auto *placeholder = new TRibbonPage(QStringLiteral("File"));
            if (form.AddRibbonPage(RibbonPage::File, placeholder)) {
                pager->SetTabVisible(pager->IndexOf(placeholder), false);
                // The File button has the letter; the page has none.
                placeholder->SetShortCutHint(QString());
            }
            // A tab (clicked, or typed after Alt) leaves the view.
            QObject::connect(pager, &TRibbonPager::activePageChanged, frame, [self](int index) {
                if (self && self->PageIdAt(index) != RibbonPage::File && !self->IsRibbonShown())
                    HideFilePage(*self, true);
            });
        }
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
    // A first start (no recent project) without a file to open offers the
    // New page.
    TMForm::RegisterStep(QStringLiteral("AfterShow"), QStringLiteral("File page New"), [](TMForm &form) {
        // The project actions use the page's recent list from here on: the
        // start-up open of the newest project comes next.
        form.BindFilePageToProjectActions();
        TFileFrame *frame = FileFrameOf(form);
        // The window is given the program's own arguments.
        const QStringList arguments = QCoreApplication::arguments().mid(1);
        if (frame && frame->RecentProjectCount() == 0 && GetFirstCmdLineFile(arguments).kind == cf_unknown)
            ShowFilePage(form, TFileFrame::PageNew);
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
