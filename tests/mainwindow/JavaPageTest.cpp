// The Java page in the real main window: its tab and actions, the client
// area it shares, the page change's questions, its keys, the layout file
// with the open tabs, and a user's round of editing through the actions.
#include "tests/java/RunningDebugSession.h"
#include "device/link/LinkHooks.h"
#include "java/debugger/widgets/BreakWindows.h"
#include "java/debugger/widgets/SmallWindows.h"
#include "foundation/MyRegistry.h"
#include "foundation/ProgramOptions.h"
#include "mainwindow/dialogs/MyOptions.h"
#include "java/editor/JavaSourceFrame.h"
#include "java/editor/JavaTab.h"
#include "java/debugger/JavaDebugger.h"
#include "java/debugger/WatchList.h"
#include "java/debugger/widgets/SessionDebuggerWindows.h"
#include "mainwindow/java_page/JavaPageCommands.h"
#include "java/ide/JavaEditorViews.h"
#include "java/ide/JavaIDEFrame.h"
#include "java/ide/JavaWatchView.h"
#include "java/ide/JavaIDE.h"
#include "java/ide/SyntFindReplaceDialog.h"
#include "java/ide/JavaTabList.h"
#include "java/model/JavaIDECore.h"
#include "java/model/JavaProject.h"
#include "java/panels/OutputPanel.h"
#include "mainwindow/FileDropTarget.h"
#include "mainwindow/dialogs/TextFind.h"
#include "java/panels/SearchOutputPanel.h"
#include "command_editor/services/SearchMarks.h"
#include "mainwindow/items_page/MsgPageActions.h"
#include "mainwindow/java_page/JavaPageSteps.h"
#include "mainwindow/ribbon/DockLayouts.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "mainwindow/settings_page/SettingsPageSteps.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/Ribbon.h"
#include "ui/memo/SyntaxMemo.h"

#include "MainWindowFixture.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/PaintCounter.h"
#include "tests/support/WaitUntil.h"
#include "tests/java/debugger/WhenModal.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QDockWidget>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <QTimer>

using vylatest::WaitUntil;

using javatest::RunningSession;

namespace {

QString Sample(const char *name) { return vylatest::CopyOfSample(QString::fromLatin1(name)); }

class JavaPageTest : public vylatest::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        folder = vylatest::MakeScratchDir("java-page");
        QFile::remove(DockLayouts::UserLayoutPath("JavaIDE"));
    }
    void TearDown() override
    {
        ide = nullptr;
        ui.reset();
        MainWindowFixture::TearDown();
    }
    void Start()
    {
        StartWindow([] {
            RegisterMsgPageSteps();
            RegisterJavaPageSteps();
            RegisterSettingsPageSteps();
        });
        // The window installs its own boxes; the stand-in goes over them.
        const int answer = ui ? ui->defaultAnswer : int(IDOK);
        ui.reset();
        ui = std::make_unique<vylatest::AnsweringUserInteraction>();
        ui->defaultAnswer = answer;
        ide = form->findChild<TJavaIDE *>("TJavaIDE");
        ASSERT_NE(ide, nullptr);
        // Keys and focus changes go to the active window only.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    // Away and back: a fresh window of a new run.
    void Restart()
    {
        ide = nullptr;
        const int answer = ui->defaultAnswer;
        ui.reset();
        form.reset();
        ui = std::make_unique<vylatest::AnsweringUserInteraction>();
        ui->defaultAnswer = answer;
        Start();
    }
    void ClickTab(int page)
    {
        QTest::mouseClick(form->Pager()->TabRow(), Qt::LeftButton, {},
                          form->Pager()->TabRect(form->PagerIndexOf(page)).center() - form->Pager()->TabRow()->pos());
        QCoreApplication::processEvents();
    }
    QString File(const QString &name, const QByteArray &bytes)
    {
        QFile f(folder + "/" + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return QFileInfo(f).absoluteFilePath();
    }
    TJavaTabList &Tabs() { return *ide->Tabs(); }
    // As a click does: the action's rules run first.
    void Trigger(const char *name)
    {
        TActionUpdater::Instance()->UpdateActionsNow();
        Action(name)->trigger();
    }

    std::unique_ptr<vylatest::AnsweringUserInteraction> ui;
    TJavaIDE *ide = nullptr;
    QString folder;
};

TEST_F(JavaPageTest, ConstructionPlacesPageActionsSiteAndTargets)
{
    Start();
    const int messages = form->PagerIndexOf(RibbonPage::Messages);
    const int java = form->PagerIndexOf(RibbonPage::Java);
    const int settings = form->PagerIndexOf(RibbonPage::Settings);
    EXPECT_EQ(java, messages + 1);
    EXPECT_EQ(settings, java + 1);
    EXPECT_EQ(form->Pager()->Page(java)->Caption(), "Java");
    // The tab, the editor tabs and the gutter marks fit their texts at any
    // scale (this test runs at twice the size as well).
    EXPECT_GE(form->Pager()->TabRect(java).width(), form->Pager()->fontMetrics().horizontalAdvance("Java"));
    TJavaTab *probe = Tabs().NewJavaTab();
    EXPECT_GE(Tabs().tabBar()->sizeHint().height(), Tabs().tabBar()->fontMetrics().height());
    TSyntaxMemo *memo = probe->GetMemo();
    EXPECT_GE(memo->marginWidth(javamarker::Margin), memo->LineHeight());
    EXPECT_GE(memo->marginWidth(0), memo->TextWidth(0, "9999"));
    Tabs().CloseTabQuietly(probe);

    for (const char *name : {"SaveActiveFileA", "SaveActiveFileAsA", "SaveAllA", "LoadFileA", "CloseFileA", "NewTabA",
                             "RunA", "StepIntoA", "StepOverA", "StepOutA", "StopDebuggingA", "BuildA", "DeployA",
                             "StartA", "ToggleBreakpointA", "AddWatchA", "ClearJavaProjectA", "LoadJavaProjectA"})
        EXPECT_TRUE(form->Actions().contains(Action(name))) << name;

    QMainWindow *site = ide->Site();
    EXPECT_EQ(site->objectName(), "DockSiteJava");
    EXPECT_FALSE(site->isWindow());
    EXPECT_TRUE(site->isHidden());
    QStringList panels;
    for (QDockWidget *dock : site->findChildren<QDockWidget *>(QString(), Qt::FindDirectChildrenOnly))
        panels << dock->objectName();
    panels.sort();
    EXPECT_EQ(panels, (QStringList{"CallStackLDP", "ClassListLDP", "ConsoleLDP", "DockStructureLDP", "OutlineLDP",
                                   "OutputLDP", "ProjectLDP", "SearchLDP", "ThreadsLDP", "WatchListLDP"}));
    EXPECT_TRUE(ide->Panel("WatchListLDP")->property("debuggerPanel").toBool());

    // Nine panels and the document area take .java drops; the App panel none.
    const QString source = File("Drop.java", "class Drop {}\n");
    int targets = 0;
    for (QDockWidget *dock : ide->DesignedPanels()) {
        auto *target = dock->findChild<TFileDropTarget *>("JavaDropTarget", Qt::FindDirectChildrenOnly);
        EXPECT_EQ(target != nullptr, dock->objectName() != "ProjectLDP") << dock->objectName().toStdString();
        if (target) {
            ++targets;
            EXPECT_TRUE(target->Accepts({source}));
            EXPECT_FALSE(target->Accepts({File("lib.jar", "PK")}));
        }
    }
    EXPECT_EQ(targets, 9);
    auto *area = Tabs().findChild<TFileDropTarget *>("JavaDropTarget", Qt::FindDirectChildrenOnly);
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->Drop({source}));
    ASSERT_EQ(Tabs().Tabs().size(), 1u);
    EXPECT_EQ(Tabs().Tabs()[0]->GetFileName(), source);
    Tabs().CloseAllJavaTabs(nullptr);

    TJavaIDECore *core = JavaIdeCoreOf(*form);
    EXPECT_FALSE(core->Project().HasJavaApp());
    EXPECT_EQ(core->Binaries().Count(), 1);
    EXPECT_FALSE(ide->IsDebugging());
}

