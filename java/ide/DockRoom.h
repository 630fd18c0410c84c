#pragma once
// What a docked panel of a dock site has of its room: the rows its list
// shows, the height it needs for some rows, the tab bar of its group and
// whether that bar shows its tabs' texts whole. The site lays its panels
// out itself; these measure what it did and what a panel asks.
#include <QList>

class QDockWidget;
class QMainWindow;
class QTabBar;
class QTreeView;

namespace DockRoom {

// The list a panel shows its rows in (its first tree view); null: none.
QTreeView *ListOf(const QDockWidget *dock);

// One row of the list: its first row's height, else what its font gives.
int RowHeight(const QTreeView *list);

// The height the panel needs (without its group's tab bar) for its list
// to show `rows` rows; 0 when it has no list.
int HeightForRows(const QDockWidget *dock, int rows);

// The width the panel needs for its list to show its rows and its
// columns' titles whole, every shown column; 0 when it has no list.
int WidthForRows(const QDockWidget *dock);

// The panel and the panels tabbed with it.
QList<QDockWidget *> GroupOf(QMainWindow *site, QDockWidget *dock);

// The height the site gives the panel's group now (its tab bar not
// counted), whichever of the group is in front; 0 when it is not laid out.
int GroupHeight(QMainWindow *site, QDockWidget *dock);

// The tab bar of the panel's group; null when the panel stands alone.
QTabBar *TabBarOf(QMainWindow *site, QDockWidget *dock);

// Whether the tabs of the panel's group read whole (true without tabs).
bool TabsWhole(QMainWindow *site, QDockWidget *dock);

} // namespace DockRoom
