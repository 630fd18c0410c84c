#pragma once
// What a page of the real main window shows once it is laid out, for the
// tests that change pages: the page's site alone over the client area, the
// status bar at its own height, and panels of a usable size inside the site.
#include "mainwindow/MainForm.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "tests/support/WaitUntil.h"
#include "ui/kit/Ribbon.h"

#include <QAbstractItemModel>
#include <QDockWidget>
#include <QMainWindow>
#include <QStyle>
#include <QTabBar>
#include <QTreeView>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

namespace vylatest {

// The widget that holds a page's panels.
inline QWidget *PageSiteOf(const TMForm &form, int page)
{
    if (page == RibbonPage::Java)
        return form.JavaSite();
    if (page == RibbonPage::Settings)
        return form.SettingsFrame();
    return form.DockSite();
}

// The client area between the ribbon and the status bar.
inline QRect ClientAreaOf(const TMForm &form)
{
    const QWidget *pager = form.Pager();
    const QWidget *status = form.StatusBar();
    return QRect(QPoint(0, pager->geometry().bottom() + 1), QPoint(form.centralWidget()->width() - 1, status->y() - 1));
}

// A docked panel on the screen: visible, inside its site and not covered;
// a panel behind another's tab counts when its group is on the screen.
inline bool DockPanelShown(QMainWindow *site, QDockWidget *dock)
{
    if (!site || !dock || !dock->isVisible() || dock->isFloating())
        return false;
    QList<QDockWidget *> group = site->tabifiedDockWidgets(dock);
    group << dock;
    return std::any_of(group.begin(), group.end(), [&](QDockWidget *d) {
        return d->isVisible() && !d->size().isEmpty() && site->rect().contains(d->geometry()) &&
               !d->visibleRegion().isEmpty();
    });
}

// The docked panels a page shows, by name, with their places in its site.
inline std::map<QString, QRect> ShownPanelsOf(const TMForm &form, int page)
{
    std::map<QString, QRect> shown;
    QWidget *site = PageSiteOf(form, page);
    if (!site)
        return shown;
    for (QDockWidget *dock : site->findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly))
        if (dock->isVisible() && !dock->isFloating() && !dock->visibleRegion().isEmpty())
            shown[dock->objectName()] = dock->geometry();
    return shown;
}

// The page shows its site alone over the whole client area, the status bar
// keeps `statusHeight`, and each panel shown is at least as wide and high
// as the status bar and lies inside the site.
inline ::testing::AssertionResult PageLaidOut(const TMForm &form, int page, int statusHeight)
{
    std::ostringstream fault;
    if (form.StatusBar()->height() != statusHeight)
        fault << "status bar " << form.StatusBar()->height() << " px high, not " << statusHeight << "; ";
    if (page == RibbonPage::File)
        return fault.str().empty() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << fault.str();
    QWidget *site = PageSiteOf(form, page);
    if (!site)
        return ::testing::AssertionFailure() << "no site";
    if (!site->isVisible())
        fault << "site hidden; ";
    for (QWidget *other : {static_cast<QWidget *>(form.DockSite()), form.JavaSite(), form.SettingsFrame()})
        if (other && other != site && other->isVisible())
            fault << other->objectName().toStdString() << " shown too; ";
    const QRect client = ClientAreaOf(form);
    if (site->geometry() != client)
        fault << "site at " << site->x() << "," << site->y() << " " << site->width() << "x" << site->height()
              << ", client area " << client.x() << "," << client.y() << " " << client.width() << "x" << client.height()
              << "; ";
    if (page != RibbonPage::Settings) {
        const std::map<QString, QRect> shown = ShownPanelsOf(form, page);
        if (shown.empty())
            fault << "no panel shown; ";
        const int least = form.StatusBar()->height();
        for (const auto &[name, rect] : shown) {
            if (rect.width() < least || rect.height() < least)
                fault << name.toStdString() << " " << rect.width() << "x" << rect.height() << "; ";
            if (!QRect(QPoint(), site->size()).contains(rect))
                fault << name.toStdString() << " outside its site; ";
        }
    }
    return fault.str().empty() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << fault.str();
}

// Every tab group of a site shows its tabs' texts whole: no bar narrower
// than its tabs ask for ("W...", "Ca...").
inline ::testing::AssertionResult TabsReadWhole(QMainWindow *site)
{
    std::ostringstream fault;
    for (QTabBar *bar : site->findChildren<QTabBar *>(Qt::FindDirectChildrenOnly)) {
        if (!bar->isVisible() || bar->count() == 0)
            continue;
        if (bar->width() < bar->sizeHint().width()) {
            fault << "tabs";
            for (int i = 0; i < bar->count(); ++i)
                fault << " \"" << bar->tabText(i).toStdString() << "\"";
            fault << " in " << bar->width() << " px, they need " << bar->sizeHint().width() << "; ";
        }
    }
    return fault.str().empty() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << fault.str();
}

// The height of a row of the list: its first row's, else a line of its
// font with the item's margins.
inline int ListRowHeight(const QTreeView *list)
{
    if (list->model() && list->model()->rowCount() > 0) {
        const QRect first = list->visualRect(list->model()->index(0, 0));
        if (first.height() > 0)
            return first.height();
    }
    return list->fontMetrics().height() + 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, list) + 1);
}

// Each panel, brought to the front of its tab group, shows at least `rows`
// rows in its list's viewport.
inline ::testing::AssertionResult PanelListsShowRows(QMainWindow *site, const std::vector<QDockWidget *> &panels, int rows)
{
    std::ostringstream fault;
    for (QDockWidget *dock : panels) {
        const QList<QDockWidget *> group = site->tabifiedDockWidgets(dock);
        if (!group.isEmpty()) {
            dock->raise();
            WaitUntil([&] { return !dock->visibleRegion().isEmpty(); }, 2000);
        }
        auto *list = qobject_cast<QTreeView *>(dock->widget());
        if (!list && dock->widget())
            list = dock->widget()->findChild<QTreeView *>();
        if (!list) {
            fault << dock->objectName().toStdString() << " has no list; ";
            continue;
        }
        const int row = ListRowHeight(list);
        if (!DockPanelShown(site, dock) || !list->isVisible() || list->viewport()->height() < rows * row)
            fault << dock->objectName().toStdString() << ": viewport " << list->viewport()->width() << "x"
                  << list->viewport()->height() << " for rows of " << row << " px; ";
    }
    return fault.str().empty() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << fault.str();
}

// PageLaidOut once the page's posted layout steps had their time.
inline ::testing::AssertionResult WaitForPageLaidOut(const TMForm &form, int page, int statusHeight, int ms = 10000)
{
    WaitUntil([&] { return bool(PageLaidOut(form, page, statusHeight)); }, ms);
    return PageLaidOut(form, page, statusHeight);
}

} // namespace vylatest