TEST_F(JavaPageTest, ThePageTakesTheClientAreaAndAsksBeforeChanges)
{
    Start();
    // No project: the page opens and Java counts. On the way the dock
    // site is not shown again: it would flash empty before the Java site
    // takes its place.
    vylatest::TEventCounter dockSiteShows(QEvent::Show);
    form->DockSite()->installEventFilter(&dockSiteShows);
    ClickTab(RibbonPage::Java);
    form->DockSite()->removeEventFilter(&dockSiteShows);
    EXPECT_EQ(dockSiteShows.count, 0);
    EXPECT_EQ(form->GetRibbonPageIndex(), RibbonPage::Java);
    EXPECT_TRUE(ide->JavaAvailable());
    EXPECT_TRUE(form->DockSite()->isHidden());
    EXPECT_TRUE(ide->Site()->isVisible());
    EXPECT_TRUE(ide->Panel("OutputLDP")->isVisible());
    EXPECT_FALSE(ide->Panel("WatchListLDP")->isVisible()) << "debugger panels wait for a session";

    ClickTab(RibbonPage::Settings);
    EXPECT_FALSE(ide->Site()->isVisible());
    EXPECT_FALSE(form->SettingsFrame() && form->SettingsFrame()->isVisible() && ide->Site()->isVisible());
    ClickTab(RibbonPage::Messages);
    EXPECT_TRUE(form->DockSite()->isVisible());
    EXPECT_FALSE(ide->Site()->isVisible());

    // A controller without Java.
    ASSERT_TRUE(form->LoadProject(Sample("Sample-QKT41xx.vylp-flash"))) << ui->texts.join("|").toStdString();
    struct Case {
        int answer;
        bool entered;
    };
    for (const Case &c : std::vector<Case>{{IDLINK, false}, {IDCANCEL, false}, {IDOK, true}}) {
        ui->texts.clear();
        ui->answers = {c.answer};
        ClickTab(RibbonPage::Java);
        ASSERT_EQ(ui->texts.size(), 1);
        EXPECT_TRUE(ui->texts[0].startsWith("Java not supported by Vyla controller ")) << ui->texts[0].toStdString();
        EXPECT_TRUE(ui->texts[0].contains("GoSettings:0"));
        EXPECT_EQ(form->GetRibbonPageIndex() == RibbonPage::Java, c.entered) << c.answer;
        EXPECT_FALSE(ide->JavaAvailable());
    }

    // A running session: Messages asks nothing, Device asks and No stays.
    RunningSession session;
    ide->SetSession(&session);
    ui->texts.clear();
    ClickTab(RibbonPage::Messages);
    EXPECT_TRUE(ui->texts.isEmpty());
    EXPECT_EQ(form->GetRibbonPageIndex(), RibbonPage::Messages);
    ui->answers = {IDNO};
    // Through the page change (the debug lock takes the tab's click away).
    EXPECT_FALSE(form->SetActiveRibbonPage(RibbonPage::Device));
    ASSERT_EQ(ui->texts.size(), 1);
    EXPECT_EQ(ui->texts[0], "Stop Debugger\fChanging to this tab will stop the debugger.\n\nStop Debugger now ?");
    EXPECT_EQ(form->GetRibbonPageIndex(), RibbonPage::Messages);

    // The debug lock follows the session.
    TActionUpdater::Instance()->UpdateActionsNow();
    EXPECT_FALSE(Action("LoadProjectA")->isEnabled());
    EXPECT_FALSE(form->Pager()->TabEnabled(form->PagerIndexOf(RibbonPage::Device)));
    EXPECT_FALSE(form->Pager()->TabEnabled(form->PagerIndexOf(RibbonPage::Settings)));
    session.running = false;
    TActionUpdater::Instance()->UpdateActionsNow();
    EXPECT_TRUE(Action("LoadProjectA")->isEnabled());
    EXPECT_TRUE(form->Pager()->TabEnabled(form->PagerIndexOf(RibbonPage::Device)));
    ide->SetSession(nullptr);
}

// The Outline shows the classes of the tab in front; closing the project
// (File > Close) or removing the App closes the App's tabs, and their
// classes leave the Outline with them.
TEST_F(JavaPageTest, ClosingTheProjectOrTheAppEmptiesTheOutline)
{
    Start();
    const QString project = folder + "/Outline.vylp-flash";
    ASSERT_TRUE(QFile::copy(Sample("Sample-QKM75xx.vylp-flash"), project));
    const QString source = File("MainClass.java", "class Counter { int n; }\n"
                                                  "public class MainClass { public static void main(String[] a) {} }\n"
                                                  "class Worker extends Thread { public void run() {} }\n");
    TJavaOutlineView *outline = ide->OutlineView();
    const auto appWithItsTab = [&] {
        ASSERT_TRUE(form->LoadProject(project)) << ui->texts.join("|").toStdString();
        ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Java)) << ui->texts.join("|").toStdString();
        ASSERT_TRUE(ide->Project().CreateJavaApp("Threads", true));
        ASSERT_NE(ide->Project().AddFile(source, true), nullptr);
        ide->Project().SetMainClass(source);
        ASSERT_NE(Tabs().OpenJavaTab(source), nullptr);
        ASSERT_TRUE(WaitUntil([&] { return outline->topLevelItemCount() == 3; }));
        EXPECT_EQ(outline->topLevelItem(1)->text(0), "class MainClass");
    };
    const struct {
        const char *how;
        const char *action;
        int answer;
    } closes[] = {{"File > Close", "CloseProjectA", IDNO}, {"the App removed", "ClearJavaProjectA", IDYES}};
    for (const auto &c : closes) {
        SCOPED_TRACE(c.how);
        appWithItsTab();
        if (HasFatalFailure())
            return;
        ui->answers = {c.answer}; // the project is not saved; the App goes
        Trigger(c.action);
        EXPECT_FALSE(ide->Project().HasJavaApp());
        EXPECT_TRUE(Tabs().Tabs().empty());
        EXPECT_EQ(outline->topLevelItemCount(), 0) << outline->NodeTexts().join("|").toStdString();
        // Nor does a visit of the page bring them back.
        ClickTab(RibbonPage::Messages);
        ClickTab(RibbonPage::Java);
        QCoreApplication::processEvents();
        EXPECT_EQ(outline->topLevelItemCount(), 0) << outline->NodeTexts().join("|").toStdString();
    }
}

