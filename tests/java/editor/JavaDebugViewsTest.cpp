// The threads and call-stack views of the Java page, offscreen: the rows
// the session hands over, the user's choices handed back, and no callback
// while the session fills them.
#include "java/ide/JavaDebugViews.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QAbstractItemView>
#include <QDir>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QCoreApplication>
#include <QTest>
#include <QTreeWidget>

#include <functional>

namespace {

// The two panels in a window on screen, with the views in them.
struct ViewsWindow {
    QMainWindow window;
    TJavaDebugViews *views = nullptr;
    ViewsWindow()
    {
        auto *threadsPanel = new QDockWidget("Threads", &window);
        auto *stackPanel = new QDockWidget("Call Stack", &window);
        window.addDockWidget(Qt::BottomDockWidgetArea, threadsPanel);
        window.addDockWidget(Qt::BottomDockWidgetArea, stackPanel);
        views = new TJavaDebugViews(threadsPanel, stackPanel);
        window.resize(900, 300);
        window.show();
    }
};

} // namespace

TEST(JavaDebugViews, ShowTheSessionsRowsAndHandBackTheUsersChoices)
{
    ViewsWindow shown;
    QMainWindow &window = shown.window;
    TJavaDebugViews &views = *shown.views;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QCoreApplication::processEvents(); // the focus the window took at showing
    int updates = 0, stackShows = 0;
    std::vector<std::pair<uint32_t, int>> frames;
    views.OnUpdateThreads = [&] { ++updates; };
    views.OnShowCallStack = [&] { ++stackShows; };
    views.OnSelectFrame = [&](uint32_t address, int row) { frames.emplace_back(address, row); };

    views.ShowThreads({{1, "Running", "app/Main", 6, 130}, {2, "Sleep", "app/Worker", -1, 40}, {3, "Wait lock", "", -1, 0}},
                      0);
    views.ShowThreadBox({"1: app/Main", "2: app/Worker", "3: "}, 0);
    views.ShowCallStack({{"void Main.main(String[])", "8322", 130}, {"????", "8199", 7}});
    EXPECT_EQ(updates + stackShows, 0);

    QTreeWidget *threads = views.ThreadsLV();
    ASSERT_EQ(threads->topLevelItemCount(), 3);
    EXPECT_EQ(threads->topLevelItem(1)->text(0), "2");
    EXPECT_EQ(threads->topLevelItem(1)->text(1), "Sleep");
    EXPECT_EQ(threads->topLevelItem(1)->text(2), "app/Worker");
    EXPECT_FALSE(threads->topLevelItem(0)->icon(0).isNull());
    EXPECT_TRUE(threads->topLevelItem(1)->icon(0).isNull());
    EXPECT_EQ(threads->currentItem(), threads->topLevelItem(0));
    EXPECT_EQ(views.ThreadBoxChoice(), 0);

    // The user picks another thread, then double-clicks a frame.
    views.CallStackCB()->setCurrentIndex(2);
    EXPECT_EQ(stackShows, 1);
    EXPECT_EQ(views.ThreadBoxChoice(), 2);
    QTreeWidget *stack = views.CallStackLV();
    ASSERT_EQ(stack->topLevelItemCount(), 2);
    EXPECT_EQ(stack->headerItem()->text(1), "PC");
    EXPECT_TRUE(stack->isColumnHidden(1)) << "the program counter is kept, not shown";
    const QRect row = stack->visualItemRect(stack->topLevelItem(1));
    QTest::mouseClick(stack->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(stack->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(frames, (std::vector<std::pair<uint32_t, int>>{{8199, 1}}));

    // Focus asks the session for fresh rows.
    threads->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return updates >= 1; }, 10000));
    stack->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stackShows >= 2; }, 10000));

    // Empty rows clear the views.
    views.ShowThreads({}, -1);
    views.ShowThreadBox({}, -1);
    views.ShowCallStack({});
    EXPECT_EQ(threads->topLevelItemCount(), 0);
    EXPECT_EQ(stack->topLevelItemCount(), 0);
    EXPECT_EQ(views.ThreadBoxChoice(), -1);

    // A look at the views for the reviewer, when asked for.
    const QString shots = qEnvironmentVariable("VYLA_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        views.ShowThreads({{1, "Running", "app/Main", 6, 130}, {2, "Sleep", "app/Worker", -1, 40}}, 0);
        views.ShowThreadBox({"1: app/Main", "2: app/Worker"}, 0);
        views.ShowCallStack({{"int Main.twice(int)", "8210", 18}, {"void Main.main(String[])", "8322", 130}});
        QTest::qWait(50);
        window.grab().save(QDir(shots).filePath(QStringLiteral("debug_views_%1.png").arg(window.devicePixelRatio())));
    }
}

// The thread box asks for fresh threads before its list drops down, when
// opened by the mouse or by a key, and shows what that brought.
TEST(JavaDebugViews, TheThreadBoxRefreshesBeforeItDropsDown)
{
    ViewsWindow shown;
    QMainWindow &window = shown.window;
    TJavaDebugViews &views = *shown.views;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    views.ShowThreadBox({"1: app/Main"}, 0);
    QComboBox *box = views.CallStackCB();
    int updates = 0;
    // The session answers a refresh with the threads it has now.
    views.OnUpdateThreads = [&] {
        ++updates;
        QStringList items;
        for (int i = 0; i <= updates; ++i)
            items << QStringLiteral("%1: app/T%1").arg(i + 1);
        views.ShowThreadBox(items, 0);
    };
    const struct {
        const char *how;
        std::function<void()> open;
    } ways[] = {
        {"a click", [&] { QTest::mouseClick(box, Qt::LeftButton); }},
        {"Alt+Down", [&] {
             box->setFocus();
             QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
         }},
    };
    int expected = 0;
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        way.open();
        ++expected;
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->view()->isVisible(); }, 10000));
        EXPECT_EQ(updates, expected) << "one refresh per opening";
        EXPECT_EQ(box->view()->model()->rowCount(), expected + 1) << "the list shows the fresh threads";
        box->hidePopup();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !box->view()->isVisible(); }, 10000));
    }
    // Filling the box from the session asks nothing.
    views.ShowThreadBox({"1: app/Main"}, 0);
    EXPECT_EQ(updates, expected);
}
