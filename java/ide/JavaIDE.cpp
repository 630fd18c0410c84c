#include "java/ide/JavaIDE.h"

#include "foundation/HtmlEscape.h"
#include "foundation/UserInteraction.h"
#include "java/debugger/TraceLookup.h"
#include "java/editor/JavaTab.h"
#include "java/ide/DockRoom.h"
#include "java/ide/JavaIDEFrame.h"
#include "java/ide/JavaTabList.h"
#include "java/model/JavaIDECore.h"
#include "java/model/JavaProject.h"
#include "java/editor/JavaSourceFrame.h"
#include "java/editor/text/SearchInFiles.h"
#include "java/editor/JavaClassList.h"
#include "java/ide/JavaWatchView.h"
#include "java/ide/JavaEditorViews.h"
#include "java/panels/SearchOutputPanel.h"
#include "java/ide/SyntFindReplaceDialog.h"
#include "ui/memo/SyntaxMemo.h"

#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QScopedValueRollback>
#include <QSet>
#include <QTabBar>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

struct TPanelInfo {
    const char *name;
    const char *caption;
    bool closable;
    bool debugger;
};
// In site order.
const TPanelInfo kPanels[] = {
    {"CallStackLDP", "Call Stack", false, true},  {"ClassListLDP", "Class List", false, false},
    {"ConsoleLDP", "Console", true, false},       {"DockStructureLDP", "Dock Structure", true, false},
    {"OutlineLDP", "Outline", false, false},      {"OutputLDP", "Output", true, false},
    {"ProjectLDP", "Java App", false, false},     {"SearchLDP", "Search", true, false},
    {"ThreadsLDP", "Threads", false, true},       {"WatchListLDP", "Watch List", false, true},
};

constexpr int JavaPage = 4;
constexpr int DevicePage = 6;
constexpr int FilePage = 7;

// Narrower, a session's panel has no room for a method's or a value's name.
int LeastSessionPanelWidth(const QDockWidget *dock) { return 16 * dock->fontMetrics().averageCharWidth(); }

} // namespace

const QStringList &TJavaIDE::DesignedPanelNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const TPanelInfo &p : kPanels)
            list << QString::fromLatin1(p.name);
        return list;
    }();
    return names;
}

TJavaIDE::TJavaIDE(TJavaIDECore &core, QWidget *siteParent) : QObject(siteParent), core_(core)
{
    setObjectName("TJavaIDE");
    BuildSite(siteParent);
    findReplace_ = new TSyntFindReplaceDialog(this);
    tabs_->OnTabCreated = [this](TJavaTab *tab) {
        findReplace_->Adopt(tab->Frame());
        connect(tab->Frame(), &TJavaSourceFrame::BreakpointListRequested, this, &TJavaIDE::BreakpointListRequested);
    };
    connect(tabs_, &TJavaTabList::ActiveTabChanged, this, [this](TJavaTab *tab) {
        if (tab)
            findReplace_->SetEditor(tab->Frame());
    });
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { FocusChanged(now); });
    connect(tabs_, &TJavaTabList::ActiveTabChanged, this, &TJavaIDE::ActiveTabChanged);
}

TJavaIDE::~TJavaIDE()
{
    TJavaClassList::Instance().UserSources = nullptr;
    JavaSourceLineService() = nullptr;
    if (session_->IsDebugging())
        session_->StopDebugging(false);
    // The frame holds the session the tabs ask: it goes while the IDE and
    // its tabs are still whole.
    for (TJavaIDEFrame *frame : findChildren<TJavaIDEFrame *>(Qt::FindDirectChildrenOnly))
        delete frame;
    // The editors hand their focus on as they go; the tab list they ask
    // about is half gone by then.
    disconnect(focusWatch_);
    delete site_.data();
}

TJavaProject &TJavaIDE::Project() const
{
    return core_.Project();
}

