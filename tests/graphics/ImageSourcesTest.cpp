// Where pictures come from: temporary names in a real folder, the folder
// question, the clipboard, the open dialog with its thumbnail, and a panel
// screenshot read from the scripted panel through a dialog that answers
// like a user.
#include "graphics/import/widgets/ImageSources.h"

#include "graphics/import/TempFileNames.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/device/DisplaySessionFixture.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "ui/dialogs/OpenPictDialog.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QMimeData>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vylatest;

namespace {

// Creates or truncates the file with the given bytes and reports whether every byte was written.
bool Touch(const QString &path, const QByteArray &bytes = "x")
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList TempNames(const QString &folder)
{
    // Lists the files matching the temporary-name pattern, sorted by name.
    return QDir(folder).entryList({QStringLiteral("vtg_*")}, QDir::Files, QDir::Name);
}

struct Sources : ::testing::Test {
    QTemporaryDir dir;
    AnsweringUserInteraction user;
    TDevice device;
    TEEProm eeprom{device};
    TImageSources sources{eeprom};
    QString folder;

    void SetUp() override
    {
        folder = dir.filePath(QStringLiteral("temp"));
        ASSERT_TRUE(QDir().mkpath(folder));
        // The lambda reads folder on every call, so a test that reassigns folder changes the
        // temporary path the sources use from then on.
        sources.Options = [this] {
            TImportOptions o;
            o.TempGraphPath = folder;
            return o;
        };
    }
};

TEST_F(Sources, TemporaryNamesInARealFolder)
{
    // Each case lists the numbers already on disk and the name expected next.
    struct Case {
        std::vector<int> present;
        QString next;
    } cases[] = {
        {{}, "vtg_00000.bmp"},
        {{0, 1, 2, 3, 4, 7}, "vtg_00008.bmp"},
        {{99998}, "vtg_00000.bmp"}, // no gap after the largest: the lowest free number
        {{3, 99998}, "vtg_00004.bmp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.next.toStdString());
        // Starts each case from an empty folder.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (int n : c.present)
            ASSERT_TRUE(Touch(TempFileName(folder, n)));
        // Names outside the scheme are not counted.
        ASSERT_TRUE(Touch(folder + QStringLiteral("/VTG_00050.bmp")));
        ASSERT_TRUE(Touch(folder + QStringLiteral("/vtg_1.bmp")));
        // Asks for a new 4 x 3 temporary file; the first argument is a source kind.
        const QString name = sources.CreateTempFileName(2, 4, 3);
        // For example, with 0 to 4 and 7 present the name is 00008, not the gap at 5.
        EXPECT_EQ(QFileInfo(name).fileName(), c.next);
        // A white picture of the asked size.
        const QImage stored(name);
        ASSERT_EQ(stored.size(), QSize(4, 3));
        EXPECT_EQ(stored.pixel(3, 2), 0xFFFFFFFFu);
    }
    EXPECT_TRUE(user.texts.isEmpty());
}

TEST_F(Sources, TemporaryFolderQuestionsAndRefusals)
{
    // Missing: created with its parents after Yes.
    folder = dir.filePath(QStringLiteral("a/b/c"));
    // The folder question gets Yes, and the missing a/b/c is then created with all its parents.
    user.answers = {IDYES};
    const QString name = sources.CreateTempFileName(2, 2, 2);
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_TRUE(user.texts[0].startsWith(QStringLiteral("Temporary graphics folder does not exist\f")));
    EXPECT_TRUE(user.texts[0].contains(folder));
    EXPECT_EQ(QFileInfo(name).absolutePath(), folder);
    EXPECT_TRUE(QFileInfo::exists(name));

    // Missing and refused: nothing made.
    user.texts.clear();
    folder = dir.filePath(QStringLiteral("x/y"));
    // No leaves the folder and its parents uncreated and returns no name.
    user.answers = {IDNO};
    EXPECT_TRUE(sources.CreateTempFileName(2, 2, 2).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Cannot be made: a file stands where a parent folder should be.
    ASSERT_TRUE(Touch(dir.filePath(QStringLiteral("file"))));
    // A plain file called "file" blocks creating "file/sub". After Yes, a second message reports
    // the error.
    folder = dir.filePath(QStringLiteral("file/sub"));
    user.answers = {IDYES};
    user.texts.clear();
    EXPECT_TRUE(sources.CreateTempFileName(2, 2, 2).isEmpty());
    ASSERT_EQ(user.texts.size(), 2);
    EXPECT_TRUE(user.texts[1].startsWith(QStringLiteral("Error on creating path for temporary graphic files\fError: '")));

    // None chosen: the message with its link to the options.
    user.texts.clear();
    // An empty temporary path gives a message holding a link with target GoOptions:3.
    folder.clear();
    EXPECT_TRUE(sources.CreateTempFileName(2, 2, 2).isEmpty());
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_TRUE(user.texts[0].startsWith(QStringLiteral("No temporary graphics folder defined\f")));
    EXPECT_TRUE(user.texts[0].contains(QStringLiteral("<A href=\"GoOptions:3\">")));

    // A panel size beyond reason is refused before anything is allocated.
    folder = dir.filePath(QStringLiteral("temp"));
    // A width beyond the panel's range, a zero width and the 16-bit maximum are each refused with
    // one message naming the size. No file is made.
    for (QSize size : {QSize(5000, 10), QSize(0, 10), QSize(65535, 65535)}) {
        user.texts.clear();
        EXPECT_TRUE(sources.CreateTempFileName(2, size.width(), size.height()).isEmpty());
        ASSERT_EQ(user.texts.size(), 1);
        EXPECT_EQ(user.texts[0], QStringLiteral("Error reading screenshot\fThe panel reported an invalid screen size "
                                                "(%1 x %2 pixel).")
                                     .arg(size.width())
                                     .arg(size.height()));
    }
    EXPECT_EQ(TempNames(folder), QStringList());
}

TEST_F(Sources, AFolderWithEveryTemporaryNameInUseGivesNoName)
{
    // vtg_00000.bmp ... vtg_99998.bmp: no number is left.
    for (int n = 0; n <= MaxTempFileNumber; ++n) {
        QFile file(TempFileName(folder, n));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << n;
    }
    // The screenshot and clipboard kinds fail the same way. For the clipboard, a picture is put
    // there first, so the failure comes from the names and not from an empty clipboard.
    for (int kind : {TImageSources::SOURCE_SCREENSHOT, TImageSources::SOURCE_CLIPBOARD}) {
        SCOPED_TRACE(kind);
        user.texts.clear();
        if (kind == TImageSources::SOURCE_CLIPBOARD) {
            QImage picture(3, 2, QImage::Format_RGB32);
            picture.fill(Qt::red);
            QGuiApplication::clipboard()->setImage(picture);
        }
        EXPECT_TRUE(sources.CreateTempFileName(kind, 4, 3).isEmpty());
        ASSERT_EQ(user.texts.size(), 1);
        EXPECT_TRUE(user.texts[0].startsWith(QStringLiteral("No free name for a temporary graphic file\f")))
            << user.texts[0].toStdString();
        // The folder appears HTML-escaped in the message.
        EXPECT_TRUE(user.texts[0].contains(folder.toHtmlEscaped()));
        // Only the icon bits of the flags are checked, and they must be the hand icon.
        EXPECT_EQ(user.lastFlags & 0xF0, unsigned(MB_ICONHAND));
    }
    // Nothing was written: every file is still the empty one made above.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), MaxTempFileNumber + 1);
    EXPECT_EQ(QFileInfo(TempFileName(folder, 0)).size(), 0);
    EXPECT_EQ(QFileInfo(TempFileName(folder, MaxTempFileNumber)).size(), 0);
    QGuiApplication::clipboard()->clear();
}

TEST_F(Sources, ClipboardImageBecomesOneTemporaryFile)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // With an empty clipboard, loading fails quietly: no message, no temporary file, and FileList
    // keeps its earlier content.
    clipboard->clear();
    EXPECT_FALSE(TImageSources::ClipboardHasBitmap());
    sources.FileList = {QStringLiteral("before")};
    EXPECT_FALSE(sources.LoadFromClipboard());
    EXPECT_EQ(sources.FileList, QStringList{QStringLiteral("before")});
    EXPECT_EQ(TempNames(folder), QStringList());
    EXPECT_TRUE(user.texts.isEmpty());

    QImage picture(7, 5, QImage::Format_RGB32);
    // Every pixel differs, so any pixel lost or moved shows up when the file is read back.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            picture.setPixel(x, y, qRgb(x * 30, y * 50, 77));
    clipboard->setImage(picture);
    ASSERT_TRUE(TImageSources::ClipboardHasBitmap());
    ASSERT_TRUE(sources.LoadFromClipboard());
    EXPECT_EQ(sources.SourceKind, TImageSources::SOURCE_CLIPBOARD);
    ASSERT_EQ(sources.FileList.size(), 1);
    EXPECT_EQ(TempNames(folder), QStringList{QStringLiteral("vtg_00000.bmp")});
    EXPECT_TRUE(IsTemporaryFileIn(sources.FileList[0], folder));
    // The temporary file decodes to the same pixels as the clipboard picture.
    const QImage back = QImage(sources.FileList[0]).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(back, picture);
    clipboard->clear();
}

// Encodes the image as BMP bytes in memory.
QByteArray BmpOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "bmp").write(image);
    return bytes;
}

