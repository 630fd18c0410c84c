// The preview frame and its size menu as widgets (offscreen): zoom and
// modes, the shared preview size, commands, character editing, the screen
// size question before a send, and what is sent.
#include "tests/support/AnsweringUserInteraction.h"

#include "foundation/Error.h"
#include "foundation/MyRegistry.h"
#include "graphics/draw/AColors.h"
#include "graphics/preview/PreviewFrame.h"
#include "graphics/preview/SizeMenu.h"
#include "ui/dialogs/ColorPickerForm.h"
#include "ui/dialogs/ColorSwatch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

using vylatest::AnsweringUserInteraction;

namespace {

// The message box as the program's box behaves for a remembered question:
// silent (0) while "Messages" holds a non-zero value under its key, and
// storing 1 (ticked) or 0 when it closes.
class RememberingUser : public AnsweringUserInteraction {
public:
    // The state of the "don't ask again" tick when the box closes; MsgBox stores it under the
    // question's key as 1 when true and 0 when false.
    bool tick = false;
    int MsgBox(const QString &text, unsigned flags, const QString &key, const QString &checkCaption,
               const QString &b1, const QString &b2, const QString &b3) override
    {
        TMyRegistry registry;
        // A stored non-zero value returns 0 before the base box is asked, so the texts the tests
        // count do not grow; an empty key never reads or writes the registry.
        if (!key.isEmpty() && registry.ReadInteger(key, 0, QStringLiteral("Messages")) != 0)
            return 0;
        // The base answers from its scripted list, so the tests choose Yes, No or Cancel through
        // its answers field.
        const int answer = AnsweringUserInteraction::MsgBox(text, flags, key, checkCaption, b1, b2, b3);
        if (!key.isEmpty())
            registry.WriteInteger(key, tick ? 1 : 0, QStringLiteral("Messages"));
        return answer;
    }
};

// The panel as the device session reports it.
class ScriptedPanel : public IPreviewPanel {
public:
    // What ReadPanelSettings reports; the tests change width and height between calls to script a
    // panel whose screen size differs from the preview size.
    int model = 100;
    int family = 3;
    int width = 800;
    int height = 480;
    // The return value of ReadPanelSettings; false makes CheckPanelScreen return false.
    bool answers = true;
    // One record for each SendPreviewToPanel call, keeping the picture and every argument so a
    // test can check format, cropped size, panel size and background.
    struct Sent {
        QImage picture;
        int w, h, x, y;
        uint32_t background;
    };
    std::vector<Sent> sent;
    bool IsIdle() const override { return true; }
    bool ReadPanelSettings(int &m, int &w, int &h) override
    {
        m = model;
        w = width;
        h = height;
        return answers;
    }
    // Every model maps to the one family the test sets; ColourRulesAndSentPart uses 1 and 3 to
    // choose which colour rules apply.
    int ModelFamily(int) const override { return family; }
    // Records each call and reports success, so a missing entry in sent means the frame itself
    // refused to send.
    bool SendPreviewToPanel(const QImage &picture, int w, int h, int x, int y, uint32_t background) override
    {
        sent.push_back({picture, w, h, x, y, background});
        return true;
    }
};

// Erases every section the frames, the size menu and the remembered question read, so each test
// starts from the defaults (a 640 pixel wide preview, for example).
void ClearSettings()
{
    TMyRegistry registry;
    for (const char *section : {"Preview", "Messages", "GraphicPreview", "FontPreview", "FontEditPreview"})
        registry.EraseSection(QLatin1String(section));
}

struct PreviewFixture : ::testing::Test {
    void SetUp() override
    {
        // Cleared before the menu is made, so neither the menu nor any frame built later sees
        // values a previous test stored.
        ClearSettings();
        menu = std::make_unique<TSizeMenuF>();
    }
    void TearDown() override
    {
        // Frames are released before the menu, the reverse of the order they were made in.
        frames.clear();
        menu.reset();
    }
    // Each frame sits behind a unique_ptr, so the reference handed back stays valid when later
    // Make calls grow the vector. With load false the frame is not yet initialised, which lets a
    // test set a size or zoom before the first LoadSettings.
    TPreviewFrame &Make(int mode, bool load = true)
    {
        frames.push_back(std::make_unique<TPreviewFrame>());
        TPreviewFrame &f = *frames.back();
        f.SetMode(mode);
        f.resize(700, 500);
        if (load)
            f.LoadSettings();
        return f;
    }
    std::unique_ptr<TSizeMenuF> menu;
    std::vector<std::unique_ptr<TPreviewFrame>> frames;
};

using PreviewFrameZoom = PreviewFixture;
using PreviewFrameSize = PreviewFixture;
using PreviewFrameCommands = PreviewFixture;
using PreviewFrameSend = PreviewFixture;

} // namespace