void TJavaIDE::BuildSite(QWidget *siteParent)
{
    site_ = new QMainWindow(siteParent);
    // A main window is a window of its own unless told otherwise.
    site_->setWindowFlags(Qt::Widget);
    site_->setObjectName("DockSiteJava");
    site_->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks);
    tabs_ = new TJavaTabList(*session_, &core_.Project(), site_);
    site_->setCentralWidget(tabs_);
    for (const TPanelInfo &info : kPanels) {
        auto *dock = new QDockWidget(tr(info.caption), site_);
        dock->setObjectName(QString::fromLatin1(info.name));
        QDockWidget::DockWidgetFeatures features = QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
        if (info.closable)
            features |= QDockWidget::DockWidgetClosable;
        dock->setFeatures(features);
        dock->setProperty("debuggerPanel", info.debugger);
        auto *empty = new QLabel(dock);
        empty->setObjectName(QString::fromLatin1(info.name).replace("LDP", "Content"));
        dock->setWidget(empty);
        site_->addDockWidget(Qt::BottomDockWidgetArea, dock);
        dock->hide();
        panels_ << dock;
    }
    Panel("DockStructureLDP")->setEnabled(false);
    InstallSearchPanel();
    InstallViews();
    site_->hide();
}

void TJavaIDE::InstallViews()
{
    auto place = [this](const char *panel, QWidget *view) {
        QDockWidget *dock = Panel(QString::fromLatin1(panel));
        delete dock->widget();
        dock->setWidget(view);
    };
    console_ = new TJavaConsoleView;
    place("ConsoleLDP", console_);
    console_->Filter = [this](const QString &chunk) { return FilterConsoleChunk(chunk); };
    consoleWait_ = new QTimer(console_);
    consoleWait_->setSingleShot(true);
    consoleWait_->setInterval(kConsoleLineWaitMs);
    connect(consoleWait_, &QTimer::timeout, console_, [this] { console_->AppendUnfiltered(consoleRule_.TakeWaiting()); });
    connect(console_, &TJavaConsoleView::TextArrived, this, [this] {
        QDockWidget *dock = Panel(QStringLiteral("ConsoleLDP"));
        dock->setProperty("closedByUser", false);
        if (site_->isVisible() && dock->isHidden())
            dock->show();
    });
    // A frame of a stack trace opens its source line.
    connect(console_, &TJavaConsoleView::LineDoubleClicked, this, [this](const QString &text) {
        QString className;
        int line = 0;
        if (!ParseJavaFrameText(text, className, line) || !ClassSourcePath)
            return;
        const QString path = ClassSourcePath(className);
        if (path.isEmpty())
            return;
        if (TJavaTab *tab = ShowSourceLine(path, line - 1))
            tab->Frame()->HighlightLine(line - 1, -1);
    });
    outline_ = new TJavaOutlineView;
    place("OutlineLDP", outline_);
    connect(outline_, &TJavaOutlineView::LineActivated, this, [this](int line) {
        if (!outlineTab_)
            return;
        TSyntaxMemo *memo = outlineTab_->GetMemo();
        if (line < 0 || line >= memo->LineTotal())
            return;
        memo->SetCaretPos(memo->LineStartPos(line));
        memo->ensureLineVisible(line);
    });
    outlineTimer_ = new QTimer(this);
    outlineTimer_->setSingleShot(true);
    outlineTimer_->setInterval(500);
    connect(outlineTimer_, &QTimer::timeout, this, [this] {
        if (outlineTab_)
            ShowOutlineOf(outlineTab_->GetMemo()->Text());
    });
    connect(this, &TJavaIDE::OutlineUpdateRequested, this, &TJavaIDE::RebuildOutline);
    connect(tabs_, &TJavaTabList::ActiveTabChanged, this, &TJavaIDE::RebuildOutline);

    watch_ = new TJavaWatchView;
    place("WatchListLDP", watch_);

    // Completion knows the App's files and the open tabs' current text.
    TJavaClassList::Instance().UserSources = [this] {
        std::vector<std::pair<QString, QString>> sources;
        QSet<QString> open;
        for (TJavaTab *tab : tabs_->Tabs()) {
            const QString key = tab->Frame()->GetFileKey();
            open.insert(key);
            sources.emplace_back(key, tab->GetMemo()->Text());
        }
        QStringList files;
        core_.Project().AddFileNamesTo(&files);
        for (const QString &file : files) {
            if (open.contains(file) || !file.endsWith(QLatin1String(".java"), Qt::CaseInsensitive))
                continue;
            QFile f(file);
            // A source larger than this is no App's file.
            if (f.size() > 16 * 1024 * 1024 || !f.open(QIODevice::ReadOnly))
                continue;
            sources.emplace_back(file, QString::fromUtf8(f.readAll()));
        }
        return sources;
    };
    JavaSourceLineService() = [this](const QString &file, int line) {
        for (TJavaTab *tab : tabs_->Tabs())
            if (tab->IsUntitled() && tab->Frame()->GetFileKey() == file) {
                tabs_->SelectTab(tab);
                tab->Frame()->ShowLine(line);
                tab->Frame()->HighlightLine(line, -1);
                return;
            }
        if (TJavaTab *tab = ShowSourceLine(file, line))
            tab->Frame()->HighlightLine(line, -1);
    };
}

