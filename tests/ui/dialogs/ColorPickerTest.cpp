/*
 * Drives the colour picker dialog end to end. It types into the literal, number and hex fields and
 * checks that every other field follows, and it covers keyboard confirm and cancel, custom
 * swatches kept under the CustomColors section, hints and their reshow delay, picking from the
 * screen, and sizes and tab order. The fixture installs the shared hint and clears stored custom
 * colours before each test. Pick queues a callback that waits for PickColor's dialog to show, runs
 * the action, and rejects the dialog if it is still open, so the modal call ends. Standalone tests
 * cover the HSL picker's field image, its repaint regions, and hint formatting and throttling.
 */
#include "foundation/MyRegistry.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/dialogs/ColorLiterals.h"
#include "ui/dialogs/ColorPickerForm.h"
#include "ui/dialogs/ColorSwatch.h"
#include "ui/dialogs/HexaColorPicker.h"
#include "ui/dialogs/HslColorPicker.h"
#include "ui/dialogs/PickerHint.h"
#include "ui/kit/OfficeHint.h"
#include "ui/kit/OfficeSelector.h"
#include "ui/kit/PickerControls.h"
#include "ui/kit/SpinEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Snapshot of the six numeric fields, so that one call can compare all of them.
struct TFields {
    int r, g, b, h, s, l;
};

TFields Fields(const TColorPickerForm &f)
{
    return {f.ERed->Value(), f.EGreen->Value(), f.EBlue->Value(), f.EHue->Value(), f.ESat->Value(), f.ELum->Value()};
}

// Compares channel by channel so that a failure names the channel; what names the step.
void ExpectFields(const TColorPickerForm &f, TFields e, const char *what)
{
    const TFields a = Fields(f);
    EXPECT_EQ(a.r, e.r) << what;
    EXPECT_EQ(a.g, e.g) << what;
    EXPECT_EQ(a.b, e.b) << what;
    EXPECT_EQ(a.h, e.h) << what;
    EXPECT_EQ(a.s, e.s) << what;
    EXPECT_EQ(a.l, e.l) << what;
}

class ColorPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOfficeHint::Install();
        // Clears stored colours so that each test's swatches start from the default.
        TMyRegistry().EraseSection(QStringLiteral("CustomColors"));
    }
    // Runs PickColor and acts on the dialog once it is shown.
    int Pick(TColorPickerForm &form, TColor &color, bool custom, std::function<void(TColorPickerForm &)> action)
    {
        // Queued with zero delay so it runs inside PickColor's modal loop; QTRY_VERIFY spins
        // events until the form is shown.
        QTimer::singleShot(0, &form, [&form, action] {
            QTRY_VERIFY(form.isVisible());
            action(form);
            // Rejecting a form that is still open ends the modal loop, so PickColor returns even
            // when the action neither accepts nor cancels.
            if (form.isVisible())
                form.reject();
        });
        return form.PickColor(color, custom);
    }
    static void TypeInto(QLineEdit *edit, const QString &keys)
    {
        edit->setFocus();
        // The cursor goes after the two prefix characters of the displayed literal (a backslash,
        // then # or X), so typed digits land in the value.
        edit->setCursorPosition(2);
        QTest::keyClicks(edit, keys);
    }
};

