// The main window's ribbon: its pages by fixed id, the page change, the dock
// site of the pages' panels, the page-only keys, the quick-access toolbar
// and the drop-downs' hold on the ribbon.
#include "mainwindow/MainForm.h"

#include "java/editor/JavaClassList.h"

#include "foundation/Dump.h"
#include "foundation/MyRegistry.h"
#include "foundation/GuiThread.h"
#include "document/Project.h"
#include "foundation/widgets/WindowHelpers.h"
#include "mainwindow/MainApplication.h"
#include "mainwindow/MainFilePage.h"
#include "command_editor/frame/EditFrame.h"
#include "command_reference/vocabulary/ParamLookup.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/ribbon/QuickAccessMenu.h"
#include "mainwindow/ribbon/QuickAccessOrder.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "mainwindow/ribbon/RibbonHints.h"
#include "mainwindow/ribbon/RibbonPictures.h"
#include "ui/MsgBoxHook.h"
#include "ui/ProgressStatus.h"
#include "ui/dialogs/PlacementFit.h"
#include "ui/kit/DockPanelContent.h"
#include "ui/kit/FormPopup.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/Ribbon.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Clears the page-change flag on every way out of a change.
class TPageChangeFlag {
public:
    explicit TPageChangeFlag(bool &flag) : flag_(flag) { flag_ = true; }
    ~TPageChangeFlag() { flag_ = false; }
    TPageChangeFlag(const TPageChangeFlag &) = delete;
    TPageChangeFlag &operator=(const TPageChangeFlag &) = delete;

private:
    bool &flag_;
};

// The dock panels: object name, caption.
const std::pair<const char *, const char *> kDockPanels[] = {
    {"PreviewLDP", "Preview"},         {"GraphicListLDP", "Graphic Items"}, {"FontPreviewLDP", "Font Preview"},
    {"FontEditLDP", "Edit Character"}, {"FontListLDP", "Font Items"},       {"MacroLDP", "Macros"},
    {"MacroListLDP", "Macro Items"},   {"MessageLDP", "Messages"},          {"MessageListLDP", "Message Items"},
    {"CommandLDP", "Commands"},        {"CmdHintLDP", "Control Sequences"}, {"OutputLDP", "Output"},
};

// A shown panel's content lays its tool bars out for the panel's new client
// size (the widget the panel holds).
class TDockResizeHook : public QObject {
public:
    TDockResizeHook(QDockWidget *dock, QWidget *client) : QObject(dock), dock_(dock), client_(client)
    {
        client->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == client_ && event->type() == QEvent::Resize && dock_->isVisible()) {
            TDockPanelContent *content = FindDockPanelContent(client_);
            if (content && content->IsInitialised())
                content->ArrangeToolBars(client_->width(), client_->height() - 20);
        }
        return false;
    }

private:
    QDockWidget *dock_;
    QWidget *client_;
};

QString DockPanelCaption(const QString &name)
{
    for (const auto &[n, caption] : kDockPanels) {
        if (name == QLatin1String(n))
            return QString::fromLatin1(caption);
    }
    return QString();
}

} // namespace

void TMForm::CreateRibbon(QWidget *central)
{
    auto *layout = static_cast<QVBoxLayout *>(central->layout());
    // The start-up benchmark's peer run: the window with the ribbon and the
    // dock site made but never laid out or shown, so their share of the
    // start can be told apart. Nothing but that benchmark sets it.
    const bool leftOut = qEnvironmentVariableIsSet("VYLA_BENCH_NO_RIBBON");
    pager_ = new TRibbonPager(central);
    pager_->setObjectName(QStringLiteral("AdvToolBarPager"));
    pager_->SetCaption(windowTitle());
    // Until the File view is registered, its button has nothing to open.
    pager_->FileButton()->hide();
    pager_->SetFileShortCutHint(QString::fromLatin1(RibbonPageInfo(RibbonPage::File).shortCutHint));
    auto *qat = new TQuickAccessToolBar(pager_);
    qat->setObjectName(QStringLiteral("QuickAccessToolBar"));
    pager_->AttachQuickAccessToolBar(qat);
    if (leftOut)
        pager_->hide();
    else
        layout->addWidget(pager_);

    dockSite_ = new QMainWindow(central);
    // A main window is always made as a window of its own; only this makes
    // it a child that the layout places and sizes.
    dockSite_->setWindowFlags(Qt::Widget);
    dockSite_->setObjectName(QStringLiteral("DockSite"));
    dockSite_->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);
    // No central widget: the panels share the whole site. A main window
    // starts hidden even as a child, so it is shown with its parent here.
    if (leftOut) {
        dockSite_->hide();
    } else {
        layout->addWidget(dockSite_, 1);
        dockSite_->setVisible(true);
    }

    pager_->OnPageChanging = [this](QObject *, int from, int to, bool &allow) {
        AdvToolBarPagerChanging(PageIdAt(from), PageIdAt(to), allow);
    };
    pager_->OnPageChanged = [this](QObject *, int index) {
        const int id = PageIdAt(index);
        if (id >= 0)
            activePage_ = id;
    };
}

