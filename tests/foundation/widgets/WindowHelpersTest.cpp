/*
 * Checks the window helpers in a running Qt application: DPI factors and their rounding, placing
 * forms on the main form's work area, sliding a panel open and shut, fitting item heights into a
 * container, shortening text, hint titles, and the conversions and fits between logical and
 * screen-pixel rectangles. Two local helpers feed the tests: an event filter that logs each resize
 * height, and an in-memory item container whose heights the fitting reads and writes. The one test
 * that registers a main form sets it back to null before it ends, so later checks see no main
 * form.
 */
#include "foundation/widgets/WindowHelpers.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QMainWindow>
#include <QResizeEvent>
#include <QScreen>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Records every height a widget is resized to.
class HeightRecorder : public QObject {
public:
    // Heights in the order the resize events arrive; the sliding test clears it between phases.
    std::vector<int> heights;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Resize)
            heights.push_back(static_cast<QResizeEvent *>(e)->size().height());
        // Returning false passes the event on, so recording never changes the resize itself.
        return false;
    }
};

// Heights and splitter flags are parallel vectors indexed by item; no index is checked, so both
// must have one entry per item.
class FakeItems : public IItemsContainer {
public:
    std::vector<int> items;
    std::vector<bool> splitters;
    // Every case in ItemsContainerHeight counts with this spacing of 2.
    int spacing = 2;
    // The last height the fitting gave the container, read back by the test.
    int containerHeight = 0;
    int ItemCount() const override { return int(items.size()); }
    int ItemHeight(int i) const override { return items[size_t(i)]; }
    // Writes in place, so the test can compare the heights the fitting chose.
    void SetItemHeight(int i, int h) override { items[size_t(i)] = h; }
    bool IsSplitterItem(int i) const override { return splitters[size_t(i)]; }
    int VerticalSpacing() const override { return spacing; }
    void SetContainerHeight(int h) override { containerHeight = h; }
};

} // namespace

TEST(WindowHelpers, DpiFactorAndScaling)
{
    // With no widget the factor is 1.0.
    EXPECT_EQ(GetDpiScale(nullptr), 1.0);
    // The factor is dpi / 96: 96 gives 1.0, 120 gives 1.25.
    EXPECT_EQ(DpiScaleFor(96), 1.0);
    EXPECT_DOUBLE_EQ(DpiScaleFor(120), 1.25);
    // The pair (120, 250) leaves 120 at 1.25 and (120, 252) moves it to 1.26, while 144 still
    // gives 144 / 96 = 1.5; (0, 0) brings 120 back to 1.25.
    SetDpiReference(120, 250);
    EXPECT_DOUBLE_EQ(DpiScaleFor(120), 1.25);
    SetDpiReference(120, 252);
    EXPECT_DOUBLE_EQ(DpiScaleFor(120), 1.26);
    EXPECT_DOUBLE_EQ(DpiScaleFor(144), 1.5);
    SetDpiReference(0, 0);
    EXPECT_DOUBLE_EQ(DpiScaleFor(120), 1.25);

    // The product is rounded to the nearest whole number: 1.25 × 21 = 26.25 gives 26, and 1.5 × 3
    // = 4.5 gives 5.
    EXPECT_EQ(ScaleByDpiFactor(1.25, 21), 26);
    EXPECT_EQ(ScaleByDpiFactor(1.5, 3), 5);
    EXPECT_EQ(ScaleByDpiFactor(1.0, 17), 17);

    QWidget form;
    // The expected factor comes from the form's own screen, its logical DPI rounded to a whole
    // number, so the check holds on any display.
    const double expected = DpiScaleFor(int(std::lround(form.screen()->logicalDotsPerInch())));
    EXPECT_DOUBLE_EQ(GetDpiScale(&form), expected);
    EXPECT_EQ(ScaleToFormDpi(&form, 100), ScaleByDpiFactor(expected, 100));
    EXPECT_EQ(ScaleToDpi(100), ScaleByDpiFactor(1.0, 100)); // no main form: factor 1
}

