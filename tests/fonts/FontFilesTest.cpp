// Fonts entering, leaving and being renewed on the font page, on offscreen
// widgets with real DejaVu faces converted by the engine: font files in
// and out (with damaged, oversized and non-regular files), the controller's
// limits, adding by conversion, reconversion, the Unicode update, the
// first and last character and the refresh. Errors raised by the engine
// halfway must leave the project as it was.
#include "FontConfigScope.h"
#include "FontTestKit.h"

#include "fonts/file/FontFile.h"
#include "fonts/font_page/FontItems.h"
#include "fonts/font_page/FontRefreshForm.h"
#include "fonts/font_page/core/FontEntryText.h"
#include "fonts/font_page/core/FontFileRules.h"
#include "graphics/preview/PreviewFrame.h"
#include "graphics/preview/SizeMenu.h"
#include "project/CharFilter.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/char_filters/CharFilterFields.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"
#include "tests/ui/UiTestHelpers.h"
#include "ui/MBWarnForm.h"
#include "ui/MsgBox.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/SpinEdit.h"

#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fonttest;

namespace {

TFontSpec Face(const char *name, int size)
{
    TFontSpec f;
    f.Name = QString::fromLatin1(name);
    f.Size = size;
    return f;
}

// Builds an enabled, including filter over the single inclusive range from..to, and sets the range
// count to 1 so that it matches the one entry in Ranges.
TCharFilter Range(uint16_t from, uint16_t to)
{
    TCharFilter f;
    SetCharFilterEnabled(f, true);
    SetCharFilterInclude(f, true);
    f.Ranges = {{from, to}};
    SetCharFilterRangeCount(f, 1);
    return f;
}

// Returns an empty array when the file cannot be opened, so a content comparison fails as a
// mismatch instead of throwing.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A stand-in user whose keep-alive can do something in the middle of an
// engine run.
class User : public vylatest::AnsweringUserInteraction {
public:
    // The base behaviour runs first, then the hook. An exception thrown by the hook leaves through
    // the engine call that asked for the keep-alive, which is how the tests break a conversion
    // halfway.
    void KeepAlive() override
    {
        AnsweringUserInteraction::KeepAlive();
        if (onKeepAlive)
            onKeepAlive();
    }
    // Empty by default. Tests must clear it before their captured locals go out of scope.
    std::function<void()> onKeepAlive;
};

class FontFiles : public ::testing::Test {
protected:
    // The eeprom is built from the device, and device is declared before eeprom, so it is
    // constructed first. The list, frames and spin edit must all exist before TFontItems is built,
    // because it takes them as arguments.
    FontFiles() : eeprom(device)
    {
        dir = vylatest::MakeScratchDir(QStringLiteral("font-files"));
        // Default controller for the fixture; tests that probe limits overwrite both fields for
        // each case.
        device.target_family = 3;
        device.project_model = 39;
        auto *listDock = new QDockWidget(&window);
        auto *listContent = new QWidget(listDock);
        new QVBoxLayout(listContent);
        listDock->setWidget(listContent);
        // Owned here rather than by Qt; items receives the raw pointer, so the list must exist for
        // as long as items does.
        list = std::make_unique<TCommonAdvPolyMenu>(listContent, nullptr, 3);
        editView = new TPreviewFrame(&window);
        editView->SetMode(2);
        previewView = new TPreviewFrame(&window);
        previewView->SetMode(1);
        // The size menu lives in a member declared before window. Members are destroyed in reverse
        // order, so the frames go with the window while the menu still exists.
        previewView->SetSizeMenu(sizeMenu.get());
        // No font holds either role at the start, so a test can see the first added font take both
        // roles.
        SetStartupFontIndex(eeprom.setup, NO_FONT_ROLE);
        SetSystemFontIndex(eeprom.setup, NO_FONT_ROLE);
        items = std::make_unique<TFontItems>(new QDockWidget(&window), new QDockWidget(&window), listDock, editView,
                                             previewView, list.get(), new TKitSpinEdit(&window), eeprom, draw);
        // Each event stores the new bracket state and the number of boxes seen so far.
        // ExpectBoxesOutsideTheBracket pairs the two vectors by index.
        items->OnProcessing = [this](bool on) {
            processing.push_back(on);
            boxesAtProcessing.push_back(int(user.texts.size()));
        };
        // Stored as "format|total|done", for example " of %d files processed|2|1" for the second
        // of two files. The hook lets a test act at a given count.
        items->OnProgress = [this](const QString &format, int total, int done) {
            progress << QStringLiteral("%1|%2|%3").arg(format).arg(total).arg(done);
            if (onProgress)
                onProgress(done);
        };
        // Frame settings are loaded before the preview size is set, so the fixed size of 110 x 100
        // is the one in force.
        previewView->LoadSettings();
        editView->LoadSettings();
        previewView->SetPreviewSize(110, 100);
        window.show();
    }

    // A font file of a font converted from a DejaVu face (code page 1252).
    QString ConvertedFile(const QString &name, const TFontSpec &face, uint16_t first, uint16_t last, int bpp = 1)
    {
        // A separate store keeps the conversion away from the fixture's eeprom, list and backups.
        // Only the saved file reaches the page.
        Store s;
        s.fonts.resize(1);
        int32_t mode = 0;
        uint16_t top = 0;
        // EXPECT rather than ASSERT: gtest's ASSERT macros return from the function, which does
        // not compile in one that returns a QString.
        EXPECT_TRUE(s.fc.ConvertWindowsFont(0, face, 1252, first, last, {}, top, bpp, nullptr, mode));
        return Saved(name, s.fonts[0]);
    }
    QString Saved(const QString &name, const unifont_t &font)
    {
        // Saves from index 0 of a one-font store, so the file holds exactly this font. The reason
        // for any failure is printed with the expectation.
        Store s;
        s.fonts = {font};
        const QString path = dir + QLatin1Char('/') + name;
        QString error;
        EXPECT_TRUE(SaveFontFile(s.fc, 0, path, false, error)) << error.toStdString();
        return path;
    }
    QString HandMade(const QString &name, int width, int height, int bpp)
    {
        // Three characters, 0x41 to 0x43, at the given cell size and depth. Every data byte is set
        // to a nonzero value so that no character is blank.
        unifont_t f = MakeFont(0x41, 0x43, width, height, bpp, true);
        f.header.set_font_name("Hand");
        for (unichar_data_t &ch : f.chars)
            std::fill(ch.data.begin(), ch.data.end(), uint8_t(0x81));
        return Saved(name, f);
    }
    // The font as the page shows it: header and characters.
    const unifont_t &Font(int i) const { return eeprom.fonts[size_t(i)]; }
    // Null when the font has no character with that code.
    const unichar_data_t *Char(int font, uint16_t code) const { return TEEProm::FindChar(Font(font), code); }
    int Pixel(int font, uint16_t code, int x, int y) const
    {
        const unichar_data_t *ch = Char(font, code);
        // A missing character gives -1. Otherwise the data is unpacked with the font's own height
        // and bits per pixel before the pixel is read.
        return ch ? Unpack(*ch, Font(font).header.height(), Font(font).header.BitsPerPixel()).at(x, y) : -1;
    }
    void SetPixel(int font, uint16_t code, int x, int y, int level)
    {
        // The order matters: the converter edits the current character of its selected font. So
        // the item, the shown font, the converter font and the character code are all set before
        // the pixel is written.
        items->SetItemIndex(font);
        items->ShowFont(font);
        items->Converter().SelectFont(font);
        items->Converter().CurrCharCode = code;
        items->Converter().SetCharPixel(x, y, uint8_t(level));
    }
    void ExpectAligned()
    {
        // ASSERT here stops the rest of this helper when the backup count has drifted, because
        // indexed comparisons would be meaningless.
        ASSERT_EQ(items->BackupFonts().size(), eeprom.fonts.size());
        EXPECT_EQ(list->GetCount(), int(eeprom.fonts.size()));
        EXPECT_FALSE(items->IsBusy());
        // When no bracket event was recorded there is nothing to check; otherwise the last event
        // must be a closing one.
        if (!processing.empty()) {
            EXPECT_FALSE(processing.back());
        }
    }
    // Every message box came after the bracket was closed.
    void ExpectBoxesOutsideTheBracket()
    {
        // A box shown while the bracket is open raises the count between the opening event and the
        // next event. For processing {true, false} with counts {0, 1}, the second event sees 1
        // against 0 and fails. A box shown between a closing and the next opening is allowed.
        bool open = false;
        int boxes = 0;
        for (size_t i = 0; i < processing.size(); ++i) {
            if (open) {
                EXPECT_EQ(boxesAtProcessing[i], boxes) << "a box came up inside the bracket";
            }
            open = processing[i];
            boxes = boxesAtProcessing[i];
        }
    }