// ------------------------------------------------------------------ pages

bool TMForm::AddRibbonPage(int id, TRibbonPage *page, TRibbonPageHooks hooks)
{
    if (!page || id < 0 || id >= RibbonPage::kCount || pages_.count(id))
        return false;
    if (page->Caption().isEmpty())
        page->SetCaption(QString::fromLatin1(RibbonPageInfo(id).caption));
    if (page->ShortCutHint().isEmpty())
        page->SetShortCutHint(QString::fromLatin1(RibbonPageInfo(id).shortCutHint));
    int position = 0;
    for (const auto &entry : pages_) {
        if (entry.first < id)
            ++position;
    }
    pages_[id] = page;
    pageHooks_[id] = std::move(hooks);
    pager_->InsertPage(position, page);
    ApplyRibbonHints(page);
    return true;
}

bool TMForm::HasRibbonPage(int id) const { return pages_.count(id) != 0; }

TRibbonPage *TMForm::RibbonPage(int id) const
{
    auto it = pages_.find(id);
    return it == pages_.end() ? nullptr : it->second;
}

int TMForm::PagerIndexOf(int id) const
{
    TRibbonPage *page = RibbonPage(id);
    return page ? pager_->IndexOf(page) : -1;
}

int TMForm::PageIdAt(int pagerIndex) const
{
    TRibbonPage *page = pager_->Page(pagerIndex);
    for (const auto &[id, p] : pages_) {
        if (p == page)
            return id;
    }
    return -1;
}

int TMForm::FirstPageId() const
{
    // The File view's placeholder page is never the first page shown.
    if (pages_.count(RibbonPage::Graphics) || pages_.empty() || pages_.begin()->first == RibbonPage::File)
        return RibbonPage::Graphics;
    return pages_.begin()->first;
}

bool TMForm::SetActiveRibbonPage(int id)
{
    const int index = PagerIndexOf(id);
    return index >= 0 && pager_->SetActivePageIndex(index);
}