TEST_F(JavaPageTest, KeysBelongToThePage)
{
    Start();
    const QKeySequence ctrlS(Qt::CTRL | Qt::Key_S);
    EXPECT_EQ(Action("SaveProjectA")->shortcut(), ctrlS);
    EXPECT_TRUE(Action("SaveActiveFileA")->shortcut().isEmpty());
    EXPECT_TRUE(Action("RunA")->shortcut().isEmpty()) << "F5 does nothing off the page";
    ClickTab(RibbonPage::Java);
    EXPECT_EQ(Action("SaveActiveFileA")->shortcut(), ctrlS);
    EXPECT_TRUE(Action("SaveProjectA")->shortcut().isEmpty()) << "never two owners of a key";
    EXPECT_EQ(Action("RunA")->shortcut(), QKeySequence(Qt::Key_F5));

    // Ctrl+S saves the active tab here.
    const QString path = File("Keys.java", "class Keys {}\n");
    TJavaTab *tab = Tabs().OpenJavaTab(path);
    tab->GetMemo()->setFocus();
    QTest::keyClick(tab->GetMemo(), Qt::Key_X);
    ASSERT_TRUE(tab->IsModified());
    TActionUpdater::Instance()->UpdateActionsNow();
    QTest::keyClick(tab->GetMemo(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(tab->IsModified());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "xclass Keys {}\r\n");

    ClickTab(RibbonPage::Messages);
    EXPECT_EQ(Action("SaveProjectA")->shortcut(), ctrlS);
    EXPECT_TRUE(Action("SaveActiveFileA")->shortcut().isEmpty());
}

TEST_F(JavaPageTest, FocusMovesTheActiveTab)
{
    Start();
    ClickTab(RibbonPage::Java);
    TJavaTab *a = Tabs().OpenJavaTab(File("A.java", "class A {}\n"));
    TJavaTab *b = Tabs().OpenJavaTab(File("B.java", "class B {}\n"));
    ASSERT_EQ(Tabs().GetActiveJavaTab(), b);
    QCoreApplication::processEvents();
    const int updates = ide->OutlineUpdates();
    b->GetMemo()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(ide->OutlineUpdates(), updates) << "the active memo changes nothing";
    // The Output panel's text takes the focus: nothing changes.
    auto *output = ide->Panel("OutputLDP")->widget()->findChild<QAbstractScrollArea *>();
    ASSERT_NE(output, nullptr);
    output->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), output);
    EXPECT_EQ(Tabs().GetActiveJavaTab(), b);
    EXPECT_EQ(ide->OutlineUpdates(), updates);
    // The IDE's active tab is another one than the memo the user clicks
    // into (as after a command that worked on a tab in the background).
    Tabs().SetLastActiveTab(a);
    b->GetMemo()->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return ide->OutlineUpdates() == updates + 1; }, 5000));
    EXPECT_EQ(Tabs().GetActiveJavaTab(), b);
    EXPECT_NE(b->GetMemo()->findChild<TFileDropTarget *>("JavaDropTarget"), nullptr);
    EXPECT_EQ(a->GetMemo()->findChild<TFileDropTarget *>("JavaDropTarget"), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(ide->OutlineUpdates(), updates + 1);
}

// In a source editor Ctrl+Tab and Ctrl+Shift+Tab go through the open
// sources, as in every editor with tabs; the window's walk to the next
// control does not take them there.
TEST_F(JavaPageTest, CtrlTabInASourceGoesToTheNextSource)
{
    Start();
    ClickTab(RibbonPage::Java);
    Tabs().OpenJavaTab(File("A.java", "class A {}\n"));
    TJavaTab *b = Tabs().OpenJavaTab(File("B.java", "class B {}\n"));
    ASSERT_EQ(Tabs().count(), 2);
    const int atB = Tabs().currentIndex();
    b->GetMemo()->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClick(b->GetMemo(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_NE(Tabs().currentIndex(), atB) << "Ctrl+Tab stayed on the same source";
    QWidget *now = QApplication::focusWidget();
    ASSERT_NE(now, nullptr);
    QTest::keyClick(now, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Tabs().currentIndex(), atB) << "Ctrl+Shift+Tab did not come back";
}

TEST_F(JavaPageTest, TheLayoutKeepsTheOpenTabsForTheNextRun)
{
    Start();
    ClickTab(RibbonPage::Java);
    const QString saved = File("Saved.java", "class Saved {}\n");
    Trigger("NewTabA");
    Tabs().OpenJavaTab(saved);
    Trigger("NewTabA");
    ASSERT_EQ(Tabs().Tabs().size(), 3u);
    ClickTab(RibbonPage::Messages);
    const QString user = DockLayouts::UserLayoutPath("JavaIDE");
    QFile file(user);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    file.close();
    EXPECT_EQ(xml.count("<panel "), 3) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QFile::encodeName(saved)));

    // A fresh run: the saved tab with its text and two empty tabs.
    ui->defaultAnswer = IDNO;
    Restart();
    EXPECT_TRUE(Tabs().Tabs().empty()) << "nothing before the first visit";
    ClickTab(RibbonPage::Java);
    ASSERT_EQ(Tabs().Tabs().size(), 3u);
    TJavaTab *restored = Tabs().GetJavaTab(saved, QString());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetMemo()->Text(), "class Saved {}\r\n");
    int untitled = 0;
    for (TJavaTab *t : Tabs().Tabs())
        untitled += t->IsUntitled() && t->GetMemo()->IsEmpty() ? 1 : 0;
    EXPECT_EQ(untitled, 2);
    // A second visit touches no tab.
    Tabs().CloseJavaTab(restored);
    ClickTab(RibbonPage::Messages);
    ClickTab(RibbonPage::Java);
    EXPECT_EQ(Tabs().GetJavaTab(saved, QString()), nullptr);
    EXPECT_EQ(Tabs().Tabs().size(), 2u);
    Tabs().OpenJavaTab(saved);
    ClickTab(RibbonPage::Messages);

    // A deleted file gets no tab in the next run.
    QFile::remove(saved);
    Restart();
    ClickTab(RibbonPage::Java);
    EXPECT_EQ(Tabs().GetJavaTab(saved, QString()), nullptr);
    ClickTab(RibbonPage::Messages);

    // Files that are no layout of ours: the shipped default.
    struct Case {
        const char *title;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"garbage", "<<<not xml"},
        {"too large", QByteArray(2 * 1024 * 1024, ' ')},
        {"a designed panel missing",
         "<?xml version=\"1.0\"?><DockLayout version=\"1\" name=\"JavaIDE\"><Panel id=\"OutputLDP\"/>"
         "<State></State></DockLayout>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        QFile broken(user);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(c.bytes);
        broken.close();
        Restart();
        ClickTab(RibbonPage::Java);
        EXPECT_EQ(ide->Site()->dockWidgetArea(ide->Panel("ProjectLDP")), Qt::LeftDockWidgetArea);
        EXPECT_EQ(ide->Site()->dockWidgetArea(ide->Panel("OutlineLDP")), Qt::RightDockWidgetArea);
        EXPECT_TRUE(ide->Panel("OutputLDP")->isVisible());
        ClickTab(RibbonPage::Messages);
    }
}