TEST(WindowHelpers, CenterOnTheMainFormsWorkArea)
{
    QMainWindow main;
    main.setGeometry(50, 60, 300, 200);
    main.show();
    // The main form is shown and registered; the centre of its frame picks the work area the
    // placement must use.
    SetMainForm(&main);
    const QRect area = GetWorkAreaAt(main.frameGeometry().center());
    ASSERT_FALSE(area.isEmpty());

    QWidget form;
    form.resize(200, 100);
    CenterOnMainFormMonitor(&form);
    // A 200 × 100 form goes to the area's centre less half its size: 100 to the left and 50 up,
    // with the area halved in whole pixels.
    EXPECT_EQ(form.x(), area.left() + area.width() / 2 - 100);
    EXPECT_EQ(form.y(), area.top() + area.height() / 2 - 50);

    QWidget tall;
    // Larger than the area both ways, the form is not centred but placed at the area's left edge
    // and 20 pixels below its top.
    tall.resize(area.width() + 100, area.height() + 200);
    CenterOnMainFormMonitor(&tall);
    EXPECT_EQ(tall.y(), area.top() + 20);
    EXPECT_EQ(tall.x(), area.left());
    // Unregistered, so the checks below and any later test run without a main form.
    SetMainForm(nullptr);

    // A point far off every screen takes the nearest screen's work area.
    EXPECT_EQ(GetWorkAreaAt(QPoint(-100000, -100000)), QGuiApplication::primaryScreen()->availableGeometry());
    // A null widget gives an empty rectangle at the origin.
    EXPECT_EQ(GetWindowFrameRect(nullptr), QRect(0, 0, 0, 0));
    // The extent is checked to be no smaller than the client size in either direction.
    const QSize extent = GetFormExtent(&main);
    EXPECT_GE(extent.width(), main.width());
    EXPECT_GE(extent.height(), main.height());
}

TEST(WindowHelpers, SlidingSetsTheHeightsStepByStep)
{
    QWidget parent;
    parent.resize(300, 300);
    parent.show();
    QWidget panel(&parent);
    panel.setGeometry(0, 0, 200, 100);
    // The panel, 100 high, starts hidden so the first call has something to slide open.
    panel.hide();
    HeightRecorder recorder;
    panel.installEventFilter(&recorder);

    // Shown with animation in steps of 8, the heights run 1, 9, …, 97 and then the full 100:
    // fourteen resizes in all.
    SlideControlVisible(&panel, true, true, 8);
    EXPECT_TRUE(panel.isVisible());
    std::vector<int> expected;
    for (int h = 1; h <= 100; h += 8)
        expected.push_back(h);
    expected.push_back(100);
    EXPECT_EQ(recorder.heights, expected);
    EXPECT_EQ(panel.height(), 100);
    EXPECT_EQ(panel.minimumHeight(), 0); // its own limits are back

    recorder.heights.clear();
    // Hiding shrinks through 99, 91, …, 3; only that leading run is compared, since further
    // resizes may follow it.
    SlideControlVisible(&panel, false, true, 8);
    EXPECT_FALSE(panel.isVisible());
    expected.clear();
    for (int h = 99; h > 0; h -= 8)
        expected.push_back(h);
    ASSERT_GE(recorder.heights.size(), expected.size());
    EXPECT_EQ(std::vector<int>(recorder.heights.begin(), recorder.heights.begin() + qsizetype(expected.size())), expected);
    // Once hidden the panel has its full height of 100 again.
    EXPECT_EQ(panel.height(), 100);

    // Already as wanted, or without animation: no slide.
    recorder.heights.clear();
    SlideControlVisible(&panel, false, true, 8);
    SlideControlVisible(&panel, true, false, 8);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.height(), 100);
    // Any resize recorded by these two calls is to the full height, so neither took a step.
    for (int h : recorder.heights)
        EXPECT_EQ(h, 100);
}

