// The main window's keyboard way: the regions Tab walks through and F6
// jumps between, the ribbon first and then what lies below it.
#include "mainwindow/MainForm.h"

#include "mainwindow/MainFilePage.h"
#include "mainwindow/filepage/FileFrame.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/Ribbon.h"

#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QTabWidget>

#include <algorithm>

namespace {

// The panels of a dock site that can be seen (a panel behind another's tab
// cannot), from left to right and, in a column, from top to bottom; the
// site's central part last.
std::vector<TFocusRegion> SiteRegions(QMainWindow *site, const QWidget *origin)
{
    std::vector<std::pair<QPoint, QWidget *>> shown;
    for (QDockWidget *dock : site->findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!dock->isVisible() || dock->isFloating() || dock->visibleRegion().isEmpty())
            continue;
        shown.emplace_back(dock->mapTo(origin, QPoint(0, 0)), dock);
    }
    std::stable_sort(shown.begin(), shown.end(), [](const auto &a, const auto &b) {
        return a.first.x() != b.first.x() ? a.first.x() < b.first.x() : a.first.y() < b.first.y();
    });
    if (QWidget *central = site->centralWidget(); central && central->isVisible())
        shown.emplace_back(QPoint(), central);
    std::vector<TFocusRegion> regions;
    for (const auto &[at, container] : shown) {
        TFocusRegion region;
        region.container = container;
        region.stops = TFocusWalk::StopsIn(container);
        // A panel's controls come in the order they were made, which is not
        // always the order they stand in (an editor made before the rest of
        // its tool bar).
        TFocusWalk::SortInReadingOrder(region.stops, container);
        if (!region.stops.empty())
            regions.push_back(std::move(region));
    }
    return regions;
}

void AddRegion(std::vector<TFocusRegion> &regions, QWidget *container, QWidget *entry = nullptr)
{
    TFocusRegion region;
    region.container = container;
    region.stops = TFocusWalk::StopsIn(container);
    region.entry = entry;
    if (!region.stops.empty())
        regions.push_back(std::move(region));
}

} // namespace

std::vector<TFocusRegion> TMForm::FocusRegions() const
{
    std::vector<TFocusRegion> regions;
    if (!pager_ || !pager_->isVisible())
        return regions;

    // The ribbon, as it stands from top to bottom and left to right. A jump
    // into it lands on the tabs, where the arrow keys change the page.
    TFocusRegion ribbon;
    ribbon.container = pager_;
    ribbon.entry = pager_->TabRow();
    const auto add = [&ribbon](QWidget *w) {
        if (TFocusWalk::IsStop(w))
            ribbon.stops.push_back(w);
    };
    std::vector<TGlowButton *> quickAccess;
    TQuickAccessToolBar *bar = pager_->QuickAccessToolBar();
    if (bar && bar->isVisible()) {
        for (const QPointer<TGlowButton> &button : bar->Buttons())
            if (button)
                quickAccess.push_back(button);
        std::stable_sort(quickAccess.begin(), quickAccess.end(),
                         [](const TGlowButton *a, const TGlowButton *b) { return a->x() < b->x(); });
        quickAccess.push_back(bar->CustomizeButton());
    }
    if (!bar || !bar->IsBelow())
        std::for_each(quickAccess.begin(), quickAccess.end(), add);
    add(pager_->FileButton());
    add(pager_->TabRow());
    if (TRibbonPage *page = pager_->Page(pager_->ActivePageIndex()))
        for (QWidget *w : TFocusWalk::StopsIn(page))
            ribbon.stops.push_back(w);
    add(pager_->HelpButton());
    if (bar && bar->IsBelow())
        std::for_each(quickAccess.begin(), quickAccess.end(), add);
    if (!ribbon.stops.empty())
        regions.push_back(std::move(ribbon));

    // What the page shows below the ribbon.
    if (!ribbonShown_) {
        if (TFileFrame *frame = FileFrameOf(*this); frame && frame->isVisible()) {
            AddRegion(regions, frame->Menu(), frame->Menu());
            AddRegion(regions, frame->findChild<QWidget *>(QStringLiteral("FilePanel")));
        }
        return regions;
    }
    if (activePage_ == RibbonPage::Settings && settingsFrame_ && settingsFrame_->isVisible()) {
        AddRegion(regions, settingsFrame_);
        return regions;
    }
    if (auto *javaSite = qobject_cast<QMainWindow *>(javaSite_.data()); javaSite && javaSite->isVisible()) {
        for (TFocusRegion &region : SiteRegions(javaSite, this))
            regions.push_back(std::move(region));
        return regions;
    }
    if (dockSite_ && dockSite_->isVisible())
        for (TFocusRegion &region : SiteRegions(dockSite_, this))
            regions.push_back(std::move(region));
    return regions;
}

bool TMForm::focusNextPrevChild(bool next)
{
    QWidget *from = QApplication::focusWidget();
    if (from && from->window() == this && focusWalk_ && focusWalk_->Step(from, next))
        return true;
    return QMainWindow::focusNextPrevChild(next);
}

namespace {

// Ctrl+Tab belongs to a control with pages of its own (the Java page's
// open sources): it goes to the next page there, as in every editor with
// tabs, and not on to the next control.
bool InTabbedPages(const QWidget *from, const QWidget *window)
{
    for (const QWidget *w = from; w && w != window; w = w->parentWidget()) {
        if (const auto *pages = qobject_cast<const QTabWidget *>(w); pages && pages->count() > 1)
            return true;
    }
    return false;
}

} // namespace

bool TMForm::WalkKey(QObject *watched, const QKeyEvent *key)
{
    // F6 jumps to the next panel; Ctrl+Tab goes on to the next control
    // also from one that keeps Tab for itself (an editor), as in the
    // platform's dialogs. Shift goes backwards.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    bool jump = false;
    bool forward = true;
    if (key->key() == Qt::Key_F6 && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        jump = true;
        forward = mods == Qt::NoModifier;
    } else if (key->key() == Qt::Key_Tab && mods == Qt::ControlModifier) {
        forward = true;
    } else if ((key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Tab) &&
               mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        forward = false;
    } else {
        return false;
    }
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target || !focusWalk_ || !shown_ || closing_)
        return false;
    QWidget *window = target->window();
    // A floating panel of the page belongs to the window's way too: the
    // keys lead back into the window.
    auto *floating = qobject_cast<QDockWidget *>(window);
    if (window != this) {
        if (!floating || floating->parentWidget() != dockSite_)
            return false;
        activateWindow();
        return focusWalk_->Jump(nullptr, forward);
    }
    QWidget *from = QApplication::focusWidget();
    if (!jump && InTabbedPages(from, window))
        return false;
    return jump ? focusWalk_->Jump(from, forward) : focusWalk_->Step(from, forward);
}