TEST_F(JavaPageTest, AUserEditsSavesAndClosesThroughTheActions)
{
    Start();
    TJavaIDECore *core = JavaIdeCoreOf(*form);
    const QString main = File("Main.java", "public class Main {\n}\n");
    ASSERT_TRUE(core->Project().CreateJavaApp("Clock", true));
    ASSERT_NE(core->Project().AddFile(main, true), nullptr);
    ClickTab(RibbonPage::Java);
    // The App's file opens through the App's view, as its tree does.
    core->Project().View().OpenTab(main);
    ASSERT_EQ(Tabs().Tabs().size(), 1u);
    TJavaTab *tab = Tabs().GetActiveJavaTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(core->Project().IsFileOpenInTab(main));
    TActionUpdater::Instance()->UpdateActionsNow();
    for (const char *name : {"SaveActiveFileA", "SaveActiveFileAsA", "SaveAllA", "LoadFileA", "CloseFileA", "NewTabA"})
        EXPECT_TRUE(Action(name)->isEnabled()) << name;
    EXPECT_TRUE(Action("RunA")->isEnabled()) << "a serial port kind needs nothing further";

    tab->GetMemo()->setFocus();
    tab->GetMemo()->SetCaretPos(tab->GetMemo()->LineEndPos(0));
    QTest::keyClicks(tab->GetMemo(), " // tick");
    Trigger("SaveActiveFileA");
    QFile f(main);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "public class Main { // tick\r\n}\r\n");
    f.close();

    // A new tab saved as Motor under the App, then closed.
    Trigger("NewTabA");
    ASSERT_EQ(Tabs().Tabs().size(), 2u);
    TJavaTab *fresh = Tabs().GetActiveJavaTab();
    fresh->GetMemo()->SetText("class Motor {}");
    Tabs().SaveDialog = [&](const QString &, const QString &) { return folder + "/Motor"; };
    Trigger("SaveActiveFileAsA");
    EXPECT_EQ(fresh->GetFileName(), folder + "/Motor.java");
    EXPECT_TRUE(QFileInfo::exists(folder + "/Motor.java"));
    Trigger("CloseFileA");
    EXPECT_EQ(Tabs().Tabs().size(), 1u);
    EXPECT_EQ(Tabs().GetActiveJavaTab(), tab);

    // Leaving the program with an edited tab: closing the checklist keeps it open.
    QTest::keyClicks(tab->GetMemo(), "x");
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == "FileSelectListForm" && w->isVisible()) {
                poll.stop();
                w->close();
            }
    });
    poll.start();
    EXPECT_FALSE(form->FormCloseQuery());
    EXPECT_TRUE(tab->IsModified());
    tab->SetModified(false);
}

// Ctrl+Shift+F on the Java page: the program's find window on its "Find in
// Files" page, driven through its controls, writes the open tabs' results
// into the Search panel; a double click on a match line opens the line.
TEST_F(JavaPageTest, SearchInFilesThroughTheFindWindow)
{
    Start();
    ClickTab(RibbonPage::Java);
    ASSERT_EQ(form->GetRibbonPageIndex(), RibbonPage::Java);
    const QString motor = File("Motor.java", "class Motor {\r\n\tint speed;\r\n\tvoid run() { speed++; }\r\n}\r\n");
    const QString wheel = File("Wheel.java", "class Wheel {}\r\n");
    Tabs().OpenJavaTab(motor);
    Tabs().OpenJavaTab(wheel);
    TActionUpdater::Instance()->UpdateActionsNow();
    ASSERT_TRUE(Action("SearchInFilesA")->isEnabled());

    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TTextFind *find = TextFind();
        if (!find || !find->isVisible())
            return;
        poll.stop();
        EXPECT_EQ(find->CurrentTab(), TFindTabSlots::tabFindInFiles);
        find->FindBox()->setCurrentText("speed");
        find->WhereButton(2)->setChecked(true);
        find->FindButton()->click();
    });
    poll.start();
    Trigger("SearchInFilesA");
    TSearchOutputPanel *panel = ide->SearchPanel();
    ASSERT_TRUE(WaitUntil([&] { return panel->LineCount() > 0; }));
    EXPECT_EQ(panel->LineText(0), motor + " (2 matches)");
    EXPECT_EQ(panel->LineText(3), "2 matches of 'speed' found in 1 Java Tabs") << "Wheel holds none";
    EXPECT_TRUE(ide->Panel("SearchLDP")->isVisible());

    panel->OnShowSourceLine(motor, 2);
    ASSERT_TRUE(WaitUntil([&] { return Tabs().GetActiveJavaTab()->GetMemo()->SearchMarks().size() == 2; }));
    EXPECT_EQ(Tabs().GetActiveJavaTab()->GetFileName(), motor);
    EXPECT_TRUE(Tabs().GetActiveJavaTab()->Frame()->MarkersAt(2) & (1u << javamarker::HighlightLine));

    // A folder that is not there: the message, the results stay.
    const int before = panel->LineCount();
    TFindOptions options;
    options.text = "speed";
    EXPECT_EQ(ide->SearchInFiles(options, 1, folder + "/gone", true), 0);
    EXPECT_TRUE(ui->texts.last().startsWith("Directory doesn't exist\f"));
    EXPECT_EQ(panel->LineCount(), before);

    // Off the Java page the key does nothing.
    ClickTab(RibbonPage::Macros);
    TActionUpdater::Instance()->UpdateActionsNow();
    EXPECT_FALSE(Action("SearchInFilesA")->isEnabled());
}

// Opens the find window with a key on a widget and works it from inside
// the window's own loop; false when no find window came up.
bool WorkFindWindow(QWidget *target, QKeyCombination key, const std::function<void(TTextFind &)> &act)
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *find = qobject_cast<TTextFind *>(QApplication::activeModalWidget());
        if (!find || !find->isVisible())
            return;
        poll.stop();
        seen = true;
        act(*find);
        if (find->isVisible())
            find->CloseButton()->click();
    });
    poll.start();
    QTest::keyClick(target, key.key(), key.keyboardModifiers());
    poll.stop();
    vylatest::Drain();
    // Without a window manager the closed window stays the active one.
    target->window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(target->window()));
    return seen;
}

void Focus(QWidget *w)
{
    w->setFocus();
    EXPECT_TRUE(WaitUntil([w] { return w->hasFocus(); })) << w->objectName().toStdString();
}