TEST_F(Sources, OpenDialogListAndThumbnail)
{
    // At 400 x 400 RGB the BMP exceeds LargePreviewFile. That takes the path which first shows a
    // notice and builds the thumbnail later.
    QImage large(400, 400, QImage::Format_RGB888);
    large.fill(qRgb(10, 120, 200));
    const QString big = dir.filePath(QStringLiteral("big.bmp"));
    ASSERT_TRUE(Touch(big, BmpOf(large)));
    ASSERT_GT(QFileInfo(big).size(), TImageSources::LargePreviewFile);
    const QString small = dir.filePath(QStringLiteral("small.bmp"));
    ASSERT_TRUE(Touch(small, BmpOf(QImage(20, 10, QImage::Format_RGB888))));
    const QString text = dir.filePath(QStringLiteral("notes.png"));
    // A .png name with text content gives a file the image reader cannot decode.
    ASSERT_TRUE(Touch(text, "not a picture at all"));

    QStringList texts;
    QStringList sizes;
    // Runs in place of the modal dialog. It drives previews by emitting currentChanged and then
    // sets the chosen files.
    sources.ExecuteDialog = [&](TOpenPictDialog &dialog) {
        EXPECT_TRUE(sources.FileDialogOpen);
        EXPECT_EQ(dialog.Title, QStringLiteral("Load Graphics"));
        EXPECT_EQ(dialog.Dialog()->defaultSuffix(), QStringLiteral("bmp"));
        EXPECT_TRUE(dialog.AllowMultiSelect);
        EXPECT_EQ(dialog.Filter.split(QStringLiteral(";;")).size(), 6);
        // Gives the list view a known size so that its centre pixel can be checked.
        dialog.DialogListView()->resize(226, 226);
        // A large file: the area first says so, the thumbnail follows.
        emit dialog.Dialog()->currentChanged(big);
        texts << sources.PreviewText();
        // Pumps events until the pending notice and any scheduled preview work are both done.
        while (sources.PreviewPending || sources.PreviewScheduled())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_FALSE(sources.PreviewHolder().isNull());
        // The 200-pixel thumbnail sits in a holder 16 pixels larger each way.
        EXPECT_EQ(sources.PreviewHolder().size(), QSize(200 + 16, 200 + 16));
        sizes << dialog.BottomLabel()->text();
        // The thumbnail is drawn centred in the area.
        QImage area(226, 226, QImage::Format_RGB32);
        dialog.DialogListView()->render(&area);
        // The centre of the 226 x 226 area lands inside the thumbnail, which has the picture's
        // fill colour.
        EXPECT_EQ(area.pixel(113, 113), qRgb(10, 120, 200));
        // Not a picture.
        emit dialog.Dialog()->currentChanged(text);
        EXPECT_FALSE(sources.PreviewPending); // a small file: no notice first
        while (sources.PreviewScheduled())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        texts << sources.PreviewText();
        sizes << dialog.BottomLabel()->text();
        // Returning true makes these files, in this order, the new FileList.
        dialog.Files = {big, small, text};
        return true;
    };
    ASSERT_TRUE(sources.SelectFiles(dir.path(), QString(), false));
    // FileDialogOpen is set only while the dialog runs.
    EXPECT_FALSE(sources.FileDialogOpen);
    EXPECT_EQ(texts, (QStringList{"Creating preview ...", "No preview available"}));
    EXPECT_EQ(sizes, (QStringList{"Image size: 400 x 400 px", ""}));
    EXPECT_EQ(sources.FileList, (QStringList{big, small, text}));
    EXPECT_EQ(sources.SourceKind, TImageSources::SOURCE_FILES);

    // Cancelled: nothing changes.
    sources.SourceKind = TImageSources::SOURCE_CLIPBOARD;
    // Returning false acts as Cancel.
    sources.ExecuteDialog = [&](TOpenPictDialog &dialog) {
        EXPECT_FALSE(dialog.AllowMultiSelect);
        // With no folder given, the dialog opens in the folder of the file name passed.
        EXPECT_EQ(dialog.Dialog()->directory().absolutePath(), dir.path());
        return false;
    };
    EXPECT_FALSE(sources.SelectFiles(QString(), small, true));
    EXPECT_EQ(sources.FileList, (QStringList{big, small, text}));
    EXPECT_EQ(sources.SourceKind, TImageSources::SOURCE_CLIPBOARD);
    // The classic dialog's text for several files: the first one counts.
    EXPECT_EQ(TImageSources::FirstSelectedFile(big), big);
    // A folder followed by quoted names yields the first quoted name joined to the folder. A path
    // to nothing yields an empty string.
    EXPECT_EQ(TImageSources::FirstSelectedFile(dir.path() + QStringLiteral("/\"small.bmp\" \"big.bmp\"")), small);
    EXPECT_TRUE(TImageSources::FirstSelectedFile(QStringLiteral("/nowhere")).isEmpty());
}

