// The Select Image Area dialog (offscreen) on pictures the tests make: the
// default selection and the mode buttons, the preview's scale, the buttons,
// the sizes, the answers and the temporary files, the screenshot's two
// calls and the selection edited with the mouse.
#include "tests/graphics/ImageFileFixtures.h"

#include "graphics/files/ImageFileWriter.h"
#include "graphics/import/TempFileNames.h"
#include "graphics/import/dialog/GraphicFileForm.h"
#include "ui/Cursors.h"
#include "ui/html/HtmlLabel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace vylatest;

namespace {

// The display size and the temporary graphics folder reach the form through callbacks, so each
// test controls them through display and temp.
struct Dialog : ImageFileTest {
    QTemporaryDir dir;
    QString temp;
    TGraphicFileReader reader{eeprom};
    std::unique_ptr<TGraphicFileForm> form;
    QSize display{320, 240};

    void SetUp() override
    {
        ImageFileTest::SetUp();
        // The temporary graphics folder lives inside the test's own directory and is created
        // before any picture is saved into it.
        temp = dir.filePath(QStringLiteral("Temporary Graphics/"));
        QDir().mkpath(temp);
        form = std::make_unique<TGraphicFileForm>(reader);
        // The lambda captures this, so changing display in a test changes what the form sees at
        // its next call.
        form->DisplaySize = [this] { return display; };
        form->TempGraphPath = [this] { return temp; };
    }
    void TearDown() override
    {
        // The form is destroyed before the base tear-down, so no dialog is alive while it runs.
        form.reset();
        ImageFileTest::TearDown();
    }
    QString Picture(const QString &name, int w, int h, QColor color = QColor(200, 30, 30))
    {
        QImage image(w, h, QImage::Format_RGB888);
        image.fill(color);
        // Names starting with vtg_ go into the temporary graphics folder, where the dialog treats
        // them as its own files. All other names go to the test directory.
        const QString path = (name.startsWith(QLatin1String("vtg_")) ? temp : dir.path() + QLatin1Char('/')) + name;
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Opens the dialog, shows it, runs `inspect` while it is on screen and
    // answers with `result`.
    int Open(const QString &path, int result, const std::function<void()> &inspect = {})
    {
        // Replaces the modal loop. It shows the dialog, waits until it is exposed so that geometry
        // and visibility are real, runs the checks, hides it and returns the given result as the
        // dialog's answer. If OpenImage never shows the dialog, inspect never runs, which tests
        // detect with a flag.
        form->ExecuteModal = [this, result, inspect](TGraphicFileForm &f) {
            f.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
            if (inspect)
                inspect();
            f.hide();
            return result;
        };
        // The value returned is OpenImage's own, which differs from result when the dialog is
        // skipped or the picture cannot be read.
        return form->OpenImage(path);
    }
};

} // namespace

TEST_F(Dialog, LargePictureDefaultsAndScaleDown)
{
    const QString path = Picture(QStringLiteral("big.png"), 1000, 800);
    bool checked = false;
    // 1000 x 800 exceeds the 320 x 240 display, so crop mode is chosen and the selection starts at
    // the display's size in the corner.
    EXPECT_EQ(Open(path, 1, [&] {
                  EXPECT_TRUE(form->HintPanel()->isVisible());
                  EXPECT_TRUE(form->ScaleHTMLabel()->html().contains(QStringLiteral("scale it down to fit")));
                  EXPECT_EQ(form->GetSelectionRect(), (TSelectionRect{0, 0, 320, 240}));
                  EXPECT_TRUE(form->ScaleORB()->isEnabled());
                  EXPECT_TRUE(form->CropORB()->isEnabled());
                  EXPECT_TRUE(form->CropORB()->isChecked());
                  EXPECT_EQ(form->windowTitle(), QStringLiteral("big.png - Select Image Area"));
                  EXPECT_EQ(form->PanelText(0), QStringLiteral(" Source 1000px"));
                  EXPECT_EQ(form->PanelText(2), QStringLiteral(" Selection 320px"));
                  // The outline shows over the scaled picture.
                  EXPECT_TRUE(form->OutlineShown());
                  EXPECT_LT(form->Reader().PreviewScale, 1.0);
                  // Choosing "Scale down" selects the whole picture.
                  QTest::mouseClick(form->ScaleORB(), Qt::LeftButton, {}, QPoint(4, form->ScaleORB()->height() / 2));
                  EXPECT_TRUE(form->ScaleDown);
                  EXPECT_EQ(form->GetSelectionRect(), (TSelectionRect{0, 0, 1000, 800}));
                  // Scaling 1000 x 800 into 320 x 240 uses min(0.32, 0.3) = 0.3, giving 300 x 240.
                  EXPECT_EQ(form->PanelText(4), QStringLiteral(" Result 300px"));
                  EXPECT_EQ(form->PanelText(5), QStringLiteral(" 240px"));
                  checked = true;
              }),
              1);
    EXPECT_TRUE(checked);
    // The chosen mode stays on the form after the dialog has answered.
    EXPECT_TRUE(form->ScaleDown);
}

TEST_F(Dialog, FittingPicture)
{
    const QString path = Picture(QStringLiteral("small.bmp"), 200, 100);
    // 200 x 100 fits the display, so with this flag the dialog is not shown and OpenImage answers
    // 1 directly.
    form->SkipDialogWhenFits = true;
    form->SetSelectionRect(0, 0, 0, 0);
    bool shown = false;
    EXPECT_EQ(Open(path, 2, [&] { shown = true; }), 1);
    EXPECT_FALSE(shown);
    // The zero rectangle set before is replaced, with -1 in its last two fields.
    EXPECT_EQ(form->GetSelectionRect(), (TSelectionRect{0, 0, -1, -1}));

    form->SkipDialogWhenFits = false;
    EXPECT_EQ(Open(path, 1, [&] {
                  EXPECT_FALSE(form->HintPanel()->isVisible());
                  EXPECT_FALSE(form->ScaleORB()->isEnabled());
                  EXPECT_FALSE(form->CropORB()->isEnabled());
                  EXPECT_EQ(form->GetSelectionRect(), (TSelectionRect{0, 0, 200, 100}));
                  // Shrinking the selection with the mouse enables cropping.
                  QWidget *box = form->PreviewFrame();
                  // The preview keeps an 8-pixel margin at scale 1, so x = 8 + 200 is the
                  // selection's right edge at mid height. Dragging it 50 to the left leaves a
                  // width of 150.
                  const QPoint right(8 + 200, 8 + 50);
                  QTest::mousePress(box, Qt::LeftButton, {}, right);
                  QTest::mouseMove(box, right - QPoint(50, 0));
                  QTest::mouseRelease(box, Qt::LeftButton, {}, right - QPoint(50, 0));
                  EXPECT_EQ(form->GetSelectionRect(), (TSelectionRect{0, 0, 150, 100}));
                  EXPECT_TRUE(form->CropORB()->isEnabled());
              }),
              1);
}

TEST_F(Dialog, ImageFilesCannotBeCropped)
{
    const int32_t index = Add(StillGraphic(COLOUR_MODE_RGB565, 400, 300, "pic"));
    const QString vyi = dir.filePath(QStringLiteral("pic.vyi"));
    image_file_header_t header;
    ASSERT_TRUE(ExportGraphic(eeprom, index, vyi, header));
    EXPECT_EQ(Open(vyi, 1, [&] {
                  // An image file's title is its bare name, without the ' - Select Image Area'
                  // suffix.
                  EXPECT_EQ(form->windowTitle(), QStringLiteral("pic.vyi"));
                  EXPECT_TRUE(form->HintPanel()->isVisible());
                  EXPECT_TRUE(form->ScaleHTMLabel()->html().contains(QStringLiteral("can't be cropped")));
                  EXPECT_FALSE(form->ScaleORB()->isEnabled());
                  EXPECT_FALSE(form->CropORB()->isEnabled());
                  EXPECT_FALSE(form->OutlineShown());
                  // The mouse changes neither the selection nor the cursor.
                  const TSelectionRect before = form->GetSelectionRect();
                  QWidget *box = form->PreviewFrame();
                  QTest::mousePress(box, Qt::LeftButton, {}, QPoint(20, 20));
                  QTest::mouseMove(box, QPoint(60, 60));
                  EXPECT_EQ(form->GetSelectionRect(), before);
                  // No edge cursor appears, since no edge can be grabbed.
                  EXPECT_EQ(GetControlCursor(box), crDefault);
              }),
              1);
}

TEST_F(Dialog, AnswersAndTemporaryFiles)
{
    const QString clip = Picture(QStringLiteral("vtg_00001.bmp"), 50, 40);
    // Source kind 1 marks the picture as the clipboard's, which the title then says.
    form->SourceKind = 1;
    // Escape, Cancel and the close box give 2 and remove the clipboard's file.
    const std::function<void(TGraphicFileForm &)> ways[] = {
        [](TGraphicFileForm &f) { QTest::keyClick(&f, Qt::Key_Escape); },
        [](TGraphicFileForm &f) { QTest::mouseClick(f.CancelButton(), Qt::LeftButton); },
        [](TGraphicFileForm &f) { f.close(); },
    };
    for (const auto &way : ways) {
        // Each way removes the file, so it is recreated before every round.
        Picture(QStringLiteral("vtg_00001.bmp"), 50, 40);
        ASSERT_TRUE(QFile::exists(clip));
        // With no replacement, the form runs its real modal loop. The zero-delay timer fires
        // inside that loop, once the dialog is up, and closes it the chosen way.
        form->ExecuteModal = {};
        QTimer::singleShot(0, form.get(), [this, way] {
            EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Clipboard image (vtg_00001.bmp)")));
            way(*form);
        });
        EXPECT_EQ(form->OpenImage(clip), 2);
        // Cancelling deletes the clipboard's temporary file.
        EXPECT_FALSE(QFile::exists(clip));
    }
    // A file of that name chosen from another folder is the user's: kept.
    form->SourceKind = 0;
    QDir().mkpath(dir.filePath(QStringLiteral("own")));
    const QString own = dir.filePath(QStringLiteral("own/vtg_00001.bmp"));
    ASSERT_TRUE(QImage(50, 40, QImage::Format_RGB888).save(own));
    // Source kind 0 with a vtg_ name outside the temporary folder is the user's file, so Cancel
    // keeps it.
    EXPECT_EQ(Open(own, 2), 2);
    EXPECT_TRUE(QFile::exists(own));
    // Accepted: the temporary file stays for the import.
    Picture(QStringLiteral("vtg_00001.bmp"), 50, 40);
    EXPECT_EQ(Open(clip, 1), 1);
    EXPECT_TRUE(QFile::exists(clip));
    // A picture that cannot be read: 2 without a dialog.
    bool shown = false;
    // An unreadable picture answers 2 before the dialog would show, so inspect never runs.
    EXPECT_EQ(Open(dir.filePath(QStringLiteral("missing.png")), 1, [&] { shown = true; }), 2);
    EXPECT_FALSE(shown);
}

TEST_F(Dialog, ButtonsAndSizes)
{
    const QString path = Picture(QStringLiteral("wide.png"), 2000, 300);
    // The 10-pixel gap between buttons and to the panel's edge scales with the screen's DPI
    // relative to 96.
    const int m = 10 * form->logicalDpiX() / 96;
    for (bool multiple : {false, true}) {
        form->MultipleFiles = multiple;
        Open(path, 1, [&] {
            QWidget *panel = form->ButtonPanel();
            QPushButton *ok = form->OkButton(), *skip = form->SkipButton(), *cancel = form->CancelButton();
            // Skip shows only when several files are imported. The buttons sit right-aligned with
            // Cancel last, each one gap from its neighbour, allowing one pixel of rounding.
            EXPECT_EQ(skip->isVisible(), multiple);
            EXPECT_NEAR(cancel->x() + cancel->width(), panel->width() - m, 1);
            if (multiple) {
                EXPECT_NEAR(skip->x() + skip->width(), cancel->x() - m, 1);
                EXPECT_NEAR(ok->x() + ok->width(), skip->x() - m, 1);
            } else {
                EXPECT_NEAR(ok->x() + ok->width(), cancel->x() - m, 1);
            }
            // The preview's scale follows the area: frame = trunc((2000 + 0.5) * s) + 16.
            const QSize area = form->GetPreviewArea();
            const double s = form->Reader().PreviewScale;
            // The scale fits the whole picture into the preview area, so for 2000 x 300 the
            // smaller of the two ratios wins.
            EXPECT_DOUBLE_EQ(s, std::min(double(area.width()) / 2000, double(area.height()) / 300));
            // The 16 is two 8-pixel margins, the same offset the mouse tests add.
            EXPECT_EQ(form->PreviewFrame()->width(), int((2000 + 0.5) * s) + 16);
        });
    }
    // A tiny picture: the minimum size, not resizable.
    form->MultipleFiles = false;
    Open(Picture(QStringLiteral("tiny.png"), 3, 2), 1, [&] {
        const int minW = 450 * form->logicalDpiX() / 96;
        EXPECT_NEAR(form->width(), minW, 1);
        // Equal minimum and maximum sizes mean the window cannot be resized.
        EXPECT_EQ(form->minimumSize(), form->maximumSize());
    });
}

TEST_F(Dialog, ScreenshotInTwoCalls)
{
    // The white picture of the display size while the screenshot arrives.
    const QString shot = Picture(QStringLiteral("vtg_00002.bmp"), 320, 240, Qt::white);
    // Puts the form into screenshot mode. The first OpenImage then starts a read and calls
    // OnStartScreenshotRead from inside the running dialog.
    form->PrepareScreenshot();
    int started = 0;
    form->OnStartScreenshotRead = [&] {
        ++started;
        EXPECT_FALSE(form->CropORB()->isEnabled());
        EXPECT_FALSE(form->ScaleORB()->isEnabled());
        // While the read runs, neither mode can be chosen and the progress panel reads 0%.
        EXPECT_EQ(form->PanelText(5), QStringLiteral("0%"));
        // Rows arrive in bands.
        QImage &picture = form->ScreenshotPicture();
        // Converted so that setPixel writes plain RGB values into the picture the form later
        // saves.
        picture = picture.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 320; ++x)
                picture.setPixel(x, y, qRgb(0, 0, 255));
        // Refreshes rows 0 to 8 only. At scale 1, preview pixel (8 + 5, 8 + 3) shows picture pixel
        // (5, 3) past the margin.
        form->UpdatePreview(0, 8);
        EXPECT_EQ(form->PreviewPicture().pixel(8 + 5, 8 + 3), qRgb(0, 0, 255));
        for (int y = 8; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                picture.setPixel(x, y, qRgb(0, 128, 0));
        // Complete: the second call saves, reads back and refreshes in place.
        form->EnableOk(true);
        // This nested call saves the picture, reads it back and refreshes the open dialog. It
        // answers 2 while the dialog stays visible and the outer call keeps running.
        EXPECT_EQ(form->OpenImage(shot), 2);
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->Reader().CropAllowed);
        EXPECT_TRUE(form->OutlineShown());
        EXPECT_EQ(form->PanelText(5), QString());
        // Ends the outer modal loop with 1, which the outer OpenImage returns.
        form->SetModalResult(1);
    };
    form->ExecuteModal = {};
    EXPECT_EQ(form->OpenImage(shot), 1);
    // The callback ran once, so the nested call started no second read.
    EXPECT_EQ(started, 1);
    QImage saved(shot);
    ASSERT_FALSE(saved.isNull());
    // The saved file holds the blue band at row 3 and the green rows below it.
    EXPECT_EQ(saved.pixel(5, 3), qRgb(0, 0, 255));
    EXPECT_EQ(saved.pixel(5, 100), qRgb(0, 128, 0));
}