// Ctrl+F on a Java tab: the program's find window on its "Find" page works
// on the active tab; a find steps from the caret over the marked
// occurrences, goes round the end only with wrap, and says so in the tab's
// status line; a failed search names the text (as text) in its message.
// The memo keeps its selection visible while the window is up and gets its
// own switches back when it closes. F3 and Shift+F3 step on with the text.
TEST_F(JavaPageTest, FindInTheActiveTabThroughTheFindWindow)
{
    Start();
    ClickTab(RibbonPage::Java);
    const QString motor = File("Motor.java", "class Motor {\r\n\tint speed;\r\n\tvoid run() { speed++; }\r\n}\r\n");
    TJavaTab *tab = Tabs().OpenJavaTab(motor);
    TSyntaxMemo *memo = tab->GetMemo();
    QLabel *matches = tab->Frame()->StatusPanel(2), *wrapped = tab->Frame()->StatusPanel(3);
    const int speed1 = memo->Text().indexOf("speed"), speed2 = memo->Text().lastIndexOf("speed");
    const int line2 = memo->LineStartPos(2);
    ASSERT_TRUE(memo->HideSelection());

    struct Case {
        const char *title;
        QString text;
        bool wrap, up;
        int caret;
        int selStart; // -1: nothing selected
        QString matches, wrapped, message;
    };
    const std::vector<Case> cases = {
        {"the only match before the caret, round the end", "Motor", true, false, line2, 6, "1 match found",
         "Wrapped around!", ""},
        {"the same without wrap", "Motor", false, false, line2, -1, "", "",
         "No more occurrences found\fNo more occurrences of string 'Motor' found"},
        {"a text that is not there, shown as text", "<b>gear", true, false, 0, -1, "", "",
         "Text string not found\fCannot find the string '&lt;b&gt;gear'"},
        {"upwards at the start without wrap", "speed", false, true, 0, -1, "", "",
         "No more occurrences found\fNo more occurrences of string 'speed' found"},
        {"upwards at the start with wrap", "speed", true, true, 0, speed2, "2 matches found", "Wrapped around!", ""},
        {"down from the start", "speed", true, false, 0, speed1, "2 matches found", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        ui->texts.clear();
        matches->clear();
        wrapped->clear();
        memo->SetCaretPos(c.caret);
        Focus(memo);
        bool findPage = false, filesPage = false, selectionShown = false;
        ASSERT_TRUE(WorkFindWindow(memo, Qt::CTRL | Qt::Key_F, [&](TTextFind &find) {
            findPage = find.CurrentTab() == TFindTabSlots::tabFind;
            filesPage = find.FindInFilesEnabled();
            selectionShown = !memo->HideSelection();
            find.FindBox()->setCurrentText(c.text);
            find.WrapBox()->setChecked(c.wrap);
            (c.up ? find.UpButton() : find.DownButton())->setChecked(true);
            find.FindButton()->click();
        }));
        EXPECT_TRUE(findPage);
        EXPECT_TRUE(filesPage) << "the files page is offered from the Java page";
        EXPECT_TRUE(selectionShown);
        EXPECT_FALSE(TextFind()->FindInFilesEnabled()) << "and only while the window is up";
        EXPECT_EQ(memo->HasSelection() ? memo->SelStart() : -1, c.selStart);
        EXPECT_EQ(matches->text(), c.matches);
        EXPECT_EQ(wrapped->text(), c.wrapped);
        EXPECT_EQ(ui->texts.join("|"), c.message);
        EXPECT_TRUE(memo->HideSelection()) << "the memo's switch given back";
        EXPECT_FALSE(memo->KeepSearchMarks());
        EXPECT_TRUE(WaitUntil([&] { return memo->hasFocus(); }));
    }

    // F3 and Shift+F3 step on from the selected occurrence with the last
    // text, whatever end of it the caret stands at.
    ASSERT_EQ(memo->SelStart(), speed1);
    ui->texts.clear();
    QTest::keyClick(memo, Qt::Key_F3);
    EXPECT_EQ(memo->SelStart(), speed2);
    QTest::keyClick(memo, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(memo->SelStart(), speed1);
    QTest::keyClick(memo, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(memo->SelStart(), speed2);
    EXPECT_EQ(wrapped->text(), "Wrapped around!");
    EXPECT_EQ(memo->SearchMarks().size(), 2u);
    vylatest::Drain();
    EXPECT_TRUE(ui->texts.isEmpty());
    EXPECT_FALSE(memo->KeepSearchMarks());
}

// Ctrl+R: the "Replace" page driven through its buttons. The first press
// selects, each further press replaces the selected occurrence and selects
// the next; Replace All changes every occurrence as one undo step. A
// read-only tab gets the window without its "Replace" page.
TEST_F(JavaPageTest, ReplaceInTheActiveTabThroughTheFindWindow)
{
    Start();
    ClickTab(RibbonPage::Java);
    const QString motor = File("Motor.java", "class Motor {\r\n\tint speed;\r\n\tvoid run() { speed = speed + 1; }\r\n}\r\n");
    TJavaTab *tab = Tabs().OpenJavaTab(motor);
    TSyntaxMemo *memo = tab->GetMemo();
    const QString original = memo->Text();
    memo->SetCaretPos(0);
    Focus(memo);
    QStringList steps;
    ASSERT_TRUE(WorkFindWindow(memo, Qt::CTRL | Qt::Key_R, [&](TTextFind &find) {
        EXPECT_EQ(find.CurrentTab(), TFindTabSlots::tabReplace);
        find.FindBox()->setCurrentText("speed");
        find.ReplaceBox()->setCurrentText("rate");
        find.DownButton()->setChecked(true);
        find.WrapBox()->setChecked(false);
        for (int press = 0; press < 3; ++press) {
            find.ReplaceButton()->click();
            steps << memo->TextRange(memo->SelStart(), memo->SelLength()) + "@" +
                         QString::number(memo->LineOfPos(memo->SelStart()));
        }
    }));
    EXPECT_EQ(steps, QStringList({"speed@1", "speed@2", "speed@2"})) << "select, then replace and select the next";
    QString expected = original;
    expected.replace(expected.indexOf("speed"), 5, "rate");
    expected.replace(expected.indexOf("speed"), 5, "rate");
    EXPECT_EQ(memo->Text(), expected);
    EXPECT_EQ(memo->SelStart(), expected.indexOf("speed"));

    // Each replace is one undo step; Replace All is one for all of them.
    memo->ExecuteCommand(mc_Undo);
    memo->ExecuteCommand(mc_Undo);
    EXPECT_EQ(memo->Text(), original);
    Focus(memo);
    ASSERT_TRUE(WorkFindWindow(memo, Qt::CTRL | Qt::Key_R, [&](TTextFind &find) {
        find.FindBox()->setCurrentText("speed");
        find.ReplaceBox()->setCurrentText("rate");
        find.ReplaceAllButton()->click();
    }));
    EXPECT_FALSE(memo->Text().contains("speed"));
    EXPECT_EQ(memo->Text().count("rate"), 3);
    memo->ExecuteCommand(mc_Undo);
    EXPECT_EQ(memo->Text(), original);

    // Upwards from the end: the last occurrence first, then the one before.
    memo->SetCaretPos(memo->TextLength());
    Focus(memo);
    steps.clear();
    ASSERT_TRUE(WorkFindWindow(memo, Qt::CTRL | Qt::Key_R, [&](TTextFind &find) {
        find.FindBox()->setCurrentText("speed");
        find.ReplaceBox()->setCurrentText("rate");
        find.UpButton()->setChecked(true);
        for (int press = 0; press < 2; ++press) {
            find.ReplaceButton()->click();
            steps << QString::number(memo->SelStart());
        }
    }));
    expected = original;
    const int last = int(expected.lastIndexOf("speed"));
    expected.replace(last, 5, "rate");
    EXPECT_EQ(memo->Text(), expected);
    EXPECT_EQ(steps, QStringList({QString::number(last), QString::number(expected.lastIndexOf("speed"))}));
    memo->ExecuteCommand(mc_Undo);
    EXPECT_EQ(memo->Text(), original);

    // Read-only: the window comes up on "Find" without "Replace".
    tab->Frame()->SetReadOnly(true);
    Focus(memo);
    QStringList titles;
    TFindTabSlots::TTab page = TFindTabSlots::tabReplace;
    ASSERT_TRUE(WorkFindWindow(memo, Qt::CTRL | Qt::Key_R, [&](TTextFind &find) {
        titles = find.TabTitles();
        page = find.CurrentTab();
    }));
    EXPECT_EQ(page, TFindTabSlots::tabFind);
    EXPECT_FALSE(titles.join("|").contains("Replace")) << titles.join("|").toStdString();
    EXPECT_EQ(memo->Text(), original);
    tab->Frame()->SetReadOnly(false);
    tab->SetModified(false);
}

// The find keys act on the focused Java memo only: with the focus in the
// console Ctrl+F opens nothing; with no tab open F3 and Shift+F3 do
// nothing. The find-and-replace object wants an owner and a window.
TEST_F(JavaPageTest, FindKeysNeedAFocusedTab)
{
    Start();
    ClickTab(RibbonPage::Java);
    ASSERT_TRUE(Tabs().Tabs().empty());
    ide->Panel("ConsoleLDP")->show();
    TSyntaxMemo *console = ide->ConsoleView()->Memo();
    Focus(console);
    EXPECT_FALSE(WorkFindWindow(console, Qt::CTRL | Qt::Key_F, [](TTextFind &) {}));
    for (Qt::KeyboardModifier m : {Qt::NoModifier, Qt::ShiftModifier})
        QTest::keyClick(console, Qt::Key_F3, m);
    QTest::keyClick(ide->Tabs(), Qt::Key_F3);
    vylatest::Drain();
    EXPECT_TRUE(ui->texts.isEmpty());
    EXPECT_FALSE(TextFind() && TextFind()->isVisible());

    // A tab opened later still gets the window.
    TJavaTab *tab = Tabs().OpenJavaTab(File("Gear.java", "class Gear {}\r\n"));
    Focus(tab->GetMemo());
    EXPECT_TRUE(WorkFindWindow(tab->GetMemo(), Qt::CTRL | Qt::Key_F, [](TTextFind &) {}));
    Focus(console);
    EXPECT_FALSE(WorkFindWindow(console, Qt::CTRL | Qt::Key_F, [](TTextFind &) {}));

    EXPECT_THROW(TSyntFindReplaceDialog(nullptr), std::runtime_error);
    TSyntFindReplaceDialog unlinked(ide);
    EXPECT_THROW(unlinked.SetupFindCallbacks(), std::runtime_error);
    EXPECT_FALSE(unlinked.FindText(tab->Frame(), "Gear", false, false));
}

// Closing the "Search" panel during a search in files ends it before the
// next file: what was written stays, without a summary.
TEST_F(JavaPageTest, ClosingTheSearchPanelStopsASearchInFiles)
{
    Start();
    ClickTab(RibbonPage::Java);
    for (const char *name : {"A.java", "B.java", "C.java"})
        File(name, "class X { int speed; }\r\n");
    TSearchOutputPanel *panel = ide->SearchPanel();
    panel->OnNextFile = [&](int done) {
        if (done == 1)
            ide->Panel("SearchLDP")->close();
    };
    TFindOptions options;
    options.text = "speed";
    EXPECT_EQ(ide->SearchInFiles(options, 1, folder, false), -1);
    panel->OnNextFile = nullptr;
    EXPECT_EQ(panel->FilesDone(), 1);
    EXPECT_TRUE(panel->LineText(0).endsWith("A.java (1 match)"));
    EXPECT_FALSE(panel->OutputSM()->text().contains("found in"));
    EXPECT_TRUE(ide->Panel("SearchLDP")->isHidden());
    EXPECT_TRUE(ui->texts.isEmpty());
}

} // namespace

// The console and the debugger's windows are reached from the Java page:
// the "Console" panel shows the device console, the "Class List" panel the
// class tree, and "Open Breakpoint List" the breakpoint list of the session.
TEST_F(JavaPageTest, TheConsoleAndTheBreakpointListAreReachedFromThePage)
{
    Start();
    ClickTab(RibbonPage::Java);
    auto *console = qobject_cast<TJavaConsoleView *>(ide->Panel("ConsoleLDP")->widget());
    ASSERT_NE(console, nullptr);
    EXPECT_NE(ide->Panel("ClassListLDP")->findChild<TFileTreeView *>("ClassTree"), nullptr);
    // No device is open: reopening the console says so in the panel.
    JavaReopenConsole();
    EXPECT_TRUE(vylatest::WaitUntil([&] { return console->Text() == "Couldn't open console connection!"; }));

    ide->Session().AddBreakpoint(folder + "/Main.java", 4);
    bool listed = false;
    dbgtest::WhenModal([&](QWidget *modal) {
        auto *list = qobject_cast<TBreaksForm *>(modal);
        listed = list && list->List()->topLevelItemCount() == 1 && list->List()->topLevelItem(0)->text(1) == "5";
        if (list)
            list->reject();
    });
    Trigger("OpenBreakpointListA");
    EXPECT_TRUE(listed);
    ide->Session().ClearAllBreakpoints();
}

// The Watches panel shows the session's watch list and hands the user's
// commands back to it: a suspended watch stays suspended when the list is
// shown again, and a deleted one goes from the list.
TEST_F(JavaPageTest, TheWatchListShowsTheSessionsWatchesAndHandsBackItsCommands)
{
    Start();
    ClickTab(RibbonPage::Java);
    TJavaWatchView *view = ide->WatchView();
    ASSERT_NE(view, nullptr);
    auto *windows = dynamic_cast<TSessionDebuggerWindows *>(&JavaFrameOf(*form)->Debugger().Windows());
    ASSERT_NE(windows, nullptr);
    TWatchList &list = windows->WatchList();
    // Two watches as the session file brings them back.
    for (const char *caption : {"counter", "total"}) {
        TWatchEntry entry;
        entry.id = list.NextId();
        entry.caption = caption;
        entry.value = TWatches::kNotAvailable;
        entry.parts = std::make_unique<TSymbolPartCollection>();
        entry.parts->parts.emplace_back(QString::fromLatin1(caption));
        list.entries.push_back(std::move(entry));
    }
    list.Changed();
    ASSERT_EQ(view->topLevelItemCount(), 2);
    EXPECT_EQ(view->Row(0).caption, "counter");
    EXPECT_EQ(view->Row(1).value, "n/a");

    view->setCurrentItem(view->topLevelItem(0));
    view->ToggleSelected();
    EXPECT_EQ(list.entries[0].image, wi_suspended) << "the list holds the suspension";
    list.Changed();
    EXPECT_EQ(view->Row(0).image, watchimage::Suspended);
    EXPECT_EQ(view->Row(0).value, "(watch suspended)");
    view->setCurrentItem(view->topLevelItem(0));
    view->ToggleSelected();
    EXPECT_EQ(list.entries[0].image, wi_active);
    EXPECT_EQ(view->Row(0).value, "n/a") << "no session: no value to read";

    view->setCurrentItem(view->topLevelItem(0));
    view->DeleteSelected();
    ASSERT_EQ(view->topLevelItemCount(), 1);
    EXPECT_EQ(view->Row(0).caption, "total");
    ASSERT_EQ(list.entries.size(), 1u);

    // A double click on an invalid watch says why it is invalid.
    list.entries[0].image = wi_invalid;
    list.entries[0].value = "(invalid watch)";
    list.entries[0].reason = "A static field for class \"Probe\" must be specified.";
    list.entries[0].hasReason = true;
    list.Changed();
    ui->texts.clear();
    const QPoint at(view->columnWidth(0) / 2, view->visualItemRect(view->topLevelItem(0)).center().y());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(ui->texts, QStringList{"Invalid watch\fA static field for class &quot;Probe&quot; must be specified."
                                     "\n\nPlease note that static variables might not be inspectable."});
    EXPECT_EQ(list.selected, 0);
}

// The Debug bar's breakpoint menu clears breakpoints through the session's
// list; invalid ones only while a session can tell which they are.
TEST_F(JavaPageTest, TheBreakpointMenuClearsAllOrTheInvalidOnes)
{
    Start();
    ClickTab(RibbonPage::Java);
    auto *menu = form->findChild<QMenu *>("BreakpointsAPM");
    ASSERT_NE(menu, nullptr);
    auto *button = form->findChild<TGlowButton *>("BreakpointsAGB");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->DropDownMenu(), menu);
    QStringList texts;
    for (const QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, QStringList({"&Toggle Breakpoint", "Open &Breakpoint List", "-", "&Clear All Breakpoints",
                                  "Clear &Invalid Breakpoints"}));
    auto item = [&](const QString &text) {
        for (QAction *a : menu->actions())
            if (a->text() == text)
                return a;
        return static_cast<QAction *>(nullptr);
    };

    TJavaIDEFrame *frame = JavaFrameOf(*form);
    TActionUpdater::Instance()->UpdateActionsNow();
    EXPECT_TRUE(item("&Clear All Breakpoints")->isEnabled());
    EXPECT_FALSE(item("Clear &Invalid Breakpoints")->isEnabled()) << "no session";
    RunningSession session;
    ide->SetSession(&session);
    TActionUpdater::Instance()->UpdateActionsNow();
    EXPECT_TRUE(item("&Clear All Breakpoints")->isEnabled());
    EXPECT_TRUE(item("Clear &Invalid Breakpoints")->isEnabled());
    ide->SetSession(&frame->Debugger());

    // Clearing takes the marks out of the open tab too.
    const QString path = File("Main.java", "class Main {\r\n\tint a;\r\n\tint b;\r\n}\r\n");
    TJavaTab *tab = Tabs().OpenJavaTab(path);
    ide->Session().AddBreakpoint(path, 1);
    ide->Session().AddBreakpoint(path, 2);
    ASSERT_TRUE(tab->Frame()->HasBreakpoint(1, true));
    TActionUpdater::Instance()->UpdateActionsNow();
    item("&Clear All Breakpoints")->trigger();
    EXPECT_TRUE(frame->Debugger().Breakpoints().empty());
    EXPECT_FALSE(tab->Frame()->MarkersAt(1) & (1u << javamarker::Breakpoint));
    EXPECT_FALSE(tab->Frame()->MarkersAt(2) & (1u << javamarker::Breakpoint));
}

// The developers' bar is there but hidden and disabled; behind it the
// HTML export works on the active tab's selection.
TEST_F(JavaPageTest, TheDeveloperBarIsHiddenAndItsExportWorks)
{
    Start();
    ClickTab(RibbonPage::Java);
    auto *bar = form->findChild<TRibbonToolBar *>("DebuggingToolbarATB");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(bar->isEnabled());
    QStringList buttons;
    // The group's own button (its caption when collapsed) has no name.
    for (const TGlowButton *b : bar->findChildren<TGlowButton *>())
        if (!b->objectName().isEmpty())
            buttons << b->objectName() + "=" + b->text();
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({"AddNativeFctsB=Add native", "Button1=Whatever", "HTMLExport=HTMLExport"}));

    const QString path = File("Main.java", "class Main {\r\n\tint a;\r\n}\r\n");
    TJavaTab *tab = Tabs().OpenJavaTab(path);
    TSyntaxMemo *memo = tab->GetMemo();
    memo->SetSelection(memo->LineStartPos(1), memo->LineEndPos(1) - memo->LineStartPos(1));
    bar->setEnabled(true);
    bar->findChild<TGlowButton *>("Button1")->click();
    EXPECT_EQ(Tabs().Tabs().size(), 1u) << "Whatever does nothing";
    bar->findChild<TGlowButton *>("HTMLExport")->click();
    ASSERT_EQ(Tabs().Tabs().size(), 2u);
    const QString fragment = Tabs().GetActiveJavaTab()->GetMemo()->Text();
    EXPECT_TRUE(fragment.startsWith("<p class=\"code_example\">\r\n   <span id=\"Reserved_word\">int</span>"))
        << fragment.toStdString();
    EXPECT_TRUE(fragment.endsWith("</p>"));
    bar->setEnabled(false);
}