// The expectations fit a split at the geometric mean of neighbouring steps: sqrt(100 x 125) is
// about 111.8, so 111 snaps down to 100 and 112 up to 125. Values below the lowest step (20) go to
// 25 and values above the highest (900) go to 500. From 125, two ZoomOut calls step 125, then 100,
// then 80.
TEST_F(PreviewFrameZoom, TablesSnappingAndInitialisation)
{
    TPreviewFrame &graphic = Make(0);
    EXPECT_EQ(graphic.GetZoom(), 100);
    const struct {
        int in, out;
    } snaps[] = {{111, 100}, {112, 125}, {20, 25}, {900, 500}};
    for (const auto &s : snaps) {
        graphic.ZoomTo(s.in);
        EXPECT_EQ(graphic.GetZoom(), s.out) << s.in;
    }
    graphic.ZoomTo(100);
    graphic.ZoomIn();
    EXPECT_EQ(graphic.GetZoom(), 125);
    graphic.ZoomOut();
    graphic.ZoomOut();
    EXPECT_EQ(graphic.GetZoom(), 80);
    EXPECT_EQ(graphic.ZoomMenu()->actions().size(), 13);

    // Not yet initialised: the zoom controls move, nothing renders; the
    // first LoadSettings applies the mode's start zoom.
    TPreviewFrame &edit = Make(2, false);
    edit.ZoomTo(1000);
    EXPECT_EQ(edit.ShownZoom(), 1000);
    EXPECT_TRUE(edit.WorkImage().isNull());
    edit.LoadSettings();
    EXPECT_EQ(edit.GetZoom(), 600);
    EXPECT_FALSE(edit.WorkImage().isNull());

    // The simulator's free zoom and its fit modes.
    TPreviewFrame &sim = Make(3, false);
    // The simulator keeps any zoom (113). ZoomIn moves to the next multiple of ten (113, then 120,
    // then 130). ZoomOut from 30 stops at 25 and stays there. Its menu has four fit entries beyond
    // the 13 zoom steps.
    sim.SetPreviewSize(100, 60);
    sim.LoadSettings();
    sim.ZoomTo(113);
    EXPECT_EQ(sim.GetZoom(), 113);
    sim.ZoomIn();
    EXPECT_EQ(sim.GetZoom(), 120);
    sim.ZoomIn();
    EXPECT_EQ(sim.GetZoom(), 130);
    sim.ZoomTo(30);
    sim.ZoomOut();
    EXPECT_EQ(sim.GetZoom(), 25);
    sim.ZoomOut();
    EXPECT_EQ(sim.GetZoom(), 25);
    // Choosing the fit mode that is already active switches back to mode 0, so the second
    // identical call turns it off.
    sim.ChangeFitMode(-1, true);
    EXPECT_EQ(sim.GetFitMode(), -1);
    sim.ChangeFitMode(-1, true);
    EXPECT_EQ(sim.GetFitMode(), 0);
    EXPECT_EQ(sim.ZoomMenu()->actions().size(), 13 + 4);
}

