// Graphic export: file names and titles, a bitmap of one frame, image files
// that re-import to the same graphic, the folder export with its question
// and the failed writes that leave old files and end a run cleanly.
#include "GraphicTableKit.h"

#include "graphics/files/ExportNames.h"
#include "graphics/import/GraphicExport.h"
#include "graphics/import/GraphicImport.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

using namespace tabletest;

namespace {

// Makes a folder unwritable even for root (whom permissions do not stop),
// and undoes it on the way out.
class TUnwritableFolder {
public:
    // Read and execute for the owner only: existing files can still be listed and opened, but
    // nothing can be created, renamed or removed inside. Root ignores these bits, so the immutable
    // attribute is set as well, and immutable_ records only whether chattr reported success.
    explicit TUnwritableFolder(const QString &folder) : folder_(folder)
    {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (::geteuid() == 0)
            immutable_ = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) == 0;
    }
    // The immutable attribute is cleared before the write bit comes back, because an immutable
    // directory also refuses permission changes. The restored write bit lets the temporary
    // directory be removed afterwards.
    ~TUnwritableFolder()
    {
        if (immutable_)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder_});
        QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // False only for root when chattr failed, the one case where writes into the folder could
    // still succeed. The test then skips instead of failing.
    bool Effective() const { return ::geteuid() != 0 || immutable_; }

private:
    QString folder_;
    bool immutable_ = false;
};

// A file that cannot be opened yields an empty array, so a comparison with "old" fails plainly.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct GraphicExportTest : TableTest {
    vylatest::AnsweringUserInteraction user;
    QTemporaryDir dir;
    std::unique_ptr<TGraphicExport> exporter;

    void SetUp() override
    {
        TableTest::SetUp();
        device.SetFamily(3);
        exporter = std::make_unique<TGraphicExport>(*table);
    }
    // Every file a test writes lands in the fixture's own temporary directory.
    QString Path(const QString &name) const { return dir.filePath(name); }
    // Three 4 x 3 frames of distinct colours.
    int AddAnimation()
    {
        graphic_qkt52xx_t g = Graphic(COLOUR_MODE_RGB565, 4, 3, true, "anim");
        const uint16_t colours[] = {0xF800, 0x07E0, 0x001F};
        for (uint16_t c : colours) {
            byte_v_t bytes;
            // 12 pixels for 4 x 3, two bytes each, low byte first: 0xF800 is stored as 0x00, then
            // 0xF8.
            for (int i = 0; i < 12; ++i) {
                bytes.push_back(uint8_t(c & 0xFF));
                bytes.push_back(uint8_t(c >> 8));
            }
            AddFrame(g, Frame(COLOUR_MODE_RGB565, 4, 3, 0, 0, 10), bytes);
        }
        // Returns the graphic's index, which the tests pass to the exporter and to SelectGraphic.
        return Add(g);
    }
};

TEST(ExportNames, ReplaceExtensionDefaultNamesAndFolders)
{
    const struct {
        const char *name, *extension, *result;
    } extensions[] = {{"logo", ".bmp", "logo.bmp"},        {"logo.BMP", ".bmp", "logo.bmp"},
                      {"logo.bmp", ".vyi", "logo.vyi"},    {"logo.vyi", ".vyi", "logo.vyi"},
                      {"", ".bmp", ""},                    {"a.b/logo", ".vyi", "a.b/logo.vyi"},
                      {"my.logo.bmp", ".vyi", "my.logo.vyi"}};
    // Only the last suffix of the file part is replaced. 'a.b/logo' gets '.vyi' appended because
    // its dot belongs to the folder, and 'my.logo.bmp' keeps 'my.logo'. A suffix in another case
    // is replaced by the lower-case one, and an empty name stays empty.
    for (const auto &c : extensions) {
        QString name = QString::fromUtf8(c.name);
        ReplaceExtension(name, QString::fromLatin1(c.extension));
        EXPECT_EQ(name, QString::fromUtf8(c.result)) << c.name;
    }

    const struct {
        int kind;
        QString name;
        int index;
        const char *result;
    } names[] = {{ekGraphic, QStringLiteral("a<b>:c"), 3, "a_b__c"},
                 {ekGraphic, QString(), 7, "Graphic_00007"},
                 {ekFont, QString(), 12, "Font_00012"},
                 {ekGraphic, QStringLiteral("../../etc/passwd"), 1, ".._.._etc_passwd"},
                 {ekGraphic, QStringLiteral(".."), 2, "Graphic_00002"},
                 {ekFont, QStringLiteral("."), 4, "Font_00004"},
                 {ekGraphic, QStringLiteral("tab\there\x7f"), 0, "tab_here_"},
                 {ekGraphic, QStringLiteral("q?*|\"\\"), 0, "q_____"},
                 {ekGraphic, QStringLiteral("Grüße"), 0, "Grüße"}};
    // Each character a file name may not hold, including control characters such as tab and DEL,
    // becomes one underscore, while letters beyond ASCII stay. Empty, '.' and '..' fall back to
    // the kind's word and a five-digit index: 7 gives Graphic_00007. '../../etc/passwd' keeps its
    // dots but loses its slashes, so the name cannot point outside the folder.
    for (const auto &c : names)
        EXPECT_EQ(DefaultExportName(c.kind, c.name, c.index), QString::fromUtf8(c.result)) << c.name.toStdString();

    // Both folders end with a slash, so a file name can be appended directly.
    EXPECT_TRUE(GetGraphicsFolder().endsWith("/Exported Graphics/"));
    EXPECT_TRUE(GetFontsFolder().endsWith("/Exported Fonts/"));
    EXPECT_FALSE(QFileInfo::exists(GetGraphicsFolder())); // never created by asking
}