// A fresh configuration has both file switches on, as Program Options
// shows them: the program's losing the focus saves the edited tabs, and
// its coming back reloads a file changed outside. The steps keep 500 ms
// apart; each waits for its own result.
TEST_F(JavaPageTest, FocusChangesSaveAndReloadWithAFreshConfiguration)
{
    {
        TMyRegistry registry;
        registry.EraseSection("JavaOptions");
    }
    Start();
    ClickTab(RibbonPage::Java);
    const QString edited = File("Edited.java", "class Edited {}\n");
    const QString outside = File("Outside.java", "class Outside {}\n");
    TJavaTab *tab = Tabs().OpenJavaTab(edited);
    TJavaTab *other = Tabs().OpenJavaTab(outside);
    tab->GetMemo()->SetCaretPos(tab->GetMemo()->LineEndPos(0));
    tab->GetMemo()->InsertText(tab->GetMemo()->CaretPos(), " // tick");
    tab->SetModified(true);

    // Another program takes the focus. Offscreen there is none: the window
    // gets the desktop's message as it comes.
    auto focus = [](bool active) {
        emit qApp->applicationStateChanged(active ? Qt::ApplicationActive : Qt::ApplicationInactive);
    };
    ASSERT_TRUE(WaitUntil([&] { return form->Activation().Quiet(); }, 5000));
    focus(false);
    ASSERT_TRUE(WaitUntil([&] { return !tab->IsModified(); }, 10000)) << "focus loss saves";
    QFile f(edited);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "class Edited {} // tick\r\n");
    f.close();

    // Changed outside while away: back in front, the unedited tab reloads
    // without a question.
    QFile o(outside);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    o.write("class Outside { int changed; }\n");
    o.close();
    ASSERT_TRUE(o.open(QIODevice::ReadWrite));
    o.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime);
    o.close();
    ASSERT_TRUE(WaitUntil([&] { return form->Activation().Quiet(); }, 5000));
    focus(true);
    ASSERT_TRUE(WaitUntil([&] { return other->GetMemo()->Text().contains("changed"); }, 10000)) << "focus regain reloads";
    EXPECT_TRUE(ui->texts.isEmpty()) << ui->texts.join("|").toStdString();
}