void TMForm::AdvToolBarPagerChanging(int from, int to, bool &allow)
{
    // Nothing changes before the window shows, while it closes or while an
    // update installs; and never from inside another change.
    if (!shown_ || closing_ || updateInstalling_ || pageChanging_ || to < 0) {
        allow = false;
        return;
    }
    if (javaHooks_.CanChangeRibbonPage && !javaHooks_.CanChangeRibbonPage(to)) {
        allow = false;
        return;
    }
    TPageChangeFlag flag(pageChanging_);
    if (progressStatus_)
        progressStatus_->HideBackgroundHint();
    const TRibbonPageHooks *oldHooks = pageHooks_.count(from) ? &pageHooks_[from] : nullptr;
    const TRibbonPageHooks *newHooks = pageHooks_.count(to) ? &pageHooks_[to] : nullptr;
    bool modeKeyHeld = false;
    bool newHasLayout = false;
    bool defaultUsed = false;
    try {
        if (newHooks && newHooks->isModeKeyDown)
            modeKeyHeld = newHooks->isModeKeyDown();
        SavePageLayout(from);
        newHasLayout = LoadPageLayout(to, true);
        if (oldHooks) {
            // Without a layout for the new page nothing else hides the old
            // page's panels; the site stays hidden while they go.
            if (!newHasLayout) {
                dockSite_->hide();
                for (const QString &panel : oldHooks->panels)
                    SetDockPanelVisible(panel, false);
                // The Java page's own site takes the client area: shown now,
                // the dock site would lay itself out only to hide again.
                // Beside a Java site still shown it would take half of the
                // client area from the Java panels before they are stored,
                // so it comes back once that site is gone.
                if ((to != RibbonPage::Java || !javaSite_) && !(javaSite_ && javaSite_->isVisible()))
                    dockSite_->show();
            }
            if (oldHooks->leave)
                oldHooks->leave(to, newHasLayout);
        }
        if (from == RibbonPage::Settings) {
            // A busy project (a write, a load) owns its data; the frame's
            // values would overwrite what is being written or read.
            if (busyDepth_ == 0 && settingsHooks_.StoreToProject)
                settingsHooks_.StoreToProject();
            if (settingsFrame_)
                settingsFrame_->hide();
            dockSite_->show();
        }
        if (to != RibbonPage::Java) {
            // The IDE notes which of its panels the user closed while its
            // site still shows, so it leaves before the site goes.
            if (javaHooks_.DeactivateJavaPage)
                javaHooks_.DeactivateJavaPage();
            // The dock site takes the client area back before the new
            // page's layout is read into it: panels placed in a hidden site
            // keep sizes of a site that no longer exists.
            if (javaSite_ && !javaSite_->isHidden())
                javaSite_->hide();
            if (to != RibbonPage::Settings || !settingsFrame_)
                dockSite_->show();
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (newHasLayout) {
            try {
                newHasLayout = LoadPageLayout(to, false, &defaultUsed);
            } catch (...) {
                // A broken shipped layout: said once, and the page comes up
                // as if it had none.
                newHasLayout = false;
                defaultUsed = false;
                TMainApplication::ShowException(std::current_exception());
            }
        }
        const QStringList shown = newHooks ? newHooks->panels : QStringList();
        for (const auto &[name, dock] : dockPanels_) {
            if (!shown.contains(name))
                SetDockPanelVisible(name, false);
        }
        for (const QString &panel : shown)
            SetDockPanelVisible(panel, true);
        if (to == RibbonPage::Settings)
            EnterSettingsPage();
        if (newHooks && newHooks->enter)
            newHooks->enter(modeKeyHeld);
        if (to == RibbonPage::Java) {
            if (javaSite_) {
                dockSite_->hide();
                javaSite_->show();
            }
            if (javaHooks_.ActivateJavaPage)
                javaHooks_.ActivateJavaPage();
        }
    } catch (...) {
        // One error box; the change still completes.
        TMainApplication::ShowException(std::current_exception());
    }
    if (defaultUsed || !newHasLayout)
        FitListPanelWidths(to);
    allow = true;
    activePage_ = to;
    ApplyPageShortcuts(to);
}

void TMForm::ApplyPageShortcuts(int page)
{
    for (auto &[id, hooks] : pageHooks_) {
        const bool active = id == page;
        if (hooks.addAction)
            hooks.addAction->setShortcut(active ? QKeySequence(Qt::CTRL | Qt::Key_A) : QKeySequence());
        for (auto &[action, key] : hooks.pageShortcuts) {
            if (action)
                action->setShortcut(active ? key : QKeySequence());
        }
    }
}

QString TMForm::HelpTopic() const { return RibbonHelpTopic(activePage_, !ribbonShown_); }

void TMForm::SetFileViewShown(bool shown)
{
    if (shown == !ribbonShown_)
        return;
    ribbonShown_ = !shown;
    if (shown) {
        if (activePage_ != RibbonPage::File)
            pageToRestore_ = activePage_;
        activePage_ = RibbonPage::File;
    } else if (activePage_ == RibbonPage::File) {
        // Left by a page change, the new page is active already.
        activePage_ = pageToRestore_;
    }
    ApplyPageShortcuts(activePage_);
}

void TMForm::SetHelpService(THelpTopicFunction showTopic)
{
    showHelpTopic_ = std::move(showTopic);
    // The command editors' help items and the commands pop-up's help open
    // the same viewer; without one their items stay hidden.
    TEditFrame::HelpServiceBound() = bool(showHelpTopic_);
    if (showHelpTopic_)
        JavaHelpService() = [show = showHelpTopic_](const QString &folder, const QString &page) {
            show(0, page, false, folder);
        };
    else
        JavaHelpService() = nullptr;
    if (showHelpTopic_)
        TParamLookup::HelpFunction() = [show = showHelpTopic_](const QString &topic, bool bringBack) {
            show(0, topic, bringBack, QString());
        };
    else
        TParamLookup::HelpFunction() = nullptr;
    if (showHelpTopic_) {
        pager_->OnHelpClick = [this](QObject *) { AdvToolBarPagerHelpClick(); };
        hotKeys_.SetTarget(Qt::Key_F1, [this] { return AdvToolBarPagerHelpClick(); });
    } else {
        pager_->OnHelpClick = nullptr;
        hotKeys_.ClearTarget(Qt::Key_F1);
    }
}

bool TMForm::AdvToolBarPagerHelpClick()
{
    if (!showHelpTopic_ || !IsMainFormFocused())
        return false;
    const QString topic = HelpTopic();
    if (topic.isEmpty())
        return false;
    showHelpTopic_(1, topic, false, QString());
    return true;
}

void TMForm::FocusNameField()
{
    const int page = activePage_;
    QPointer<TMForm> self(this);
    PostMainThreadCall([self, page] {
        if (!self || self->activePage_ != page)
            return;
        auto it = self->pageHooks_.find(page);
        if (it == self->pageHooks_.end() || !it->second.nameField)
            return;
        QWidget *field = it->second.nameField();
        if (field && field->isEnabled() && field->isVisible())
            field->setFocus(Qt::ShortcutFocusReason);
    });
}

// ----------------------------------------------------------- settings

void TMForm::SetSettingsFrame(QWidget *frame, TSettingsFrameHooks hooks)
{
    settingsHooks_ = std::move(hooks);
    if (settingsFrame_ == frame)
        return;
    settingsFrame_ = frame;
    if (!frame)
        return;
    // The frame takes the dock site's place in the client area.
    auto *layout = static_cast<QVBoxLayout *>(centralWidget()->layout());
    layout->insertWidget(layout->indexOf(dockSite_) + 1, frame, 1);
    frame->setVisible(activePage_ == RibbonPage::Settings && project_ && project_->is_open);
}

void TMForm::SetJavaSite(QWidget *site)
{
    if (javaSite_ == site)
        return;
    javaSite_ = site;
    if (!site)
        return;
    auto *layout = static_cast<QVBoxLayout *>(centralWidget()->layout());
    layout->insertWidget(layout->indexOf(dockSite_) + 1, site, 1);
    site->setVisible(activePage_ == RibbonPage::Java);
}

void TMForm::EnterSettingsPage()
{
    if (!settingsFrame_)
        return;
    dockSite_->hide();
    if (settingsHooks_.PrepareShow)
        settingsHooks_.PrepareShow();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Without a project there is nothing to set.
    const bool open = project_ && project_->is_open;
    settingsFrame_->setVisible(open);
    if (!open)
        return;
    settingsFrame_->raise();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (settingsHooks_.PrepareShow)
        settingsHooks_.PrepareShow();
    if (settingsHooks_.UpdateLayout)
        settingsHooks_.UpdateLayout();
}

void TMForm::ShowSettingsCategory(int category)
{
    if (category < 0 || category > 7 || !HasRibbonPage(RibbonPage::Settings))
        return;
    HideFilePage(*this, false);
    if (activePage_ != RibbonPage::Settings && !SetActiveRibbonPage(RibbonPage::Settings))
        return;
    if (settingsHooks_.SelectPage)
        settingsHooks_.SelectPage(category);
}

// ------------------------------------------------------------- dock site

QDockWidget *TMForm::AddDockPanel(const QString &name, QWidget *content)
{
    if (dockPanels_.count(name))
        return dockPanels_[name];
    const QString caption = DockPanelCaption(name);
    auto *dock = new QDockWidget(caption.isEmpty() ? name : caption, dockSite_);
    dock->setObjectName(name);
    dock->setWidget(content);
    dockSite_->addDockWidget(Qt::LeftDockWidgetArea, dock);
    // A floating panel stays large enough to use.
    QObject::connect(dock, &QDockWidget::topLevelChanged, dock, [dock](bool floating) {
        dock->setMinimumSize(floating ? QSize(ScaleToFormDpi(dock, 200), ScaleToFormDpi(dock, 200)) : QSize(0, 0));
        // The first undocking without a layout opens at the default size.
        const QSize first = dock->property("undockSize").toSize();
        if (floating && first.isValid()) {
            dock->setProperty("undockSize", QVariant());
            dock->resize(first);
        }
    });
    // The window's actions keep their keys while the panel floats.
    for (const QPointer<TKitAction> &a : actions_) {
        if (a)
            dock->addAction(a);
    }
    if (content)
        new TDockResizeHook(dock, content);
    dock->hide();
    dockPanels_[name] = dock;
    return dock;
}

QDockWidget *TMForm::DockPanel(const QString &name) const
{
    auto it = dockPanels_.find(name);
    return it == dockPanels_.end() ? nullptr : it->second;
}

void TMForm::SetDockPanelVisible(const QString &name, bool visible)
{
    QDockWidget *dock = DockPanel(name);
    if (!dock)
        return;
    // A panel to be shown shows its content with the settings as they are
    // now (another window or the options may have changed them); a layout
    // may have made the panel visible already.
    if (visible) {
        if (TDockPanelContent *content = FindDockPanelContent(dock->widget()); content && content->IsInitialised())
            content->LoadSettings();
    }
    if (dock->isHidden() == visible)
        dock->setVisible(visible);
}

// ------------------------------------------------------------------ layouts

namespace {

QString LayoutNameOf(int page)
{
    if (page == RibbonPage::Java || page == RibbonPage::File || !IsRibbonPageId(page))
        return QString();
    return QString::fromLatin1(RibbonPageInfo(page).layoutName);
}

} // namespace

void TMForm::SavePageLayout(int page)
{
    const QString name = LayoutNameOf(page);
    if (name.isEmpty() || !GetMyRegistry() || !dockSite_ || (firstLayoutPending_ && page == FirstPageId()))
        return;
    // Left before the shipped widths took their places (the File view of a
    // first start comes while they still wait): stored now, the page would
    // keep the panels' first, even split at every later visit; unstored,
    // the next visit reads the shipped layout again.
    if (DockLayouts::DefaultWidthsPending(dockSite_))
        return;
    QList<QDockWidget *> panels;
    for (const auto &[id, dock] : dockPanels_)
        panels.append(dock);
    DockLayouts::Save(dockSite_, DockLayouts::UserLayoutPath(name), name, panels, dockLayoutHooks_);
}

bool TMForm::LoadPageLayout(int page, bool checkOnly, bool *defaultUsed)
{
    if (defaultUsed)
        *defaultUsed = false;
    const QString name = LayoutNameOf(page);
    if (name.isEmpty() || !GetMyRegistry() || !dockSite_)
        return false;
    const QString user = DockLayouts::UserLayoutPath(name);
    if (QFileInfo(user).isFile()) {
        if (checkOnly)
            return true;
        const QStringList required = pageHooks_.count(page) ? pageHooks_[page].panels : QStringList();
        if (DockLayouts::LoadUser(dockSite_, user, required, dockLayoutHooks_))
            return true;
    }
    const QString folder = configFolder_.isEmpty() ? DockLayouts::ShippedConfigFolder() : configFolder_;
    const QString shipped = DockLayouts::DefaultLayoutPath(folder, name);
    if (!QFileInfo(shipped).isFile())
        return false;
    if (!checkOnly)
        DockLayouts::LoadDefault(dockSite_, shipped, ScaleToFormDpi(this, 96), dockLayoutHooks_);
    if (defaultUsed)
        *defaultUsed = true;
    return true;
}

QString TMForm::LayoutConfigFolder() const
{
    return configFolder_.isEmpty() ? DockLayouts::ShippedConfigFolder() : configFolder_;
}

bool TMForm::LoadDockStyle()
{
    const QString folder = configFolder_.isEmpty() ? DockLayouts::ShippedConfigFolder() : configFolder_;
    return DockLayouts::LoadDockStyle(dockSite_, DockLayouts::DockStylePath(folder));
}

bool TMForm::DeleteAllPageLayouts() { return DockLayouts::DeleteAll(TMyRegistry::SettingsFolder()); }

void TMForm::FitListPanelWidths(int page)
{
    if (!dockSite_)
        return;
    // The shipped layout's widths, now that its panels are shown.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    DockLayouts::FitDefaultWidths(dockSite_);
    const int dpi = ScaleToFormDpi(this, 96);
    if (dpi <= 96)
        return;
    const char *list = nullptr;
    switch (page) {
    case RibbonPage::Graphics: list = "GraphicListLDP"; break;
    case RibbonPage::Fonts: list = "FontListLDP"; break;
    case RibbonPage::Macros: list = "MacroListLDP"; break;
    case RibbonPage::Messages: list = "MessageListLDP"; break;
    default: return;
    }
    QDockWidget *dock = DockPanel(QString::fromLatin1(list));
    if (!dock || dock->isFloating())
        return;
    // Panels shown a moment ago get their places first.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const int width = ScaleToFormDpi(this, 180);
    if (dock->width() != width)
        DockLayouts::SetDockWidth(dockSite_, dock, width);
}

void TMForm::ApplyDefaultUndockSizes()
{
    LoadDockStyle();
    const int first = FirstPageId();
    firstLayoutPending_ = false;
    // The File view (a first start's New page) may have covered the first
    // page already: its layout then comes with the page's first visit, as
    // every other page's does.
    const bool firstShown = activePage_ == first;
    bool found = false;
    try {
        found = LoadPageLayout(first, !firstShown);
    } catch (...) {
        TMainApplication::ShowException(std::current_exception());
    }
    // Without pages the panels keep what their owners gave them.
    if (firstShown && pageHooks_.count(first)) {
        const QStringList &shown = pageHooks_[first].panels;
        for (const auto &[name, dock] : dockPanels_)
            SetDockPanelVisible(name, shown.contains(name));
    }
    if (found) {
        if (firstShown) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            DockLayouts::FitDefaultWidths(dockSite_);
        }
        return;
    }
    // The first undocking of each panel then opens at a usable size.
    const QSize size(ScaleToFormDpi(this, 800), ScaleToFormDpi(this, 500));
    for (const auto &[name, dock] : dockPanels_)
        dock->setProperty("undockSize", size);
}

