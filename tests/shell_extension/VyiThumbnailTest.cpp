// The thumbnail program as a file manager runs it: real image files written
// by the program's writer in, real PNG files out; sizes, exact pixels,
// refusals that leave nothing behind, the details text, usage errors, and a
// run stripped of home, settings and display.
#include "tests/shell_extension/VyiFixtures.h"

#include <QDirIterator>
#include <QImageReader>

using namespace vylatest;

namespace {

QImage ReadPng(const QString &path)
{
    // Forces the PNG format, so output in another format, or a missing file, comes back as a null
    // image whose size fails the caller's checks.
    QImageReader reader(path, "png");
    return reader.read();
}

// Names of every file and folder below `root`, with sizes of files.
QStringList Listing(const QString &root)
{
    QStringList entries;
    // Sorted lines of path plus " size" for files or "/" for folders; hidden and system entries
    // count, so a stray temporary or lock file changes the listing.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        entries << it.filePath() + (it.fileInfo().isFile() ? " " + QString::number(it.fileInfo().size()) : "/");
    }
    entries.sort();
    return entries;
}

// Every fixture of the thumbnail cases, written once for the whole suite.
struct TFixtures {
    TVyiFiles files{QStringLiteral("thumbs")};
    QString mono1024, mono13x9, palette100, rgb49, rgb10x30, thin1000x1, animated, blank, mode3, vyd, noPalette;
    QString stripes;
    QString longName, westernName, lineBreakName, percentName, huge16385, claimsHuge, widthZero, framesDiffer;