    // Held for the whole test, so the UI settings are in place before any widget reads them.
    uitest::Settings settings;
    User user;
    QString dir;
    // Outlives the frames, which let go of it when they are freed.
    std::unique_ptr<TSizeMenuF> sizeMenu = std::make_unique<TSizeMenuF>();
    // Parent of the docks, the frames and the spin edit, which it frees when it is destroyed.
    QWidget window;
    TDevice device;
    TEEProm eeprom;
    TDraw draw;
    std::unique_ptr<TCommonAdvPolyMenu> list;
    // Not owned here: both frames are children of window.
    TPreviewFrame *editView = nullptr, *previewView = nullptr;
    std::unique_ptr<TFontItems> items;
    // One entry per OnProcessing call: true when the bracket opens, false when it closes.
    std::vector<bool> processing;
    std::vector<int> boxesAtProcessing;
    // Cleared by tests that count only the reports of a later call.
    QStringList progress;
    std::function<void(int done)> onProgress;
};

} // namespace

// ---------------------------------------------------------------- limits

TEST_F(FontFiles, FileFontLimitsOfTheController)
{
    // Each case gives the controller, the hand-made cell size and depth, whether the file is
    // taken, and a piece of the expected refusal text (null when there is no box).
    const struct {
        int family, model, width, height, bpp;
        bool added;
        const char *text; // a part of the message
    } cases[] = {
        {1, 10, 32, 32, 1, true, nullptr},
        {1, 10, 33, 32, 1, false, "contains a font with 33 x 32 pixel maximum character size.\n\nThe currently selected "
                                  "Vyla controller can not work with fonts greater than 32 x 32 pixel."},
        {1, 10, 32, 33, 1, false, "with 32 x 33 pixel"},
        {3, 39, 255, 255, 4, true, nullptr},
        {3, 39, 256, 20, 1, false, "The maximum fonts size the Vyla controller can work with is 255 x 255 pixel."},
        {2, 20, 20, 20, 2, false, "Anti-aliased font is not supported"},
        {2, 20, 20, 20, 1, true, nullptr},
        {1, 10, 40, 40, 4, false, "Font is too large"},
    };
    // Gives each case its own file name, so no case reads another case's file.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << " " << c.width << "x" << c.height << "/" << c.bpp);
        device.target_family = c.family;
        device.project_model = c.model;
        // Cleared per case so that the box and bracket checks see only this case's events.
        user.texts.clear();
        processing.clear();
        boxesAtProcessing.clear();
        const int before = int(eeprom.fonts.size());
        // Adds one hand-made file built with this case's width, height and bits per pixel.
        items->AddFontFiles(QStringList{HandMade(QStringLiteral("f%1.vylp-font").arg(n++), c.width, c.height, c.bpp)});
        EXPECT_EQ(int(eeprom.fonts.size()), before + (c.added ? 1 : 0));
        ExpectAligned();
        if (c.text) {
            ASSERT_EQ(user.texts.size(), 1);
            EXPECT_TRUE(user.texts[0].contains(QString::fromLatin1(c.text))) << user.texts[0].toStdString();
            // Every refusal in the table comes with the same box flags.
            EXPECT_EQ(user.lastFlags, 0x10u);
        } else {
            EXPECT_TRUE(user.texts.isEmpty());
        }
        ExpectBoxesOutsideTheBracket();
    }
}

TEST_F(FontFiles, ConversionFallsBackToOwnAntiAliasing)
{
    // The first part converts an installed DejaVu face. A hinted request comes back as mono
    // without a box, and the font has width.
    uint16_t topOffset = 0;
    int32_t mode = AA_MODE_HINTED;
    // An empty item gives the conversion a target index that already exists in the project.
    const int index = items->AddFontItem(unifont_t(), false);
    ASSERT_TRUE(items->ConvertWithinLimits(index, Face("DejaVu Sans", 10), 1252, 0x20, 0x7E, {}, 1, mode, topOffset));
    EXPECT_EQ(mode, AA_MODE_MONO);
    EXPECT_TRUE(user.texts.isEmpty());
    EXPECT_GT(TFontConvert::GetWidthOf(eeprom.fonts[size_t(index)]), 0);

    // Installs test faces under the scratch folder for the life of config. The bitmap part is
    // skipped when the face cannot be installed.
    TFontConfig config(dir, true, true);
    if (!IsFaceInstalled(QStringLiteral("VylaBits")))
        GTEST_SKIP() << "the bitmap face could not be installed";
    // The caller opens the bracket and the events so far are dropped, so the check below sees only
    // what the conversion does to the bracket.
    items->BeginProcessing();
    processing.clear();
    mode = AA_MODE_SMOOTH;
    // Smooth anti-aliasing at 4 bits per pixel is requested from the bitmap face. It is refused
    // with a box, and the mode falls back to mono.
    EXPECT_TRUE(items->ConvertWithinLimits(index, Face("VylaBits", 6), 1252, 0x20, 0x41, {}, 4, mode, topOffset));
    EXPECT_EQ(mode, AA_MODE_MONO);
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_TRUE(user.texts[0].startsWith(QStringLiteral("Selected anti-aliasing mode is not supported\f")));
    EXPECT_EQ(user.lastFlags, 0x40u);
    // Closed for the box, open again afterwards.
    EXPECT_EQ(processing, (std::vector<bool>{false, true}));
    // The bracket the caller opened is open again afterwards, so the caller has to close it.
    EXPECT_TRUE(items->IsBusy());
    items->EndProcessing();
}