void TMForm::ResetWindowLayout()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    CenterOnWorkArea(true);
    DeleteAllPageLayouts();
    bool defaultUsed = false;
    bool found = false;
    try {
        found = LoadPageLayout(activePage_, false, &defaultUsed);
    } catch (...) {
        TMainApplication::ShowException(std::current_exception());
    }
    if (defaultUsed || !found)
        FitListPanelWidths(activePage_);
    for (const auto &hook : resetLayoutHooks_) {
        if (hook)
            hook();
    }
}

void TMForm::FormSaveRestore(TMyFormSave *sender, QRect &bounds, int &state, TMyFormSave::TDefPosition &defPosition,
                             TMyFormSave::TSizePos &doRestore, TMyFormSave::TSizePos hasData)
{
    if (hasData != TMyFormSave::spNone) {
        if (doRestore == TMyFormSave::spNone)
            return;
        const QRect area = GetWorkAreaAt(bounds.center());
        const QMargins frame = FrameMargins();
        // Stored by a run at a smaller scale: the window was as large as its
        // tabs, status texts and lists needed there, and needs that again
        // here; a screen too small for it gets the window maximised.
        if (sender && (hasData == TMyFormSave::spBoth || hasData == TMyFormSave::spSizeOnly)) {
            const QSize room(std::max(1, area.width() - frame.left() - frame.right()),
                             std::max(1, area.height() - frame.top() - frame.bottom()));
            const QScreen *screen = QGuiApplication::screenAt(bounds.center());
            const double ratio = screen ? screen->devicePixelRatio() : devicePixelRatioF();
            const TScaledSize scaled = SizeForScale(bounds.size(), sender->StoredPixelRatio(), ratio, room);
            bounds.setSize(scaled.size);
            if (scaled.tooSmall)
                state = TMyFormSave::fsMaximized;
        }
        // Stored on a larger screen: the window comes back whole on the
        // work area.
        bounds = FitIntoWorkArea(bounds, area, frame);
        return;
    }
    // Nothing stored: nothing to restore, and the window manager's default
    // place gives way to ours once the store has its file. A first start
    // has no simulator beside it yet: the window sits in the middle.
    doRestore = TMyFormSave::spNone;
    defPosition = TMyFormSave::dpDefault;
    if (sender && !sender->IniFileName.isEmpty())
        PlaceForFirstStart();
}