TEST_F(GraphicExportTest, SaveTitles)
{
    const int still = Add(Still());
    const int anim = AddAnimation();
    const struct {
        int graphic, frame, type;
        const char *title;
    } cases[] = {{-1, 0, gtBitmap, "Save Graphic"},
                 {anim, 2, gtBitmap, "Save Frame #2 in Bitmap Format"},
                 {still, 0, gtBitmap, "Save Graphic in Bitmap Format"},
                 {-1, 0, gtImageFile, "Save Graphic in Raw Vyla Format"},
                 {still, 0, gtImageFile, "Save Graphic in Raw Vyla Format"},
                 {anim, 1, gtImageFile, "Save Animated Graphic in Raw Vyla Format"}};
    // The frame number appears only in the bitmap title of an animation. With index -1 the bitmap
    // title names no format, and an animation's image file title ignores the frame.
    for (const auto &c : cases) {
        exporter->ExportGraphicIndex = c.graphic;
        exporter->ExportFrameIndex = c.frame;
        EXPECT_EQ(exporter->GetSaveTitle(c.type), QString::fromLatin1(c.title));
    }
}

TEST_F(GraphicExportTest, BitmapHoldsOneFrameAndImageFileReimportsAsTheGraphic)
{
    const int anim = AddAnimation();
    // Frame 1 is selected first so that, after frame 2 is exported, the check can see the
    // preview's frame put back.
    table->SelectGraphic(uint16_t(anim));
    table->SelectFrame(1);
    const QString bmp = Path("frame2.bmp");
    ASSERT_TRUE(exporter->ExportGraphicFile(bmp, anim, 2));
    EXPECT_EQ(table->CurrentFrame, 1); // the preview settings are restored
    QImage read(bmp);
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read.size(), QSize(4, 3));
    // Frame 2 is blue (RGB565 0x001F), frames 0 and 1 red and green.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(read.pixel(x, y) & 0xFFFFFF, 0x0000FFu) << x << "," << y;
    // Runs only where ImageMagick's identify is on the path. %w %h %z print width, height and
    // depth, and the 30 s wait stops a hung tool from stalling the test.
    if (!QStandardPaths::findExecutable(QStringLiteral("identify")).isEmpty()) {
        QProcess identify;
        identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h %z"), bmp});
        ASSERT_TRUE(identify.waitForFinished(30000));
        EXPECT_EQ(QString::fromLatin1(identify.readAllStandardOutput()).trimmed(), QStringLiteral("4 3 8"));
    }

    // A monochrome still graphic becomes a one-bit bitmap.
    graphic_qkt52xx_t mono = Graphic(COLOUR_MODE_MONO, 8, 8, false, "mono");
    // 64 one-bit pixels fit in these eight bytes.
    AddFrame(mono, Frame(COLOUR_MODE_MONO, 8, 8), byte_v_t(8, 0x0F));
    const int m = Add(mono);
    ASSERT_TRUE(exporter->ExportGraphicFile(Path("mono.bmp"), m, 0));
    EXPECT_EQ(QImage(Path("mono.bmp")).depth(), 1);
    EXPECT_EQ(QImage(Path("mono.bmp")).size(), QSize(8, 8));

    // All frames as an image file; re-imported it is the same graphic.
    const QString vyi = Path("all.VYI");
    // The upper-case extension is still recognised, and all frames are written although frame 2 is
    // named.
    ASSERT_TRUE(exporter->ExportGraphicFile(vyi, anim, 2));
    TGraphicImport import(*table, eeprom);
    int32_t mode = -1;
    // On failure, the messages the import showed are printed to explain why.
    ASSERT_TRUE(import.LoadImage(-1, vyi, {}, mode, 0, false)) << user.texts.join('|').toStdString();
    // The import appends, so the new graphic is the last one in the table.
    const graphic_qkt52xx_t &again = eeprom.graphics.back();
    const graphic_qkt52xx_t &original = eeprom.graphics[size_t(anim)];
    // The frames' bitmap pointers are the file's offsets; all else is equal.
    const auto withoutPointers = [](std::vector<frame_qkt52xx_t> frames) {
        for (frame_qkt52xx_t &f : frames)
            f.set_bitmap_pointer(0);
        return frames;
    };
    EXPECT_EQ(withoutPointers(again.frames), withoutPointers(original.frames));
    EXPECT_EQ(again.bitmaps, original.bitmaps);
    EXPECT_EQ(again.entry.width(), original.entry.width());
    EXPECT_EQ(again.entry.colour_mode(), original.entry.colour_mode());
    EXPECT_TRUE(user.texts.isEmpty());
}