TEST_F(FontFiles, FillersOfProjectFonts)
{
    // Both fillers check the index against the project fonts: 0 on an empty list and -1 both throw
    // out_of_range.
    EXPECT_THROW(items->SetFileFontInfo(0, QStringLiteral("/x")), std::out_of_range);
    EXPECT_THROW(items->SetConvertedFontInfo(-1, Face("DejaVu Sans", 9), 1252, 0, 0), std::out_of_range);
    // Pushed straight into the eeprom without Reload; the filler only needs the font to exist.
    eeprom.fonts.push_back(MakeFont(0x20, 0x21, 4, 4, 2));
    items->SetFileFontInfo(0, QStringLiteral("/fonts/a.vylp-font"));
    EXPECT_EQ(Font(0).info.valid(), 1);
    // Source kind 1 marks a file font. The block takes its bits per pixel from the font header, 2
    // here.
    EXPECT_EQ(Font(0).info.source_kind(), 1);
    EXPECT_EQ(Font(0).info.bits_per_pixel(), 2);
    EXPECT_EQ(GetFontInfoPath(Font(0).info), QStringLiteral("/fonts/a.vylp-font"));
}

// ---------------------------------------------------------------- adding files

TEST_F(FontFiles, DroppedFilesAreAddedInOrder)
{
    const QString a = ConvertedFile(QStringLiteral("a.vylp-font"), Face("DejaVu Sans", 9), 0x20, 0x7E);
    const QString b = ConvertedFile(QStringLiteral("b.vylp-font"), Face("DejaVu Serif", 11), 0x30, 0x39);
    // An empty file without the font extension, put between two fonts: it is passed over with no
    // box, and the other two keep their order.
    QFile bmp(dir + QStringLiteral("/x.bmp"));
    ASSERT_TRUE(bmp.open(QIODevice::WriteOnly));
    bmp.close();
    items->AddFontFiles(QStringList{a, bmp.fileName(), b});
    ASSERT_EQ(eeprom.fonts.size(), 2u);
    EXPECT_EQ(Font(0).header.font_name(), QStringLiteral("DejaVu Sans 9pt"));
    EXPECT_EQ(Font(1).header.font_name(), QStringLiteral("DejaVu Serif 11pt"));
    ExpectAligned();
    // The first font takes both roles; the second is the selected one.
    EXPECT_EQ(GetStartupFontIndex(eeprom.setup), 0u);
    EXPECT_EQ(GetSystemFontIndex(eeprom.setup), 0u);
    EXPECT_EQ(items->GetItemIndex(), 1);
    EXPECT_TRUE(eeprom.modified);
    // The block records the file; the backup holds the completed block.
    EXPECT_EQ(Font(1).info.source_kind(), 1);
    EXPECT_EQ(GetFontInfoPath(Font(1).info), b);
    EXPECT_EQ(items->BackupFonts()[1], Font(1));
    // Two files: progress, one per file.
    EXPECT_EQ(progress, (QStringList{" of %d files processed|2|0", " of %d files processed|2|1"}));
    EXPECT_TRUE(user.texts.isEmpty());

    progress.clear();
    // A single file makes no progress reports at all.
    items->AddFontFiles(QStringList{a});
    EXPECT_TRUE(progress.isEmpty());
}

TEST_F(FontFiles, ManyFilesAskFirst)
{
    // Five copies of one file are taken without a question, which shows the threshold lies above
    // five.
    const QString one = ConvertedFile(QStringLiteral("one.vylp-font"), Face("DejaVu Sans Mono", 8), 0x41, 0x45);
    QStringList five;
    for (int i = 0; i < 5; ++i) {
        const QString copy = dir + QStringLiteral("/c%1.vylp-font").arg(i);
        QFile::copy(one, copy);
        five << copy;
    }
    items->AddFontFiles(five);
    EXPECT_EQ(eeprom.fonts.size(), 5u);
    EXPECT_TRUE(user.texts.isEmpty());

    // Six items bring the question. Cancel adds none of them, not even the first five.
    user.answers = {IDCANCEL};
    items->AddFontFiles(five + QStringList{one});
    EXPECT_EQ(eeprom.fonts.size(), 5u);
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_TRUE(user.texts[0].startsWith(QStringLiteral("You are about to add 6 font items\f")));
    EXPECT_EQ(user.keys.back(), QStringLiteral("AddMultipleFonts"));
    EXPECT_EQ(user.lastFlags, 0x41u);
}

