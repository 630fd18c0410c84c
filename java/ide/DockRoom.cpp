#include "java/ide/DockRoom.h"

#include <QAbstractItemModel>
#include <QDockWidget>
#include <QHeaderView>
#include <QMainWindow>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTreeView>

#include <algorithm>

namespace DockRoom {

QTreeView *ListOf(const QDockWidget *dock)
{
    if (!dock || !dock->widget())
        return nullptr;
    if (auto *list = qobject_cast<QTreeView *>(dock->widget()))
        return list;
    return dock->widget()->findChild<QTreeView *>();
}

int RowHeight(const QTreeView *list)
{
    if (!list)
        return 0;
    if (list->model() && list->model()->rowCount() > 0) {
        const int height = list->sizeHintForRow(0);
        if (height > 0)
            return height;
    }
    // An empty list: a line of its font with the item's focus margins.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, list) + 1;
    return list->fontMetrics().height() + 2 * margin;
}

int HeightForRows(const QDockWidget *dock, int rows)
{
    const QTreeView *list = ListOf(dock);
    if (!list)
        return 0;
    // The panel's minimum holds its title, its frame, what stands above
    // the list (a selector) and the list's own least size: the list's
    // share is taken out and what the rows need put in.
    const int around = std::max(0, dock->minimumSizeHint().height() - list->minimumSizeHint().height());
    int inside = 2 * list->frameWidth() + rows * RowHeight(list);
    if (list->header() && !list->isHeaderHidden())
        inside += list->header()->sizeHint().height();
    if (list->horizontalScrollBar()->isVisible())
        inside += list->horizontalScrollBar()->sizeHint().height();
    return around + inside;
}

int WidthForRows(const QDockWidget *dock)
{
    const QTreeView *list = ListOf(dock);
    if (!list || !list->header())
        return 0;
    // The widest text of each shown column, or its title where that is
    // wider (an empty list: its titles), and a character's room after the
    // last, so that the longest row does not touch the panel's edge;
    // around the list's viewport the panel keeps its frame, a scroll bar
    // and its margins as they are.
    const QAbstractItemView *view = list;
    int rows = list->fontMetrics().averageCharWidth();
    for (int column = 0; column < list->header()->count(); ++column)
        if (!list->isColumnHidden(column))
            rows += std::max(view->sizeHintForColumn(column), list->header()->sectionSizeHint(column));
    return dock->width() - list->viewport()->width() + rows;
}

QList<QDockWidget *> GroupOf(QMainWindow *site, QDockWidget *dock)
{
    QList<QDockWidget *> group;
    if (!site || !dock)
        return group;
    group << dock;
    for (QDockWidget *other : site->tabifiedDockWidgets(dock))
        if (!group.contains(other))
            group << other;
    return group;
}

int GroupHeight(QMainWindow *site, QDockWidget *dock)
{
    if (!site || !dock || dock->isHidden() || dock->isFloating())
        return 0;
    // The panels behind the front one keep where they last stood: the
    // front one (the one on the screen) tells.
    int height = 0;
    for (QDockWidget *member : GroupOf(site, dock)) {
        if (member->isHidden() || !site->rect().contains(member->geometry()))
            continue;
        if (!member->visibleRegion().isEmpty())
            return member->height();
        height = std::max(height, member->height());
    }
    return height;
}

QTabBar *TabBarOf(QMainWindow *site, QDockWidget *dock)
{
    if (!site || !dock)
        return nullptr;
    const QList<QDockWidget *> group = GroupOf(site, dock);
    if (group.size() < 2)
        return nullptr;
    const quintptr id = reinterpret_cast<quintptr>(dock);
    QTabBar *byTitle = nullptr;
    for (QTabBar *bar : site->findChildren<QTabBar *>(Qt::FindDirectChildrenOnly)) {
        if (bar->isHidden())
            continue;
        bool titles = bar->count() > 0;
        for (int i = 0; i < bar->count(); ++i) {
            // The site marks each tab with its panel.
            const QVariant data = bar->tabData(i);
            if (data.canConvert<quintptr>() && data.value<quintptr>() == id)
                return bar;
            titles = titles && std::any_of(group.begin(), group.end(), [&](const QDockWidget *member) {
                         return member->windowTitle() == bar->tabText(i);
                     });
        }
        if (titles && !byTitle)
            byTitle = bar;
    }
    return byTitle;
}

bool TabsWhole(QMainWindow *site, QDockWidget *dock)
{
    const QTabBar *bar = TabBarOf(site, dock);
    return !bar || bar->width() >= bar->sizeHint().width();
}

} // namespace DockRoom