QMargins TMForm::FrameMargins() const { return WindowFrameMargins(this); }

void TMForm::PlaceForFirstStart()
{
    const QRect place = FirstStartPlace(GetWorkAreaAt(QPoint(0, 0)), ScaleToFormDpi(this, 96), FrameMargins());
    if (isMaximized() || isMinimized())
        showNormal();
    setGeometry(place);
}

void TMForm::CenterOnWorkArea(bool defaultSize)
{
    const QRect area = GetWorkAreaAt(QPoint(0, 0));
    // The default size of a large scale may not fit a small screen.
    const QRect place =
        FitIntoWorkArea(CenteredOnWorkArea(area, ScaleToFormDpi(this, 96), defaultSize, size()), area, FrameMargins());
    if (isMaximized() || isMinimized())
        showNormal();
    setGeometry(place);
}

void TMForm::FitMinimumToWorkArea()
{
    QLayout *own = layout();
    if (!own)
        return;
    // The panels' minimum sizes add up, at a large scale, to more than the
    // screen has: a window grown to them would reach past its edges.
    const QRect area = GetWorkAreaAt(frameGeometry().center());
    const QMargins frame = FrameMargins();
    const QSize room(std::max(1, area.width() - frame.left() - frame.right()),
                     std::max(1, area.height() - frame.top() - frame.bottom()));
    const QSize wanted = own->totalMinimumSize().boundedTo(room).expandedTo(QSize(1, 1));
    if (minimumSize() == wanted)
        return;
    const QSize before = size();
    setMinimumSize(wanted);
    // Grown to its new minimum, the window stays on the screen.
    if (size() != before && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
        const QRect fitted = FitIntoWorkArea(geometry(), area, frame);
        if (fitted != geometry())
            setGeometry(fitted);
    }
}