// ------------------------------------------------------------------ screenshot

// The Select Image Area dialog as a user meets it: shown on the white
// picture with OK disabled, it starts the read, shows the bands as they
// come, and is confirmed (or cancelled) by the user.
class TAnsweringAreaDialog : public IImageAreaDialog {
public:
    // Set by the fixture; OpenImage starts the read through it.
    TImageSources *sources = nullptr;
    // The manual clock that PumpUntil advances while the dialog waits.
    ManualLinkTime *clock = nullptr;
    int userAnswer = IDOK;        // pressed once the picture is complete
    int cancelAfterRows = -1;     // the user cancels once this many rows arrived
    QImage picture;
    bool prepared = false;
    bool okEnabled = true;
    // 0 while the dialog is open; any nonzero value ends the wait.
    int modalResult = 0;
    // Rows reported through UpdatePreview, summed across bands.
    int rowsSeen = 0;
    // Counts the second OpenImage calls, which come only once the read completes.
    int reopened = 0;
    bool shown = false;
    QString stored;

    void PrepareScreenshot() override { prepared = true; }
    void EnableOk(bool enabled) override { okEnabled = enabled; }
    void SetModalResult(int result) override { modalResult = result; }
    QImage &ScreenshotPicture() override { return picture; }
    // Counts the rows as they arrive. Once cancelAfterRows is reached, it cancels as a user would,
    // unless a result is already set.
    void UpdatePreview(int top, int count) override
    {
        EXPECT_GE(top, 0);
        rowsSeen += count;
        if (cancelAfterRows >= 0 && rowsSeen >= cancelAfterRows && modalResult == 0)
            modalResult = IDCANCEL;
    }
    // Called twice per screenshot. The first call shows the white placeholder and runs the modal
    // wait. The second comes from inside that wait once the read is complete.
    int OpenImage(const QString &fileName) override
    {
        if (shown) {
            // Complete: the read picture goes into the file, then shows.
            ++reopened;
            // The picture is stored only while OK is enabled, which it is after a completed read.
            if (okEnabled) {
                QSaveFile file(fileName);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                EXPECT_TRUE(QImageWriter(&file, "bmp").write(picture));
                EXPECT_TRUE(file.commit());
                stored = fileName;
            }
            return 0;
        }
        shown = true;
        picture = QImage(fileName).convertToFormat(QImage::Format_RGB32);
        EXPECT_FALSE(picture.isNull());
        modalResult = 0;
        // Only when the sources have disabled OK does the dialog start the read, as opening it
        // would.
        if (!okEnabled)
            sources->StartScreenshotRead();
        // Waits up to 600000 on the manual clock for a cancel or the completion call. Meanwhile
        // the scripted panel delivers its bands.
        PumpUntil(*clock, [&] { return modalResult != 0 || reopened > 0; }, 600000);
        // With no cancel, the user's answer is given once the picture is complete.
        if (modalResult == 0)
            modalResult = userAnswer;
        shown = false;
        return modalResult;
    }
};