    TFixtures()
    {
        // Patched files copy an already written file, so rgb49, palette100 and animated are
        // written before the patches that read them.
        mono1024 = files.Write("splash.vyi", MonoGraphic(1024, 600, [](int x, int y) { return (x / 16 + y / 16) % 2 == 0; },
                                                        "Splash"));
        stripes = files.Write("stripes.vyi", MonoGraphic(64, 2, [](int x, int) { return x % 2 == 0; }));
        mono13x9 = files.Write("mono13x9.vyi", MonoGraphic(13, 9, [](int x, int y) { return (x * y + x) % 3 == 0 || x == 12; }));
        palette100 = files.Write("palette.vyi", PaletteGraphic(100, 100));
        rgb49 = files.Write("rgb49.vyi", Rgb565Graphic(49, 49));
        rgb10x30 = files.Write("rgb10x30.vyi", Rgb565Graphic(10, 30));
        thin1000x1 = files.Write("thin.vyi", Rgb565Graphic(1000, 1));
        animated = files.Write("blink.vyi", TwoFrameAnimation());
        // Zeroes the 4-byte value at data offset 34; the cases below expect this file to draw as a
        // white 1024 x 600 screen with bit depth 1.
        blank = files.Patched(rgb49, "blank.vyi", [](QByteArray &b, qsizetype d) { PutU32(b, d + 34, 0); });
        // Sets both bits of the colour-mode field in the flags byte at data offset 50 (mask 0x18,
        // mode shifted by 3, as the frame patch below also uses); it is described as 24-bit and
        // refused for drawing.
        mode3 = files.Patched(rgb49, "mode3.vyi", [](QByteArray &b, qsizetype d) { b[d + 50] = char(b[d + 50] | 0x18); });
        // Zeroes the 4-byte value at data offset 38 of the 8-bit picture, which the tests expect
        // refused as 8-bit without a palette.
        noPalette = files.Patched(palette100, "nopalette.vyi", [](QByteArray &b, qsizetype d) { PutU32(b, d + 38, 0); });
        // Fills the 34 bytes at the data's start with A to Z and then A to H, leaving no NUL; the
        // details must show exactly these 34 letters.
        longName = files.Patched(rgb49, "longname.vyi", [](QByteArray &b, qsizetype d) {
            for (int i = 0; i < 34; ++i)
                b[d + i] = char('A' + i % 26);
        });
        westernName = files.Patched(rgb49, "western.vyi", [](QByteArray &b, qsizetype d) {
            // The details must show 0xE9 and 0x80 as é and €, so the title is read as code page
            // 1252; sizeof copies the closing NUL too.
            const char name[] = "Caf\xE9 \x80 5";
            std::memcpy(b.data() + d, name, sizeof name);
        });
        lineBreakName = files.Patched(rgb49, "linebreak.vyi", [](QByteArray &b, qsizetype d) {
            // The details must show the line break as '?', so a title cannot add a second BitDepth
            // line to the output.
            const char name[] = "two\nBitDepth: 99";
            std::memcpy(b.data() + d, name, sizeof name);
        });
        percentName = files.Patched(rgb49, "percent.vyi", [](QByteArray &b, qsizetype d) {
            const char name[] = "50%2 off %1";
            std::memcpy(b.data() + d, name, sizeof name);
        });
        // A valid file whose picture is wider than any picture is drawn.
        huge16385 = files.Write("huge.vyi", MonoGraphic(16385, 1, [](int, int) { return false; }));
        claimsHuge = files.Patched(rgb49, "claims.vyi", [](QByteArray &b, qsizetype d) {
            // Width and height at data offsets 51 and 53 both set to 65535; the tests expect this
            // file refused for drawing and for details.
            PutU16(b, d + 51, 0xFFFF);
            PutU16(b, d + 53, 0xFFFF);
        });
        widthZero = files.Patched(rgb49, "width0.vyi", [](QByteArray &b, qsizetype d) { PutU16(b, d + 51, 0); });
        // The second frame record's flags claim 8-bit colour.
        framesDiffer = files.Patched(animated, "differ.vyi", [](QByteArray &b, qsizetype d) {
            // The frame table pointer is used here as a file offset: records start 8 bytes into
            // the table and take 27 bytes each, so the second record's flags sit at table + 8 + 27
            // + 16; its mode bits become 8-bit while frame 0 stays RGB565.
            const qsizetype table = qsizetype(U32(b, d + 34));
            const qsizetype secondFlags = table + 8 + 27 + 16;
            b[secondFlags] = char((uint8_t(b[secondFlags]) & ~0x18) | (COLOUR_MODE_8BIT << 3));
        });
        const byte_v_t image = Pattern(300, 3);
        vyd = files.folder + "/data.vyd";
        ExportRawData(files.eeprom, vyd, QStringLiteral("Demo"), image.data(), 300);
    }
};

// A function-local static built on first use, so every fixture is written once for the whole suite
// and tests must only read these files.
TFixtures &Fixtures()
{
    static TFixtures fixtures;
    return fixtures;
}

class VyiThumbnail : public ::testing::Test {
protected:
    TFixtures &f = Fixtures();
    // RefusedFilesLeaveNoOutput expects this folder to end with only its own older.png, so each
    // test needs an empty output folder.
    QString out = MakeScratchDir("out");

    void SetUp() override { ASSERT_TRUE(QFileInfo(PreviewProgram()).isExecutable()) << PreviewProgram().toStdString(); }

    // Runs "-s size input output" and reads the PNG back.
    QImage Thumbnail(const QString &input, int size, const QString &name = "thumb.png")
    {
        // Failures are recorded but not fatal: the PNG is read back regardless, and a missing
        // output shows up as a null image in the caller's size check.
        const QString output = out + "/" + name;
        const TRun run = RunPreview({"-s", QString::number(size), input, output});
        EXPECT_TRUE(run.normalExit);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        return ReadPng(output);
    }
};