TEST_F(ColorPickerTest, TypingTheLiterals)
{
    TColorPickerForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The expectations show that TColor holds red in its low byte: 0xF80000 is blue 248, displayed
    // as \#0000F8 with HSL 160, 240, 117.
    TypeInto(form.E16bit, QStringLiteral("1F00"));
    EXPECT_EQ(form.NewSwatch->Color(), 0xF80000u);
    EXPECT_EQ(form.EHex->displayText(), QStringLiteral("\\#0000F8"));
    ExpectFields(form, {0, 0, 248, 160, 240, 117}, "16-bit");

    TypeInto(form.EHex, QStringLiteral("ff8000"));
    EXPECT_EQ(form.EHex->displayText(), QStringLiteral("\\#FF8000"));
    ExpectFields(form, {255, 128, 0, 20, 240, 120}, "24-bit");
    EXPECT_EQ(form.E16bit->displayText(), QStringLiteral("\\X00FC"));
    EXPECT_EQ(form.HSL->Hsl(), (THsl{20, 240, 120}));

    // Letters beyond f and control characters are dropped.
    TypeInto(form.EHex, QStringLiteral("gz!"));
    // Ctrl+A is let through as select-all, and a raw 0x02 character is sent as text. Neither
    // changes the value, and neither did the g, z and ! typed above.
    QTest::keyClick(form.EHex, Qt::Key_A, Qt::ControlModifier); // select all is let through
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\x02"));
    QApplication::sendEvent(form.EHex, &ctrl);
    EXPECT_EQ(form.EHex->displayText(), QStringLiteral("\\#FF8000"));

    // The fix-up on the text the handler gets.
    form.EHexChange(QStringLiteral("\\#12G4Z6"));
    // The handler turns the non-hex G and Z into 0, giving red 0x12, green 0x04, blue 0x06.
    EXPECT_EQ(form.EHex->displayText(), QStringLiteral("\\#120406"));
    EXPECT_EQ(form.NewSwatch->Color(), MakeColor(0x12, 0x04, 0x06));
    // A short value is padded with underscores on display, and the missing digits count as zero,
    // which leaves red 0x12 only.
    form.EHex->setText(QStringLiteral("\\#12"));
    form.EHexChange(form.EHex->displayText());
    EXPECT_EQ(form.EHex->displayText(), QStringLiteral("\\#12____"));
    EXPECT_EQ(form.NewSwatch->Color(), MakeColor(0x12, 0, 0));

    // The number fields drive the rest.
    form.ERed->SetText(QStringLiteral("0"));
    form.EGreen->SetText(QStringLiteral("255"));
    EXPECT_EQ(form.EHex->displayText(), QStringLiteral("\\#00FF00"));
    EXPECT_EQ(form.E16bit->displayText(), QStringLiteral("\\XE007"));
    // Hue 160, with saturation and luminance kept from pure green, turns the colour into pure
    // blue.
    form.EHue->SetText(QStringLiteral("160"));
    EXPECT_EQ(form.NewSwatch->Color(), MakeColor(0, 0, 255));
    form.reject();
}