TEST_F(GraphicExportTest, UnknownExtensionsAreRefusedWithEscapedNames)
{
    const int still = Add(Still());
    EXPECT_FALSE(exporter->ExportGraphicFile(Path("logo.png"), still, 0));
    EXPECT_FALSE(exporter->ExportGraphicFile(Path("logo.<b>"), still, 0));
    EXPECT_FALSE(exporter->ExportGraphicFile(Path("logo"), still, 0));
    ASSERT_EQ(user.texts.size(), 3);
    EXPECT_EQ(user.texts[0], "Unable to export graphic\fFound unknown file extension '.png'");
    // The name is HTML-escaped in the message, so '<' and '>' appear as entities.
    EXPECT_EQ(user.texts[1], "Unable to export graphic\fFound unknown file extension '.&lt;b&gt;'");
    EXPECT_EQ(user.texts[2], "Unable to export graphic\fFile name does not include an extension.");
    // Each refusal shows one message and writes nothing, so the folder stays empty.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(GraphicExportTest, FolderRunAsksOnceWhenRememberedAndStopsOnMissingFolder)
{
    const int a = Add(Still("one"));
    const int b = AddAnimation();
    const int c = Add(Still("three"));
    // Files with exactly the names the run will produce. Each holds "old", so any replacement
    // would show.
    for (const char *name : {"one.bmp", "anim.vyi", "three.bmp"}) {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    int answer = 0;
    // The first question is answered No with the remember box ticked.
    exporter->AskRemember = [&](const QString &text, unsigned flags, const QString &check, const QString &b1,
                                const QString &b2) {
        user.texts << text;
        EXPECT_EQ(flags, unsigned(MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2));
        EXPECT_EQ(check, "&Remember my choice for all items");
        EXPECT_EQ(b1, "&Yes");
        EXPECT_EQ(b2, "&No (Skip)");
        return int(IDREMEMBER_NO);
    };
    // The bool after the answer says more items follow, and the next number picks the format (0
    // bitmap, 1 image file). This first call asks and stores IDREMEMBER_NO in answer. The next two
    // calls reuse it without asking, so one text is recorded. With format 0 the animation targets
    // anim.vyi, which exists, so it is skipped too.
    EXPECT_EQ(exporter->ExportGraphics("one", a, 0, answer, true, 0, 1, dir.path()), geSkipped);
    EXPECT_EQ(exporter->ExportGraphics("anim", b, 0, answer, true, 0, 1, dir.path()), geSkipped);
    EXPECT_EQ(exporter->ExportGraphics("three", c, 0, answer, false, 0, 1, dir.path()), geSkipped);
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_EQ(user.texts[0], "Graphic file already exists\fFile name: '" + Path("one.bmp") +
                                 "'\n\nDo you want to replace the existing file?");
    // All three files keep "old", so a skip writes nothing.
    for (const char *name : {"one.bmp", "anim.vyi", "three.bmp"})
        EXPECT_EQ(ReadAll(Path(name)), "old");

    // A new name is written without a question; the remembered Yes replaces.
    answer = 0;
    // new.bmp does not exist, so it is written without any question.
    EXPECT_EQ(exporter->ExportGraphics("new", a, 0, answer, true, 0, 1, dir.path()), geWritten);
    EXPECT_TRUE(QImage(Path("new.bmp")).size() == QSize(2, 2));
    answer = IDREMEMBER_YES;
    // A trailing slash on the folder gives the same paths. Format 1 writes three.vyi and leaves
    // three.bmp alone.
    EXPECT_EQ(exporter->ExportGraphics("three", c, 0, answer, true, 1, 1, dir.path() + "/"), geWritten);
    EXPECT_GT(QFileInfo(Path("three.vyi")).size(), 100);
    EXPECT_EQ(ReadAll(Path("three.bmp")), "old");
    // Without more items the plain question leaves out the name; Cancel ends.
    answer = 0;
    // With no more items and no remembered answer, the question goes through the user interaction,
    // whose queued answer is Cancel.
    user.answers = {IDCANCEL};
    EXPECT_EQ(exporter->ExportGraphics("one", a, 0, answer, false, 0, 1, dir.path()), geCancelled);
    EXPECT_EQ(user.texts.last(), "Graphic file already exists\fDo you want to replace the existing file?");

    // Out of range: graphic, frame and format answer 2 without a word.
    const int before = int(user.texts.size());
    // Graphic 9 does not exist, frame 1 is past a still's only frame, and format 5 is unknown.
    // Each case ends as cancelled with no message.
    EXPECT_EQ(exporter->ExportGraphics("x", 9, 0, answer, true, 0, 1, dir.path()), geCancelled);
    EXPECT_EQ(exporter->ExportGraphics("x", a, 1, answer, true, 0, 1, dir.path()), geCancelled);
    EXPECT_EQ(exporter->ExportGraphics("x", a, 0, answer, true, 5, 1, dir.path()), geCancelled);
    EXPECT_EQ(user.texts.size(), before);
    // A base name cannot leave the folder.
    EXPECT_EQ(exporter->ExportGraphics("../escape", a, 0, answer, true, 0, 1, dir.path()), geWritten);
    EXPECT_TRUE(QFileInfo::exists(Path(".._escape.bmp")));

    // The folder went away meanwhile.
    EXPECT_EQ(exporter->ExportGraphics("one", a, 0, answer, true, 0, 1, dir.filePath("gone")), geCancelled);
    EXPECT_EQ(user.texts.last(), "Directory for exporting graphics does not exist");
}

TEST_F(GraphicExportTest, FailedWritesKeepTheOldFileAndCountAsFailed)
{
    const int a = Add(Still("one"));
    const QString folder = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString bmp = folder + "/one.bmp", vyi = folder + "/one.vyi";
    for (const QString &path : {bmp, vyi}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // A remembered Yes replaces existing files without a question, so the only texts are the write
    // failures.
    int answer = IDREMEMBER_YES;
    {
        // The guard's scope ends before the checks, so the folder is writable again when the files
        // are read and when the temporary directory is removed. GTEST_SKIP also leaves through the
        // destructor.
        TUnwritableFolder guard(folder);
        if (!guard.Effective())
            GTEST_SKIP() << "cannot make a folder unwritable here";
        // Bitmap, then image file: each failed write ends the run as cancelled.
        EXPECT_EQ(exporter->ExportGraphics("one", a, 0, answer, true, 0, 1, folder), geCancelled);
        EXPECT_EQ(exporter->ExportGraphics("one", a, 0, answer, true, 1, 1, folder), geCancelled);
    }
    ASSERT_EQ(user.texts.size(), 2);
    EXPECT_TRUE(user.texts[0].startsWith("Unable to write data\fFile name: '" + bmp + "'\n")) << user.texts[0].toStdString();
    EXPECT_TRUE(user.texts[1].startsWith("Unable to write data\fFile name: '" + vyi + "'"));
    EXPECT_EQ(ReadAll(bmp), "old");
    EXPECT_EQ(ReadAll(vyi), "old");
    // Exactly the two old files remain, so a failed write leaves no partial or extra file behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"one.bmp", "one.vyi"}));
}

} // namespace
