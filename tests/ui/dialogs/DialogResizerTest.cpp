/*
 * Checks that TDialogResizer switches a dialog between a pinned size and a free one. It also
 * checks that the size grip sits in the bottom-right corner of the dialog or of a chosen child
 * control, follows resizes, and goes back to the dialog when that control is deleted.
 */
#include "ui/dialogs/DialogResizer.h"

#include <QDialog>
#include <QSizeGrip>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TEST(DialogResizer, EnableResizeFixesOrFreesTheSize)
{
    QDialog form;
    form.resize(400, 300);
    TDialogResizer resizer(&form);
    resizer.SetMinimumSize(QSize(200, 150));
    // Turning resizing off pins both the minimum and the maximum to the current 400x300, so later
    // resizes are ignored.
    resizer.SetEnableResize(false);
    EXPECT_EQ(form.minimumSize(), QSize(400, 300));
    EXPECT_EQ(form.maximumSize(), QSize(400, 300));
    form.resize(500, 500);
    EXPECT_EQ(form.size(), QSize(400, 300));
    // Turning it back on releases the pin but keeps the minimum set earlier, so a resize to
    // 100x100 is raised to 200x150.
    resizer.SetEnableResize(true);
    form.resize(100, 100);
    EXPECT_EQ(form.size(), QSize(200, 150));
    form.resize(900, 700);
    EXPECT_EQ(form.size(), QSize(900, 700));
}

TEST(DialogResizer, GripSitsInTheCornerOfItsControl)
{
    QDialog form;
    auto *layout = new QVBoxLayout(&form);
    auto *top = new QWidget(&form);
    auto *panel = new QWidget(&form);
    layout->addWidget(top);
    layout->addWidget(panel);
    form.resize(400, 300);
    TDialogResizer resizer(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_FALSE(resizer.Grip()->isVisible());
    resizer.SetShowGrip(true);
    EXPECT_TRUE(resizer.Grip()->isVisible());
    EXPECT_EQ(resizer.Grip()->geometry().bottomRight(), form.rect().bottomRight());

    resizer.SetGripDrawControl(top);
    const QRect topArea(top->mapTo(&form, QPoint(0, 0)), top->size());
    EXPECT_EQ(resizer.Grip()->geometry().bottomRight(), topArea.bottomRight());
    form.resize(500, 400);
    // Lets the layout and the resizer react to the new size before the grip is measured.
    QTest::qWait(0);
    const QRect resized(top->mapTo(&form, QPoint(0, 0)), top->size());
    EXPECT_EQ(resizer.Grip()->geometry().bottomRight(), resized.bottomRight());

    // Deleting the control clears it from the resizer and puts the grip back in the form's own
    // corner.
    delete top;
    EXPECT_EQ(resizer.GripDrawControl(), nullptr);
    EXPECT_EQ(resizer.Grip()->parentWidget(), &form);
    EXPECT_EQ(resizer.Grip()->geometry().bottomRight(), form.rect().bottomRight());

    resizer.SetEnableResize(false);
    EXPECT_FALSE(resizer.Grip()->isVisible());
}

} // namespace
