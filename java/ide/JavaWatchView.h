#pragma once
// The watch list of a debug session with its menu (enable or suspend, the
// value format, editing, deleting). The debugger fills it with plain rows;
// the view only routes the user's actions back.
#include <QString>
#include <QTreeWidget>
#include <vector>

class QMenu;

namespace watchimage {
constexpr int Active = 3;
constexpr int Suspended = 4;
constexpr int Invalid = 5;
} // namespace watchimage

// One watch as the list shows it.
struct TWatchRow {
    int id = -1; // the debugger's key of the watch
    QString caption;
    QString value;
    int image = watchimage::Active;
    // The debugger holds a record for it; its shown part's kind (1 a
    // primitive, 3 an array of primitives, 0 none resolved yet) and the
    // display format (1 binary, 2 decimal, 4 hexadecimal, 8 char).
    bool hasRecord = true;
    int partKind = 0;
    int format = 2;
};

// What the watch list asks of the debugger; the answers of no session.
class IJavaViewsDebugger {
public:
    virtual ~IJavaViewsDebugger() = default;
    virtual bool IsDebugging() const { return false; }
    // False: the debugger refuses the expression.
    virtual bool ChangeWatchSymbol(int watch, const QString &expression)
    {
        (void)watch, (void)expression;
        return false;
    }
    virtual void RefreshWatches() {}
    virtual void UpdateWatch(int watch) { (void)watch; }
    // The user suspended or enabled a watch.
    virtual void SetWatchSuspended(int watch, bool suspended)
    {
        if (!suspended)
            UpdateWatch(watch);
    }
    virtual bool ResolveSymbol(int watch)
    {
        (void)watch;
        return false;
    }
    virtual void SetWatchFormat(int watch, int format) { (void)watch, (void)format; }
    virtual void DeleteWatch(int watch) { (void)watch; }
    virtual void InspectForWatch(const QString &expression) { (void)expression; }
    virtual void OpenInspector(const QString &expression, int mode) { (void)expression, (void)mode; }
    virtual void ShowMemoryStatus() {}
    // The user double-clicked a watch: true when it may be edited; an invalid
    // one is explained instead.
    virtual bool OnWatchDblClick(int watch)
    {
        (void)watch;
        return false;
    }
};

class TJavaWatchView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TJavaWatchView(QWidget *parent = nullptr);
    void SetDebugger(IJavaViewsDebugger *debugger) { debugger_ = debugger; }

    void SetRows(const std::vector<TWatchRow> &rows);

    // The menu for the selection; null without a session.
    QMenu *PrepareMenu();

    // The commands of the menu and of the page's actions.
    void AddWatch();
    void EditSelected();
    void ToggleSelected();
    void DeleteSelected();
    void OpenInspectMenu();
    void ChooseFormat(int format);

    // Test window: lets the tests look inside; the program does not call these.
    // The list index of a watch's row; -1 when it has none.
    int IndexOf(int watch) const;
    // The row of the item at `index`, as the list holds it now.
    TWatchRow Row(int index) const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void Edited(QTreeWidgetItem *item);
    void DoubleClicked(QTreeWidgetItem *item);
    QTreeWidgetItem *Selected() const;
    void ApplyImage(QTreeWidgetItem *item, int image);
    bool Debugging() const { return debugger_ && debugger_->IsDebugging(); }

    IJavaViewsDebugger *debugger_ = nullptr;
    QMenu *menu_ = nullptr;
    bool valueColumnClicked_ = false;
    QTreeWidgetItem *editing_ = nullptr;
    QString oldCaption_;
    int filling_ = 0;
};