TEST_F(Dialog, ScreenshotThatCannotBeSaved)
{
    const QString shot = Picture(QStringLiteral("vtg_00003.bmp"), 32, 24, Qt::white);
    form->PrepareScreenshot();
    form->OnStartScreenshotRead = [&] {
        // The folder goes away under the dialog: the save fails with a
        // message and the dialog ends with Cancel.
        QDir(temp).removeRecursively();
        form->EnableOk(true);
        EXPECT_EQ(form->OpenImage(shot), 2);
    };
    form->ExecuteModal = {};
    // The failed save turns the outer answer into 2 as well, after the message has been shown.
    EXPECT_EQ(form->OpenImage(shot), 2);
    ASSERT_FALSE(user.texts.isEmpty());
    EXPECT_TRUE(user.texts.back().startsWith(QStringLiteral("Error on writing temporary graphic file\f")));
}

TEST_F(Dialog, DraggingTheSelection)
{
    display = QSize(320, 240);
    const QString path = Picture(QStringLiteral("crop.png"), 600, 400);
    Open(path, 1, [&] {
        // 600 x 400 is larger than the 320 x 240 display, yet the preview shows it at full scale.
        // Mouse positions therefore map one to one after the 8-pixel margin.
        ASSERT_DOUBLE_EQ(form->Reader().PreviewScale, 1.0);
        QWidget *box = form->PreviewFrame();
        // Move the selection far right: it stops at the picture's edge.
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(8 + 100, 8 + 100));
        QTest::mouseMove(box, QPoint(8 + 700, 8 + 100));
        QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(8 + 700, 8 + 100));
        // A drag of 600 to the right stops at the edge: the left side becomes 600 - 320 = 280 and
        // the right side the picture's width, 600.
        EXPECT_EQ(form->GetSelectionRect(), (TSelectionRect{280, 0, 600, 240}));
        // Pulling the left edge further left in crop mode changes nothing.
        QTest::mouseMove(box, QPoint(8 + 280, 8 + 120));
        // Hovering over the left edge shows the cursor for moving that edge.
        EXPECT_EQ(GetControlCursor(box), crDecreaseLM);
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(8 + 280, 8 + 120));
        QTest::mouseMove(box, QPoint(8 + 200, 8 + 120));
        QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(8 + 200, 8 + 120));
        // The selection is already 320 wide, the display's width, so in crop mode it cannot grow
        // further.
        EXPECT_EQ(form->GetSelectionRect(), (TSelectionRect{280, 0, 600, 240}));
        // Moves while the outline is being drawn are ignored.
        form->Drawing = true;
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(8 + 400, 8 + 100));
        QTest::mouseMove(box, QPoint(8 + 300, 8 + 100));
        QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(8 + 300, 8 + 100));
        form->Drawing = false;
        EXPECT_EQ(form->GetSelectionRect(), (TSelectionRect{280, 0, 600, 240}));
    });
}
