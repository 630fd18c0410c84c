// The event hook, the styles holder, DPI fixes, picture scaling, cursors and
// caption fitting, on real widgets offscreen.
#include "ui/CaptionFit.h"
#include "ui/Cursors.h"
#include "ui/HighDPI.h"
#include "ui/PictureScaling.h"
#include "ui/Styles.h"
#include "ui/WindowProcHook.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>
#include <memory>

namespace {
// This is the context passed to SwallowKeys. seen counts the key presses that reach the hook, and
// swallowKeys decides whether the hook marks them handled.
struct Swallow {
    int seen = 0;
    bool swallowKeys = true;
};
// Only KeyPress events are counted and possibly swallowed; every other event is left for the next
// hook or the control.
void SwallowKeys(void *context, QWidget *, QEvent *event, bool &handled)
{
    auto *s = static_cast<Swallow *>(context);
    if (event->type() == QEvent::KeyPress) {
        ++s->seen;
        handled = s->swallowKeys;
    }
}
} // namespace

// The inner hook lets keys pass and the outer one swallows them. With both installed, no text
// reaches the edit, yet both hooks count all three keys.
TEST(WindowProcHook, SwallowsUntilRemovedAndSurvivesItsControl)
{
    QLineEdit edit;
    edit.show();
    Swallow first, second;
    second.swallowKeys = false;
    auto outer = std::make_unique<TWindowProcHook>(&edit, &SwallowKeys, &first);
    auto inner = std::make_unique<TWindowProcHook>(&edit, &SwallowKeys, &second);
    QTest::keyClicks(&edit, QStringLiteral("abc"));
    EXPECT_EQ(edit.text(), QString());
    EXPECT_EQ(second.seen, 3); // the later hook sees the event first
    EXPECT_EQ(first.seen, 3);
    // Removed out of order: the remaining one still works, then none.
    outer.reset();
    QTest::keyClicks(&edit, QStringLiteral("de"));
    EXPECT_EQ(edit.text(), QStringLiteral("de"));
    inner.reset();
    QTest::keyClicks(&edit, QStringLiteral("f"));
    EXPECT_EQ(edit.text(), QStringLiteral("def"));
    // This is three from "abc" plus two from "de". The "f" typed after the inner hook's removal is
    // never seen by it.
    EXPECT_EQ(second.seen, 5);

    // A control deleted before its hook.
    auto *doomed = new QLineEdit;
    Swallow third;
    // late outlives its control. Once the control is deleted, Control() answers null, and late's
    // destructor then runs with no control to unhook.
    TWindowProcHook late(doomed, &SwallowKeys, &third);
    delete doomed;
    EXPECT_EQ(late.Control(), nullptr);
}

// With no TStylesForm alive, the defaults 8 and 7 apply. While one lives, its fields are read, and
// Instance() points at it only for its lifetime.
TEST(Styles, SizesWithAndWithoutTheHolder)
{
    EXPECT_EQ(GetStyleFontSize(), 8);
    EXPECT_EQ(GetSmallStyleFontSize(), 7);
    {
        TStylesForm styles;
        styles.StyleFontSize = 9;
        EXPECT_EQ(TStylesForm::Instance(), &styles);
        EXPECT_EQ(GetStyleFontSize(), 9);
        // Setting only the main size leaves the small size at its default of 7.
        EXPECT_EQ(GetSmallStyleFontSize(), 7);
        styles.SmallStyleFontSize = 6;
        EXPECT_EQ(GetSmallStyleFontSize(), 6);
    }
    EXPECT_EQ(TStylesForm::Instance(), nullptr);
    EXPECT_EQ(GetStyleFontSize(), 8);
}

namespace {
QStringList visited;
// This fix is registered for QPushButton and records the name of each button the descent reaches.
bool RecordAndStop(THighDPI &, QWidget *w)
{
    visited << w->objectName();
    return false;
}
class TMarkedPanel : public QWidget {};
} // namespace

// A plain Init() puts EditHeight back to 21 even after it was changed, whereas Init(&form, 22)
// sets it to 22 and records the form.
TEST(HighDPI, FixChildControlsDescendsOnlyWhereItShould)
{
    THighDPI dpi;
    EXPECT_EQ(dpi.EditHeight, 21);
    dpi.EditHeight = 22;
    dpi.Init();
    EXPECT_EQ(dpi.EditHeight, 21);
    EXPECT_EQ(dpi.ItemHeight, 15);
    EXPECT_EQ(dpi.ColumnEditHeight, 16);
    EXPECT_TRUE(dpi.ScaleButtonPictures);
    EXPECT_FALSE(dpi.FixButtonFonts);
    QWidget form;
    dpi.Init(&form, 22);
    EXPECT_EQ(dpi.EditHeight, 22);
    EXPECT_EQ(dpi.Form, &form);
    EXPECT_EQ(dpi.Scale(21), 21); // 96 dpi offscreen

    // Record every control the descent reaches through a fix on QLabel-free
    // plain widgets: register for the classes under test.
    visited.clear();
    THighDPI::RegisterFix(QStringLiteral("QPushButton"), &RecordAndStop);
    QWidget root;
    auto *panel = new QWidget(&root);
    auto *inPanel = new QPushButton(panel);
    inPanel->setObjectName(QStringLiteral("inPanel"));
    auto *toolBar = new QToolBar(&root);
    auto *inBar = new QPushButton(toolBar);
    inBar->setObjectName(QStringLiteral("inBar"));
    auto *edit = new QLineEdit(&root);
    auto *inEdit = new QPushButton(edit);
    inEdit->setObjectName(QStringLiteral("inEdit"));
    auto *spin = new QSpinBox(&root);
    auto *inSpin = new QPushButton(spin);
    inSpin->setObjectName(QStringLiteral("inSpin"));
    // Only inPanel and inBar are recorded. The descent enters plain widgets and tool bars but not
    // line edits or spin boxes, so the buttons inside those are left alone.
    dpi.FixChildControls(&root);
    visited.sort();
    EXPECT_EQ(visited, (QStringList{QStringLiteral("inBar"), QStringLiteral("inPanel")}));
    bool look = false;
    // FixControl reports through look whether to descend into the control: true for the tool bar
    // and false for the line edit.
    dpi.FixControl(toolBar, look);
    EXPECT_TRUE(look);
    dpi.FixControl(edit, look);
    EXPECT_FALSE(look);
}

