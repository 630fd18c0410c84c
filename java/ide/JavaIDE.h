#pragma once
// The Java IDE as the main window sees it: the Java dock site with its ten
// tool panels around the document area of editor tabs, the debug session
// the editors reach, and the page's life (may the page change, enter,
// leave, the close query, the application's focus changes). The App, its
// binaries and the Java-available question belong to the core it is given;
// it keeps no second copy of them.
//
// The main window's binding places the site, makes the ribbon page and the
// actions, and does the layout file's reading and writing through the
// hooks below; the IDE answers what goes into the file about its tabs.
#include "java/debug_session/JavaDebugSession.h"
#include "java/editor/text/JavaConsoleRules.h"

#include <QList>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QDockWidget;
class QWidget;
class QXmlStreamReader;
class QXmlStreamWriter;
class TJavaIDECore;
class TJavaProject;
class TJavaTab;
class TJavaTabList;
class TSearchOutputPanel;
class TSyntFindReplaceDialog;
class TJavaConsoleView;
class QTimer;
class TJavaOutlineView;
class TJavaWatchView;
class IJavaViewsDebugger;
class QTimer;
struct TFindOptions;

class TJavaIDE : public QObject {
    Q_OBJECT
public:
    // The site is made a hidden child of siteParent.
    TJavaIDE(TJavaIDECore &core, QWidget *siteParent);
    ~TJavaIDE() override;

    TJavaIDECore &Core() const { return core_; }
    TJavaProject &Project() const;
    QMainWindow *Site() const { return site_; }
    TJavaTabList *Tabs() const { return tabs_; }
    QDockWidget *Panel(const QString &name) const;
    const QList<QDockWidget *> &DesignedPanels() const { return panels_; }
    static const QStringList &DesignedPanelNames();

    // The session the editors and the page change ask; null: none running.
    void SetSession(IJavaDebugSession *session);
    IJavaDebugSession &Session() const { return *session_; }
    bool IsDebugging() const { return session_->IsDebugging(); }

    // What the IDE asks of the window around it.
    std::function<bool()> IsProjectOpen;
    std::function<bool()> ControllerSupportsJava;
    std::function<QString()> ControllerName;
    // The project's memory use depends on whether Java counts.
    std::function<void()> DataChanged;
    // The layout file: loaded on entering the page (`first` at the run's
    // first entry), saved on leaving it.
    std::function<void(bool first)> LoadLayout;
    std::function<void()> SaveLayout;
    // The panels are on screen: the place to give them their widths.
    std::function<void()> PanelsShown;

    // The page.
    bool CanChangeRibbonPage(int targetPage);
    bool CanEnterJavaPage();
    void ActivateJavaPage();
    void DeactivateJavaPage(bool closing);
    bool IsJavaPageActive() const { return pageActive_; }
    // The Watch List, Threads and Call Stack panels, shown where the layout
    // places them, or hidden. Shown, each list shows at least
    // kLeastDebugRows rows: panels without that room go below the editor.
    void ShowDebuggerPanels(bool on);
    static constexpr int kLeastDebugRows = 3;
    static constexpr int kWantedDebugRows = 5;
    // A panel in the row below the editor whose list's rows want more
    // width than it has takes it from the panels beside it, as far as
    // they have it: the output panels keep a third of the page, the
    // session's other panels what their own rows need.
    void GivePanelItsRowsWidth(QDockWidget *dock);
    bool IsClosed() const { return closed_; }
    bool JavaAvailable() const { return javaAvailable_; }
    void SetJavaAvailable(bool on);

    // The files, for the main window's save, close and focus steps.
    int SaveAllOpenFiles(bool includeUntitled);
    // 2 keeps the program open.
    int SaveAllOpenFilesOnExit();
    int ReloadJavaTabs();

    // The open tabs inside the layout file: one "panel" per tab in tab
    // order (id, file, is_project_file); read back at the first entry only.
    void WriteAppInfo(QXmlStreamWriter &writer) const;
    void ReadAppInfo(QXmlStreamReader &reader);

    // Search in files into the "Search" panel: where 0 the App's files, 1 a
    // folder, 2 the open tabs (their files on disk). The number of
    // matches; 0 after the message that nothing (or no folder) was found,
    // -1 when the panel was closed during the search.
    int SearchInFiles(const TFindOptions &options, int where, const QString &folder, bool recursive);
    TSearchOutputPanel *SearchPanel() const { return searchPanel_; }
    // Find and replace in the tabs and search in files through the
    // program's find window.
    TSyntFindReplaceDialog *FindReplace() const { return findReplace_; }
    // Opens a file at a 0-based line (a search result, an error).
    TJavaTab *ShowSourceLine(const QString &path, int line);

