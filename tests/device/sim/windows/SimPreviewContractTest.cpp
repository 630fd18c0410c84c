// What the simulator window relies on in its view, as a typed suite: every
// implementation of ISimulatorPreview runs it.
#include "device/sim/windows/SimPreviewFactory.h"
#include "graphics/preview/PreviewFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScrollArea>
#include <QTest>

#include <memory>

namespace {

// What the suite needs to know of an implementation beyond the interface.
template <class T> struct PreviewTraits;

// The preview frame as the simulator window's factory makes it.
template <> struct PreviewTraits<TPreviewFrame> {
    // The static_cast holds only while CreateSimulatorPreview returns a TPreviewFrame; the
    // unique_ptr then owns it.
    static std::unique_ptr<TPreviewFrame> Make()
    {
        return std::unique_ptr<TPreviewFrame>(static_cast<TPreviewFrame *>(CreateSimulatorPreview(nullptr)));
    }
    static QWidget *Canvas(TPreviewFrame &view) { return view.PaintBox(); }
    // The scroll area's largest viewport, the client size FitWindowTakesTheSmallerZoom computes
    // its expected zoom from.
    static QSize Client(TPreviewFrame &view) { return view.ScrollBox()->maximumViewportSize(); }
    static QPoint DisplayOrigin(TPreviewFrame &view) { return view.GetDisplayOrigin(); }
};

// Every test starts from a fresh 100x60 display, sized before LoadSettings and RenderPreview,
// shown at 400x300 and exposed before the test body runs.
template <class T> class SimPreviewContract : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = PreviewTraits<T>::Make();
        preview()->SetPreviewWidth(100);
        preview()->SetPreviewHeight(60);
        preview()->LoadSettings();
        preview()->RenderPreview();
        view->resize(400, 300);
        view->show();
        // Grabs and synthetic mouse events need an exposed window; the ASSERT ends the test before
        // the body runs if it never appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // Tests go through this interface pointer, so they check only what ISimulatorPreview offers.
    ISimulatorPreview *preview() { return view.get(); }
    std::unique_ptr<T> view;
};

using Implementations = ::testing::Types<TPreviewFrame>;
// Each TYPED_TEST below runs once per type in Implementations.
TYPED_TEST_SUITE(SimPreviewContract, Implementations);

} // namespace

// ZoomIn and ZoomOut move to the next table step: 113 goes to 120, then 130, and 30 goes down to
// 25. ZoomTo clamps to the range 25..300, so 1000 gives 300 and 0 gives 25.
TYPED_TEST(SimPreviewContract, ZoomStepsAndLimits)
{
    ISimulatorPreview *p = this->preview();
    EXPECT_EQ(p->GetZoom(), 100);
    p->ZoomTo(113);
    EXPECT_EQ(p->GetZoom(), 113);
    p->ZoomIn();
    EXPECT_EQ(p->GetZoom(), 120);
    p->ZoomIn();
    EXPECT_EQ(p->GetZoom(), 130);
    p->ZoomTo(30);
    p->ZoomOut();
    EXPECT_EQ(p->GetZoom(), 25);
    p->ZoomOut();
    EXPECT_EQ(p->GetZoom(), 25);
    p->ZoomTo(1000);
    EXPECT_EQ(p->GetZoom(), 300);
    p->ZoomIn();
    EXPECT_EQ(p->GetZoom(), 300);
    p->ZoomTo(0);
    EXPECT_EQ(p->GetZoom(), 25);
    // A zoom step ends a fit mode.
    p->SetFitMode(-1);
    EXPECT_EQ(p->GetFitMode(), -1);
    const int fitted = p->GetZoom();
    p->ZoomOut();
    // Fit mode 0 is the unfitted state the zoom step leaves.
    EXPECT_EQ(p->GetFitMode(), 0);
    EXPECT_LT(p->GetZoom(), fitted);
}

TYPED_TEST(SimPreviewContract, FitWindowTakesTheSmallerZoom)
{
    ISimulatorPreview *p = this->preview();
    p->SetFitMode(-1);
    const QSize client = PreviewTraits<TypeParam>::Client(*this->view);
    // Smaller of the two axis ratios, in percent, clamped to 25..300. For example, a 250x150
    // client gives min(201, 178) = 178.
    const int expected = std::clamp(std::min(client.width() * 100 / 124, client.height() * 100 / 84), 25, 300);
    EXPECT_EQ(p->GetZoom(), expected);
    // A larger window fits again (up to the top of the table).
    this->view->resize(2000, 1500);
    QApplication::processEvents();
    // 300 is the top of the zoom range, so a 2000x1500 window clamps to it.
    EXPECT_EQ(p->GetZoom(), 300);
}