// Instance() follows the THighDPI that is alive: it is null once that one is destroyed and points
// at the next one when that is built.
TEST(HighDPI, TheInstanceEndsWithTheObject)
{
    {
        THighDPI first;
        EXPECT_EQ(THighDPI::Instance(), &first);
    }
    EXPECT_EQ(THighDPI::Instance(), nullptr);
    THighDPI second;
    EXPECT_EQ(THighDPI::Instance(), &second);
}

TEST(PictureScaling, ResizeAndScaleOnce)
{
    QImage image(100, 50, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // A zero side is derived from the other side while keeping the aspect ratio. For a 100x50
    // image, a height of 20 gives a width of 40, and a width of 30 gives a height of 15. When both
    // sides are given, the aspect ratio is ignored.
    EXPECT_EQ(ResizePngImage(image, 0, 20).size(), QSize(40, 20));
    EXPECT_EQ(ResizePngImage(image, 30, 0).size(), QSize(30, 15));
    EXPECT_EQ(ResizePngImage(image, 7, 9).size(), QSize(7, 9));

    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    // At 96 dpi the size stays the same, while 144 dpi gives 16 * 144 / 96 = 24. A second call at
    // 144 leaves it at 24, so a picture is scaled only once, and a null image stays null.
    ScalePicture(96, picture);
    EXPECT_EQ(picture.size(), QSize(16, 16));
    ScalePicture(144, picture);
    EXPECT_EQ(picture.size(), QSize(24, 24));
    ScalePicture(144, picture);
    EXPECT_EQ(picture.size(), QSize(24, 24));
    QImage null;
    ScalePicture(144, null);
    EXPECT_TRUE(null.isNull());
}

// Slot 1 is not loaded before a TMyCursors exists. While one lives, slots 1 to 10 are all loaded.
TEST(Cursors, ControlAndScreenCursors)
{
    EXPECT_FALSE(TMyCursors::IsLoaded(1));
    {
        TMyCursors cursors;
        for (int slot = 1; slot <= 10; ++slot)
            EXPECT_TRUE(TMyCursors::IsLoaded(slot)) << slot;
        EXPECT_FALSE(GetCursor(crPickColor).pixmap().isNull());
    }
    QWidget w;
    // Without the third argument, only the widget's own cursor is set and no application override
    // cursor appears.
    SetControlCursor(&w, crHandPoint);
    EXPECT_EQ(w.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The same cursor again changes nothing, not even a cursor set meanwhile.
    w.setCursor(Qt::CrossCursor);
    // The last cursor asked for is remembered, and asking for it again does nothing, even though
    // the widget's cursor was changed directly in between.
    SetControlCursor(&w, crHandPoint);
    EXPECT_EQ(w.cursor().shape(), Qt::CrossCursor);

    // With the third argument true, the cursor becomes an application override cursor, and each
    // later call replaces it. crDefault removes it, after which GetControlCursor reads 0.
    SetControlCursor(&w, crSizeAll, true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::SizeAllCursor);
    SetControlCursor(&w, crSizeNS, true);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::SizeVerCursor);
    SetControlCursor(&w, crDefault, true);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(GetControlCursor(&w), 0);
}

// The fitted width is the advance of the caption's text plus 23 pixels, with the & mnemonic marker
// left out of the measure. A fitted check box is at least as wide as both its size hint and
// GetCheckBoxCaptionWidth.
TEST(CaptionFit, TextWidthPlus23)
{
    QPushButton button(QStringLiteral("OK"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(8);
    button.setFont(font);
    const int text = QFontMetrics(font).horizontalAdvance(QStringLiteral("OK"));
    FitControlToCaption(&button);
    EXPECT_EQ(button.width(), text + 23);
    button.setText(QStringLiteral("&Cancel"));
    FitControlToCaption(&button);
    EXPECT_EQ(button.width(), QFontMetrics(font).horizontalAdvance(QStringLiteral("Cancel")) + 23);

    QCheckBox check(QStringLiteral("&Don't ask this question again"));
    check.setFont(font);
    EXPECT_EQ(GetCheckBoxCaptionWidth(&check, 9),
              QFontMetrics(font).horizontalAdvance(QStringLiteral("Don't ask this question again")) + 23);
    FitCheckBoxToCaption(&check);
    EXPECT_GE(check.width(), check.sizeHint().width());
    EXPECT_GE(check.width(), GetCheckBoxCaptionWidth(&check, 9));
}