TEST(WindowHelpers, ItemsContainerHeight)
{
    FakeItems three;
    three.items = {10, 12, 14};
    three.splitters = {false, false, false};
    // Three items under a minimum of 30 all become 29, and the returned 94 is also what the
    // container is given.
    EXPECT_EQ(FitItemsContainerHeight(three, 30), 94);
    EXPECT_EQ(three.items, (std::vector<int>{29, 29, 29}));
    EXPECT_EQ(three.containerHeight, 94);

    FakeItems four = three;
    four.items = {1, 1, 1, 1};
    four.splitters = {false, false, false, false};
    // Four items of height 1 give a total of 124; only the total is checked.
    EXPECT_EQ(FitItemsContainerHeight(four, 30), 124);

    FakeItems split = three;
    split.splitters = {false, true, false};
    // With the middle item marked a splitter, the expected total is written as its parts: 6 + 29 +
    // 1 + 29 + 1 = 66.
    EXPECT_EQ(FitItemsContainerHeight(split, 30), 6 + 29 + 1 + 29 + 1);

    FakeItems keep;
    keep.items = {10, 20};
    keep.splitters = {false, false};
    // A minimum of 0 leaves the heights 10 and 20 as they are; the total is two spacings, the item
    // sum 30 and 1, so 35.
    EXPECT_EQ(FitItemsContainerHeight(keep, 0), 2 * 2 + 30 + 1);
    EXPECT_EQ(keep.items, (std::vector<int>{10, 20}));
}

TEST(WindowHelpers, EllipsizeText)
{
    QFont font("DejaVu Sans", 10);
    QFontMetrics metrics(font);
    const QString longText = "A long footer text that does not fit into the narrow width";
    // 120 pixels is too narrow for the text: the result ends with the ellipsis U+2026 and measures
    // no wider than 120 with the same font.
    const QString cut = EllipsizeText(longText, font, 120);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(cut), 120);
    // Text that fits, and empty text, come back unchanged.
    EXPECT_EQ(EllipsizeText("fits", font, 500), "fits");
    EXPECT_EQ(EllipsizeText("", font, 500), "");
    // A lone 0 is a text like any other.
    EXPECT_EQ(EllipsizeText("0", font, 500), "0");
}

TEST(WindowHelpers, OfficeHintTitleAndSmallHelpers)
{
    QToolButton button;
    QAction zoom("Zoom In");
    zoom.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus));
    button.setDefaultAction(&zoom);
    // The button's default action has a shortcut, so the hint title gets it in native text, in
    // parentheses after the title.
    SetOfficeHintTitle(&button, "Zoom In");
    EXPECT_EQ(GetOfficeHintTitle(&button), "Zoom In (" + QKeySequence(Qt::CTRL | Qt::Key_Plus).toString(QKeySequence::NativeText) + ")");
    EXPECT_EQ(GetOfficeHintTitle(&button), "Zoom In (Ctrl++)");

    QToolButton plain;
    // Without an action the title stands alone.
    SetOfficeHintTitle(&plain, "Zoom Out");
    EXPECT_EQ(GetOfficeHintTitle(&plain), "Zoom Out");

    // Each ampersand is doubled, so "&&" becomes four.
    EXPECT_EQ(EscapeAmpersands("A&B"), "A&&B");
    EXPECT_EQ(EscapeAmpersands("&&"), "&&&&");
    EXPECT_EQ(EscapeAmpersands(""), "");

    // Only checks that a null widget returns without effect.
    SafeSetFocus(nullptr);
    QWidget window;
    window.show();
    SafeSetFocus(&window);

    QPixmap icon;
    // A standard style pixmap loads at 32 × 32 and reports success.
    EXPECT_TRUE(LoadScaledIcon(QStyle::SP_MessageBoxWarning, 32, 32, icon));
    EXPECT_FALSE(icon.isNull());
    // A missing file reports failure and leaves the same pixmap null, so a failed load clears an
    // icon loaded before.
    EXPECT_FALSE(LoadScaledIcon(QString("/no/such/icon.png"), 32, 32, icon));
    EXPECT_TRUE(icon.isNull());
}