void TJavaIDE::SetViewsDebugger(IJavaViewsDebugger *debugger)
{
    watch_->SetDebugger(debugger);
}

QString TJavaIDE::FilterConsoleChunk(const QString &chunk)
{
    const QString text = consoleRule_.Apply(chunk, bool(DescribePC), DescribePC, ClassName);
    // A cut counter line waits for its end, but never holds back the
    // output of a program that prints no more.
    if (consoleRule_.HasWaiting())
        consoleWait_->start();
    else
        consoleWait_->stop();
    return text;
}

void TJavaIDE::RebuildOutline(TJavaTab *tab)
{
    if (outlineHeld_)
        return;
    // A posted update may name a tab closed since; the one in front counts.
    if (!tab)
        tab = tabs_->GetActiveJavaTab();
    if (!tab) {
        // The last tab closed (its App or its project closed with it): the
        // tree of a file no longer shown goes too.
        disconnect(outlineEdits_);
        outlineTimer_->stop();
        outlineTab_ = nullptr;
        outline_->clear();
        outlineSource_.reset();
        return;
    }
    WatchOutlineTab(tab);
    outlineTimer_->stop();
    ShowOutlineOf(tab->GetMemo()->Text());
}

void TJavaIDE::ShowOutlineOf(const QString &source)
{
    // The tree depends on the text alone. A visit of the page or a return
    // to a tab whose text did not change keeps the tree as it stands, with
    // the nodes the user folded and the place he scrolled to.
    if (outlineSource_ && *outlineSource_ == source)
        return;
    outline_->Rebuild(source);
    outlineSource_ = source;
}

void TJavaIDE::WatchOutlineTab(TJavaTab *tab)
{
    if (outlineTab_ == tab)
        return;
    disconnect(outlineEdits_);
    outlineTab_ = tab;
    // An edit rebuilds the tree once the typing pauses.
    outlineEdits_ = connect(tab->GetMemo(), &TSyntaxMemo::TextChanged, outlineTimer_,
                            qOverload<>(&QTimer::start));
}