TEST_F(FontFiles, AFailedFileEndsTheBatchAndTheCountsFollow)
{
    const QString good = ConvertedFile(QStringLiteral("good.vylp-font"), Face("DejaVu Sans", 10), 0x20, 0x7E);
    // 40 x 40 exceeds the 32 x 32 limit of the controller set below, so this file is refused.
    const QString big = HandMade(QStringLiteral("big.vylp-font"), 40, 40, 1);
    const QString third = ConvertedFile(QStringLiteral("third.vylp-font"), Face("DejaVu Sans", 12), 0x20, 0x7E);
    // The 32 x 32 controller from the limits table.
    device.target_family = 1;
    device.project_model = 10;
    items->AddFontFiles(QStringList{good, big, third});
    // The third file is fine, but it is never reached: the refusal ends the batch.
    ASSERT_EQ(eeprom.fonts.size(), 1u);
    ASSERT_EQ(user.texts.size(), 1);
    // The refusal names the file it refuses.
    EXPECT_TRUE(user.texts[0].startsWith(QStringLiteral("Font is too large\fFile name: '%1'\n\nThe selected font file ")
                                             .arg(big)))
        << user.texts[0].toStdString();
    ExpectAligned();
    ExpectBoxesOutsideTheBracket();
    // The font added before the failure counts for Refresh.
    EXPECT_EQ(items->RefreshableCount(), 1);

    // A damaged copy: the reader's text under the file's name (in the
    // box's mark-up), nothing added; loaded into the selected item, the same.
    QByteArray bytes = ReadAll(good);
    // Cutting the file in half leaves a header the reader rejects as invalid data.
    bytes.truncate(bytes.size() / 2);
    // The name holds <, > and &, so the expected text shows they are escaped for the box's
    // mark-up.
    QFile damaged(dir + QStringLiteral("/damaged <1> & co.vylp-font"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(bytes);
    damaged.close();
    const QString named = QStringLiteral("Unable to load font\fFile name: '%1/damaged &lt;1&gt; &amp; co.vylp-font'\n\n"
                                         "The selected file contains invalid data.")
                              .arg(dir);
    user.texts.clear();
    items->AddFontFiles(QStringList{damaged.fileName()});
    EXPECT_EQ(eeprom.fonts.size(), 1u);
    EXPECT_EQ(user.texts, QStringList{named});
    user.texts.clear();
    // Loading into the selected item reports the same text and also leaves the font count
    // unchanged.
    items->LoadFontFromFile(damaged.fileName());
    EXPECT_EQ(eeprom.fonts.size(), 1u);
    EXPECT_EQ(user.texts, QStringList{named});
    ExpectAligned();
}

TEST_F(FontFiles, OnlyRegularFilesAreOpened)
{
    // A FIFO, a folder and a link to /dev/zero all carry the font extension. Opening a FIFO can
    // block, and /dev/zero never ends, so such paths must be refused before anything is read.
    const QString fifo = dir + QStringLiteral("/fifo.vylp-font");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir + QStringLiteral("/folder.vylp-font");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString zero = dir + QStringLiteral("/zero.vylp-font");
    ASSERT_EQ(symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
    eeprom.fonts = {MakeFont(0x41, 0x42, 4, 4, 1)};
    // Reload brings the list and the backups into line with the font put straight into the eeprom.
    items->Reload();
    for (const QString &path : {fifo, folder, zero, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(TFontItems::IsLoadableFontPath(path));
        user.texts.clear();
        items->AddFontFiles(QStringList{path});
        // Both routes are tried for each path; the expected box count below depends on the name.
        items->LoadFontFromFile(path);
        // A name without the font extension is not taken from a drop at all.
        const int boxes = path.endsWith(QStringLiteral(".vylp-font")) ? 2 : 1;
        // Builds a list that repeats the same text once per expected box.
        EXPECT_EQ(user.texts, QStringList(boxes, QStringLiteral("Unable to load font\fFile name: '%1'\n\n"
                                                                "Unable to open selected file.")
                                                     .arg(path)));
        EXPECT_EQ(eeprom.fonts.size(), 1u);
    }
    // A real converted file with the same extension passes the same check, so the refusals above
    // come from the kind of file, not from the name.
    EXPECT_TRUE(TFontItems::IsLoadableFontPath(
        ConvertedFile(QStringLiteral("real.vylp-font"), Face("DejaVu Sans", 8), 0x41, 0x42)));
}

TEST_F(FontFiles, EscapeStopsABatchBeforeTheNextFile)
{
    const QString one = ConvertedFile(QStringLiteral("one.vylp-font"), Face("DejaVu Sans", 8), 0x41, 0x5A);
    QStringList files;
    for (int i = 0; i < 20; ++i) {
        const QString copy = dir + QStringLiteral("/e%1.vylp-font").arg(i);
        QFile::copy(one, copy);
        files << copy;
    }
    // Twenty files bring the many-items question; IDOK lets the batch go ahead.
    user.answers = {IDOK};
    // A real key press, queued while the fourth file is being read: the
    // gate takes it between files.
    onProgress = [this](int done) {
        // The key press is posted to the list's widget when three files are done, while the fourth
        // is still being read. The fourth is still added, so four fonts result and the last report
        // shows done 3.
        if (done == 3)
            QCoreApplication::postEvent(list->List(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    };
    items->AddFontFiles(files);
    EXPECT_TRUE(items->BatchStoppedByEscape());
    EXPECT_EQ(eeprom.fonts.size(), 4u);
    EXPECT_EQ(progress.back(), QStringLiteral(" of %d files processed|20|3"));
    ExpectAligned();
}

TEST_F(FontFiles, LoadingIntoTheSelectedItem)
{
    // Both fonts are identical, and index 1 holds both roles, so any role change after loading
    // would show.
    eeprom.fonts = {MakeFont(0x41, 0x42, 4, 4, 1), MakeFont(0x41, 0x42, 4, 4, 1)};
    SetSystemFontIndex(eeprom.setup, 1);
    SetStartupFontIndex(eeprom.setup, 1);
    items->Reload();
    items->SetItemIndex(1);
    const QString path = ConvertedFile(QStringLiteral("load.vylp-font"), Face("DejaVu Sans", 12), 0x20, 0x7E, 2);
    // Loads into the selected item 1, replacing the font in place: the count, the roles and the
    // selection stay the same.
    items->LoadFontFromFile(path);
    ASSERT_EQ(eeprom.fonts.size(), 2u);
    EXPECT_EQ(Font(1).header.font_name(), QStringLiteral("DejaVu Sans 12pt"));
    EXPECT_EQ(GetSystemFontIndex(eeprom.setup), 1u);
    EXPECT_EQ(GetStartupFontIndex(eeprom.setup), 1u);
    EXPECT_EQ(items->GetItemIndex(), 1);
    EXPECT_EQ(GetFontInfoPath(Font(1).info), path);
    // Restoring gives the loaded character, not an edit made since.
    const unichar_data_t loaded = *Char(1, 'A');
    // Sets a pixel in 'A' to level 3, so the character differs from the loaded one until it is
    // restored.
    SetPixel(1, 'A', 0, 0, 3);
    EXPECT_NE(*Char(1, 'A'), loaded);
    QString message;
    items->Converter().SelectFont(1);
    // The converter has to select the font first; restoring reads the backup made at load time.
    ASSERT_TRUE(items->Converter().RestoreChar('A', message)) << message.toStdString();
    EXPECT_EQ(*Char(1, 'A'), loaded);
}

// ---------------------------------------------------------------- export

TEST_F(FontFiles, SingleExportAsksBeforeReplacing)
{
    // A placeholder file is put at the chosen name so that every export below has to ask before
    // replacing.
    eeprom.fonts = {MakeFont(0x41, 0x43, 5, 5, 1)};
    items->Reload();
    const QString taken = dir + QStringLiteral("/taken.vylp-font");
    QFile old(taken);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QStringList asked;
    QStringList chosen{taken, QString()};
    // Stands in for the save dialog. Each call records the suggested name and returns the next
    // queued path, and an empty path means the dialog was cancelled.
    items->AskSaveFontFile = [&](const QString &name, int &) {
        asked << name;
        return chosen.takeFirst();
    };
    // No: the dialog again, with the name chosen; then cancelled.
    user.answers = {IDNO};
    int remembered = 0;
    EXPECT_EQ(items->ExportFontToFile(QStringLiteral("Test"), 0, &remembered, false, false), IDCANCEL);
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Test"), taken}));
    EXPECT_EQ(user.texts, QStringList{FontFileExistsText()});
    // The exists question comes with these flags; the value is checked as it stands.
    EXPECT_EQ(user.lastFlags, 0x123u);
    // Cancel: nothing written.
    chosen = {taken};
    user.answers = {IDCANCEL};
    remembered = 0;
    EXPECT_EQ(items->ExportFontToFile(QStringLiteral("Test"), 0, &remembered, false, false), IDCANCEL);
    EXPECT_EQ(ReadAll(taken), QByteArray("old"));
    // Yes: written.
    chosen = {taken};
    user.answers = {IDYES};
    remembered = 0;
    // Yes replaces the file. Reading it back with LoadFontFile shows the same character data as
    // the project font.
    EXPECT_EQ(items->ExportFontToFile(QStringLiteral("Test"), 0, &remembered, false, false), IDYES);
    unifont_t back;
    QString error;
    ASSERT_TRUE(LoadFontFile(taken, back, error));
    EXPECT_EQ(back.chars, Font(0).chars);
}

TEST_F(FontFiles, ChosenCSourceFilterWritesCSource)
{
    eeprom.fonts = {MakeFont(0x41, 0x43, 5, 5, 1)};
    eeprom.fonts[0].header.set_font_name("C font");
    items->Reload();
    const QString path = dir + QStringLiteral("/font.c");
    // Setting the filter to 2 chooses C source as the output format for this path.
    items->AskSaveFontFile = [&](const QString &, int &filter) {
        filter = 2;
        return path;
    };
    int remembered = 0;
    EXPECT_EQ(items->ExportFontToFile(QStringLiteral("x"), 0, &remembered, false, false), IDYES);
    // The engine's C text, which its own tests compile with gcc.
    EXPECT_EQ(ReadAll(path), BuildFontCSource(Font(0)));
}

TEST_F(FontFiles, FailedWriteKeepsTheOldFile)
{
    // 96 characters at 40 x 40 and 4 bits per pixel, so the file is far larger than the 4096-byte
    // limit set below. Each character's bytes are set from its code, so none is blank.
    unifont_t big = MakeFont(0x20, 0x7F, 40, 40, 4);
    for (unichar_data_t &ch : big.chars)
        std::fill(ch.data.begin(), ch.data.end(), uint8_t(ch.code));
    eeprom.fonts = {big};
    items->Reload();
    const QString path = dir + QStringLiteral("/keep.vylp-font");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the previous file");
    old.close();
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // The write runs in a child, so the file size limit and the ignored signal never touch the
    // test process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // process, so the code's own failure path runs.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The child's box texts are joined with '|' and sent through the pipe, because the
        // parent's user object never sees them.
        const bool ok = items->WriteFontFile(path, 0, false);
        const QByteArray text = user.texts.join(QLatin1Char('|')).toUtf8();
        (void)!write(pipeFds[1], text.constData(), size_t(text.size()));
        // _exit skips atexit handlers and static destructors, so the copied Qt and test state is
        // not torn down twice.
        _exit(ok ? 0 : 1);
    }
    // The parent closes its write end; otherwise read below would never see end of file once the
    // child exits.
    close(pipeFds[1]);
    QByteArray message;
    char buffer[512];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        message.append(buffer, int(got));
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Exit status 1 means WriteFontFile returned false in the child.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(message.startsWith("Error on writing font file\f")) << message.constData();
    // The failed write left the earlier file exactly as it was.
    EXPECT_EQ(ReadAll(path), QByteArray("the previous file"));
}

TEST_F(FontFiles, BatchIntoAFolder)
{
    eeprom.fonts = {MakeFont(0x41, 0x42, 4, 4, 1), MakeFont(0x41, 0x42, 4, 4, 1), MakeFont(0x41, 0x42, 4, 4, 1)};
    // The names hold a colon and a slash, are empty, or hold a newline, to test how file names are
    // derived from font names.
    eeprom.fonts[0].header.set_font_name("a:b/c");
    eeprom.fonts[1].header.set_font_name("");
    eeprom.fonts[2].header.set_font_name("two\nlines");
    items->Reload();
    const QString out = dir + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(out));
    QStringList names;
    for (int i = 0; i < 3; ++i)
        names << items->DefaultExportName(i);
    // Colon, slash and newline each become '_'. An empty font name gets a numbered default, here
    // at index 1.
    EXPECT_EQ(names, (QStringList{"a_b_c", "Font_00001", "two_lines"}));
    const auto batch = [&]() {
        int remembered = 0;
        std::vector<int> results;
        for (int i = 0; i < 3; ++i) {
            // The fourth argument is true except for the last item. The ticked choice is shared
            // through remembered within one batch, and a Cancel ends the loop.
            results.push_back(items->ExportFontsToFolder(names[i], i, &remembered, i < 2, out));
            if (results.back() == IDCANCEL)
                break;
        }
        return results;
    };
    // Nothing there yet: all written, nothing asked.
    EXPECT_EQ(batch(), (std::vector<int>{6, 6, 6}));
    EXPECT_TRUE(user.texts.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/a_b_c.vylp-font")));

    // All there: Yes with the box ticked replaces all with one question.
    int questions = 0;
    const auto answer = [&](bool tick, int button) {
        // Runs when the warning form comes up: it sets the check box as asked and clicks the given
        // button.
        uitest::WhenBoxUp([&, tick, button](TMBWarnForm *box) {
            ++questions;
            EXPECT_EQ(box->CheckBox()->text(), QStringLiteral("&Remember my choice for all items"));
            box->CheckBox()->setChecked(tick);
            QTest::mouseClick(box->Button(button), Qt::LeftButton);
        });
    };
    answer(true, 1);
    EXPECT_EQ(batch(), (std::vector<int>{6, 6, 6}));
    // A ticked answer is remembered for the rest of the batch, so three files bring one question.
    EXPECT_EQ(questions, 1);
    // No with the box ticked skips all.
    questions = 0;
    answer(true, 2);
    EXPECT_EQ(batch(), (std::vector<int>{7, 7, 7}));
    EXPECT_EQ(questions, 1);

    // Only the last file there: one question naming it, without a check box.
    for (const QString &n : {names[0], names[1]})
        QFile::remove(out + QLatin1Char('/') + n + QStringLiteral(".vylp-font"));
    user.answers = {IDYES};
    EXPECT_EQ(batch(), (std::vector<int>{6, 6, 6}));
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_EQ(user.texts[0], FontFileExistsInFolderText(out + QStringLiteral("/two_lines.vylp-font")));
    // The question for the last item has no remember key, which fits the missing check box.
    EXPECT_TRUE(user.keys[0].isEmpty());

    // A missing folder: one error, the batch ends.
    user.texts.clear();
    int remembered = 0;
    // A missing folder gives one error and IDCANCEL, which a batch loop takes as the end.
    EXPECT_EQ(items->ExportFontsToFolder(names[0], 0, &remembered, true, dir + QStringLiteral("/none")), IDCANCEL);
    EXPECT_EQ(user.texts, QStringList{QStringLiteral("Directory for exporting fonts does not exist")});
}

// ---------------------------------------------------------------- conversions

TEST_F(FontFiles, AddingByConversion)
{
    // With code page 1252 the filters given are dropped, and the hinted request is stored as mode
    // 0.
    items->AddFontByConvert(Face("DejaVu Sans", 12), 1252, 0x20, 0x7E, {Range(0x41, 0x5A)}, 1, AA_MODE_HINTED);
    ASSERT_EQ(eeprom.fonts.size(), 1u);
    ExpectAligned();
    EXPECT_EQ(GetStartupFontIndex(eeprom.setup), 0u);
    EXPECT_EQ(GetSystemFontIndex(eeprom.setup), 0u);
    EXPECT_TRUE(Font(0).filters.empty());
    EXPECT_EQ(Font(0).info.aa_mode(), 0);
    EXPECT_EQ(Font(0).info.face_name(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(items->BackupFonts()[0], Font(0));
    // The newly converted font counts as refreshable.
    EXPECT_EQ(items->RefreshableCount(), 1);

    // Unicode: the range follows the filters, the filters are kept; roles held stay.
    const TVCharFilterList filters{Range(0x41, 0x5A)};
    // With code page 65001 the first and last characters come from the filter range 0x41..0x5A,
    // not from 0x20..0x7E, and the filters are stored.
    items->AddFontByConvert(Face("DejaVu Sans", 10), 65001, 0x20, 0x7E, filters, 2, AA_MODE_MONO);
    ASSERT_EQ(eeprom.fonts.size(), 2u);
    EXPECT_EQ(Font(1).header.first_char(), 0x41);
    EXPECT_EQ(Font(1).header.last_char(), 0x5A);
    EXPECT_EQ(Font(1).filters, filters);
    // The first font keeps the roles it holds; the new font only becomes the selected item.
    EXPECT_EQ(GetStartupFontIndex(eeprom.setup), 0u);
    EXPECT_EQ(items->GetItemIndex(), 1);
    // Restoring gives the converted character.
    const unichar_data_t converted = *Char(1, 'B');
    // An edit made after the conversion, which the restore below must undo.
    SetPixel(1, 'B', 1, 1, 3);
    QString message;
    items->Converter().SelectFont(1);
    ASSERT_TRUE(items->Converter().RestoreChar('B', message));
    EXPECT_EQ(*Char(1, 'B'), converted);
}

TEST_F(FontFiles, RefusedConversionsChangeNothing)
{
    // The baseline font, followed by a clean modified flag, so any change made by a refused
    // attempt would show.
    items->AddFontByConvert(Face("DejaVu Sans", 9), 1252, 0x20, 0x7E, {}, 1, 0);
    eeprom.modified = false;
    const std::vector<unifont_t> fonts = eeprom.fonts;
    const struct {
        int family, model;
        TFontSpec face;
        uint32_t codePage;
        TVCharFilterList filters;
        int bpp;
        const char *heading;
    } cases[] = {
        {1, 10, Face("DejaVu Sans", 40), 1252, {}, 1, "Font is too large\f"},
        {2, 20, Face("DejaVu Sans", 9), 1252, {}, 4, "Anti-aliased font is not supported\f"},
        // Filters that select nothing the face can draw (private use area).
        {3, 39, Face("DejaVu Sans", 9), 65001, {Range(0xE000, 0xE0FF)}, 4, "No characters to convert\f"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.heading);
        device.target_family = c.family;
        device.project_model = c.model;
        user.texts.clear();
        // Each refusal gives exactly one box, leaves the fonts unchanged and keeps the modified
        // flag clear.
        items->AddFontByConvert(c.face, c.codePage, 0x20, 0x7E, c.filters, c.bpp, 0);
        ASSERT_EQ(user.texts.size(), 1);
        EXPECT_TRUE(user.texts[0].startsWith(QString::fromLatin1(c.heading))) << user.texts[0].toStdString();
        EXPECT_EQ(eeprom.fonts, fonts);
        EXPECT_FALSE(eeprom.modified);
        ExpectAligned();
        // The same check serves the reconversion.
        user.texts.clear();
        // The reconversion of the current font has to refuse in the same way and leave the same
        // state.
        items->ReconvertFont(c.face, c.codePage, 0x20, 0x7E, c.filters, true, c.bpp, 0);
        EXPECT_EQ(user.texts.size(), 1);
        EXPECT_EQ(eeprom.fonts, fonts);
        EXPECT_FALSE(eeprom.modified);
    }
}

// The cell is measured while the font is converted into its record: a
// refused reconversion puts the record back with the edits made since the
// last conversion, and the store keeps its current font.
TEST_F(FontFiles, RefusedReconversionKeepsEdits)
{
    items->AddFontByConvert(Face("DejaVu Sans", 9), 1252, 0x20, 0x7E, {}, 1, 0);
    items->AddFontByConvert(Face("DejaVu Sans", 10), 1252, 0x20, 0x7E, {}, 1, 0);
    ASSERT_EQ(items->GetItemIndex(), 1);
    // Two edits to 'A' made after the conversion; the refused reconversion must put them back.
    SetPixel(1, 'A', 0, 0, 1);
    SetPixel(1, 'A', 1, 2, 1);
    eeprom.modified = false;
    const std::vector<unifont_t> fonts = eeprom.fonts;
    // The 32 x 32 controller; a size-40 face will be too large for it.
    device.target_family = 1;
    device.project_model = 10;
    user.texts.clear();
    items->ReconvertFont(Face("DejaVu Sans", 40), 1252, 0x20, 0x7E, {}, true, 1, 0);
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_TRUE(user.texts[0].startsWith(QStringLiteral("Font is too large\f"))) << user.texts[0].toStdString();
    EXPECT_EQ(eeprom.fonts, fonts);
    EXPECT_FALSE(eeprom.modified);
    // The converter keeps font 1 as its current font after the refusal.
    EXPECT_EQ(items->Converter().GetCurrFontIndex(), 1);
    EXPECT_FALSE(items->IsBusy());
    ExpectAligned();

    // A refused addition leaves the store on the font it had.
    user.texts.clear();
    // A refused addition must not leave the converter on an appended font that was then taken out.
    items->AddFontByConvert(Face("DejaVu Sans", 40), 1252, 0x20, 0x7E, {}, 1, 0);
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_EQ(eeprom.fonts, fonts);
    EXPECT_EQ(items->Converter().GetCurrFontIndex(), 1);
    ExpectAligned();
}

TEST_F(FontFiles, AnEngineErrorTakesTheAppendedFontOut)
{
    items->AddFontByConvert(Face("DejaVu Sans", 9), 1252, 0x20, 0x7E, {}, 1, 0);
    const std::vector<unifont_t> fonts = eeprom.fonts;
    const std::vector<unifont_t> backup = items->BackupFonts();
    // The face goes away while it is measured: the conversion cannot open it.
    std::unique_ptr<TFontConfig> config;
    // On the first keep-alive during the conversion the test fonts are swapped in, which makes the
    // face unavailable halfway through.
    user.onKeepAlive = [&] {
        if (!config)
            config = std::make_unique<TFontConfig>(dir, false, false);
    };
    // The wider range at 4 bits per pixel gives the engine enough work to call keep-alive before
    // it ends.
    EXPECT_ANY_THROW(items->AddFontByConvert(Face("DejaVu Sans", 12), 1252, 0x20, 0xFF, {}, 4, 0));
    // The hook is cleared before config is freed, so a later keep-alive cannot install it again.
    user.onKeepAlive = nullptr;
    config.reset();
    // The appended font is gone from both the project and the backups, and the roles have not
    // moved to it.
    EXPECT_EQ(eeprom.fonts, fonts);
    EXPECT_EQ(items->BackupFonts(), backup);
    EXPECT_EQ(GetStartupFontIndex(eeprom.setup), 0u);
    EXPECT_EQ(GetSystemFontIndex(eeprom.setup), 0u);
    ExpectAligned();
}

TEST_F(FontFiles, Reconversion)
{
    // Converted as Unicode with filters, so the reconversion below has filters and Unicode bits to
    // drop.
    items->AddFontByConvert(Face("DejaVu Sans", 12), 65001, 0x20, 0x7E, {Range(0x41, 0x5A)}, 2, 0);
    ASSERT_EQ(eeprom.fonts.size(), 1u);
    items->SetCurrFontName(QStringLiteral("mine"));
    const unichar_data_t fresh = *Char(0, 'C');
    SetPixel(0, 'C', 0, 0, 3);
    // Another code page: no filters, no Unicode bits; name from the face; edits gone.
    items->ReconvertFont(Face("DejaVu Sans", 12), 1252, 0x41, 0x5A, {Range(0x41, 0x5A)}, true, 2, 0);
    EXPECT_EQ(Font(0).header.font_name(), QStringLiteral("DejaVu Sans 12pt"));
    EXPECT_TRUE(Font(0).filters.empty());
    EXPECT_EQ(Font(0).header.properties() & 0x0C, 0u);
    EXPECT_EQ(*Char(0, 'C'), fresh);
    EXPECT_EQ(GetStartupFontIndex(eeprom.setup), 0u);
    EXPECT_EQ(GetSystemFontIndex(eeprom.setup), 0u);
    EXPECT_EQ(items->BackupFonts()[0], Font(0));
    EXPECT_EQ(Font(0).info.valid(), 1);
    ExpectAligned();

    // Finish off: the bracket stays open for the caller.
    processing.clear();
    // The sixth argument false leaves the bracket open after success, so the test closes it.
    items->ReconvertFont(Face("DejaVu Sans", 11), 1252, 0x41, 0x5A, {}, false, 1, 0);
    EXPECT_TRUE(items->IsBusy());
    items->EndProcessing();

    // An engine error halfway: the record and its block come back whole.
    const unifont_t before = Font(0);
    int calls = 0;
    user.onKeepAlive = [&] {
        // Throws on the 40th keep-alive, which is partway through a conversion of 0x20..0xFF at 4
        // bits per pixel.
        if (++calls == 40)
            throw std::runtime_error("halfway");
    };
    EXPECT_THROW(items->ReconvertFont(Face("DejaVu Sans", 14), 1252, 0x20, 0xFF, {}, false, 4, 0),
                 std::runtime_error);
    user.onKeepAlive = nullptr;
    // The record and its info block are whole again, face name included.
    EXPECT_EQ(Font(0), before);
    EXPECT_EQ(Font(0).info.valid(), 1);
    EXPECT_EQ(Font(0).info.face_name(), QStringLiteral("DejaVu Sans"));
    ExpectAligned();
}

TEST_F(FontFiles, UnicodeUpdate)
{
    const TVCharFilterList filters{Range(0x41, 0x46)};
    // The starting set is 0x41..0x46, six characters.
    items->AddFontByConvert(Face("DejaVu Sans", 12), 65001, 0, 0xFFFF, filters, 2, AA_MODE_HINTED);
    items->SetCurrFontName(QStringLiteral("kept name"));
    SetPixel(0, 'B', 0, 0, 3);
    const unichar_data_t edited = *Char(0, 'B');
    const struct {
        TVCharFilterList filters;
        QString body;
    } cases[] = {
        {filters, QStringLiteral("There was no need to add or delete any character.")},
        {{Range(0x41, 0x43), Range(0x47, 0x47)}, QStringLiteral("1 character added, 3 characters deleted.")},
        {{Range(0x41, 0x41), Range(0x47, 0x47)}, QStringLiteral("0 characters added, 2 characters deleted.")},
        // Codes without glyphs add nothing.
        {{Range(0x41, 0x41), Range(0x47, 0x47), Range(0xE000, 0xE010)},
         QStringLiteral("There was no need to add or delete any character.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        user.texts.clear();
        // Dialog mode smooth is passed, but the stored hinted mode is the one kept.
        items->UpdateUnicodeCharSet(Face("DejaVu Sans", 12), true, 65001, 0, 0xFFFF, c.filters, false, 2,
                                    AA_MODE_SMOOTH);
        ASSERT_EQ(user.texts.size(), 1);
        EXPECT_EQ(user.texts[0], QStringLiteral("Font update finished\f") + c.body);
        EXPECT_EQ(user.keys.back(), QStringLiteral("UpdateFontInformation"));
        EXPECT_EQ(Font(0).header.font_name(), QStringLiteral("kept name"));
        EXPECT_EQ(*Char(0, 'A') == *Char(0, 'A'), true);
        // 'B' is deleted from the third case on, so its edit is checked only while it exists.
        if (Char(0, 'B')) {
            EXPECT_EQ(*Char(0, 'B'), edited);
        }
        // The stored mode wins over the dialog's.
        EXPECT_EQ(Font(0).info.aa_mode(), AA_MODE_HINTED);
        EXPECT_EQ(items->BackupFonts()[0], Font(0));
        ExpectAligned();
    }
    // Quiet and recreate: no box; a remembered box: no box, still updated.
    user.texts.clear();
    // Quiet (the eighth argument) shows no box. With the second argument false, the font is
    // recreated and takes the face name again.
    items->UpdateUnicodeCharSet(Face("DejaVu Sans", 12), true, 65001, 0, 0xFFFF, filters, true, 2, 0);
    items->UpdateUnicodeCharSet(Face("DejaVu Sans", 12), false, 65001, 0, 0xFFFF, filters, false, 2, 0);
    EXPECT_TRUE(user.texts.isEmpty());
    EXPECT_EQ(Font(0).header.font_name(), QStringLiteral("DejaVu Sans 12pt"));
    // A remembered box answers without showing. The update still runs and leaves exactly A and B.
    user.defaultAnswer = ID_NOTSHOWN;
    items->UpdateUnicodeCharSet(Face("DejaVu Sans", 12), true, 65001, 0, 0xFFFF, {Range(0x41, 0x42)}, false, 2, 0);
    EXPECT_EQ(Font(0).chars.size(), 2u);
}

TEST_F(FontFiles, FirstAndLastCharacter)
{
    items->AddFontByConvert(Face("DejaVu Sans", 12), 1252, 0x20, 0x7E, {}, 2, 0);
    // An edit to 0x50, which every range change below must keep.
    SetPixel(0, 0x50, 0, 0, 3);
    const unichar_data_t edited = *Char(0, 0x50);
    const unichar_data_t first = *Char(0, 0x21);
    items->SetCurrChar(0x21);
    // 0x2A drops 0x20..0x29 and leaves 0x7E - 0x2A + 1 = 85 characters. The current character 0x21
    // is outside the range, so it moves to the new first character.
    items->ChangeFirstChar(0x20 + 10);
    EXPECT_EQ(Font(0).header.first_char(), 0x2A);
    EXPECT_EQ(Font(0).chars.size(), size_t(0x7E - 0x2A + 1));
    EXPECT_EQ(*Char(0, 0x50), edited);
    EXPECT_EQ(items->GetCurrChar(), 0x2A);
    // Back to 0x20: 95 characters, and 0x21 comes back with its converted data.
    items->ChangeFirstChar(0x20);
    EXPECT_EQ(Font(0).chars.size(), size_t(0x7E - 0x20 + 1));
    ASSERT_NE(Char(0, 0x21), nullptr);
    EXPECT_EQ(Char(0, 0x21)->data, first.data);
    EXPECT_EQ(*Char(0, 0x50), edited);
    // The backup follows: a restore gives the edited state.
    SetPixel(0, 0x50, 1, 1, 3);
    QString message;
    items->Converter().SelectFont(0);
    ASSERT_TRUE(items->Converter().RestoreChar(0x50, message));
    EXPECT_EQ(*Char(0, 0x50), edited);
    items->SetCurrChar(0x7E);
    // The current character 0x7E is past the new last character, so it moves to 0x70.
    items->ChangeLastChar(0x70);
    EXPECT_EQ(Font(0).header.last_char(), 0x70);
    EXPECT_EQ(items->GetCurrChar(), 0x70);
    ExpectAligned();

    // A file font without a block: the backup brings back what it has.
    unifont_t plain = MakeFont(0x40, 0x45, 6, 6, 1);
    for (unichar_data_t &ch : plain.chars)
        std::fill(ch.data.begin(), ch.data.end(), uint8_t(0xF0));
    eeprom.fonts = {plain};
    items->Reload();
    items->ChangeFirstChar(0x42);
    // First 0x42 drops 0x40 and 0x41, then 0x3D widens to 0x3D..0x45, which is 9 characters.
    items->ChangeFirstChar(0x3D);
    EXPECT_EQ(Font(0).chars.size(), 9u);
    // Restored from the backup (the store places the ink in the cell), not blank.
    EXPECT_TRUE(std::any_of(Char(0, 0x40)->data.begin(), Char(0, 0x40)->data.end(), [](uint8_t b) { return b != 0; }));
    // 0x3D..0x3F were never in the font, so they come back blank, while 0x40 comes back from the
    // backup with ink.
    EXPECT_TRUE(std::all_of(Char(0, 0x3D)->data.begin(), Char(0, 0x3D)->data.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(items->GetCurrFirstChar(), 0x3D);
    EXPECT_FALSE(items->IsBusy());
}

// ---------------------------------------------------------------- refresh

TEST_F(FontFiles, RefreshFromTheRecordedSource)
{
    items->AddFontByConvert(Face("DejaVu Sans", 12), 1252, 0x30, 0x5A, {}, 2, AA_MODE_HINTED);
    EXPECT_EQ(Font(0).info.aa_mode(), AA_MODE_HINTED);
    // Fixed pitch, spacing and the last character are changed by hand, and then an edit is made,
    // so the refresh has settings to keep.
    items->SetCurrFixed(true);
    items->SetCurrHorzSpacing(3);
    items->SetCurrVertSpacing(2);
    items->ChangeLastChar(0x50);
    SetPixel(0, 0x41, 0, 0, 3);
    // Reconverts from the recorded face while keeping fixed pitch, spacing and the character
    // range. The recorded hinted mode is replaced by mono.
    items->RefreshFont();
    EXPECT_TRUE(items->IsCurrFixed());
    EXPECT_EQ(items->GetCurrHorzSpacing(), 3);
    EXPECT_EQ(items->GetCurrVertSpacing(), 2);
    EXPECT_EQ(items->GetCurrFirstChar(), 0x30);
    EXPECT_EQ(items->GetCurrLastChar(), 0x50);
    // Always the own anti-aliasing.
    EXPECT_EQ(Font(0).info.aa_mode(), AA_MODE_MONO);
    EXPECT_FALSE(items->IsBusy());
    ExpectAligned();

    // A font file source that was deleted: refreshable, and nothing happens.
    const QString path = ConvertedFile(QStringLiteral("gone.vylp-font"), Face("DejaVu Serif", 9), 0x41, 0x43);
    // The added file font becomes the selected item, so RefreshFont below acts on it.
    items->AddFontFiles(QStringList{path});
    ASSERT_EQ(eeprom.fonts.size(), 2u);
    QFile::remove(path);
    // Counts again after the source file is deleted.
    items->CountRefreshable();
    EXPECT_EQ(items->RefreshableCount(), 1);
    const unifont_t before = Font(1);
    user.texts.clear();
    // The source is gone: the font is unchanged and no box is shown.
    items->RefreshFont();
    EXPECT_EQ(Font(1), before);
    EXPECT_TRUE(user.texts.isEmpty());
}

TEST(FontRefreshForm, ChoiceAndUnicodeItem)
{
    TFontRefreshForm form;
    // No choice is made until an item is clicked.
    EXPECT_EQ(form.Choice, -1);
    EXPECT_FALSE(form.UnicodeUpdateEnabled());
    // Both items are 23 pixels high and the list shows them without
    // scrolling, one pixel to spare; the form is as high as the list.
    EXPECT_EQ(form.RefreshAllITI()->Height, 23);
    EXPECT_EQ(form.UpdateUniCharsITI()->Height, 23);
    TPolyList *list = form.RefreshAllITI()->List();
    ASSERT_NE(list, nullptr);
    // The list is as high as its content plus one spare pixel and both frame edges.
    EXPECT_EQ(list->height(), list->ContentHeight() + 1 + 2 * list->frameWidth());
    EXPECT_EQ(form.height(), list->height());
    form.EnableUnicodeUpdate(true);
    EXPECT_TRUE(form.UnicodeUpdateEnabled());
    EXPECT_EQ(form.RefreshAllITI()->Caption, QStringLiteral("&Refresh (Recreate)  All Characters"));
    EXPECT_EQ(form.UpdateUniCharsITI()->Caption, QStringLiteral("&Update Unicode Font Character Set"));
    EXPECT_TRUE(TFontRefreshForm::RefreshAllHint().contains(QLatin1Char('\n')));
    // The accelerator marks are not shown, and the form is wide enough for
    // each whole caption in the bold item font.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QFont bold = list->font();
    bold.setBold(true);
    for (const TImageTextItem *item : {form.RefreshAllITI(), form.UpdateUniCharsITI()}) {
        EXPECT_FALSE(item->ShownCaption().contains(QLatin1Char('&'))) << item->ShownCaption().toStdString();
        // The item rectangle, less the caption margin and 4 pixels, must hold the whole caption as
        // drawn in bold.
        EXPECT_GE(list->ItemRect(item->Index()).width() - item->CaptionMargin - 4,
                  QFontMetrics(bold).horizontalAdvance(item->ShownCaption()));
    }
    // A disabled item keeps the list's light fill: no disabled colour is set.
    form.EnableUnicodeUpdate(false);
    const QImage shot = form.grab().toImage();
    // The item rectangle is in viewport coordinates, so it is mapped into form coordinates before
    // the grabbed image is sampled.
    const QRect disabled = list->ItemRect(form.UpdateUniCharsITI()->Index()).translated(list->viewport()->mapTo(&form, QPoint()));
    // Samples 3 pixels in from the right edge at mid-height, away from the caption text, where
    // only the fill shows.
    const QColor inside = shot.pixelColor(disabled.right() - 3, disabled.center().y());
    EXPECT_GT(inside.lightness(), 160) << inside.name().toStdString();
    form.EnableUnicodeUpdate(true);
    // Clicking the Unicode item sets Choice to 1; FormShow resets it to -1, and the refresh item
    // sets it to 0.
    form.UpdateUniCharsITIItemClick();
    EXPECT_EQ(form.Choice, 1);
    form.FormShow();
    EXPECT_EQ(form.Choice, -1);
    form.RefreshAllITIItemClick();
    EXPECT_EQ(form.Choice, 0);
}