// ------------------------------------------------------------------ actions

void TMForm::AddAction(TKitAction *action)
{
    if (!action)
        return;
    action->setParent(this);
    // Also while a floating dock panel has the focus.
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    // The dock site can be the window the platform reports active (it is a
    // main window of its own): the keys work there too.
    dockSite_->addAction(action);
    for (QDockWidget *dock : dockSite_->findChildren<QDockWidget *>())
        dock->addAction(action);
    actions_.append(action);
}

TKitAction *TMForm::FindAction(const QString &name) const
{
    for (const QPointer<TKitAction> &a : actions_) {
        if (a && a->objectName() == name)
            return a;
    }
    return nullptr;
}

TQAT_MenuForm *TMForm::CreateQuickAccessMenu()
{
    if (qatMenu_)
        return qatMenu_;
    TQuickAccessToolBar *bar = pager_->QuickAccessToolBar();
    int x = bar->LeftMargin();
    for (const TQuickAccessSlot &slot : QuickAccessSlots()) {
        TKitAction *action = FindAction(QString::fromLatin1(slot.actionName));
        if (!action)
            continue; // the button comes with its action
        auto *button = new TGlowButton(bar);
        button->setObjectName(QString::fromLatin1(slot.buttonName));
        button->SetAction(action);
        // A picture alone: the bar's buttons are narrow, their hints name them.
        button->SetCaptionShown(false);
        SetRibbonPicture(button);
        TRichHintInfo hint;
        hint.Title = QString::fromLatin1(slot.hint);
        button->SetOfficeHint(hint);
        button->setProperty("qatTag", slot.tag);
        button->setVisible(slot.shownByDefault);
        button->move(x, 0);
        x += TQuickAccessToolBar::kButtonWidth;
        bar->AddButton(button);
    }
    bar->Arrange();
    qatMenu_ = new TQAT_MenuForm(bar);
    qatMenu_->OnOpenChanged = [this](bool open) {
        if (open)
            DropDownOpened(true);
        else
            DropDownClosed();
    };
    return qatMenu_;
}