void TJavaIDE::InstallSearchPanel()
{
    QDockWidget *dock = Panel(QStringLiteral("SearchLDP"));
    searchPanel_ = new TSearchOutputPanel(dock);
    dock->setWidget(searchPanel_);
    // Closing the panel ends a running search before its next file.
    connect(dock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!visible && Panel(QStringLiteral("SearchLDP"))->isHidden())
            findReplace_->CancelSearchInFiles();
    });
    searchPanel_->OnShowSourceLine = [this](const QString &path, int line) {
        TJavaTab *tab = ShowSourceLine(path, line);
        if (!tab)
            return;
        tabs_->SetLastActiveTab(tab);
        QPointer<TJavaTab> guard(tab);
        const QString text = lastSearch_;
        // After the click: the line stands out and every occurrence of the
        // text in the file is marked.
        QTimer::singleShot(0, this, [this, guard, line, text] {
            if (!guard)
                return;
            guard->Frame()->HighlightLine(line, -1);
            findReplace_->FindText(guard->Frame(), text, true, false);
        });
    };
}

TJavaTab *TJavaIDE::ShowSourceLine(const QString &path, int line)
{
    TJavaTab *tab = nullptr;
    try {
        tab = tabs_->OpenJavaTab(path);
    } catch (const std::exception &) {
        return nullptr;
    }
    if (!tab)
        return nullptr;
    tabs_->SelectTab(tab);
    tab->Frame()->ShowLine(line);
    return tab;
}

