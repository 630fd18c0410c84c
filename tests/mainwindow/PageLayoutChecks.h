#pragma once
// What a page of the real main window shows once it is laid out, for the
// tests that change pages: the page's site alone over the client area, the
// status bar at its own height, and panels of a usable size inside the site.
#include "mainwindow/MainForm.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "tests/support/WaitUntil.h"
#include "ui/kit/Ribbon.h"

#include <QDockWidget>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <map>
#include <sstream>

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

// PageLaidOut once the page's posted layout steps had their time.
inline ::testing::AssertionResult WaitForPageLaidOut(const TMForm &form, int page, int statusHeight, int ms = 10000)
{
    WaitUntil([&] { return bool(PageLaidOut(form, page, statusHeight)); }, ms);
    return PageLaidOut(form, page, statusHeight);
}

} // namespace vylatest
