// The simulator's panel list with the program's own catalogue: every
// column's texts whole, the list whole on the screen wherever its button
// stands. A second registration runs it at twice the scale on a screen of
// 1600 x 1000 pixels.
#include "device/sim/windows/SimPanelList.h"
#include "project/PanelsAndControllers.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>

static void PrintTo(const QRect &r, std::ostream *os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace {

// The width a cell's text needs to be drawn whole (the item's text
// margins on both sides).
int WholeTextWidth(const QTreeWidget *tree, const QString &text)
{
    const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
    return tree->fontMetrics().horizontalAdvance(text) + 2 * margin;
}

} // namespace

TEST(SimPanelList, EveryColumnReadsWholeAndTheListOpensWholeOnTheScreen)
{
    TPanelsAndControllers catalogue(vylatest::ProgramDir() + "/Data/Projects/Info/PanelsAndControllers.vylp-cinfo");
    ASSERT_FALSE(SimPanelRows(catalogue, true).empty());
    TSimPanelList list(nullptr);
    list.SetCatalogue(&catalogue);
    QTreeWidget *tree = list.Tree();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize button(60, 24);
    struct Place {
        const char *name;
        QRect anchor;
    };
    // The simulator window opens at the top right of the work area.
    const Place places[] = {
        {"button at the right edge", QRect(QPoint(area.right() - button.width() + 1, area.top() + 40), button)},
        {"button at the left edge", QRect(QPoint(area.left(), area.top() + 40), button)},
        {"button at the bottom right", QRect(QPoint(area.right() - button.width() + 1, area.bottom() - 30), button)},
    };
    for (bool all : {false, true}) {
        list.Fill(all);
        for (const Place &place : places) {
            SCOPED_TRACE(std::string(all ? "all panels, " : "current panels, ") + place.name);
            list.Popup(place.anchor);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
            EXPECT_TRUE(area.contains(list.frameGeometry()))
                << testing::PrintToString(list.frameGeometry()) << " on " << testing::PrintToString(area);
            // Beside its button, not over it.
            EXPECT_FALSE(list.frameGeometry().intersects(place.anchor));
            // The columns stand whole in the list and each is as wide as
            // its header and its texts.
            EXPECT_GE(tree->viewport()->width(), tree->header()->length());
            EXPECT_FALSE(tree->horizontalScrollBar()->isVisible());
            for (int column = 0; column < tree->columnCount(); ++column) {
                EXPECT_GE(tree->columnWidth(column), tree->header()->sectionSizeHint(column))
                    << tree->headerItem()->text(column).toStdString();
                for (int row = 0; row < tree->topLevelItemCount(); ++row) {
                    const QString text = tree->topLevelItem(row)->text(column);
                    EXPECT_GE(tree->columnWidth(column), WholeTextWidth(tree, text)) << text.toStdString();
                }
            }
            EXPECT_TRUE(list.ShowAllButton()->isVisible());
            EXPECT_TRUE(QRect(QPoint(), list.size()).contains(list.ShowCurrentButton()->geometry()));
            list.hide();
        }
    }

    // The controllers a cut column made look alike read apart by their
    // flash sizes.
    list.Fill(true);
    QSet<QString> flashes;
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = tree->topLevelItem(row);
        if (item->text(3) == "QKT6380" || item->text(3) == "QKT6390")
            flashes << item->text(3) + " " + item->text(4);
    }
    EXPECT_EQ(flashes, QSet<QString>({"QKT6380 32 MB", "QKT6390 128 MB"}));
}