int TJavaIDE::SearchInFiles(const TFindOptions &options, int where, const QString &folder, bool recursive)
{
    QStringList files;
    if (where == 1) {
        if (!ListJavaFolder(folder, recursive, files)) {
            // The box renders mark-up with links: the folder goes in as text.
            ShowMsgBox(tr("Directory doesn't exist\fCannot find directory \n'") + EscapeHtml(folder) + "'",
                       MB_ICONASTERISK | MB_OK);
            return 0;
        }
    } else if (where == 2) {
        for (TJavaTab *tab : tabs_->Tabs())
            if (!tab->IsUntitled())
                files << tab->GetFileName();
    } else {
        core_.Project().AddFileNamesTo(&files);
    }
    std::sort(files.begin(), files.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    lastSearch_ = options.text;
    QDockWidget *dock = Panel(QStringLiteral("SearchLDP"));
    dock->show();
    dock->raise();
    const int found = searchPanel_->Search(files, options, where == 2);
    if (found == 0)
        ShowMsgBox(tr("Text string not found\fCannot find the string '") + EscapeHtml(options.text) + "'",
                   MB_ICONASTERISK | MB_OK);
    return found;
}

QDockWidget *TJavaIDE::Panel(const QString &name) const
{
    for (QDockWidget *dock : panels_)
        if (dock->objectName() == name)
            return dock;
    return nullptr;
}

void TJavaIDE::SetSession(IJavaDebugSession *session)
{
    session_ = session ? session : &noSession_;
    // The tabs go with the site, which may be gone when a session leaves.
    if (site_)
        tabs_->SetSession(*session_);
}

bool TJavaIDE::CanChangeRibbonPage(int targetPage)
{
    if (targetPage == JavaPage)
        return CanEnterJavaPage();
    if ((targetPage == DevicePage || targetPage == FilePage) && session_->IsDebugging()) {
        const int answer = ShowMsgBox(
            tr("Stop Debugger\fChanging to this tab will stop the debugger.\n\nStop Debugger now ?"),
            MB_YESNO | MB_ICONQUESTION);
        if (answer == IDNO)
            return false;
        session_->StopDebugging(false);
    }
    return true;
}

bool TJavaIDE::CanEnterJavaPage()
{
    if (closed_ || pageActive_)
        return false;
    if (!(IsProjectOpen && IsProjectOpen()) || (ControllerSupportsJava && ControllerSupportsJava())) {
        SetJavaAvailable(true);
        return true;
    }
    SetJavaAvailable(false);
    const QString model = ControllerName ? ControllerName() : QString();
    const int answer = ShowMsgBox(
        tr("Java not supported by Vyla controller ") + EscapeHtml(model)
            + tr("\fPlease go to the <A href=\"GoSettings:0\"><U>General Project Settings</U></A>"
                 "<FONT color=\"#000000\"> and change the Vyla controller."),
        MB_OK | MB_ICONHAND);
    return answer != IDLINK && answer != IDCANCEL;
}

void TJavaIDE::SetJavaAvailable(bool on)
{
    javaAvailable_ = on;
    if (DataChanged)
        DataChanged();
}

void TJavaIDE::ActivateJavaPage()
{
    if (closed_)
        return;
    const bool first = firstLayoutLoad_;
    if (LoadLayout) {
        try {
            LoadLayout(first);
        } catch (const std::exception &) {
            // The panels stay as they are; the page opens all the same.
        }
    }
    firstLayoutLoad_ = false;
    tabsNotYetRestored_ = false;
    ShowJavaPanels();
    if (PanelsShown)
        PanelsShown();
    KeepSideTabsWhole();
    if (session_->IsDebugging()) {
        QDockWidget *output = OutputPanel();
        GiveDebuggerPanelsRoom(DockRoom::GroupHeight(site_, output));
    }
    emit OutlineUpdateRequested(tabs_->GetActiveJavaTab());
    pageActive_ = true;
}

void TJavaIDE::DeactivateJavaPage(bool closing)
{
    if (!pageActive_ || closed_)
        return;
    try {
        if (SaveLayout)
            SaveLayout();
        HideJavaPanels();
    } catch (const std::exception &) {
    }
    if (closing) {
        closed_ = true;
        session_->SaveSession(QString());
    }
    pageActive_ = false;
}

void TJavaIDE::ShowJavaPanels()
{
    site_->show();
    for (QDockWidget *dock : panels_) {
        const bool hiddenDebugger = dock->property("debuggerPanel").toBool() && !session_->IsDebugging();
        const bool closedByUser = dock->property("closedByUser").toBool();
        const bool structure = dock->objectName() == QLatin1String("DockStructureLDP");
        dock->setVisible(!(hiddenDebugger || closedByUser || structure));
    }
    if (TJavaTab *tab = tabs_->GetActiveJavaTab())
        tabs_->SelectTab(tab);
}

void TJavaIDE::ShowDebuggerPanels(bool on)
{
    const QList<QDockWidget *> debugger = DebuggerPanels();
    const bool appearing =
        on && std::any_of(debugger.begin(), debugger.end(), [](const QDockWidget *dock) { return dock->isHidden(); });
    const bool leaving = !on && std::any_of(debugger.begin(), debugger.end(), [](const QDockWidget *dock) {
        return !dock->isHidden() && !dock->isFloating();
    });
    const int outputHeight = DockRoom::GroupHeight(site_, OutputPanel());
    for (QDockWidget *dock : debugger)
        dock->setVisible(on);
    if (appearing && site_->isVisible())
        GiveDebuggerPanelsRoom(outputHeight);
    else if (leaving && site_->isVisible())
        GiveBackSessionRow();
}

void TJavaIDE::GiveBackSessionRow()
{
    QDockWidget *output = sessionRowOutput_;
    sessionRowOutput_ = nullptr;
    if (!output || output->isHidden() || output->isFloating() || outputHeightBefore_ <= 0)
        return;
    site_->layout()->activate();
    if (DockRoom::GroupHeight(site_, output) != outputHeightInSession_)
        return;
    // The site counts a tabbed group's height its own way: one correction
    // after the first request lands on the height asked for.
    site_->resizeDocks({output}, {outputHeightBefore_}, Qt::Vertical);
    site_->layout()->activate();
    const int now = DockRoom::GroupHeight(site_, output);
    if (now != outputHeightBefore_) {
        site_->resizeDocks({output}, {std::max(1, 2 * outputHeightBefore_ - now)}, Qt::Vertical);
        site_->layout()->activate();
    }
}

QList<QDockWidget *> TJavaIDE::DebuggerPanels() const
{
    // In the order they stand side by side below the editor.
    QList<QDockWidget *> debugger;
    for (const char *name : {"WatchListLDP", "CallStackLDP", "ThreadsLDP"})
        if (QDockWidget *dock = Panel(QString::fromLatin1(name)))
            debugger << dock;
    return debugger;
}

bool TJavaIDE::DebuggerPanelsFit() const
{
    for (QDockWidget *dock : DebuggerPanels()) {
        if (dock->isHidden())
            continue;
        // A panel the user floated is his own window.
        if (dock->isFloating())
            continue;
        if (site_->dockWidgetArea(dock) == Qt::NoDockWidgetArea || !DockRoom::TabsWhole(site_, dock))
            return false;
        if (DockRoom::GroupHeight(site_, dock) < DockRoom::HeightForRows(dock, kLeastDebugRows))
            return false;
        if (dock->width() < LeastSessionPanelWidth(dock))
            return false;
    }
    return true;
}

QDockWidget *TJavaIDE::OutputPanel() const
{
    for (const char *name : {"OutputLDP", "ConsoleLDP", "SearchLDP"}) {
        QDockWidget *dock = Panel(QString::fromLatin1(name));
        if (dock && !dock->isHidden() && !dock->isFloating() && site_->dockWidgetArea(dock) == Qt::BottomDockWidgetArea)
            return dock;
    }
    return nullptr;
}

void TJavaIDE::GiveDebuggerPanelsRoom(int outputHeight)
{
    // Where the layout put them they may have no room at all: inside
    // another panel's tabs, or in a side column that a large scale or a
    // small screen leaves a few lines high and too narrow for their tabs.
    // Such panels go below the editor, each beside the other, right of the
    // output panels, and that row gets the height their lists need.
    site_->layout()->activate();
    if (DebuggerPanelsFit())
        return;
    QList<QDockWidget *> debugger;
    for (QDockWidget *dock : DebuggerPanels())
        if (!dock->isFloating())
            debugger << dock;
    if (debugger.isEmpty())
        return;
    for (QDockWidget *dock : debugger)
        site_->removeDockWidget(dock);
    // The output panels' group is the row's first column.
    QDockWidget *output = OutputPanel();
    for (QDockWidget *dock : debugger) {
        site_->addDockWidget(Qt::BottomDockWidgetArea, dock, Qt::Horizontal);
        dock->show();
    }
    site_->layout()->activate();
    int least = 0;
    int wanted = 0;
    for (QDockWidget *dock : debugger) {
        least = std::max(least, DockRoom::HeightForRows(dock, kLeastDebugRows));
        wanted = std::max(wanted, DockRoom::HeightForRows(dock, kWantedDebugRows));
    }
    // The editor keeps two thirds of the site when the wanted rows would
    // take more, and all the least rows leave on a low site (a large scale,
    // a restored window): it is what the session is about.
    const int height = std::max(least, std::min(wanted, site_->height() / 3));
    site_->resizeDocks({debugger.front()}, {height}, Qt::Vertical);
    // Widths: the output panels a third, the debugger's panels the rest.
    QList<QDockWidget *> row;
    QList<int> widths;
    const int width = site_->width();
    if (output) {
        row << output;
        widths << width / 3;
    }
    const int rest = output ? width - width / 3 : width;
    for (QDockWidget *dock : debugger) {
        row << dock;
        widths << rest / int(debugger.size());
    }
    site_->resizeDocks(row, widths, Qt::Horizontal);
    site_->layout()->activate();
    sessionRowOutput_ = output;
    outputHeightBefore_ = outputHeight;
    outputHeightInSession_ = DockRoom::GroupHeight(site_, output);
}

void TJavaIDE::GivePanelItsRowsWidth(QDockWidget *dock)
{
    if (!site_ || !site_->isVisible() || !dock || dock->isHidden() || dock->isFloating())
        return;
    const Qt::DockWidgetArea area = site_->dockWidgetArea(dock);
    if (area != Qt::BottomDockWidgetArea && area != Qt::TopDockWidgetArea)
        return;
    site_->layout()->activate();
    const int wanted = DockRoom::WidthForRows(dock);
    if (wanted <= dock->width())
        return;
    // The row: the panels of the area beside it, of each tabbed group the
    // one in front; its own group shares its width. Each gives what it has
    // beyond its own need: the output panels a third of the page, the
    // session's other panels their own rows.
    const QList<QDockWidget *> own = DockRoom::GroupOf(site_, dock);
    const QList<QDockWidget *> session = DebuggerPanels();
    QList<QDockWidget *> row;
    QList<int> widths, spares;
    for (QDockWidget *other : site_->findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly)) {
        if (own.contains(other) || other->isHidden() || other->isFloating() || other->visibleRegion().isEmpty() ||
            site_->dockWidgetArea(other) != area)
            continue;
        if (other->geometry().bottom() < dock->geometry().top() || other->geometry().top() > dock->geometry().bottom())
            continue;
        const int keeps = session.contains(other) ? std::max({DockRoom::WidthForRows(other), LeastSessionPanelWidth(other),
                                                              other->minimumSizeHint().width()})
                                                  : site_->width() / 3;
        row << other;
        widths << other->width();
        spares << std::max(0, other->width() - keeps);
    }
    // The most to spare gives first.
    int need = wanted - dock->width();
    int taken = 0;
    while (need > 0) {
        const auto most = std::max_element(spares.begin(), spares.end());
        if (most == spares.end() || *most <= 0)
            break;
        const int give = std::min(need, *most);
        widths[int(most - spares.begin())] -= give;
        *most -= give;
        need -= give;
        taken += give;
    }
    if (taken <= 0)
        return;
    row << dock;
    widths << dock->width() + taken;
    site_->resizeDocks(row, widths, Qt::Horizontal);
    site_->layout()->activate();
}