// Placement numbers are the screen's own pixels; Qt's logical coordinates
// keep each screen's origin and divide the rest by its pixel ratio.
TEST(WindowHelpers, PlacementBetweenLogicalAndScreenPixels)
{
    // Two screens side by side: 1600 × 1000 at ratio 1, and to its right 1280 × 720 at ratio 2.
    const std::vector<TScreenScale> screens{{QRect(0, 0, 1600, 1000), 1.0}, {QRect(1600, 0, 1280, 720), 2.0}};
    struct Case {
        const char *name;
        QRect logical;
        QRect pixels;
    };
    const Case cases[] = {
        {"plain screen: unchanged", QRect(100, 80, 700, 500), QRect(100, 80, 700, 500)},
        {"dense screen: doubled from its origin", QRect(1700, 50, 600, 400), QRect(1800, 100, 1200, 800)},
        {"partly off the left screen", QRect(-50, 10, 200, 100), QRect(-50, 10, 200, 100)},
    };
    // Each case is run both ways, so the two conversions must undo each other exactly.
    for (const Case &c : cases) {
        EXPECT_EQ(LogicalToScreenPixels(c.logical, screens), c.pixels) << c.name;
        const QRect p = c.pixels;
        EXPECT_EQ(ScreenPixelsToLogical(p.left(), p.top(), p.width(), p.height(), screens), c.logical) << c.name;
    }
    // A run at twice the scale on one screen stores what a run at 100 %
    // would: the numbers do not shrink from one run to the next.
    const std::vector<TScreenScale> twice{{QRect(0, 0, 800, 500), 2.0}};
    // On one screen at ratio 2, (50, 40, 700, 450) doubles to (100, 80, 1400, 900) and halves
    // back.
    EXPECT_EQ(LogicalToScreenPixels(QRect(50, 40, 700, 450), twice), QRect(100, 80, 1400, 900));
    EXPECT_EQ(ScreenPixelsToLogical(100, 80, 1400, 900, twice), QRect(50, 40, 700, 450));
    // Damaged numbers from a file stay in a range the fitting can take.
    const QRect huge = ScreenPixelsToLogical(qint64(INT_MAX) * 4, -qint64(INT_MAX) * 4, qint64(INT_MAX) * 8, 10, twice);
    EXPECT_GT(huge.left(), 0);
    EXPECT_LT(huge.top(), 0);
    EXPECT_GT(huge.width(), 1 << 20);
    // Without screens nothing changes.
    EXPECT_EQ(LogicalToScreenPixels(QRect(1, 2, 3, 4), {}), QRect(1, 2, 3, 4));
}

TEST(WindowHelpers, FramesAreKeptInsideTheWorkArea)
{
    // The area starts 30 pixels down, so that is the highest a frame's top may be.
    const QRect area(0, 30, 1600, 970);
    struct Case {
        const char *name;
        QRect frame;
        QRect expected;
    };
    const Case cases[] = {
        {"inside stays", QRect(100, 100, 500, 400), QRect(100, 100, 500, 400)},
        {"title bar above the area", QRect(1100, 5, 500, 380), QRect(1100, 30, 500, 380)},
        {"past the bottom right", QRect(1400, 900, 500, 400), QRect(1100, 600, 500, 400)},
        {"left of the area", QRect(-200, 300, 500, 400), QRect(0, 300, 500, 400)},
        {"larger than the area keeps its title bar", QRect(-10, -10, 2000, 1200), QRect(0, 30, 2000, 1200)},
    };
    // Past the bottom right, x becomes 1600 − 500 = 1100 and y becomes 30 + 970 − 400 = 600; a
    // frame larger than the area goes to (0, 30) with its size kept.
    for (const Case &c : cases)
        EXPECT_EQ(FrameInsideArea(c.frame, area), c.expected) << c.name;
    // An empty area leaves the frame unchanged.
    EXPECT_EQ(FrameInsideArea(QRect(5, 5, 10, 10), QRect()), QRect(5, 5, 10, 10));
}

