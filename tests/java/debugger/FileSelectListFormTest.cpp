// The file checklist: what Open answers, which files count as ticked, and
// how clicks, keys and the header box mark and tick rows.
#include "java/debugger/widgets/FileSelectListForm.h"

#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Runs `act` once the form is on screen, inside its modal loop.
int OpenAndAct(TFileSelectListForm &form, const QString &caption, std::function<void()> act)
{
    // Open blocks in the form's modal loop, so a 5 ms poll inside that loop waits until the form
    // is visible and then runs act. The acted flag keeps later ticks from running it again.
    bool acted = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!acted && form.isVisible()) {
            acted = true;
            act();
        }
    });
    poll.start();
    return form.Open(caption);
}

QPoint CellCentre(TFileSelectListForm &form, int row, int column)
{
    // The centre of the cell in viewport coordinates, as QTest::mouseClick on the viewport
    // expects.
    return form.Grid()->visualRect(form.Grid()->model()->index(row, column)).center();
}

void ClickRow(TFileSelectListForm &form, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Clicks column 1, away from column 0 where the header's tick box sits.
    QTest::mouseClick(form.Grid()->viewport(), Qt::LeftButton, modifiers, CellCentre(form, row, 1));
}

// The mark state of each row in order, for comparing whole selections at once.
std::vector<bool> Marks(TFileSelectListForm &form)
{
    std::vector<bool> marks;
    for (int row = 0; row < form.RowCount(); ++row)
        marks.push_back(form.IsMarked(row));
    return marks;
}

TEST(FileSelectList, OpenAnswersAndTicks)
{
    TFileSelectListForm form;
    // With no rows, Open answers 1 at once and never shows the form.
    EXPECT_EQ(form.Open("Save modified files?"), 1) << "no rows: nothing shown";
    EXPECT_FALSE(form.isVisible());

    form.AddFile("/p/b/Motor.java");
    form.AddFile("/p/a/Main.java");
    form.AddFile("/p/c/Zeta.java");
    ASSERT_EQ(form.RowCount(), 3);
    // Although it was added second, Main is row 0.
    EXPECT_EQ(form.PathAt(0), "/p/a/Main.java") << "sorted by name";

    int reentrant = -1;
    const int answer = OpenAndAct(form, "Save modified files?", [&] {
        EXPECT_EQ(form.windowTitle(), "Save modified files?");
        // A file added while the form is open does not become a row, and a nested Open answers 0.
        form.AddFile("/p/late/Late.java");
        EXPECT_EQ(form.RowCount(), 3) << "a file added while open";
        reentrant = form.Open("again");
        form.SetChecked(0, true);
        form.SetChecked(2, true);
        form.YesButton()->click();
    });
    // Yes answers 6 and drops the rows, but the ticks of rows 0 and 2, Main and Zeta, can still be
    // asked for by path.
    EXPECT_EQ(answer, 6);
    EXPECT_EQ(reentrant, 0);
    EXPECT_EQ(form.RowCount(), 0) << "rows go after the answer";
    EXPECT_TRUE(form.IsFileChecked("/p/a/Main.java"));
    EXPECT_TRUE(form.IsFileChecked("/p/c/Zeta.java"));
    EXPECT_FALSE(form.IsFileChecked("/p/b/Motor.java"));
    EXPECT_EQ(form.Open(QString()), 1) << "nothing added since";

    form.AddFile("/p/a/Main.java");
    // No answers 7 and closing the window answers 2. Each new showing starts with no ticks.
    EXPECT_EQ(OpenAndAct(form, QString(), [&] { form.NoButton()->click(); }), 7);
    EXPECT_FALSE(form.IsFileChecked("/p/a/Main.java")) << "a new showing forgets the last ticks";
    form.AddFile("/p/a/Main.java");
    EXPECT_EQ(OpenAndAct(form, QString(), [&] { form.close(); }), 2);
}

TEST(FileSelectList, MarkingAndTickingRows)
{
    TFileSelectListForm form;
    for (const char *name : {"/a/A.java", "/a/B.java", "/a/C.java", "/a/D.java"})
        form.AddFile(name);
    OpenAndAct(form, QString(), [&] {
        // Shift before any anchor: from the first row.
        ClickRow(form, 2, Qt::ShiftModifier);
        EXPECT_EQ(Marks(form), (std::vector<bool>{true, true, true, false}));
        EXPECT_EQ(form.CurrentRow(), 2);
        // A plain click marks one row and sets the anchor.
        ClickRow(form, 1);
        EXPECT_EQ(Marks(form), (std::vector<bool>{false, true, false, false}));
        // The plain click on row 1 set the anchor, so Shift on row 3 marks rows 1 to 3.
        ClickRow(form, 3, Qt::ShiftModifier);
        EXPECT_EQ(Marks(form), (std::vector<bool>{false, true, true, true}));
        // Ctrl toggles one row off and makes it current.
        ClickRow(form, 2, Qt::ControlModifier);
        EXPECT_EQ(Marks(form), (std::vector<bool>{false, true, false, true}));
        EXPECT_EQ(form.CurrentRow(), 2);
        // Ctrl unmarks row 2 but makes it current, so it takes the colour for a current unmarked
        // row.
        EXPECT_EQ(form.Grid()->item(2, 1)->background().color(), TFileSelectListForm::CurrentUnmarkedColour());

        // Space ticks every marked row.
        QTest::keyClick(form.Grid(), Qt::Key_Space);
        EXPECT_TRUE(form.IsChecked(1));
        EXPECT_TRUE(form.IsChecked(3));
        EXPECT_FALSE(form.IsChecked(0));
        EXPECT_FALSE(form.IsChecked(2));
        // Down from the current row, as keyboard marking.
        ClickRow(form, 0);
        // After a plain click on row 0, Down moves both the current row and the single mark to row
        // 1.
        QTest::keyClick(form.Grid(), Qt::Key_Down);
        EXPECT_EQ(form.CurrentRow(), 1);
        EXPECT_EQ(Marks(form), (std::vector<bool>{false, true, false, false}));

        // The header's box ticks all, then none.
        QHeaderView *header = form.Grid()->horizontalHeader();
        // The middle of header section 0, where the tick-all box is drawn.
        const QPoint box(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, box);
        EXPECT_TRUE(form.AllChecked());
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, box);
        for (int row = 0; row < 4; ++row)
            EXPECT_FALSE(form.IsChecked(row));
        form.NoButton()->click();
    });
}

TEST(FileSelectList, SpaceWithoutMarksTicksNothing)
{
    TFileSelectListForm form;
    form.AddFile("/a/A.java");
    form.AddFile("/a/B.java");
    OpenAndAct(form, QString(), [&] {
        // Nothing is marked right after opening, so Space has no rows to tick.
        QTest::keyClick(form.Grid(), Qt::Key_Space);
        EXPECT_FALSE(form.IsChecked(0));
        EXPECT_FALSE(form.IsChecked(1));
        form.NoButton()->click();
    });
}

} // namespace