void TJavaIDE::KeepSideTabsWhole()
{
    // A side column narrower than its tabs' texts shows them cut ("Ou...");
    // it widens to them as long as the editor keeps the most of the site.
    site_->layout()->activate();
    QList<QDockWidget *> docks;
    QList<int> widths;
    for (QDockWidget *dock : panels_) {
        const Qt::DockWidgetArea area = site_->dockWidgetArea(dock);
        if (dock->isHidden() || dock->isFloating() || (area != Qt::LeftDockWidgetArea && area != Qt::RightDockWidgetArea))
            continue;
        const QTabBar *bar = DockRoom::TabBarOf(site_, dock);
        if (!bar || bar->width() >= bar->sizeHint().width())
            continue;
        const int needed = bar->sizeHint().width() + (dock->width() - bar->width());
        if (needed > site_->width() / 3)
            continue;
        bool sameColumn = false;
        for (QDockWidget *other : docks)
            sameColumn = sameColumn || other->x() == dock->x();
        if (sameColumn)
            continue;
        docks << dock;
        widths << needed;
    }
    if (!docks.isEmpty()) {
        site_->resizeDocks(docks, widths, Qt::Horizontal);
        site_->layout()->activate();
    }
}

void TJavaIDE::HideJavaPanels()
{
    // A closable panel the user closed stays closed at the next visit.
    for (QDockWidget *dock : panels_)
        if (dock->features() & QDockWidget::DockWidgetClosable)
            dock->setProperty("closedByUser", !dock->isVisible() && site_->isVisible());
    site_->hide();
}

