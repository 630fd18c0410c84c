// The IDE's panels offscreen: the outline over a real file, the console
// with its menu and rule, and the watch list driven by a recording
// debugger.
#include "java/editor/JavaSourceFrame.h"
#include "java/editor/JavaTab.h"
#include "java/ide/JavaWatchView.h"
#include "java/ide/JavaEditorViews.h"
#include "java/ide/JavaIDE.h"
#include "java/ide/JavaTabList.h"
#include "java/model/JavaIDECore.h"
#include "tests/java/RunningDebugSession.h"
#include "tests/support/WaitUntil.h"
#include "ui/memo/SyntaxMemo.h"

#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <gtest/gtest.h>

using vylatest::WaitUntil;

namespace {

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

QStringList MenuTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

QAction *Named(const QMenu *menu, const char *name)
{
    return menu->findChild<QAction *>(QString::fromLatin1(name));
}

struct IdeFixture {
    QTemporaryDir dir;
    TJavaIDECore core;
    QWidget host;
    TJavaIDE *ide = new TJavaIDE(core, &host);
    IdeFixture()
    {
        host.resize(1000, 700);
        ide->Site()->resize(1000, 700);
        ide->Site()->show();
        host.show();
    }
    ~IdeFixture() { delete ide; }
    QString Write(const QString &name, const QByteArray &text)
    {
        const QString path = dir.path() + "/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }
};

} // namespace

TEST(JavaOutline, RealFileGivesItsTreeAndAClickMovesTheCaret)
{
    IdeFixture f;
    const QString path = f.Write("Shapes.java",
                                 "package demo;\n"                                         // 0
                                 "/* class Fake { void no() {} } */\n"                      // 1
                                 "public class Point {\n"                                   // 2
                                 "    public Point(int x) { Point p = new Point(1, 2); }\n" // 3
                                 "    public int[] coords() { return compute(a); }\n"       // 4
                                 "    void move(int dx) { doIt(dx); }\n"                    // 5
                                 "    void move(int dx, int dy) {}\n"                       // 6
                                 "    java.util.List<String> names(java.util.Map<String, Integer> m) { return null; }\n"
                                 "}\n"                                                      // 8
                                 "interface Shape { double area(); }\n"                     // 9
                                 "class Motor { Motor() {} void doIt(int x) {} }\n");       // 10
    TJavaTab *tab = f.ide->Tabs()->OpenJavaTab(path);
    ASSERT_TRUE(tab);
    f.ide->RebuildOutline(tab);
    TJavaOutlineView *outline = f.ide->OutlineView();
    EXPECT_EQ(outline->NodeTexts(), QStringList({
                                        "class Motor",
                                        "  doIt (int x) - void",
                                        "  Motor ()",
                                        "class Point",
                                        "  coords () - int[]",
                                        "  move (int dx) - void",
                                        "  move (int dx, int dy) - void",
                                        "  names (java.util.Map<String, Integer> m) - java.util.List<String>",
                                        "  Point (int x)",
                                        "interface Shape",
                                        "  area () - double",
                                    }));
    // A click puts the caret on the declaration's line.
    QTreeWidgetItem *coords = outline->topLevelItem(1)->child(0);
    const QRect rect = outline->visualItemRect(coords);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(tab->GetMemo()->LineOfPos(tab->GetMemo()->CaretPos()), 4);

    // An edit rebuilds the tree once typing pauses.
    const int rebuilds = outline->Rebuilds();
    TSyntaxMemo *memo = tab->GetMemo();
    memo->InsertText(memo->LineStartPos(8), "    void added() {}\r\n");
    ASSERT_TRUE(WaitUntil([&] { return outline->Rebuilds() > rebuilds; }, 5000));
    EXPECT_TRUE(outline->NodeTexts().contains("  added () - void"));
}

TEST(JavaOutline, AVisitKeepsTheTreeUntilTheTextChanges)
{
    IdeFixture f;
    const QString a = f.Write("A.java", "class A { void one() {} void two() {} }\n");
    const QString b = f.Write("B.java", "class B { void three() {} }\n");
    TJavaTab *tabA = f.ide->Tabs()->OpenJavaTab(a);
    TJavaTab *tabB = f.ide->Tabs()->OpenJavaTab(b);
    ASSERT_TRUE(tabA && tabB);
    TJavaOutlineView *outline = f.ide->OutlineView();
    EXPECT_EQ(outline->NodeTexts(), QStringList({"class B", "  three () - void"}));

    // The user folds the class; visits of the page and a second pick of
    // the same tab leave the tree as he left it.
    outline->topLevelItem(0)->setExpanded(false);
    const int rebuilds = outline->Rebuilds();
    for (int i = 0; i < 2; ++i) {
        f.ide->ActivateJavaPage();
        f.ide->DeactivateJavaPage(false);
    }
    f.ide->ActivateJavaPage();
    f.ide->RebuildOutline(tabB);
    EXPECT_EQ(outline->Rebuilds(), rebuilds);
    EXPECT_FALSE(outline->topLevelItem(0)->isExpanded());

    // Another tab shows its own declarations, and the way back shows B's.
    f.ide->Tabs()->SelectTab(tabA);
    EXPECT_EQ(outline->NodeTexts(), QStringList({"class A", "  one () - void", "  two () - void"}));
    f.ide->Tabs()->SelectTab(tabB);
    EXPECT_EQ(outline->NodeTexts(), QStringList({"class B", "  three () - void"}));

    // A text changed behind the tree (a reload from disk) is shown at the
    // next visit at once, without waiting for the typing pause.
    f.ide->DeactivateJavaPage(false);
    f.Write("B.java", "class B { void three() {} int four() { return 4; } }\n");
    tabB->ReloadFile();
    f.ide->ActivateJavaPage();
    EXPECT_EQ(outline->NodeTexts(), QStringList({"class B", "  four () - int", "  three () - void"}));
}

// The tree shows the tab in front and nothing once no tab is left: closing
// the App or its project closes the tabs, and their classes go with them.
TEST(JavaOutline, TheLastClosedTabTakesItsTreeAlong)
{
    IdeFixture f;
    const QString a = f.Write("A.java", "class A { void one() {} }\n");
    const QString b = f.Write("Workers.java", "class Counter {}\nclass MainClass {}\nclass Worker { void run() {} }\n");
    TJavaTab *tabA = f.ide->Tabs()->OpenJavaTab(a);
    TJavaTab *tabB = f.ide->Tabs()->OpenJavaTab(b);
    ASSERT_TRUE(tabA && tabB);
    TJavaOutlineView *outline = f.ide->OutlineView();
    EXPECT_EQ(outline->NodeTexts(), QStringList({"class Counter", "class MainClass", "class Worker", "  run () - void"}));

    // The tab before takes the front and the tree.
    f.ide->Tabs()->CloseJavaTab(tabB);
    EXPECT_EQ(outline->NodeTexts(), QStringList({"class A", "  one () - void"}));
    // The last one leaves an empty tree, also after the page is visited.
    f.ide->Tabs()->CloseAllJavaTabs(nullptr);
    EXPECT_TRUE(f.ide->Tabs()->Tabs().empty());
    EXPECT_EQ(outline->topLevelItemCount(), 0);
    f.ide->DeactivateJavaPage(false);
    f.ide->ActivateJavaPage();
    QCoreApplication::processEvents();
    EXPECT_EQ(outline->topLevelItemCount(), 0);

    // A new tab shows its own; an update posted for a tab closed since
    // shows the one in front.
    TJavaTab *again = f.ide->Tabs()->OpenJavaTab(b);
    ASSERT_TRUE(again);
    EXPECT_EQ(outline->topLevelItemCount(), 3);
    f.ide->RebuildOutline(nullptr);
    EXPECT_EQ(outline->topLevelItemCount(), 3);
    f.ide->Tabs()->CloseJavaTab(again);
    f.ide->RebuildOutline(nullptr);
    EXPECT_EQ(outline->topLevelItemCount(), 0);
}

TEST(JavaOutline, RestoredTabsBuildTheTreeOnceForTheTabLeftActive)
{
    IdeFixture f;
    QByteArray xml;
    {
        QXmlStreamWriter w(&xml);
        w.writeStartElement("additional_info");
        for (int n = 0; n < 3; ++n) {
            const QString path = f.Write(QString("C%1.java").arg(n), QString("class C%1 { void m%1() {} }\n").arg(n).toUtf8());
            w.writeStartElement("panel");
            w.writeAttribute("id", QString("dynamicPanel_%1").arg(n));
            w.writeAttribute("file", path);
            w.writeAttribute("is_project_file", "0");
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    QXmlStreamReader reader(xml);
    ASSERT_TRUE(reader.readNextStartElement());
    TJavaOutlineView *outline = f.ide->OutlineView();
    const int rebuilds = outline->Rebuilds();
    f.ide->ReadAppInfo(reader);
    ASSERT_EQ(f.ide->Tabs()->Tabs().size(), 3u);
    EXPECT_EQ(f.ide->Tabs()->GetActiveJavaTab(), f.ide->Tabs()->Tabs().back());
    EXPECT_EQ(outline->NodeTexts(), QStringList({"class C2", "  m2 () - void"}));
    EXPECT_EQ(outline->Rebuilds(), rebuilds + 1) << "the tabs passed through on the way build no tree";
}

TEST(JavaConsoleView, MenuRuleKeysAndTheHiddenPanel)
{
    IdeFixture f;
    TJavaConsoleView *console = f.ide->ConsoleView();
    QAction terminate("&Terminate Java VM");
    console->SetTerminateAction(&terminate);
    EXPECT_EQ(MenuTexts(console->Menu()), QStringList({"&Clear", "&Terminate Java VM", "Autoscroll", "-", "Select &All", "&Copy"}));
    EXPECT_TRUE(Named(console->Menu(), "AutoscrollMI")->isChecked());

    // Text arriving while the panel is hidden brings it back.
    QDockWidget *dock = f.ide->Panel("ConsoleLDP");
    dock->hide();
    console->Append("hello\r\n");
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(console->Text(), "hello\r\n");

    // The VM's counter lines name the place the describer knows, in a
    // session or not; a counter it does not know stays as it came.
    QList<quint32> asked;
    bool known = false;
    f.ide->DescribePC = [&](quint32 pc) {
        asked << pc;
        return known ? QStringLiteral("Class: Main   Method: run   Line: 7") : QString();
    };
    console->Append("Method: 0x0001FFF0   PC: 0x0005\r\n");
    EXPECT_TRUE(console->Text().endsWith("Method: 0x0001FFF0   PC: 0x0005\r\n")) << "unknown counter";
    known = true;
    console->Append("Method: 0x0001FFF0   PC: 0x0005\r\n");
    EXPECT_TRUE(console->Text().endsWith("Class: Main   Method: run   Line: 7\r\n"));
    EXPECT_EQ(asked, (QList<quint32>{0x00020005u, 0x00020005u}));

    // Keys go to the program; Enter as a carriage return.
    QString sent;
    console->OnKeys = [&](const QString &keys) { sent += keys; };
    console->Memo()->setFocus();
    QTest::keyClicks(console->Memo(), "ab");
    QTest::keyClick(console->Memo(), Qt::Key_Return);
    EXPECT_EQ(sent, "ab\r");
    EXPECT_TRUE(console->Text().endsWith("Line: 7\r\n")) << "typing does not write into the memo";

    // Autoscroll off keeps the caret; Clear empties and tells the console.
    console->Memo()->SetCaretPos(0);
    Named(console->Menu(), "AutoscrollMI")->trigger();
    EXPECT_FALSE(console->Autoscroll());
    console->Append("more\r\n");
    EXPECT_EQ(console->Memo()->CaretPos(), 0);
    Named(console->Menu(), "AutoscrollMI")->trigger();
    console->Append("end\r\n");
    EXPECT_EQ(console->Memo()->CaretPos(), console->Memo()->TextLength());
    int cleared = 0;
    console->OnCleared = [&] { ++cleared; };
    Named(console->Menu(), "SelectAllMI")->trigger();
    EXPECT_EQ(console->SelectedText(), console->Text());
    Named(console->Menu(), "ClearMI")->trigger();
    EXPECT_EQ(console->Text(), "");
    EXPECT_EQ(cleared, 1);
}

// The device console hands its text over in pieces that may cut a line:
// during a session a cut counter line is shown whole once its end came,
// and a cut start with nothing after it is shown as it is after a while.
TEST(JavaConsoleView, ACutCounterLineIsShownWholeAndNothingStaysHidden)
{
    IdeFixture f;
    TJavaConsoleView *console = f.ide->ConsoleView();
    javatest::RunningSession session;
    QList<quint32> asked;
    f.ide->DescribePC = [&](quint32 pc) {
        asked << pc;
        return QStringLiteral("Class: Main   Method: run   Line: 7");
    };
    f.ide->SetSession(&session);
    console->Append("Stack trace:\r\nMethod: 0x0001FFF0   PC: 0x00");
    EXPECT_EQ(console->Text(), "Stack trace:\r\n");
    console->Append("05\r\n");
    EXPECT_EQ(console->Text(), "Stack trace:\r\nClass: Main   Method: run   Line: 7\r\n");
    EXPECT_EQ(asked, QList<quint32>{0x00020005u});

    // A program's own "Meth" with no more output: shown after the wait,
    // and what follows it later goes on behind it, as it came.
    console->Append("Meth");
    EXPECT_EQ(console->Text(), "Stack trace:\r\nClass: Main   Method: run   Line: 7\r\n");
    ASSERT_TRUE(WaitUntil([&] { return console->Text().endsWith("Line: 7\r\nMeth"); }, 10000))
        << console->Text().toStdString();
    console->Append("od: run PC: 5\r\n");
    EXPECT_TRUE(console->Text().endsWith("Line: 7\r\nMethod: run PC: 5\r\n")) << console->Text().toStdString();
    EXPECT_EQ(asked.size(), 1);
    f.ide->SetSession(nullptr);
}

namespace {

// Records what the views ask; a session only while `debugging`.
class RecordingDebugger : public IJavaViewsDebugger {
public:
    bool IsDebugging() const override { return debugging; }
    bool ChangeWatchSymbol(int watch, const QString &expression) override
    {
        calls << QStringLiteral("ChangeWatchSymbol %1 %2").arg(watch).arg(expression);
        return acceptEdit;
    }
    void RefreshWatches() override { calls << "RefreshWatches"; }
    void UpdateWatch(int watch) override { calls << QStringLiteral("UpdateWatch %1").arg(watch); }
    bool ResolveSymbol(int watch) override
    {
        calls << QStringLiteral("ResolveSymbol %1").arg(watch);
        return true;
    }
    void SetWatchFormat(int watch, int format) override { calls << QStringLiteral("SetWatchFormat %1 %2").arg(watch).arg(format); }
    void DeleteWatch(int watch) override { calls << QStringLiteral("DeleteWatch %1").arg(watch); }
    bool OnWatchDblClick(int watch) override
    {
        calls << QStringLiteral("OnWatchDblClick %1").arg(watch);
        return editOnDoubleClick;
    }
    bool debugging = true;
    bool editOnDoubleClick = true;
    bool acceptEdit = false;
    QStringList calls;
};

} // namespace

TEST(JavaWatchView, MenuRulesSuspendFormatAndEdit)
{
    TJavaWatchView view;
    RecordingDebugger debugger;
    view.SetDebugger(&debugger);
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.SetRows({{1, "count", "5", watchimage::Active, true, 1, 4},
                  {2, "items", "int[3]", watchimage::Active, true, 3, 2},
                  {3, "name", "\"x\"", watchimage::Active, true, 2, 2},
                  {4, "gone", "(invalid watch)", watchimage::Invalid, true, 1, 2}});
    auto select = [&](int watch) { view.setCurrentItem(view.topLevelItem(view.IndexOf(watch))); };
    // Edits the selected watch's caption in place and ends with Enter.
    auto editTo = [&](const QString &text) {
        view.EditSelected();
        QLineEdit *editor = nullptr;
        for (QLineEdit *e : view.viewport()->findChildren<QLineEdit *>())
            if (e->isVisible())
                editor = e;
        if (!editor)
            return false;
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        vylatest::Drain(); // the delegate commits on the next round
        return true;
    };

    // No session: no menu.
    debugger.debugging = false;
    EXPECT_EQ(view.PrepareMenu(), nullptr);
    debugger.debugging = true;

    // Nothing selected: add only, no edit, no delete.
    view.clearSelection();
    QMenu *menu = view.PrepareMenu();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(Named(menu, "EditWatchMI")->isEnabled());
    EXPECT_FALSE(Named(menu, "DeleteWatchMI")->isEnabled());
    EXPECT_FALSE(Named(menu, "EnableSuspendWatchMI")->isEnabled());

    // The format's radio item follows the record; objects have none.
    struct Case {
        int watch;
        bool toggle;
        QString toggleText;
        bool format;
        const char *checked;
    } cases[] = {
        {1, true, "Suspend &watch", true, "HexadecimalFormatMI"},
        {2, true, "Suspend &watch", true, "DecimalFormatMI"},
        {3, true, "Suspend &watch", false, nullptr},
        {4, false, "Enable/&Suspend Watch", false, nullptr},
    };
    for (const Case &c : cases) {
        select(c.watch);
        menu = view.PrepareMenu();
        EXPECT_TRUE(Named(menu, "EditWatchMI")->isEnabled()) << c.watch;
        EXPECT_TRUE(Named(menu, "DeleteWatchMI")->isEnabled()) << c.watch;
        EXPECT_EQ(Named(menu, "EnableSuspendWatchMI")->isEnabled(), c.toggle) << c.watch;
        EXPECT_EQ(Named(menu, "EnableSuspendWatchMI")->text(), c.toggleText) << c.watch;
        QMenu *formats = menu->findChild<QMenu *>("ChooseFormatMI");
        EXPECT_EQ(formats->menuAction()->isEnabled(), c.format) << c.watch;
        if (c.checked) {
            EXPECT_TRUE(Named(formats, c.checked)->isChecked()) << c.watch;
        }
    }

    // Suspend and enable again.
    select(1);
    debugger.calls.clear();
    view.ToggleSelected();
    EXPECT_EQ(view.Row(view.IndexOf(1)).value, "(watch suspended)");
    EXPECT_EQ(view.Row(view.IndexOf(1)).image, watchimage::Suspended);
    EXPECT_EQ(view.PrepareMenu()->findChild<QAction *>("EnableSuspendWatchMI")->text(), "Enable &watch");
    EXPECT_FALSE(view.PrepareMenu()->findChild<QMenu *>("ChooseFormatMI")->menuAction()->isEnabled());
    view.ToggleSelected();
    EXPECT_EQ(view.Row(view.IndexOf(1)).value, "");
    EXPECT_EQ(view.Row(view.IndexOf(1)).image, watchimage::Active);
    EXPECT_EQ(debugger.calls, QStringList{"UpdateWatch 1"});
    // An invalid watch does not toggle.
    select(4);
    view.ToggleSelected();
    EXPECT_EQ(view.Row(view.IndexOf(4)).image, watchimage::Invalid);

    // A format: set, resolved, re-read.
    select(2);
    debugger.calls.clear();
    Named(view.PrepareMenu()->findChild<QMenu *>("ChooseFormatMI"), "BinaryFormatMI")->trigger();
    EXPECT_EQ(debugger.calls, QStringList({"SetWatchFormat 2 1", "ResolveSymbol 2", "UpdateWatch 2"}));
    EXPECT_EQ(view.Row(view.IndexOf(2)).format, 1);

    // A rejected edit keeps the old caption and refreshes every watch.
    select(1);
    debugger.calls.clear();
    ASSERT_TRUE(editTo("count2"));
    EXPECT_EQ(debugger.calls, QStringList({"ChangeWatchSymbol 1 count2", "RefreshWatches"}));
    EXPECT_EQ(view.Row(view.IndexOf(1)).caption, "count");
    // An accepted one keeps the new caption.
    debugger.acceptEdit = true;
    ASSERT_TRUE(editTo("total"));
    ASSERT_NE(view.IndexOf(1), -1);
    EXPECT_EQ(view.Row(view.IndexOf(1)).caption, "total");
    // After a release over the value column the edit is ignored.
    debugger.calls.clear();
    select(1);
    const QRect rect = view.visualItemRect(view.topLevelItem(view.IndexOf(1)));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(view.columnWidth(0) + 20, rect.center().y()));
    ASSERT_TRUE(editTo("ignored"));
    EXPECT_TRUE(debugger.calls.isEmpty()) << debugger.calls.join(",").toStdString();
    EXPECT_EQ(view.Row(view.IndexOf(1)).caption, "total");

    // Delete names the watch.
    debugger.calls.clear();
    view.DeleteSelected();
    EXPECT_EQ(debugger.calls, QStringList{"DeleteWatch 1"});

    // A double click asks the debugger about the clicked watch and edits it
    // only when the debugger allows (an invalid watch is explained instead).
    auto openEditor = [&] {
        for (QLineEdit *e : view.viewport()->findChildren<QLineEdit *>())
            if (e->isVisible())
                return true;
        return false;
    };
    for (bool allowed : {false, true}) {
        debugger.calls.clear();
        debugger.editOnDoubleClick = allowed;
        select(3);
        QTreeWidgetItem *item = view.topLevelItem(view.IndexOf(2));
        const QPoint at(view.columnWidth(0) / 2, view.visualItemRect(item).center().y());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(debugger.calls, QStringList{"OnWatchDblClick 2"}) << allowed;
        EXPECT_EQ(view.currentItem(), item) << allowed;
        EXPECT_EQ(openEditor(), allowed);
        if (allowed)
            QTest::keyClick(view.viewport()->focusWidget() ? view.viewport()->focusWidget() : &view, Qt::Key_Escape);
    }
}