// A delta of 120 is one wheel notch. Over the slider it must change neither the slider nor the
// zoom. The same notch with Ctrl over the paint box moves one step up the table, from 100 to 125.
TEST_F(PreviewFrameZoom, WheelOverTheZoomBarIsSwallowed)
{
    TPreviewFrame &graphic = Make(0);
    graphic.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&graphic));
    QSlider *slider = graphic.ZoomATB();
    const int before = slider->value();
    QWheelEvent wheel(QPointF(5, 5), slider->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
    EXPECT_EQ(slider->value(), before);
    EXPECT_EQ(graphic.GetZoom(), 100);
    // Ctrl+wheel over the picture zooms.
    QWheelEvent zoomIn(QPointF(5, 5), graphic.PaintBox()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                       Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(graphic.PaintBox(), &zoomIn);
    EXPECT_EQ(graphic.GetZoom(), 125);
}

// Graphic (0) and font (1) frames share one preview size, so a size set on one shows on the other
// and is stored once under "Preview".
TEST_F(PreviewFrameSize, SharedSizeCaptionAndMenuEntries)
{
    TPreviewFrame &graphic = Make(0);
    TPreviewFrame &font = Make(1);
    EXPECT_EQ(graphic.GetPreviewWidth(), 640);
    graphic.SetColorDisplay(false);
    graphic.SetPreviewSize(128, 64);
    EXPECT_EQ(graphic.Caption(), QStringLiteral("Graphic Preview 128 x 64 Pixel (Monochrome)"));
    // Modes 0 and 1 share the size, stored under "Preview".
    EXPECT_EQ(font.GetPreviewWidth(), 128);
    EXPECT_EQ(font.GetPreviewHeight(), 64);
    TMyRegistry registry;
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("PreviewWidth"), 0, QStringLiteral("Preview")), 128);

    // Choosing 480 x 272 checks that entry only.
    QTest::mouseClick(menu->Entry(480, 272), Qt::LeftButton);
    // The checked code packs the size as width x 10000 + height: 480 x 10000 + 272 = 4800272.
    EXPECT_EQ(menu->CheckedCode(), 4800272);
    EXPECT_FALSE(menu->Entry(640, 480)->isChecked());
    EXPECT_EQ(font.GetPreviewWidth(), 480);
    // The custom entry still names the last size that matched no fixed entry (128 x 64).
    EXPECT_EQ(menu->CustomCaption(), QStringLiteral("Custom 128 x 64"));

    // Typing 500 x 300: the custom size 500 x 296.
    menu->ClickCustom();
    // The expected 500 x 296 fits a height rounded down to a multiple of 8 (300 becomes 296) and a
    // width kept as typed.
    menu->EnterValues(500, 300);
    menu->ConfirmValues();
    EXPECT_EQ(QSize(graphic.GetPreviewWidth(), graphic.GetPreviewHeight()), QSize(500, 296));
    EXPECT_EQ(menu->CustomCaption(), QStringLiteral("Custom 500 x 296"));
    EXPECT_TRUE(menu->CustomEntry()->isChecked());
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("CustomPreviewWidth"), 0, QStringLiteral("Preview")), 500);
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("CustomPreviewHeight"), 0, QStringLiteral("Preview")), 296);
    EXPECT_FALSE(menu->ValuesShown());

    // Landscape <-> Portrait, on a fixed and on the custom size.
    menu->Swap();
    EXPECT_EQ(menu->CustomCaption(), QStringLiteral("Custom 296 x 500"));
    menu->SetSize(800, 480);
    menu->Swap();
    EXPECT_EQ(menu->CheckedCode(), 4800800);

    // Sizes above 1280 are ignored.
    graphic.SetPreviewSize(2000, 480);
    EXPECT_EQ(graphic.GetPreviewWidth(), 480);

    // The fields' minimum: 240 x 240 for colour controllers, else 32 x 32.
    graphic.SetColorDisplay(true);
    EXPECT_EQ(menu->WidthField()->minimum(), 240);
    graphic.SetColorDisplay(false);
    EXPECT_EQ(menu->HeightField()->minimum(), 32);

    // Offsets are limited to size - 1, also when the size shrinks.
    graphic.SetCentered(false);
    graphic.SetXPos(5000);
    EXPECT_EQ(graphic.XPos(), 479);
    graphic.SetPreviewSize(320, 240);
    EXPECT_EQ(graphic.XPos(), 319);
}