// Every holder of the Java file switches starts as the option table has
// it, and a fresh configuration gives the running page the same values.
TEST_F(JavaPageTest, EveryHolderOfTheFileSwitchesStartsWithTheTableDefault)
{
    {
        TMyRegistry registry;
        registry.EraseSection("JavaOptions");
    }
    Start();
    const TJavaIDEOptions ideOptions;
    const TJavaOptionFlags dialogFlags;
    TJavaBinariesVector binaries;
    TJavaProject app{binaries, 0};
    TNoDebugSession session;
    const TJavaTabList freshTabs{session, &app};
    const TJavaIDEOptions &running = JavaFrameOf(*form)->options;
    const struct {
        const char *key;
        bool ide, dialog, runningIde;
    } holders[] = {
        {"AutoLoadFilesOnGetFocus", ideOptions.AutoLoadFilesOnGetFocus, dialogFlags.autoLoadFilesOnGetFocus,
         running.AutoLoadFilesOnGetFocus},
        {"AutoSaveFilesOnLooseFocus", ideOptions.AutoSaveFilesOnLooseFocus, dialogFlags.autoSaveFilesOnLooseFocus,
         running.AutoSaveFilesOnLooseFocus},
        {"AutoSaveFilesOnExit", ideOptions.AutoSaveFilesOnExit, dialogFlags.autoSaveFilesOnExit,
         running.AutoSaveFilesOnExit},
    };
    for (const auto &h : holders) {
        SCOPED_TRACE(h.key);
        const bool table = JavaOptionDefault(h.key) != 0;
        EXPECT_EQ(h.ide, table);
        EXPECT_EQ(h.dialog, table);
        EXPECT_EQ(h.runningIde, table);
    }
    const bool reload = JavaOptionDefault("AutoLoadFilesOnGetFocus") != 0;
    EXPECT_EQ(freshTabs.autoLoadFilesOnGetFocus, reload);
    EXPECT_EQ(Tabs().autoLoadFilesOnGetFocus, reload);
}