    // The panels' views: console, outline and the watch list.
    TJavaConsoleView *ConsoleView() const { return console_; }

    // Test window: the tests look inside through these; the program does not call them.
    // Posted outline updates so far (one per move of the active tab).
    int OutlineUpdates() const { return outlineUpdates_; }
    TJavaOutlineView *OutlineView() const { return outline_; }

    TJavaWatchView *WatchView() const { return watch_; }
    // The debugger behind the watch list; null: none.
    void SetViewsDebugger(IJavaViewsDebugger *debugger);
    // The text for a program counter ("Class: ... Method: ... Line: ..."),
    // from the debugger or, without a session, the App's debug
    // information; empty when it has none. Unset: counter lines stay.
    std::function<QString(quint32 pc)> DescribePC;
    // The name of the class whose record lies at an image offset, from the
    // same debug information; empty when unknown.
    std::function<QString(quint32 classOffset)> ClassName;
    // The source file of a class a trace names; empty when unknown.
    std::function<QString(const QString &className)> ClassSourcePath;
    // How long the end of a cut counter line is awaited before the part
    // that came is shown as it is.
    static constexpr int kConsoleLineWaitMs = 300;
    // The outline shows this tab's declarations from now on.
    void RebuildOutline(TJavaTab *tab);

signals:
    void ActiveTabChanged(TJavaTab *tab);
    void OutlineUpdateRequested(TJavaTab *tab);
    // An editor's menu asked for the breakpoint list.
    void BreakpointListRequested();

private:
    void BuildSite(QWidget *siteParent);
    void InstallSearchPanel();
    void ShowJavaPanels();
    void HideJavaPanels();
    QList<QDockWidget *> DebuggerPanels() const;
    bool DebuggerPanelsFit() const;
    // The first of the output panels standing below the editor; null: none.
    QDockWidget *OutputPanel() const;
    // `outputHeight`: the output panels' height before the session's
    // panels appeared.
    void GiveDebuggerPanelsRoom(int outputHeight);
    void KeepSideTabsWhole();
    void GiveBackSessionRow();
    void FocusChanged(QWidget *now);
    void InstallViews();
    void WatchOutlineTab(TJavaTab *tab);
    void ShowOutlineOf(const QString &source);
    // A tab the layout lists: its name, its file, and whether the App held
    // that file.
    struct TLayoutTab {
        QString id, file;
        bool projectFile;
    };
    void RestoreTabs(const std::vector<TLayoutTab> &entries, const QSet<QString> &files);
    QString FilterConsoleChunk(const QString &chunk);

    TJavaIDECore &core_;
    TNoDebugSession noSession_;
    IJavaDebugSession *session_ = &noSession_;
    QPointer<QMainWindow> site_;
    QMetaObject::Connection focusWatch_;
    TJavaTabList *tabs_ = nullptr;
    QList<QDockWidget *> panels_;
    bool closed_ = false;
    bool pageActive_ = false;
    // The output panels' height before a session's panels took their row
    // higher, and the height they had then: the end of the session gives
    // the editor its room back unless the user moved the split meanwhile.
    QPointer<QDockWidget> sessionRowOutput_;
    int outputHeightBefore_ = 0;
    int outputHeightInSession_ = 0;
    bool javaAvailable_ = true;
    bool firstLayoutLoad_ = true;
    bool tabsNotYetRestored_ = true;
    int outlineUpdates_ = 0;
    TSearchOutputPanel *searchPanel_ = nullptr;
    TSyntFindReplaceDialog *findReplace_ = nullptr;
    QString lastSearch_;
    TJavaConsoleView *console_ = nullptr;
    TJavaConsoleRule consoleRule_;
    QTimer *consoleWait_ = nullptr;
    TJavaOutlineView *outline_ = nullptr;
    TJavaWatchView *watch_ = nullptr;
    QPointer<TJavaTab> outlineTab_;
    QMetaObject::Connection outlineEdits_;
    QTimer *outlineTimer_ = nullptr;
    // The text the outline tree was built from; none while it is empty.
    std::optional<QString> outlineSource_;
    // Set while tabs are opened in a row: the outline waits for the last.
    bool outlineHeld_ = false;
};