// BeginUpdate and EndUpdate nest. Changes made inside are drawn once, at the outermost EndUpdate;
// the test checks this through the work image's cacheKey.
TEST_F(PreviewFrameSize, BatchedChangesRenderOnceAtTheEnd)
{
    TPreviewFrame &frame = Make(0);
    frame.SetPreviewSize(320, 240);
    frame.OwnImage() = QImage(40, 30, QImage::Format_RGB32);
    frame.OwnImage().fill(Qt::red);
    frame.SetEmpty(false);
    const qint64 before = frame.WorkImage().cacheKey();
    frame.BeginUpdate();
    frame.BeginUpdate();
    frame.SetCentered(false);
    frame.SetXPos(12);
    frame.SetYPos(7);
    frame.SetShowPictureBorder(true);
    frame.EndUpdate();
    // Still inside the outer pair: nothing drawn yet.
    EXPECT_EQ(frame.WorkImage().cacheKey(), before);
    frame.EndUpdate();
    EXPECT_NE(frame.WorkImage().cacheKey(), before);
    // The picture is drawn 8 pixels in from the work image's corner, plus the offsets: (8 + 12, 8
    // + 7) is the red image's top-left pixel.
    EXPECT_EQ(frame.Layout().pictureViewRect, QRect(8 + 12, 8 + 7, 40, 30));
    EXPECT_EQ(frame.WorkImage().pixel(8 + 12, 8 + 7), qRgb(255, 0, 0));
    // An unmatched end changes nothing; a pair without changes draws nothing.
    const qint64 after = frame.WorkImage().cacheKey();
    // An EndUpdate without a matching BeginUpdate is ignored, and an empty pair leaves the
    // cacheKey unchanged. Outside any pair, a single change such as SetXPos relayouts at once.
    frame.EndUpdate();
    frame.BeginUpdate();
    frame.EndUpdate();
    EXPECT_EQ(frame.WorkImage().cacheKey(), after);
    frame.SetXPos(13);
    EXPECT_EQ(frame.Layout().pictureViewRect.left(), 8 + 13);
}

// A stored value out of range falls back to the default (width 99999 gives 640, background
// 0x7FFFFFFF gives white), while an in-range frame colour is kept.
TEST_F(PreviewFrameSize, SettingsAreRangeChecked)
{
    TMyRegistry registry;
    registry.WriteInteger(QStringLiteral("PreviewWidth"), 99999, QStringLiteral("Preview"));
    registry.WriteInteger(QStringLiteral("BackGroundColor"), 0x7FFFFFFF, QStringLiteral("GraphicPreview"));
    registry.WriteInteger(QStringLiteral("FrameColor"), 0x00FF00, QStringLiteral("GraphicPreview"));
    TPreviewFrame &graphic = Make(0);
    EXPECT_EQ(graphic.GetPreviewWidth(), 640);
    EXPECT_EQ(graphic.BackgroundColor(), 0xFFFFFFu);
    EXPECT_EQ(graphic.FrameColor(), 0x00FF00u);
    EXPECT_EQ(graphic.GetSettingsSection(), QStringLiteral("GraphicPreview"));
}

TEST_F(PreviewFrameCommands, CopyColoursAndPaste)
{
    TPreviewFrame &graphic = Make(0);
    QImage &picture = graphic.OwnImage();
    picture = QImage(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(10, 20, 30));
    graphic.SetEmpty(false);
    graphic.UpdateActions();
    EXPECT_TRUE(graphic.CopyAction()->isEnabled());
    QApplication::clipboard()->clear();
    // Copy puts the frame's own image on the clipboard at its own size (40 x 30), not the zoomed
    // work image.
    graphic.Copy();
    const QImage copied = QApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(40, 30));
    EXPECT_EQ(copied.pixelColor(3, 3), QColor(10, 20, 30));

    // "More Colors..." cancelled: the colour stays, its handler still runs.
    int changes = 0;
    // The handler runs once for SelectBackgroundColor and once more for a cancelled MoreColors,
    // hence 2 changes with the colour unchanged.
    graphic.OnBackgroundColorChange = [&](QObject *) { ++changes; };
    graphic.SelectBackgroundColor(0x123456);
    graphic.PickColor = [](uint32_t &) { return false; };
    graphic.MoreColors(0);
    EXPECT_EQ(graphic.BackgroundColor(), 0x123456u);
    EXPECT_EQ(changes, 2);
    graphic.PickColor = [](uint32_t &c) {
        c = 0x00FF00;
        return true;
    };
    // An accepted pick becomes the background, is stored in this mode's section and fills the work
    // image, checked at (10, 10).
    graphic.MoreColors(0);
    EXPECT_EQ(graphic.BackgroundColor(), 0x00FF00u);
    TMyRegistry registry;
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("BackGroundColor"), 0, QStringLiteral("GraphicPreview")), 0x00FF00);
    // The background shows in the work image.
    EXPECT_EQ(graphic.WorkImage().pixel(10, 10), qRgb(0, 255, 0));

    // The character paste stays disabled off the fonts page.
    TPreviewFrame &edit = Make(2);
    // Stubbing the clipboard test keeps the result independent of the system clipboard. Character
    // paste and cut are enabled only after SetActive(true) on an edit frame; a graphic frame keeps
    // paste disabled.
    edit.ClipboardHasBitmap = [] { return true; };
    edit.OwnImage() = QImage(10, 16, QImage::Format_RGB32);
    edit.SetEmpty(false);
    edit.UpdateActions();
    EXPECT_FALSE(edit.PasteCurrCharAction()->isEnabled());
    edit.SetActive(true);
    EXPECT_TRUE(edit.PasteCurrCharAction()->isEnabled());
    EXPECT_TRUE(edit.CutCurrCharAction()->isEnabled());
    EXPECT_FALSE(graphic.PasteCurrCharAction()->isEnabled());
}