TYPED_TEST(SimPreviewContract, MouseMapsToDisplayPixels)
{
    ISimulatorPreview *p = this->preview();
    QWidget *canvas = PreviewTraits<TypeParam>::Canvas(*this->view);
    const QPoint origin = PreviewTraits<TypeParam>::DisplayOrigin(*this->view);
    // 150 comes after 200 to check a non-whole scale. At 150, press (31,17) maps to (20,11) by
    // integer division.
    for (int zoom : {100, 200, 150}) {
        p->ZoomTo(zoom);
        // The -9 starting values make a callback that never fires show up as a mismatch.
        QPoint down(-9, -9), moved(-9, -9), up(-9, -9);
        p->OnDisplayMouseDown = [&](Qt::MouseButton, int x, int y, Qt::KeyboardModifiers) { down = {x, y}; };
        p->OnDisplayMouseMove = [&](Qt::KeyboardModifiers, int x, int y) { moved = {x, y}; };
        p->OnDisplayMouseUp = [&](Qt::MouseButton, int x, int y, Qt::KeyboardModifiers) { up = {x, y}; };
        const QPoint at = origin + QPoint(31, 17);
        QTest::mousePress(canvas, Qt::LeftButton, {}, at);
        QTest::mouseMove(canvas, at + QPoint(9, 0));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, at + QPoint(9, 0));
        SCOPED_TRACE(zoom);
        EXPECT_EQ(down, QPoint(31 * 100 / zoom, 17 * 100 / zoom));
        EXPECT_EQ(moved, QPoint(40 * 100 / zoom, 17 * 100 / zoom));
        EXPECT_EQ(up, moved);
        // The margin is outside the display.
        QTest::mouseMove(canvas, origin - QPoint(2 + zoom / 50, 3));
        EXPECT_EQ(moved, QPoint(-1, -1));
    }
}

TYPED_TEST(SimPreviewContract, PaintsAndCopiesTheDisplayImage)
{
    ISimulatorPreview *p = this->preview();
    // The image is returned by reference, so writing into it and then calling InvalidateSimulator
    // must change what the canvas paints.
    QImage &image = p->DisplayImage();
    ASSERT_EQ(image.size(), QSize(100, 60));
    EXPECT_EQ(image.format(), QImage::Format_RGB16);
    image.fill(QColor(0, 0, 255));
    image.setPixelColor(0, 0, QColor(255, 0, 0));
    p->InvalidateSimulator();
    QWidget *canvas = PreviewTraits<TypeParam>::Canvas(*this->view);
    const QPoint origin = PreviewTraits<TypeParam>::DisplayOrigin(*this->view);
    const QImage shown = canvas->grab().toImage();
    EXPECT_EQ(shown.pixelColor(origin), QColor(255, 0, 0));
    // At zoom 100, canvas point origin+(50,30) is display pixel (50,30), inside the blue fill.
    EXPECT_EQ(shown.pixelColor(origin + QPoint(50, 30)), QColor(0, 0, 255));
    p->CopyScreen();
    const QImage copied = QApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(100, 60));
    // The copy is the display image at its own 100x60 size, not the zoomed canvas.
    EXPECT_EQ(copied.pixelColor(0, 0), QColor(255, 0, 0));
}

// Plain TEST, since it uses TPreviewFrame members outside ISimulatorPreview.
TEST(SimulatorPreviewFrame, FitMenuToggleAndSmoothing)
{
    std::unique_ptr<TPreviewFrame> view = PreviewTraits<TPreviewFrame>::Make();
    EXPECT_EQ(view->Mode(), 3);
    view->SetPreviewWidth(100);
    view->SetPreviewHeight(60);
    view->LoadSettings();
    // Choosing "&Fit Window" twice switches fitting off.
    view->ChangeFitMode(-1, true);
    EXPECT_EQ(view->GetFitMode(), -1);
    view->ChangeFitMode(-1, true);
    EXPECT_EQ(view->GetFitMode(), 0);
    // The zoom menu: the table and the three fit modes.
    QStringList texts;
    for (QAction *action : view->ZoomMenu()->actions())
        if (!action->isSeparator())
            texts << action->text();
    // 16 entries besides separators: the three fit modes and 13 others.
    EXPECT_EQ(texts.size(), 16);
    EXPECT_TRUE(texts.contains("&Fit Window"));
    EXPECT_TRUE(texts.contains("Fit Window &Width"));
    EXPECT_TRUE(texts.contains("Fit Window &Height"));
    // Whole zooms draw pixel blocks unless high-quality scaling is on.
    view->ZoomTo(200);
    // 200 is a whole multiple and 150 is not; only the whole zoom draws unsmoothed by default.
    EXPECT_FALSE(view->SmoothAtZoom());
    view->SetHighQualityScaling(true);
    EXPECT_TRUE(view->SmoothAtZoom());
    view->SetHighQualityScaling(false);
    view->ZoomTo(150);
    EXPECT_TRUE(view->SmoothAtZoom());
    // The simulator's picture stands where it is put, not centred.
    view->RenderPreview();
    EXPECT_EQ(view->GetDisplayOrigin(), QPoint(8, 8));
}