int TJavaIDE::SaveAllOpenFiles(bool includeUntitled)
{
    return closed_ ? 0 : tabs_->SaveAllOpenFiles(includeUntitled);
}

int TJavaIDE::SaveAllOpenFilesOnExit()
{
    return tabs_->SaveAllOpenFilesOnExit();
}

int TJavaIDE::ReloadJavaTabs()
{
    return closed_ ? 0 : tabs_->ReloadJavaTabs();
}

void TJavaIDE::WriteAppInfo(QXmlStreamWriter &writer) const
{
    writer.writeStartElement(QStringLiteral("additional_info"));
    for (int i = 0; i < tabs_->count(); ++i) {
        const auto *tab = qobject_cast<const TJavaTab *>(tabs_->widget(i));
        if (!tab)
            continue;
        writer.writeStartElement(QStringLiteral("panel"));
        writer.writeAttribute(QStringLiteral("id"), tab->objectName());
        writer.writeAttribute(QStringLiteral("file"), tab->GetFileName());
        writer.writeAttribute(QStringLiteral("is_project_file"),
                              core_.Project().IsProjectFile(tab->GetFileName()) ? QStringLiteral("1") : QStringLiteral("0"));
        writer.writeEndElement();
    }
    writer.writeEndElement();
}

void TJavaIDE::ReadAppInfo(QXmlStreamReader &reader)
{
    if (reader.name() != QLatin1String("additional_info") || !tabsNotYetRestored_) {
        reader.skipCurrentElement();
        return;
    }
    tabsNotYetRestored_ = false;
    std::vector<TLayoutTab> entries;
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("panel")) {
            const QXmlStreamAttributes a = reader.attributes();
            entries.push_back({a.value(QStringLiteral("id")).toString(), a.value(QStringLiteral("file")).toString(),
                               a.value(QStringLiteral("is_project_file")) == QLatin1String("1")});
        }
        reader.skipCurrentElement();
    }
    QSet<QString> files;
    for (const TLayoutTab &e : entries)
        files.insert(e.file);
    // Each tab opened or closed here is the active one for a moment: the
    // outline follows only the one that stays active at the end.
    {
        const QScopedValueRollback<bool> hold(outlineHeld_, true);
        RestoreTabs(entries, files);
    }
    RebuildOutline(tabs_->GetActiveJavaTab());
}