// The colour menus' custom rows show the picker's eight custom colours: the
// stored ones when the frame loads its settings, the picker's own after
// "More Colors..." (even when cancelled), and a chosen entry is that colour.
TEST_F(PreviewFrameCommands, TheColourMenusCustomRowsFollowThePickersCustomColours)
{
    TMyRegistry registry;
    registry.EraseSection(QStringLiteral("CustomColors"));
    // Custom colour i is stored as 0x010203 x (i + 1); for example i = 2 gives 0x030609.
    for (int i = 0; i < 8; ++i)
        registry.WriteInteger(QStringLiteral("Color_%1").arg(i), 0x010203 * (i + 1), QStringLiteral("CustomColors"));
    // Unreadable values are white.
    registry.WriteInteger(QStringLiteral("Color_7"), -5, QStringLiteral("CustomColors"));
    // Collects the actions named "CustomColor..." in one tool button's menu. A missing button
    // records a failure and yields an empty row, which fails the size check in expectRows.
    const auto entries = [](TPreviewFrame &frame, const char *selector) {
        std::vector<QAction *> found;
        auto *button = frame.findChild<QToolButton *>(QLatin1String(selector));
        EXPECT_NE(button, nullptr) << selector;
        if (button && button->menu())
            for (QAction *action : button->menu()->actions())
                if (action->objectName().startsWith(QLatin1String("CustomColor")))
                    found.push_back(action);
        return found;
    };
    // What an entry shows: its colour, and its picture in that colour.
    const auto shown = [](QAction *entry) {
        const QImage picture = entry->icon().pixmap(16, 16).toImage();
        EXPECT_EQ(picture.pixelColor(8, 8), ColorFromTColor(entry->data().toUInt())) << entry->text().toStdString();
        return entry->data().toUInt();
    };
    const auto expectRows = [&](TPreviewFrame &frame, const std::array<uint32_t, 8> &colors) {
        for (const char *selector : {"BackgroundAOCS", "ForegroundAOCS", "FrameAOCS", "GridAOCS"}) {
            SCOPED_TRACE(selector);
            const std::vector<QAction *> row = entries(frame, selector);
            ASSERT_EQ(row.size(), 8u);
            for (size_t i = 0; i < row.size(); ++i) {
                EXPECT_EQ(row[i]->text(), QStringLiteral("Custom Color %1").arg(i));
                EXPECT_EQ(shown(row[i]), colors[i]) << i;
            }
        }
    };

    // No picker yet: the stored colours.
    TPreviewFrame &graphic = Make(0);
    expectRows(graphic, {0x010203, 0x020406, 0x030609, 0x04080C, 0x050A0F, 0x060C12, 0x070E15, 0xFFFFFF});

    // The program's picker, whose custom colour 2 the user changed with
    // Ctrl+click: the rows follow after a cancelled "More Colors...".
    TColorPickerForm picker;
    // Creating the form makes it the picker the frames consult, which the assertion confirms
    // before the test relies on it.
    ASSERT_EQ(TColorPickerForm::Instance(), &picker);
    picker.LoadCustomColors(nullptr);
    picker.CustomPreviews[2]->SetColor(0x0000FF);
    graphic.PickColor = [](uint32_t &) { return false; };
    // Even a cancelled "More Colors..." copies the picker's current custom colours into every row
    // of all four colour menus.
    graphic.MoreColors(1);
    expectRows(graphic, {0x010203, 0x020406, 0x0000FF, 0x04080C, 0x050A0F, 0x060C12, 0x070E15, 0xFFFFFF});
    // A frame made afterwards, and an activated one, read the picker too.
    TPreviewFrame &font = Make(1);
    expectRows(font, {0x010203, 0x020406, 0x0000FF, 0x04080C, 0x050A0F, 0x060C12, 0x070E15, 0xFFFFFF});
    picker.CustomPreviews[0]->SetColor(0x00FF00);
    // SetActive refreshes the rows from the picker, so the new colour 0 (0x00FF00) appears without
    // "More Colors...".
    font.SetActive(true);
    EXPECT_EQ(shown(entries(font, "GridAOCS")[0]), 0x00FF00u);

    // Choosing an entry selects its colour.
    int changes = 0;
    graphic.OnBackgroundColorChange = [&](QObject *) { ++changes; };
    entries(graphic, "BackgroundAOCS")[2]->trigger();
    EXPECT_EQ(graphic.BackgroundColor(), 0x0000FFu);
    EXPECT_EQ(changes, 1);
    // Erased here because ClearSettings does not touch "CustomColors", so later tests would
    // otherwise read these values.
    registry.EraseSection(QStringLiteral("CustomColors"));
}