class ScreenshotSource : public DisplaySessionFixture {
protected:
    QTemporaryDir dir;
    TDevice device;
    TEEProm eeprom{device};
    TImageSources sources{eeprom};
    TAnsweringAreaDialog dialog;
    QString folder;

    void SetUp() override
    {
        DisplaySessionFixture::SetUp();
        folder = dir.filePath(QStringLiteral("temp"));
        QDir().mkpath(folder);
        sources.Options = [this] {
            TImportOptions o;
            o.TempGraphPath = folder;
            return o;
        };
        // Wires the sources and the dialog to each other, and to the session and clock from
        // DisplaySessionFixture.
        sources.Dialog = &dialog;
        sources.Session = session.get();
        dialog.sources = &sources;
        dialog.clock = &clock;
    }
};

TEST_F(ScreenshotSource, ConfirmedScreenshotBecomesOneFile)
{
    ScriptedDisplay &display = UseDisplay(40, 12, true, 3, 38, "4.10");
    std::vector<uint16_t> pixels(40 * 12);
    // Pixel values of i × 37 vary, so the stored image cannot match the white placeholder.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint16_t(i * 37);
    display.SetFrame(pixels);
    int progressOff = 0;
    // Counts the progress reports of -1.
    sources.ScreenshotProgress = [&](int percent) { progressOff += percent == -1; };
    // Records whether the session had its own screenshot handler, so the test can check it is
    // restored after the read.
    const auto before = session->OnScreenshotProgress ? 1 : 0;

    ASSERT_TRUE(sources.ReceiveScreenshot(40, 12));
    EXPECT_TRUE(dialog.prepared);
    // All 12 rows arrived, and the dialog was reopened once, on completion.
    EXPECT_EQ(dialog.rowsSeen, 12);
    EXPECT_EQ(dialog.reopened, 1);
    EXPECT_GE(progressOff, 1);
    EXPECT_EQ(sources.SourceKind, TImageSources::SOURCE_SCREENSHOT);
    ASSERT_EQ(sources.FileList.size(), 1);
    // The file the dialog wrote is the single temporary name recorded.
    EXPECT_EQ(sources.FileList[0], dialog.stored);
    EXPECT_EQ(TempNames(folder), QStringList{QStringLiteral("vtg_00000.bmp")});
    const QImage file = QImage(sources.FileList[0]).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(file, dialog.picture);
    EXPECT_NE(file.pixel(39, 11), 0xFFFFFFFFu); // no longer the white placeholder
    // The session's own screenshot event is back.
    EXPECT_EQ(session->OnScreenshotProgress ? 1 : 0, before);
    EXPECT_TRUE(ui.texts.isEmpty()) << ui.texts.join("|").toStdString();
}