void TMForm::RegisterDropDown(TGlowButton *owner, TFormPopup *popup, QWidget *form, int kind)
{
    if (!popup)
        return;
    dropDowns_.push_back({owner, popup, form, kind, false});
    if (shown_)
        AttachDropDowns();
}

bool TMForm::DropDownHoldsRibbon(TGlowButton *owner, int kind) const
{
    if (kind == ddFontRefresh)
        return true;
    TToolBarHost *host = owner ? owner->RibbonToolBar() : nullptr;
    if (!host)
        return true;
    // Only a full-size bar of a ribbon page holds the ribbon; a compact
    // bar's pop-up or another kind of bar leaves it alone.
    auto *bar = dynamic_cast<TRibbonToolBar *>(host);
    if (!bar || bar->IsCompact())
        return false;
    for (QWidget *w = bar->parentWidget(); w; w = w->parentWidget()) {
        if (w == pager_)
            return true;
    }
    return false;
}

void TMForm::AttachDropDowns()
{
    for (TDropDown &d : dropDowns_) {
        if (d.attached || !d.popup)
            continue;
        d.attached = true;
        if (d.form)
            d.popup->SetContent(d.form);
        auto previous = d.popup->OnPopup;
        QPointer<TGlowButton> owner = d.owner;
        const int kind = d.kind;
        auto held = std::make_shared<bool>(false);
        d.popup->OnPopup = [this, previous, owner, kind, held](QObject *sender) {
            *held = DropDownHoldsRibbon(owner, kind);
            if (*held)
                DropDownOpened(true);
            if (previous)
                previous(sender);
        };
        QObject::connect(d.popup, &TFormPopup::closed, this, [this, kind, held](bool) {
            if (!*held)
                return;
            *held = false;
            if (kind == ddPreview) {
                QPointer<TMForm> self(this);
                PostMainThreadCall([self] {
                    if (self)
                        self->DropDownClosed();
                });
            } else {
                DropDownClosed();
            }
        });
    }
}