TEST_F(PreviewFrameCommands, AlphaStepsAndPickingAStep)
{
    // SetAlphaColors accepts 2 to 16 steps. 17 and 1 throw, and the count stays at 16, the value
    // it held before the rejected calls.
    TPreviewFrame &edit = Make(2);
    try {
        edit.SetAlphaColors(17);
        ADD_FAILURE() << "17 steps accepted";
    } catch (const EVylaError &e) {
        EXPECT_EQ(e.Text(), QStringLiteral("TPreviewFrame::SetAlphaColors - colors must be between 2 and 16"));
    }
    EXPECT_THROW(edit.SetAlphaColors(1), EVylaError);
    EXPECT_EQ(edit.AlphaCount(), 16);
    edit.SetAlphaColors(4);
    // With 4 steps the captions run 100%, 66%, 33% and blank, and the left step is the last one,
    // index 3.
    EXPECT_EQ(edit.AlphaStepCaptions(),
              (QStringList{"  100% Opacity", " 66% Opacity", " 33% Opacity", "       0% (Blank Pixel)"}));
    EXPECT_EQ(edit.LeftAlphaStep(), 3);
    edit.SetAlphaColors(16);

    // A character with a half-tone pixel at (2, 3).
    TAColors steps;
    steps.SetColorRange(16, edit.ForegroundColor(), edit.BackgroundColor());
    // A 16 step ramp from foreground to background. The code splits TColor with red in its low
    // byte, so the pixel gets step 5's exact colour.
    const TColor half = steps.GetColorStep(5);
    QImage glyph(10, 16, QImage::Format_RGB32);
    glyph.fill(Qt::white);
    glyph.setPixelColor(2, 3, QColor(int(half & 0xFF), int((half >> 8) & 0xFF), int((half >> 16) & 0xFF)));
    glyph.setPixelColor(4, 3, QColor(1, 2, 3)); // no step of the ramp
    edit.SetSourceImage(&glyph);
    edit.SetEmpty(false);
    edit.SetCharSize(10, 16);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    int downs = 0;
    QPoint downAt;
    edit.OnDisplayMouseDown = [&](Qt::MouseButton, int x, int y, Qt::KeyboardModifiers) {
        ++downs;
        downAt = {x, y};
    };
    const int z = edit.GetZoom();
    // Pixel (2, 3) at zoom z starts at the display origin plus (2 x z / 100, 3 x z / 100). The
    // extra 1 lands inside that cell; at the start zoom of 600 the offset is (13, 19).
    const QPoint at = edit.GetDisplayOrigin() + QPoint(2 * z / 100 + 1, 3 * z / 100 + 1);
    // Ctrl+click picks the step under the cursor as the left step and does not reach
    // OnDisplayMouseDown.
    QTest::mouseClick(edit.PaintBox(), Qt::LeftButton, Qt::ControlModifier, at);
    EXPECT_EQ(edit.LeftAlphaStep(), 5);
    EXPECT_EQ(downs, 0);
    // A plain click draws through the owner.
    QTest::mouseClick(edit.PaintBox(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(downAt, QPoint(2, 3));
    QTest::mouseMove(edit.PaintBox(), at);
    // Step 5 of a 16 step ramp spans 15 intervals: 5 x 100 / 15 = 33 in integer arithmetic. A
    // pixel matching no step of the ramp gives -1.
    EXPECT_EQ(edit.AlphaUnderCursor(), 5 * 100 / 15);
    QTest::mouseMove(edit.PaintBox(), edit.GetDisplayOrigin() + QPoint(4 * z / 100 + 1, 3 * z / 100 + 1));
    EXPECT_EQ(edit.AlphaUnderCursor(), -1);
    // Cleared before the local glyph goes out of scope; the frame itself lives on until TearDown.
    edit.SetSourceImage(nullptr);
}

// At zoom 150 the 80 x 40 display image fills destRect (8, 8, 120, 60). InvalidateSimulator must
// redraw only that rectangle from the display image, so every pixel outside it stays as it was.
TEST_F(PreviewFrameCommands, SimulatorRescalesOnlyTheDisplay)
{
    TPreviewFrame &sim = Make(3, false);
    sim.SetCentered(false);
    sim.SetPreviewSize(80, 40);
    sim.LoadSettings();
    sim.ZoomTo(150);
    sim.RenderPreview();
    QImage &display = sim.DisplayImage();
    ASSERT_EQ(display.size(), QSize(80, 40));
    const QImage before = sim.WorkImage();
    display.fill(Qt::red);
    sim.InvalidateSimulator();
    const QImage after = sim.WorkImage();
    const QRect dest = sim.Layout().destRect;
    EXPECT_EQ(dest, QRect(8, 8, 120, 60));
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            if (dest.contains(x, y))
                ASSERT_EQ(after.pixel(x, y), qRgb(255, 0, 0)) << x << "," << y;
            else
                ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << "," << y;
        }
}

TEST_F(PreviewFrameSend, ScreenSizeQuestionIsRemembered)
{
    RememberingUser user;
    ScriptedPanel panel;
    TPreviewFrame &graphic = Make(0);
    graphic.SetPanel(&panel);
    int model, w, h;
    TMyRegistry registry;
    const auto remembered = [&registry] {
        return registry.ReadInteger(QStringLiteral("AlwaysChangeDisplaySize"), -1, QStringLiteral("Messages"));
    };
    // Cancel: false, and the question comes again next time.
    user.answers = {IDCANCEL};
    EXPECT_FALSE(graphic.CheckPanelScreen(model, w, h, false));
    EXPECT_EQ(remembered(), 9999);
    EXPECT_EQ(graphic.GetPreviewWidth(), 640);
    // Unticked Yes: adopted, and asked again next time.
    user.answers = {IDYES};
    EXPECT_TRUE(graphic.CheckPanelScreen(model, w, h, false));
    EXPECT_EQ(graphic.GetPreviewWidth(), 800);
    EXPECT_EQ(remembered(), 9999);
    EXPECT_EQ(user.texts.size(), 2);
    EXPECT_TRUE(user.texts.back().contains(QStringLiteral("(800 x 480 pixel)")));
    EXPECT_EQ(user.keys.back(), QStringLiteral("AlwaysChangeDisplaySize"));
    // Ticked No: kept, and later sizes are kept without a question.
    panel.width = 320;
    panel.height = 240;
    user.tick = true;
    user.answers = {IDNO};
    // A ticked No stores 0. From then on other panel sizes are kept and no question is asked, so
    // texts stays at 3.
    EXPECT_TRUE(graphic.CheckPanelScreen(model, w, h, false));
    EXPECT_EQ(remembered(), 0);
    panel.width = 480;
    panel.height = 272;
    EXPECT_TRUE(graphic.CheckPanelScreen(model, w, h, false));
    EXPECT_EQ(graphic.GetPreviewWidth(), 800);
    EXPECT_EQ(user.texts.size(), 3);
    // Ticked Yes: later sizes are adopted silently.
    registry.WriteInteger(QStringLiteral("AlwaysChangeDisplaySize"), 9999, QStringLiteral("Messages"));
    user.answers = {IDYES};
    EXPECT_TRUE(graphic.CheckPanelScreen(model, w, h, false));
    EXPECT_EQ(remembered(), 1);
    EXPECT_EQ(graphic.GetPreviewWidth(), 480);
    panel.width = 320;
    panel.height = 240;
    EXPECT_TRUE(graphic.CheckPanelScreen(model, w, h, false));
    EXPECT_EQ(graphic.GetPreviewWidth(), 320);
    EXPECT_EQ(user.texts.size(), 4);
    // A panel that does not answer, and one with a garbled size.
    panel.answers = false;
    EXPECT_FALSE(graphic.CheckPanelScreen(model, w, h, false));
    panel.answers = true;
    panel.width = -5;
    EXPECT_FALSE(graphic.CheckPanelScreen(model, w, h, false));
    EXPECT_EQ(user.texts.size(), 4);
}

TEST_F(PreviewFrameSend, ColourRulesAndSentPart)
{
    AnsweringUserInteraction user;
    ScriptedPanel panel;
    panel.width = 640;
    panel.height = 480;
    TPreviewFrame &graphic = Make(0);
    graphic.SetPanel(&panel);
    graphic.OwnImage() = QImage(100, 50, QImage::Format_RGB32);
    graphic.OwnImage().fill(Qt::blue);
    graphic.SetEmpty(false);
    graphic.SelectBackgroundColor(0x010203);

    // A colour graphic never goes to a family 1/2 panel.
    panel.family = 1;
    graphic.color_graphic = true;
    graphic.Send();
    EXPECT_TRUE(panel.sent.empty());
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_TRUE(user.texts[0].startsWith(QStringLiteral("Unable to send preview\f")));

    // A monochrome one only when the owner renders it plainly, then the
    // owner's normal preview comes back.
    graphic.color_graphic = false;
    // Without an OnMonochromeSend handler a monochrome graphic is not sent. With one, the handler
    // runs before the background handler. The picture goes as RGB16 with a white background, not
    // the selected 0x010203.
    graphic.Send();
    EXPECT_TRUE(panel.sent.empty());
    QStringList events;
    graphic.OnMonochromeSend = [&](QObject *) { events << "mono"; };
    graphic.OnBackgroundColorChange = [&](QObject *) { events << "background"; };
    graphic.Send();
    EXPECT_EQ(events, (QStringList{"mono", "background"}));
    ASSERT_EQ(panel.sent.size(), 1u);
    EXPECT_EQ(panel.sent[0].background, 0xFFFFFFu);
    EXPECT_EQ(panel.sent[0].picture.format(), QImage::Format_RGB16);

    // A colour panel gets the background through RGB565, and the font
    // page's limits crop the sent part.
    panel.family = 3;
    graphic.color_graphic = true;
    // A limit of 0 leaves that side uncropped, so only the width drops: 100 x 50 becomes 30 x 50.
    // The panel size passed along stays 640 x 480.
    graphic.send_max_width = 30;
    graphic.send_max_height = 0;
    graphic.Send();
    ASSERT_EQ(panel.sent.size(), 2u);
    EXPECT_EQ(panel.sent[1].picture.size(), QSize(30, 50));
    // A colour panel gets the background after a round trip through RGB565, so it may differ from
    // 0x010203 in the bits RGB565 drops.
    EXPECT_EQ(panel.sent[1].background, TAColors::RGB565ToColor(TAColors::ColorToRGB565(0x010203)));
    EXPECT_EQ(QSize(panel.sent[1].w, panel.sent[1].h), QSize(640, 480));
}