TEST_F(ScreenshotSource, CancelledScreenshotStopsTheReadAndLeavesNothing)
{
    UseDisplay(30, 6, true, 3, 38, "4.10");
    // The dialog cancels once 2 rows have arrived.
    dialog.cancelAfterRows = 2;
    sources.FileList = {QStringLiteral("earlier")};
    // A cancel returns false and clears FileList instead of keeping the earlier entry.
    EXPECT_FALSE(sources.ReceiveScreenshot(30, 6));
    EXPECT_TRUE(sources.FileList.isEmpty());
    // The read must still end. After that, fewer than 6 rows were seen, there was no reopen and no
    // file exists.
    ASSERT_TRUE(WaitFinished());
    EXPECT_LT(dialog.rowsSeen, 6);
    EXPECT_EQ(dialog.reopened, 0);
    EXPECT_EQ(TempNames(folder), QStringList());

    // No session or no dialog: nothing taken.
    sources.Session = nullptr;
    EXPECT_FALSE(sources.ReceiveScreenshot(30, 6));
    EXPECT_EQ(TempNames(folder), QStringList());
    // A size the panel cannot have: refused before anything is made.
    sources.Session = session.get();
    ui.texts.clear();
    // A 5000-wide size gives one message before the dialog is opened.
    EXPECT_FALSE(sources.ReceiveScreenshot(5000, 10));
    EXPECT_EQ(ui.texts.size(), 1);
    // The picture keeps the 30-pixel width from the cancelled read.
    EXPECT_EQ(dialog.picture.width(), 30); // the dialog was never opened on it
    EXPECT_EQ(TempNames(folder), QStringList());
}

} // namespace