TEST_F(ColorPickerTest, EnterConfirmsFromEveryFieldAndEscapeCancels)
{
    TColorPickerForm form;
    // Each entry returns the widget that takes focus for one field; for spin edits that is the
    // inner line edit.
    const std::vector<std::function<QWidget *(TColorPickerForm &)>> fields = {
        [](TColorPickerForm &f) { return f.ERed->LineEdit(); }, [](TColorPickerForm &f) { return f.EGreen->LineEdit(); },
        [](TColorPickerForm &f) { return f.EBlue->LineEdit(); }, [](TColorPickerForm &f) { return f.EHue->LineEdit(); },
        [](TColorPickerForm &f) { return f.ESat->LineEdit(); },  [](TColorPickerForm &f) { return f.ELum->LineEdit(); },
        [](TColorPickerForm &f) { return f.EHex; },              [](TColorPickerForm &f) { return f.E16bit; }};
    for (size_t i = 0; i < fields.size(); ++i) {
        TColor color = MakeColor(10, 20, 30);
        const int result = Pick(form, color, false, [&](TColorPickerForm &f) {
            QWidget *w = fields[i](f);
            w->setFocus();
            QTest::keyClick(w, Qt::Key_Return);
        });
        // Return confirms with result 1, and the colour comes back unchanged because nothing was
        // edited.
        EXPECT_EQ(result, 1) << i;
        EXPECT_EQ(color, MakeColor(10, 20, 30)) << i;
    }
    TColor color = MakeColor(10, 20, 30);
    // With custom set, the dialog opens on page 1. An edit followed by Escape cancels with result
    // 2 and leaves the caller's colour untouched.
    const int result = Pick(form, color, true, [](TColorPickerForm &f) {
        EXPECT_EQ(f.Pages->currentIndex(), 1);
        f.EHexChange(QStringLiteral("\\#FFFFFF"));
        QTest::keyClick(f.E16bit, Qt::Key_Escape);
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(color, MakeColor(10, 20, 30));

    // clNone starts from the colour shown at the last close, confirmed or not.
    TColor none = clNone;
    // With clNone passed in, the swatches are expected to start at the white left by the cancelled
    // edit. An accepted \#123456 returns as 0x563412 because of TColor's red-low layout.
    Pick(form, none, false, [](TColorPickerForm &f) {
        EXPECT_EQ(f.OldSwatch->Color(), 0xFFFFFFu);
        EXPECT_EQ(f.NewSwatch->Color(), 0xFFFFFFu);
        f.EHexChange(QStringLiteral("\\#123456"));
        f.accept();
    });
    EXPECT_EQ(none, 0x563412u);
}

TEST_F(ColorPickerTest, CustomColours)
{
    TMyRegistry settings;
    // Before any PickColor, a selector gets the stored colours.
    settings.WriteInteger(QStringLiteral("Color_2"), 0x00FF00, QStringLiteral("CustomColors"));
    settings.WriteInteger(QStringLiteral("Color_5"), 0x7FFFFFFF, QStringLiteral("CustomColors"));
    {
        // Scoped so that this form is destroyed before the section is erased and a new form is
        // built for the Pick part.
        TColorPickerForm form;
        TOfficeColorSelector selector;
        selector.AddStandardTools();
        form.LoadCustomColors(&selector);
        for (const TColorTool &tool : selector.Tools()) {
            if (tool.Caption == QStringLiteral("Custom Color 2")) {
                EXPECT_EQ(tool.Value, QColor(0, 255, 0));
            } else if (tool.Caption.startsWith(QStringLiteral("Custom Color "))) {
                EXPECT_EQ(tool.Value, QColor(Qt::white)) << tool.Caption.toStdString();
            }
        }
    }
    // Erased again so that every swatch in the Pick part starts white.
    TMyRegistry().EraseSection(QStringLiteral("CustomColors"));
    TColorPickerForm form;
    TColor color = MakeColor(255, 0, 0);
    Pick(form, color, false, [](TColorPickerForm &f) {
        for (TColorSwatch *cp : f.CustomPreviews)
            EXPECT_EQ(cp->Color(), 0xFFFFFFu);
        TColorSwatch *cp3 = f.CustomPreviews[3];
        // Ctrl+click stores the current red into swatch 3 and adds the Ctrl+Click line to its
        // hint. A plain click, as on swatch 4 next, loads the swatch's colour into the form.
        QTest::mouseClick(cp3, Qt::LeftButton, Qt::ControlModifier);
        EXPECT_EQ(cp3->Color(), MakeColor(255, 0, 0));
        EXPECT_EQ(cp3->toolTip(), QStringLiteral("<b>Color</b><FONT size=\"10\"><br></FONT><IND x=\"4\">RGB(255, 0, 0)<br>"
                                                 "<IND x=\"4\">Vyla: \\#FF0000<FONT size=\"10\"><br></FONT><I>Use Ctrl+Click "
                                                 "to set</I><br>"));
        QTest::mouseClick(f.CustomPreviews[4], Qt::LeftButton);
        EXPECT_EQ(f.NewSwatch->Color(), 0xFFFFFFu);
        EXPECT_EQ(f.ERed->Value(), 255);
        EXPECT_EQ(f.EHex->displayText(), QStringLiteral("\\#FFFFFF"));
        QTest::mouseClick(cp3, Qt::LeftButton);
        EXPECT_EQ(f.NewSwatch->Color(), MakeColor(255, 0, 0));
        f.reject();
    });
    // After the cancel, all eight slots are stored. Slot 3 reads 0x0000FF, which is red in
    // TColor's layout, and every other slot reads white.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(settings.ReadInteger(QStringLiteral("Color_%1").arg(i), -1, QStringLiteral("CustomColors")),
                  i == 3 ? 0x0000FF : 0xFFFFFF)
            << i;
}

TEST_F(ColorPickerTest, HintsAfterShowAndReshowDelay)
{
    // The hint without the Ctrl+Click line, which the false argument selects; swatch hints made
    // with Ctrl+Click include that line.
    EXPECT_EQ(TColorPickerForm::SwatchHint(MakeColor(255, 0, 0), false),
              QStringLiteral("<b>Color</b><FONT size=\"10\"><br></FONT><IND x=\"4\">RGB(255, 0, 0)<br><IND x=\"4\">Vyla: "
                             "\\#FF0000<br>"));
    TOfficeHint *hint = TOfficeHint::Instance();
    ASSERT_NE(hint, nullptr);
    // A non-default value shows whether the dialog zeroes the delay while it is open and puts it
    // back afterwards.
    hint->ReshowDelay = 123;
    TColorPickerForm form;
    int afterShow = 0;
    bool visibleAtAfterShow = false;
    form.OnAfterShow = [&](TColorPickerForm *f) {
        ++afterShow;
        visibleAtAfterShow = f->isVisible();
    };
    TColor color = MakeColor(255, 0, 0);
    Pick(form, color, false, [&](TColorPickerForm &f) {
        EXPECT_EQ(hint->ReshowDelay, 0);
        QTRY_COMPARE(afterShow, 1);
        EXPECT_EQ(f.NewSwatch->toolTip(), TColorPickerForm::SwatchHint(MakeColor(255, 0, 0), false));
        const int assigned = f.NewSwatch->HintAssignments();
        // Assigning the same text again must not count as an assignment, while a colour change
        // must count exactly one.
        f.NewSwatch->SetHint(f.NewSwatch->toolTip());
        EXPECT_EQ(f.NewSwatch->HintAssignments(), assigned);
        f.EHexChange(QStringLiteral("\\#00FF00"));
        EXPECT_EQ(f.NewSwatch->HintAssignments(), assigned + 1);
        // The old swatch keeps the hint of the colour the dialog opened with.
        EXPECT_EQ(f.OldSwatch->toolTip(), TColorPickerForm::SwatchHint(MakeColor(255, 0, 0), false));
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(afterShow, 1);
    EXPECT_TRUE(visibleAtAfterShow);
    EXPECT_EQ(hint->ReshowDelay, 123);
    // Set explicitly because the hint instance outlives this test.
    hint->ReshowDelay = 100;
}

TEST_F(ColorPickerTest, ScreenPickFromARealWindow)
{
    QWidget target;
    target.setAutoFillBackground(true);
    QPalette pal = target.palette();
    pal.setColor(QPalette::Window, QColor(0x12, 0x9A, 0xCD));
    target.setPalette(pal);
    target.setGeometry(600, 500, 120, 120);
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    const QPoint spot = target.mapToGlobal(QPoint(60, 60));
    // When the screen read fails or gives another colour, the source is replaced by one that grabs
    // the window's own pixel, so the rest of the test runs the same on any platform.
    if (!TScreenColorPickerButton::ScreenColorAt(spot).isValid() ||
        TScreenColorPickerButton::ScreenColorAt(spot) != QColor(0x12, 0x9A, 0xCD)) {
        // The platform cannot read the screen: read the window itself.
        TScreenColorPickerButton::SetScreenColorSource([&target](const QPoint &global) {
            const QPoint local = target.mapFromGlobal(global);
            return target.rect().contains(local) ? target.grab(QRect(local, QSize(1, 1))).toImage().pixelColor(0, 0) : QColor();
        });
    }
    TColorPickerForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.EHexChange(QStringLiteral("\\#FF0000"));
    // Mouse events are sent to the picker button itself, carrying the spot's global position. A
    // release carries no held buttons.
    auto moveTo = [&](QEvent::Type type) {
        QPushButton *b = form.PickerButton;
        QMouseEvent ev(type, b->mapFromGlobal(spot), spot, Qt::LeftButton,
                       type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b, &ev);
    };
    // Escape restores the colour shown before.
    form.PickerButton->click();
    ASSERT_TRUE(form.PickerButton->IsPicking());
    moveTo(QEvent::MouseMove);
    EXPECT_EQ(form.NewSwatch->Color(), MakeColor(0x12, 0x9A, 0xCD));
    // Escape while picking ends the pick and restores the red shown before it, undoing the live
    // preview from the move.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form.PickerButton, &esc);
    EXPECT_FALSE(form.PickerButton->IsPicking());
    EXPECT_EQ(form.NewSwatch->Color(), MakeColor(255, 0, 0));
    EXPECT_EQ(form.EHex->displayText(), QStringLiteral("\\#FF0000"));
    // A completed pick sets every control.
    form.PickerButton->click();
    moveTo(QEvent::MouseMove);
    moveTo(QEvent::MouseButtonRelease);
    EXPECT_FALSE(form.PickerButton->IsPicking());
    const TColor picked = MakeColor(0x12, 0x9A, 0xCD);
    EXPECT_EQ(form.NewSwatch->Color(), picked);
    EXPECT_EQ(form.Hexa->Color(), picked);
    // The HSL picker holds the colour after an RGB-to-HSL-and-back round trip, which may differ
    // from the picked RGB.
    EXPECT_EQ(form.HSL->Color(), HslToRgb(RgbToHsl(picked)));
    EXPECT_EQ(form.EHex->displayText(), FormatColorLiteral(picked));
    EXPECT_EQ(form.E16bit->displayText(), FormatColor16Literal(picked));
    EXPECT_EQ(form.ERed->Value(), 0x12);
    EXPECT_EQ(form.EGreen->Value(), 0x9A);
    EXPECT_EQ(form.EBlue->Value(), 0xCD);
    EXPECT_EQ(form.EHue->Value(), RgbToHsl(picked).hue);
    // Clears the custom source so that later tests read the real screen again.
    TScreenColorPickerButton::SetScreenColorSource(nullptr);
    form.reject();
}

TEST_F(ColorPickerTest, SizesAndKeyboard)
{
    {
        TColorPickerForm form;
        EXPECT_EQ(form.minimumSize(), QSize(387, 391));
        EXPECT_EQ(form.size(), QSize(459, 441));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Colors"));
    }
    // At 144 DPI the minimum size scales by 1.5, as ScaleByDpiFactor computes. The override is
    // reset to 0 afterwards.
    SetLogicalDpiOverride(144);
    {
        TColorPickerForm form;
        EXPECT_EQ(form.minimumSize(), QSize(ScaleByDpiFactor(1.5, 387), ScaleByDpiFactor(1.5, 391)));
    }
    SetLogicalDpiOverride(0);

    TColorPickerForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Tab reaches every field in order.
    form.ERed->LineEdit()->setFocus();
    QWidget *expected[] = {form.EGreen->LineEdit(), form.EBlue->LineEdit(), form.EHue->LineEdit(), form.ESat->LineEdit(),
                           form.ELum->LineEdit(), form.EHex, form.E16bit, form.PickerButton, form.OKbtn, form.Cancelbtn};
    for (QWidget *w : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), w) << w->objectName().toStdString();
    }
    // Arrows in the hexagon move between cells and report the change.
    form.Pages->setCurrentIndex(0);
    form.Hexa->setFocus();
    int changes = 0;
    form.Hexa->OnChange = [&changes](THexaColorPicker *) { ++changes; };
    // Three arrow presses must raise OnChange three times, while SetColor below selects cell 0
    // without raising it.
    QTest::keyClick(form.Hexa, Qt::Key_Down);
    const int first = form.Hexa->SelectedCell();
    ASSERT_GE(first, 0);
    QTest::keyClick(form.Hexa, Qt::Key_Right);
    EXPECT_EQ(form.Hexa->SelectedCell(), first + 1);
    QTest::keyClick(form.Hexa, Qt::Key_Down);
    EXPECT_GT(form.Hexa->SelectedCell(), first + 1);
    EXPECT_EQ(changes, 3);
    form.Hexa->SetColor(form.Hexa->CellColor(0));
    EXPECT_EQ(form.Hexa->SelectedCell(), 0);
    EXPECT_EQ(changes, 3); // programmatic sets are not reported
    // Arrows and PageUp/PageDown in the HSL field.
    form.Pages->setCurrentIndex(1);
    form.HSL->setFocus();
    // Starting from 100, 100, 100: Right adds 1 to hue, Up adds 1 to saturation and PageUp adds 10
    // to luminance, giving 101, 101, 110.
    form.HSL->SetHsl({100, 100, 100});
    QTest::keyClick(form.HSL, Qt::Key_Right);
    QTest::keyClick(form.HSL, Qt::Key_Up);
    QTest::keyClick(form.HSL, Qt::Key_PageUp);
    EXPECT_EQ(form.HSL->Hsl(), (THsl{101, 101, 110}));
    EXPECT_EQ(form.EHue->Value(), 101);
    EXPECT_EQ(form.ELum->Value(), 110);
    EXPECT_EQ(form.NewSwatch->Color(), HslToRgb(101, 101, 110));
    form.reject();
}

TEST(HslColorPicker, FieldImageFollowsLuminance)
{
    THslColorPicker picker;
    const QImage &mid = picker.FieldImage(120);
    // The image is 240 wide and 241 tall, with hue along x and saturation falling from 240 at the
    // top to 0 at y 240. At luminance 120, (80, 240) is therefore grey 128.
    EXPECT_EQ(mid.size(), QSize(240, 241));
    EXPECT_EQ(mid.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(mid.pixelColor(80, 240), QColor(128, 128, 128));
    EXPECT_EQ(picker.FieldImage(240).pixelColor(10, 10), QColor(255, 255, 255));
    for (int lum : {0, 37, 119, 120, 121, 200, 240}) {
        const QImage &image = picker.FieldImage(lum);
        // Pixels sampled every 5 across and 7 down must match HslToRgb to within 1 per channel at
        // each luminance.
        int worst = 0;
        for (int y = 0; y <= 240; y += 7)
            for (int x = 0; x < 240; x += 5) {
                const TColor c = HslToRgb(x, 240 - y, lum);
                const QColor p = image.pixelColor(x, y);
                worst = std::max({worst, std::abs(p.red() - ColorRed(c)), std::abs(p.green() - ColorGreen(c)),
                                  std::abs(p.blue() - ColorBlue(c))});
            }
        EXPECT_LE(worst, 1) << lum;
    }
}

TEST(HslColorPicker, RepaintsOnlyWhatChangedAndShowsWhatAFullPaintShows)
{
    // The picker as its own window; after each change the screen holds
    // what a fresh picker of that colour paints in full, while the paint
    // covered only what the change touched.
    THslColorPicker picker;
    picker.setFocusPolicy(Qt::NoFocus);
    picker.resize(260, 200);
    picker.SetHsl({100, 200, 120});
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    QRegion painted;
    // Collects every paint region the picker receives, returning false so that painting goes on as
    // normal.
    struct TPaints : QObject {
        QRegion *region;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                *region += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    } paints;
    paints.region = &painted;
    picker.installEventFilter(&paints);
    const QRect field = picker.FieldRect(), bar = picker.BarRect();
    struct Step {
        THsl hsl;
        bool field, wholeBar;
    };
    // Each step says whether the whole field and the whole bar must be repainted. Luminance alone
    // repaints the field, hue or saturation alone repaints the bar, changing both repaints both,
    // and repeating a colour repaints neither.
    const Step steps[] = {
        {{100, 200, 121}, true, false}, {{100, 200, 240}, true, false}, {{100, 200, 0}, true, false},
        {{30, 200, 0}, false, true},    {{30, 17, 0}, false, true},     {{200, 240, 180}, true, true},
        {{200, 240, 180}, false, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(testing::Message() << step.hsl.hue << "," << step.hsl.sat << "," << step.hsl.lum);
        painted = QRegion();
        picker.SetHsl(step.hsl);
        QCoreApplication::processEvents();
        auto covered = [&painted](const QRect &r) { return (QRegion(r) - painted).isEmpty(); };
        EXPECT_EQ(covered(field), step.field);
        EXPECT_EQ(covered(bar), step.wholeBar);
        // A corner of the field far from the point is painted only for a
        // new luminance; the bar's middle only for a new hue or saturation
        // (the marker strips are elsewhere in these steps).
        EXPECT_EQ(painted.contains(QPoint(field.right() - 2, field.bottom() - 2)), step.field);
        THslColorPicker fresh;
        fresh.resize(picker.size());
        fresh.SetHsl(step.hsl);
        const QImage expected = fresh.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The window's pixels on screen must equal a fresh picker's full paint, so partial
        // repaints may leave nothing stale.
        const QImage shown =
            picker.screen()->grabWindow(picker.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, expected);
    }
}

TEST(PickerHint, FormatAndThrottle)
{
    // The hue, saturation and luminance arguments 7, 8 and 9 show that %h, %s and %l take the
    // passed values rather than ones computed from the colour.
    const TColor c = MakeColor(0x12, 0x9A, 0xCD);
    struct Case {
        const char *format;
        const char *expected;
    } cases[] = {
        {"<b>Color</b><IND x=\"4\">RGB(%r, %g, %b)<br>Vyla: \\#%hex<br>", "<b>Color</b><IND x=\"4\">RGB(18, 154, 205)<br>Vyla: \\#129ACD<br>"},
        {"H: %h S: %s", "H: 7 S: 8"},
        {"Luminance: %l", "Luminance: 9"},
        {"Hex: %hex", "Hex: 129ACD"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(FormatColorHint(QString::fromLatin1(k.format), c, 7, 8, 9).toStdString(), k.expected);

    TOfficeHint::Install();
    QWidget w;
    w.show();
    TOfficeHintThrottle throttle;
    // Show returns whether the hint was actually shown.
    EXPECT_TRUE(throttle.Show(&w, QPoint(10, 10), QStringLiteral("one")));
    EXPECT_EQ(TOfficeHint::Instance()->HintMarkup(), QStringLiteral("one"));
    // The same point never shows again, however long the wait.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The same point is refused even after a 60 ms wait, while a one-pixel move shows the hint
    // again.
    EXPECT_FALSE(throttle.Show(&w, QPoint(10, 10), QStringLiteral("two")));
    EXPECT_TRUE(throttle.Show(&w, QPoint(11, 10), QStringLiteral("three")));
    EXPECT_EQ(TOfficeHint::Instance()->HintMarkup(), QStringLiteral("three"));
    TOfficeHint::Instance()->HideHint();
}

} // namespace