void TJavaIDE::RestoreTabs(const std::vector<TLayoutTab> &entries, const QSet<QString> &files)
{
    // Tabs open before the first visit that the layout does not list go.
    const std::vector<TJavaTab *> open = tabs_->Tabs();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (!(*it)->IsUntitled() && !files.contains((*it)->GetFileName()))
            tabs_->CloseTabQuietly(*it);
    for (const TLayoutTab &e : entries) {
        const QString id = tabs_->PanelIds().IsUsed(TIDPanelList::NumberOf(e.id)) ? QString() : e.id;
        if (TIDPanelList::NumberOf(e.id) < 0 || TIDPanelList::NumberOf(e.id) > 1000)
            continue;
        try {
            if (e.file.isEmpty()) {
                tabs_->OpenJavaTab(QString(), id);
                continue;
            }
            // Only regular files: a name in the file could point at a
            // folder, a pipe or a device.
            const QFileInfo info(e.file);
            if (!info.isFile() || tabs_->GetJavaTab(e.file, QString()))
                continue;
            if (e.projectFile && !core_.Project().HasFile(e.file))
                continue;
            tabs_->OpenJavaTab(e.file, id);
        } catch (const std::exception &) {
            // A file that cannot be read gets no tab.
        }
    }
}

void TJavaIDE::FocusChanged(QWidget *now)
{
    TJavaTab *tab = nullptr;
    for (QWidget *w = now; w; w = w->parentWidget())
        if ((tab = qobject_cast<TJavaTab *>(w)))
            break;
    const auto &mine = tabs_->Tabs();
    if (!tab || std::find(mine.begin(), mine.end(), tab) == mine.end() || tab == tabs_->GetActiveJavaTab())
        return;
    tabs_->SetLastActiveTab(tab);
    QPointer<TJavaTab> guard(tab);
    QTimer::singleShot(0, this, [this, guard] {
        ++outlineUpdates_;
        emit OutlineUpdateRequested(guard);
    });
}