void TMForm::DropDownOpened(bool disable)
{
    ++openDropDowns_;
    if (disable) {
        dropDownDisabled_ = true;
        UpdatePagerEnabled();
    }
}

void TMForm::DropDownClosed()
{
    if (openDropDowns_ > 0)
        --openDropDowns_;
    if (openDropDowns_ == 0)
        dropDownDisabled_ = false;
    UpdatePagerEnabled();
}

void TMForm::UpdatePagerEnabled()
{
    if (pager_)
        pager_->setEnabled(controlsEnabled_ && !dropDownDisabled_);
}

void TMForm::UpdateDebugLock()
{
    const bool debugging = javaHooks_.IsDebugging && javaHooks_.IsDebugging();
    if (!fileShortCutHintKept_) {
        // What the File button's hint is, whoever set it, before a lock
        // takes it away.
        fileShortCutHint_ = pager_->FileShortCutHint();
        fileShortCutHintKept_ = true;
    }
    if (debugging == debugLocked_)
        return;
    debugLocked_ = debugging;
    pager_->SetFileShortCutHint(debugging ? QString() : fileShortCutHint_);
    for (const char *name : {"LoadProjectA", "OpenProgOptionsA", "ShowFileFrameA"}) {
        TKitAction *a = FindAction(QString::fromLatin1(name));
        if (!a)
            continue;
        if (debugging) {
            if (a->isEnabled())
                debugLockedActions_.append(a);
            a->setEnabled(false);
        }
    }
    if (!debugging) {
        for (const QPointer<TKitAction> &a : debugLockedActions_) {
            if (a)
                a->setEnabled(true);
        }
        debugLockedActions_.clear();
    }
    for (int id : {int(RibbonPage::Device), int(RibbonPage::Settings)}) {
        const int index = PagerIndexOf(id);
        if (index >= 0)
            pager_->SetTabEnabled(index, !debugging);
    }
}

// ------------------------------------------------------------------ steps

void TMForm::BindRibbonSteps()
{
    // One function: pages register their drop-downs, none binds the step.
    lists_["FormShow"]->BindAction("drop-down forms", [this] {
        AttachDropDowns();
        // Buttons the pages added late get their pictures and hints too.
        ApplyRibbonPictures(pager_);
        ApplyRibbonHints(pager_);
    });
    lists_["FormShow"]->BindAction("undock sizes", [this] {
        // Once the window has its size: panel widths set before that are
        // scaled away by the first layout.
        if (IsFirstShow())
            PostMainThreadCall([self = QPointer<TMForm>(this)] {
                if (self && !self->closing_)
                    self->ApplyDefaultUndockSizes();
            });
    });
    lists_["CloseQuery"]->Bind("layouts", [this] {
        SavePageLayout(activePage_);
        return true;
    });
    lists_["FormCreate"]->BindAction("Graphics page", [this] {
        const int first = FirstPageId();
        const int index = PagerIndexOf(first);
        if (index >= 0 && pager_->ActivePageIndex() != index) {
            // Before the first show there is no page change to run.
            auto changing = std::move(pager_->OnPageChanging);
            pager_->OnPageChanging = nullptr;
            pager_->SetActivePageIndex(index);
            pager_->OnPageChanging = std::move(changing);
        }
        activePage_ = first;
        if (auto it = pageHooks_.find(first); it != pageHooks_.end()) {
            for (const QString &panel : it->second.panels)
                SetDockPanelVisible(panel, true);
        }
        ApplyPageShortcuts(first);

        RegisterLinkTarget(QStringLiteral("GoRibbon"), [this](int n) {
            if (n < 0 || n > RibbonPage::Device || n == activePage_)
                return;
            HideFilePage(*this, false);
            SetActiveRibbonPage(n);
        });
        RegisterLinkTarget(QStringLiteral("GoSettings"), [this](int n) { ShowSettingsCategory(n); });
        if (msgBoxHook_)
            msgBoxHook_->PageNames = [] { return RibbonPageComponentNames(); };

        // Ctrl+N: the page's name field, once the key has been handled.
        auto *nameAction = new TKitAction(QStringLiteral("Name"), this);
        nameAction->setObjectName(QStringLiteral("NameGraphicA"));
        nameAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
        nameAction->OnExecute = [this](QObject *) { FocusNameField(); };
        AddAction(nameAction);

        if (TActionUpdater *updater = TActionUpdater::Instance())
            idleHookId_ = updater->AddIdleHook([self = QPointer<TMForm>(this)] {
                if (self)
                    self->UpdateDebugLock();
            });
    });
}