// The Edit bar: its twelve buttons in order with their pictures and
// hints, each following the active tab; a click works on that tab's
// selection as one undo step and leaves the selection as it was.
TEST_F(JavaPageTest, TheEditBarActsOnTheActiveTab)
{
    Start();
    ClickTab(RibbonPage::Java);
    auto *bar = form->Pager()->findChild<TRibbonToolBar *>("EditATB");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->Caption(), "Edit");
    QStringList order;
    for (QWidget *control : bar->Controls())
        if (auto *b = qobject_cast<TGlowButton *>(control)) {
            order << b->objectName();
            EXPECT_FALSE(b->Icon().isNull()) << b->objectName().toStdString();
            EXPECT_FALSE(b->OfficeHint().Notes.isEmpty()) << b->objectName().toStdString();
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->objectName().toStdString();
        }
    EXPECT_EQ(order, (QStringList{"FindAGB", "CutAGB", "CopyAGB", "PasteAGB", "FindNextAGB", "ReplaceAGB", "UndoAGB",
                                  "RedoAGB", "IndentAGB", "UnindentAGB", "CommentAGB", "UncommentAGB"}));
    auto click = [&](const char *name) {
        TActionUpdater::Instance()->UpdateActionsNow();
        auto *b = bar->findChild<TGlowButton *>(name);
        ASSERT_TRUE(b && b->isEnabled()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    };
    // No tab: nothing to act on.
    for (const char *name : {"JavaFindA", "JavaCopyA", "JavaCommentA", "JavaUndoA"})
        EXPECT_FALSE(Enabled(name)) << name;

    const QString text = "class A {\r\n\tint a;\r\n\tint b;\r\n}\r\n";
    TJavaTab *other = Tabs().OpenJavaTab(File("Other.java", "class Other {}\n"));
    TJavaTab *tab = Tabs().OpenJavaTab(File("A.java", text.toUtf8()));
    TSyntaxMemo *memo = tab->GetMemo();
    EXPECT_TRUE(Enabled("JavaFindA"));
    EXPECT_TRUE(Enabled("JavaCommentA"));
    EXPECT_FALSE(Enabled("JavaCopyA")) << "no selection";
    EXPECT_FALSE(Enabled("JavaUndoA")) << "nothing done yet";
    // Lines 1 and 2 selected whole.
    memo->SetSelection(memo->LineStartPos(1), memo->LineStartPos(3) - memo->LineStartPos(1));
    EXPECT_TRUE(Enabled("JavaCopyA"));
    EXPECT_TRUE(Enabled("JavaCutA"));
    click("CommentAGB");
    EXPECT_EQ(memo->Text(), "class A {\r\n//\tint a;\r\n//\tint b;\r\n}\r\n");
    EXPECT_EQ(memo->TextRange(memo->SelStart(), memo->SelLength()), "//\tint a;\r\n//\tint b;\r\n");
    EXPECT_TRUE(memo->hasFocus()) << "typing goes on in the tab";
    click("UndoAGB");
    EXPECT_EQ(memo->Text(), text);
    click("RedoAGB");
    EXPECT_EQ(memo->Text(), "class A {\r\n//\tint a;\r\n//\tint b;\r\n}\r\n");
    memo->SetSelection(memo->LineStartPos(1), memo->LineStartPos(3) - memo->LineStartPos(1));
    click("UncommentAGB");
    EXPECT_EQ(memo->Text(), text);
    click("IndentAGB");
    EXPECT_EQ(memo->Text(), "class A {\r\n\t\tint a;\r\n\t\tint b;\r\n}\r\n");
    click("UnindentAGB");
    EXPECT_EQ(memo->Text(), text);
    // The clipboard: cut the two lines, paste them back.
    click("CutAGB");
    EXPECT_EQ(memo->Text(), "class A {\r\n}\r\n");
    EXPECT_FALSE(Enabled("JavaCopyA"));
    click("PasteAGB");
    EXPECT_EQ(memo->Text(), text);
    memo->SetSelection(0, 5);
    click("CopyAGB");
    EXPECT_EQ(QApplication::clipboard()->text(), "class");
    // Find opens the program's find window on its find page.
    bool findPage = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *find = qobject_cast<TTextFind *>(QApplication::activeModalWidget());
        if (!find || !find->isVisible())
            return;
        poll.stop();
        findPage = find->CurrentTab() == TFindTabSlots::tabFind;
        find->CloseButton()->click();
    });
    poll.start();
    click("FindAGB");
    EXPECT_TRUE(findPage);
    vylatest::Drain();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // The other tab in front: the buttons follow it.
    Tabs().SelectTab(other);
    EXPECT_FALSE(Enabled("JavaUndoA"));
    click("CommentAGB");
    EXPECT_EQ(other->GetMemo()->Text(), "//class Other {}\r\n");
    EXPECT_EQ(memo->Text(), text);
    tab->SetModified(false);
    other->SetModified(false);
}

// The mouse moving onto a tab's header shows its file; a file gone from
// the disk says so and marks its tab modified, as an untitled one.
TEST_F(JavaPageTest, TabHintsFollowTheFileOnDisk)
{
    Start();
    ClickTab(RibbonPage::Java);
    const QString kept = File("Kept.java", "class Kept {}\n");
    const QString gone = File("Gone.java", "class Gone {}\n");
    TJavaTab *keptTab = Tabs().OpenJavaTab(kept);
    TJavaTab *goneTab = Tabs().OpenJavaTab(gone);
    TJavaTab *untitled = Tabs().NewJavaTab();
    QTabBar *bar = Tabs().tabBar();
    auto hover = [&](TJavaTab *tab) {
        const int index = Tabs().indexOf(tab);
        const QPoint at = bar->tabRect(index).center();
        QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        return std::make_pair(Tabs().tabToolTip(index), Tabs().tabText(index));
    };
    EXPECT_EQ(hover(keptTab), std::make_pair(kept, QString("Kept.java")));
    ASSERT_TRUE(QFile::remove(gone));
    EXPECT_EQ(hover(goneTab), std::make_pair(QString("File doesn't exist"), QString("*Gone.java")));
    EXPECT_TRUE(goneTab->Caption().startsWith('*'));
    EXPECT_EQ(hover(untitled).first, "File not saved yet");
    EXPECT_TRUE(hover(untitled).second.startsWith('*'));
    EXPECT_EQ(hover(keptTab).first, kept);
    for (TJavaTab *tab : {goneTab, untitled})
        tab->SetModified(false);
}