TEST_F(VyiThumbnail, FitsTheBoxWithTheAspectKeptAndNeverLosesARow)
{
    struct Case {
        const char *what;
        QString file;
        int size;
        QSize expected;
    };
    // Worked sizes: 1024 x 600 into 256 gives 600 * 256 / 1024 = 150 rows; 10 x 30 is
    // height-bound, 10 * 32 / 30 = 10.67 → 10 columns; 13 x 9 into 256 gives 9 * 256 / 13 = 177.2
    // → 177; 1000 x 1 would give 0.032 rows but keeps 1.
    const Case cases[] = {
        {"1024 x 600 monochrome", f.mono1024, 256, {256, 150}},
        {"49 x 49, 32 x 49 / 49 truncated", f.rgb49, 32, {31, 31}},
        {"10 x 30, limited by the height", f.rgb10x30, 32, {10, 32}},
        {"1000 x 1 keeps one row", f.thin1000x1, 32, {32, 1}},
        {"8-bit 100 x 100", f.palette100, 32, {32, 32}},
        {"13 x 9 grows to the box", f.mono13x9, 256, {256, 177}},
        {"no bitmap: a blank 1024 x 600", f.blank, 256, {256, 150}},
        {"animation: frame 0's size", f.animated, 16, {16, 12}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QImage png = Thumbnail(c.file, c.size);
        EXPECT_EQ(png.size(), c.expected);
    }
}

TEST_F(VyiThumbnail, AtItsOwnSizeThePictureComesOutPixelForPixel)
{
    const auto caseColour = [](int x, int y) { return CaseAt(x, y).shown; };
    struct Case {
        const char *what;
        QString file;
        QImage expected;
    };
    const Case cases[] = {
        {"RGB565, low byte first", f.rgb49, Expected(49, 49, caseColour)},
        {"RGB565, 10 x 30", f.rgb10x30, Expected(10, 30, caseColour)},
        {"8-bit through the palette", f.palette100, Expected(100, 100, caseColour)},
        {"monochrome rows of ceil(13 / 8) bytes", f.mono13x9, Expected(13, 9, [](int x, int y) {
             return (x * y + x) % 3 == 0 || x == 12 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
         })},
        {"animation shows frame 0", f.animated, Expected(8, 6, caseColour)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The larger side as the box gives a scale of exactly 1, so the PNG must match without any
        // resampling.
        const QImage png = Thumbnail(c.file, std::max(c.expected.width(), c.expected.height()));
        ASSERT_EQ(png.size(), c.expected.size());
        // Every mismatch is counted, but only the first three are described, so a wholly wrong
        // picture does not flood the log.
        int wrong = 0;
        for (int y = 0; y < png.height(); ++y)
            for (int x = 0; x < png.width(); ++x)
                if (png.pixel(x, y) != c.expected.pixel(x, y) && ++wrong <= 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << png.pixel(x, y) << " not "
                                  << c.expected.pixel(x, y);
        EXPECT_EQ(wrong, 0);
    }
}

// A shrunk picture averages what each thumbnail pixel covers: one-pixel
// black and white stripes become grey, not one of the two.
TEST_F(VyiThumbnail, AShrunkPictureAveragesItsPixels)
{
    // 64 x 2 into 32 is width-bound, giving 32 x 1: each thumbnail pixel covers a 2 x 2 block of
    // two black and two white pixels, whose mean of 127.5 must come out as 128.
    const QImage png = Thumbnail(f.stripes, 32);
    ASSERT_EQ(png.size(), QSize(32, 1));
    for (int x = 0; x < png.width(); ++x)
        ASSERT_EQ(png.pixel(x, 0), qRgb(128, 128, 128)) << x;
}

TEST_F(VyiThumbnail, AGraphicWithoutBitmapIsAWhiteScreen)
{
    const QImage png = Thumbnail(f.blank, 256);
    ASSERT_EQ(png.size(), QSize(256, 150));
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x)
            ASSERT_EQ(png.pixel(x, y), qRgb(255, 255, 255)) << x << ", " << y;
}

// Refused files give exit 1, nothing on standard output, and no output
// file; an output already there (an older thumbnail) stays as it was.
TEST_F(VyiThumbnail, RefusedFilesLeaveNoOutput)
{
    const QByteArray good = ReadAll(f.rgb49);
    const QString folder = MakeScratchDir("refused");
    const auto file = [&](const char *name, const QByteArray &bytes) {
        const QString path = folder + "/" + name;
        EXPECT_TRUE(WriteAll(path, bytes));
        return path;
    };
    // Same length as the good file, with only its last byte changed.
    QByteArray badTrailer = good;
    badTrailer[badTrailer.size() - 1] = 'q';
    struct Case {
        const char *what;
        QString file;
    };
    // Refusals of every kind shown: no file or a folder, wrong length or trailer, a data file, and
    // header values the drawer does not accept.
    const Case cases[] = {
        {"missing file", folder + "/missing.vyi"},
        {"empty file", file("empty.vyi", QByteArray())},
        {"111 bytes", file("short.vyi", good.left(111))},
        {"one byte too long", file("long.vyi", good + "x")},
        {"wrong trailer", file("trailer.vyi", badTrailer)},
        {"a folder", folder},
        {"data file", f.vyd},
        {"8-bit without palette", f.noPalette},
        {"24-bit colour", f.mode3},
        {"wider than 16384", f.huge16385},
        {"65535 x 65535 claimed", f.claimsHuge},
        {"width 0", f.widthZero},
        {"frame modes differ", f.framesDiffer},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString output = out + "/refused" + QString::number(++n) + ".png";
        const TRun run = RunPreview({"-s", "128", c.file, output});
        EXPECT_TRUE(run.normalExit);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(output));

        // Each case runs again over an existing file, which a refusal must leave untouched, so a
        // failed run never replaces an older thumbnail.
        const QString older = out + "/older.png";
        ASSERT_TRUE(WriteAll(older, "older thumbnail"));
        EXPECT_EQ(RunPreview({"-s", "128", c.file, older}).exitCode, 1);
        EXPECT_EQ(ReadAll(older), QByteArray("older thumbnail"));
    }
    // After all cases only older.png remains: no refused run left an output or a temporary file
    // behind.
    EXPECT_EQ(FolderEntries(out), QStringList{"older.png"});
}

TEST_F(VyiThumbnail, AnOutputThatCannotBeWrittenFailsCleanly)
{
    // Two unwritable outputs, a path inside folders that do not exist and the output folder
    // itself; both must exit 1 and the folder must stay a folder.
    const QString missingFolder = out + "/no/such/folder/thumb.png";
    const TRun run = RunPreview({"-s", "64", f.rgb49, missingFolder});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
    EXPECT_EQ(RunPreview({"-s", "64", f.rgb49, out}).exitCode, 1) << "the output is a folder";
    EXPECT_TRUE(QFileInfo(out).isDir());
}

TEST_F(VyiThumbnail, UsageErrorsExitWithTwoAndWriteNothing)
{
    const QString output = out + "/usage.png";
    // Malformed command lines: missing or extra arguments, a size that is not a positive number or
    // is too large, options with the wrong count of files, and --thumbnail.
    const QList<QStringList> cases = {
        {},
        {"-s"},
        {"-s", "64", f.rgb49},
        {"-s", "sixty", f.rgb49, output},
        {"-s", "0", f.rgb49, output},
        {"-s", "-32", f.rgb49, output},
        {"-s", "4097", f.rgb49, output},
        {"-s", "64", f.rgb49, output, "extra"},
        {"--info"},
        {"--info", f.rgb49, f.rgb49},
        {"--register", "now"},
        {"--thumbnail", f.rgb49},
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const TRun run = RunPreview(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.contains("Usage"));
    }
    EXPECT_FALSE(QFileInfo::exists(output));
}

TEST_F(VyiThumbnail, InfoTellsTitleDimensionsAndBitDepth)
{
    struct Case {
        const char *what;
        QString file;
        QString expected;
    };
    // Details are three lines, Title, Dimensions as width x height and BitDepth; files refused
    // only for drawing, such as 24-bit or wider than 16384, are still described.
    const Case cases[] = {
        {"monochrome", f.mono1024, "Title: Splash\nDimensions: 1024 x 600\nBitDepth: 1\n"},
        {"8-bit", f.palette100, "Title: palette\nDimensions: 100 x 100\nBitDepth: 8\n"},
        {"RGB565", f.rgb49, "Title: colours\nDimensions: 49 x 49\nBitDepth: 16\n"},
        {"24-bit still has details", f.mode3, "Title: colours\nDimensions: 49 x 49\nBitDepth: 24\n"},
        {"no bitmap", f.blank, "Title: colours\nDimensions: 1024 x 600\nBitDepth: 1\n"},
        {"animation: frame 0", f.animated, "Title: blink\nDimensions: 8 x 6\nBitDepth: 16\n"},
        {"34 bytes without NUL", f.longName, "Title: ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH\nDimensions: 49 x 49\nBitDepth: 16\n"},
        {"code page 1252", f.westernName, QString::fromUtf8("Title: Caf\u00e9 \u20ac 5\nDimensions: 49 x 49\nBitDepth: 16\n")},
        {"a line break stays inside the title", f.lineBreakName, "Title: two?BitDepth: 99\nDimensions: 49 x 49\nBitDepth: 16\n"},
        {"place markers in the title stay", f.percentName, "Title: 50%2 off %1\nDimensions: 49 x 49\nBitDepth: 16\n"},
        {"too large to draw, still described", f.huge16385, "Title: mono\nDimensions: 16385 x 1\nBitDepth: 1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TRun run = RunPreview({"--info", c.file});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(run.out), c.expected);
    }
    // These are refused for details too: exit 1 and nothing on standard output.
    for (const QString &refused : {f.vyd, f.noPalette, f.claimsHuge, f.framesDiffer, f.files.folder + "/missing.vyi"}) {
        const TRun run = RunPreview({"--info", refused});
        EXPECT_EQ(run.exitCode, 1) << refused.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

// As inside the desktop's thumbnail sandbox: no home, no XDG folders, no
// display, a current folder it may not write. The thumbnail still comes,
// and it is the only file the run leaves.
TEST_F(VyiThumbnail, RunsWithoutHomeOrDisplayAndCreatesOnlyItsOutput)
{
    const QString root = MakeScratchDir("isolated");
    const QString cwd = root + "/cwd", tmp = root + "/tmp", output = root + "/out/thumb.png";
    ASSERT_TRUE(QDir().mkpath(cwd) && QDir().mkpath(tmp) && QDir().mkpath(root + "/out"));
    // Without write permission on its current folder the program cannot leave files there.
    ASSERT_TRUE(QFile::setPermissions(cwd, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removes every variable through which the program could find a home, settings, a display or a
    // session bus; TMPDIR then points inside root so temporary files appear in the listing.
    for (const QString &key : env.keys())
        if (key == "HOME" || key.startsWith("XDG_") || key == "DISPLAY" || key == "WAYLAND_DISPLAY"
            || key == "DBUS_SESSION_BUS_ADDRESS" || key == "QT_QPA_PLATFORM")
            env.remove(key);
    env.insert("TMPDIR", tmp);
    const QStringList before = Listing(root);

    // 98 is twice 49, so this run also enlarges the picture.
    const TRun run = RunPreview({"-s", "98", f.rgb49, output}, env, cwd);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(ReadPng(output).size(), QSize(98, 98));
    QStringList after = Listing(root);
    // Only the output's own line, path and size, may be new; anything else left in root makes the
    // listings differ.
    EXPECT_TRUE(after.removeOne(output + " " + QString::number(QFileInfo(output).size())));
    EXPECT_EQ(after, before);
    // Write permission is given back so the scratch folder can be removed later.
    QFile::setPermissions(cwd, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