TEST(WindowHelpers, DialogsCentreOnTheirOwner)
{
    QWidget owner;
    owner.setGeometry(40, 50, 400, 300);
    owner.show();
    const QRect area = GetWorkAreaAt(owner.frameGeometry().center());
    QWidget dialog(&owner, Qt::Dialog);
    dialog.resize(200, 100);
    // The dialog's frame centre lands within 2 pixels, summed over both axes, of its owner's.
    CenterOnOwner(&dialog);
    EXPECT_LE((dialog.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);

    // Near the edge the dialog stays whole on the work area.
    owner.move(area.left(), area.top());
    QWidget wide(&owner, Qt::Dialog);
    wide.resize(600, 100);
    // Centred on a 400-wide owner at the area's left edge, the 600-wide dialog would start about
    // 100 pixels left of the area; it is moved to the edge instead.
    CenterOnOwner(&wide);
    EXPECT_EQ(wide.x(), area.left());

    // No owner shown and no main form: the middle of the screen.
    QWidget lone;
    lone.resize(100, 60);
    owner.hide();
    // A widget with no parent is centred on the primary screen's available area.
    CenterOnOwner(&lone);
    const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((lone.geometry().center() - primary.center()).manhattanLength(), 2);
}

// The fit of a window to a work area: the least move, no larger than the
// area less the frame.
TEST(WindowFitTest, FitIntoWorkArea)
{
    struct Case {
        const char *name;
        QRect window;
        QRect work;
        QMargins frame;
        QRect expected;
    };
    const QRect work(0, 0, 1600, 1000);
    // The frame adds 1 pixel at the sides and bottom and 24 above; the window rectangle is the
    // client inside it.
    const QMargins frame(1, 24, 1, 1);
    // Too high: 56 + 950 + 1 passes 1000, so y becomes 1000 − 1 − 950 = 49; a height of 990 passes
    // 1000 − 24 − 1 = 975, so it shrinks to 975 at y 24; with no room, the size floors at 1 × 1
    // inside the margins.
    const Case cases[] = {
        {"inside stays", QRect(100, 100, 800, 600), work, frame, QRect(100, 100, 800, 600)},
        {"frame touching the edges stays", QRect(1, 24, 1598, 975), work, frame, QRect(1, 24, 1598, 975)},
        {"too high: moved up", QRect(100, 56, 1000, 950), work, frame, QRect(100, 49, 1000, 950)},
        {"higher than the area holds", QRect(100, 56, 1000, 990), work, frame, QRect(100, 24, 1000, 975)},
        {"below the bottom: moved up", QRect(100, 600, 800, 600), work, frame, QRect(100, 399, 800, 600)},
        {"title bar above the top: moved down", QRect(100, 10, 800, 600), work, frame, QRect(100, 24, 800, 600)},
        {"left of the area: moved right", QRect(-300, 100, 800, 600), work, frame, QRect(1, 100, 800, 600)},
        {"larger both ways", QRect(-50, -50, 5000, 4000), work, frame, QRect(1, 24, 1598, 975)},
        {"area with an offset", QRect(0, 0, 800, 600), QRect(1600, 30, 1920, 1050), QMargins(), QRect(1600, 30, 800, 600)},
        {"no room at all", QRect(0, 0, 800, 600), QRect(0, 0, 10, 10), QMargins(8, 8, 8, 8), QRect(8, 8, 1, 1)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FitIntoWorkArea(c.window, c.work, c.frame), c.expected) << c.name;
}

