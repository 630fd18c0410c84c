// The import pipeline: adding, replacing and refreshing graphics from real
// picture files, and a project left exactly as it was by every failure.
#include "GifKit.h"
#include "GraphicTableKit.h"

#include "foundation/Error.h"
#include "graphics/files/ImageFileWriter.h"
#include "graphics/import/GraphicImport.h"
#include "graphics/import/Transparency.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>

using namespace tabletest;

namespace {

// Builds a smooth gradient so every pixel differs: red climbs across the columns from 0 to 255,
// green climbs down the rows, blue stays 90. For w = 100, column 99 gives 99 * 255 / 99 = 255.
// std::max keeps a one-pixel-wide or one-pixel-high picture from dividing by zero.
QImage Picture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 255) / std::max(w - 1, 1), (y * 255) / std::max(h - 1, 1), 90));
    return image;
}

struct Import : TableTest {
    QTemporaryDir dir;
    vylatest::AnsweringUserInteraction user;
    std::unique_ptr<TGraphicImport> import;

    void SetUp() override
    {
        TableTest::SetUp();
        // The device family and the 320 x 240 display are set before the import object is built;
        // later tests change target_family and DisplayWidth on the live objects to reach other
        // paths.
        device.target_family = 3;
        table->DisplayWidth = 320;
        table->DisplayHeight = 240;
        import = std::make_unique<TGraphicImport>(*table, eeprom);
    }
    // With a null format, QImageWriter picks the format from the file suffix. The path is returned
    // even when writing fails; the failure is reported as a test expectation only.
    QString Save(const QImage &image, const QString &name, const char *format = nullptr)
    {
        const QString path = dir.filePath(name);
        QImageWriter writer(path, format);
        EXPECT_TRUE(writer.write(image)) << name.toStdString();
        return path;
    }
    // Index -1 asks LoadImage to add a new graphic. LoadImage takes the mode by reference and
    // writes back the mode it chose, so a local copy keeps the caller's argument untouched.
    bool Add(const QString &path, int32_t mode = -1, TSelectionRect sel = {})
    {
        int32_t m = mode;
        return import->LoadImage(-1, path, sel, m, 0, false);
    }
    // Everything a failure must leave alone.
    struct Snapshot {
        std::vector<graphic_qkt52xx_t> graphics;
        std::vector<graphics_file_info_t> infos;
        int32_t count;
        bool modified;
        bool operator==(const Snapshot &) const = default;
    };
    // Returns copies, so a later import cannot change a snapshot already taken.
    Snapshot Take() const { return {eeprom.graphics, eeprom.graphic_file_infos, eeprom.GraphicCount, eeprom.modified}; }
};

// Three files cover the kinds of still pictures: a PNG named "logo.final.png" keeps "logo.final",
// so only the last suffix is cut; an indexed BMP comes in as mode 1; a 640 x 480 JPEG is scaled
// down to the 320 x 240 display and marked scale_down.
TEST_F(Import, AddTable)
{
    const QString png = Save(Picture(100, 50), QStringLiteral("logo.final.png"));
    const QImage indexed = Picture(40, 30).convertToFormat(QImage::Format_Indexed8);
    const QString bmp8 = Save(indexed, QStringLiteral("eight.bmp"));
    const QString jpeg = Save(Picture(640, 480), QStringLiteral("big.jpg"));
    struct Case {
        QString path;
        QString name;
        int mode; // colour mode used
        int ditherSelectable;
        QSize size;
        bool scaled;
    } cases[] = {
        {png, "logo.final", 2, 0, {100, 50}, false},
        {bmp8, "eight", 1, 0, {40, 30}, false},
        {jpeg, "big", 2, 0, {320, 240}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Cleared on each pass, so every case has to set the flag again by itself.
        eeprom.modified = false;
        const int before = eeprom.GraphicCount;
        // On failure, the last message shown to the user is printed with the assertion.
        ASSERT_TRUE(Add(c.path)) << (user.texts.isEmpty() ? "" : user.texts.back().toStdString());
        ASSERT_EQ(eeprom.GraphicCount, before + 1);
        ASSERT_EQ(eeprom.graphic_file_infos.size(), size_t(before + 1));
        const graphic_qkt52xx_t &g = eeprom.graphics.back();
        const graphics_file_info_t &info = eeprom.graphic_file_infos.back();
        EXPECT_EQ(g.entry.graphic_name(), c.name);
        EXPECT_EQ(g.entry.colour_mode(), c.mode);
        EXPECT_EQ(QSize(g.entry.width(), g.entry.height()), c.size);
        EXPECT_EQ(g.frames[0].width(), c.size.width());
        EXPECT_EQ(info.has_source_file(), 1);
        EXPECT_EQ(info.color_mode(), c.mode);
        EXPECT_EQ(info.dither_selectable(), c.ditherSelectable);
        EXPECT_EQ(info.scale_down(), c.scaled ? 1 : 0);
        EXPECT_EQ(info.converted_from_image(), 1);
        EXPECT_EQ(info.transparency_pick_x(), -1);
        // After an add, the new graphic is the current one; its index equals the count before the
        // add.
        EXPECT_EQ(table->CurrentGraphic, before);
        EXPECT_TRUE(eeprom.modified);
    }
    EXPECT_TRUE(user.texts.isEmpty());
    // A monochrome model: mode 0 with dithering selectable.
    device.target_family = 1;
    // LoadImage reports the mode it picked through this variable.
    int32_t mode = -1;
    ASSERT_TRUE(import->LoadImage(-1, jpeg, {}, mode, 0, false));
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(eeprom.graphics.back().entry.colour_mode(), 0);
    EXPECT_EQ(eeprom.graphic_file_infos.back().dither_selectable(), 1);
    // 240 rows packed eight to a byte make 30 pages of 320 bytes, so one monochrome frame takes
    // 320 * 30 bytes.
    EXPECT_EQ(eeprom.graphics.back().bitmaps[0].size(), 320u * 30u);
}

// A GIF file goes down the GIF path: its loop count becomes the animation's repetitions, the name
// keeps the upper-case stem "PIC", and the file's own width is stored as source_width.
TEST_F(Import, GifAndImageFilesDispatch)
{
    giftest::TGifSpec spec{30, 20, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, {{0, 0, 30, 20}, {5, 5, 10, 10}}};
    spec.frames[0].loopCount = 2;
    const QString gif = dir.filePath(QStringLiteral("PIC.GIF"));
    ASSERT_TRUE(giftest::WriteGif(gif, spec));
    ASSERT_TRUE(Add(gif));
    EXPECT_TRUE(eeprom.graphics.back().entry.animated());
    EXPECT_EQ(eeprom.graphics.back().animation.repetitions(), 2);
    EXPECT_EQ(eeprom.graphics.back().entry.graphic_name(), QStringLiteral("PIC"));
    EXPECT_EQ(eeprom.graphic_file_infos.back().source_width(), 30);

    // A .vyi file: taken as it is, not renamed, not dither-selectable.
    const QString vyi = dir.filePath(QStringLiteral("pic.Vyi"));
    image_file_header_t header;
    // Graphic 0 is exported as a .vyi file. A copy of it is kept, because the next add grows
    // eeprom.graphics and a reference into the vector could dangle.
    ASSERT_TRUE(ExportGraphic(eeprom, 0, vyi, header));
    const graphic_qkt52xx_t first = eeprom.graphics[0];
    ASSERT_TRUE(Add(vyi));
    EXPECT_EQ(eeprom.graphics.back().entry.graphic_name(), first.entry.graphic_name());
    EXPECT_EQ(eeprom.graphic_file_infos.back().dither_selectable(), 0);
    EXPECT_EQ(eeprom.graphic_file_infos.back().converted_from_image(), 0);

    // A .vyi larger than the display: the box, then added at its size.
    table->DisplayWidth = 20;
    user.texts.clear();
    ASSERT_TRUE(Add(vyi));
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_TRUE(user.texts[0].startsWith(QStringLiteral("Graphic size is larger than available space")));
    EXPECT_EQ(user.keys[0], QStringLiteral("ImageNotFitting"));
    EXPECT_FALSE(user.waitCursorAtBox[0]);
    // The condition is constant, so this always compares against the exported graphic's width: the
    // graphic keeps its size.
    EXPECT_EQ(eeprom.graphics.back().entry.width(), 400 > 0 ? first.entry.width() : 0);
}

// A 200 x 100 picture is added with the selection (0, 0, 100, 50), then renamed and given a
// transparency pick point. The file is then rewritten at 400 x 200 and refreshed in place at index
// 0.
TEST_F(Import, RefreshAndReplace)
{
    const QString path = Save(Picture(200, 100), QStringLiteral("wide.png"));
    ASSERT_TRUE(Add(path, -1, {0, 0, 100, 50}));
    const QString name = QStringLiteral("keep me");
    table->SetCurrentGraphicName(name);
    eeprom.graphic_file_infos[0].set_transparency_pick_x(10);
    eeprom.graphic_file_infos[0].set_transparency_pick_y(4);
    // The source grew to 400 x 200: the selection scales with it.
    Save(Picture(400, 200), QStringLiteral("wide.png"));
    int32_t mode = 1;
    // Refresh of index 0 with mode 1 and dither 1. Because the source doubled in size, the stored
    // selection doubles as well: right 100 becomes 200, bottom 50 becomes 100.
    ASSERT_TRUE(import->LoadImage(0, path, {0, 0, 100, 50}, mode, 1, false));
    const graphics_file_info_t &info = eeprom.graphic_file_infos[0];
    EXPECT_EQ(info.selection_right(), 200);
    EXPECT_EQ(info.selection_bottom(), 100);
    EXPECT_EQ(eeprom.graphics[0].entry.graphic_name(), name);
    EXPECT_EQ(eeprom.graphics[0].entry.colour_mode(), 1);
    EXPECT_TRUE(eeprom.graphics[0].entry.transparent()); // the pick point applied again
    EXPECT_EQ(info.dither(), 1);

    // Refresh with index = count raises.
    EXPECT_THROW(import->LoadImage(1, path, {}, mode, 0, false), EVylaError);
    // A stored dither value outside the kernels reads as 0.
    mode = 1;
    // A dither value of 200 matches no kernel, and the stored dither reads back as 0.
    ASSERT_TRUE(import->LoadImage(0, path, {}, mode, 200, false));
    EXPECT_EQ(eeprom.graphic_file_infos[0].dither(), 0);
}

// An animated graphic made transparent on all its frames keeps that through
// a conversion that can hold it (another dither value, a refresh from the
// same file); a conversion whose value would stand for another colour, or
// whose picture is no longer animated, drops it and says so.
TEST_F(Import, AllFramesTransparencyOutlivesAConversionThatCanHoldIt)
{
    // 8 x 6, two full frames in four colours; the picked point (3, 2) holds
    // index 2 on the first frame.
    const auto writeGif = [&](const QString &name, std::vector<QRgb> colours, int frames, int transparent = -1) {
        // Writes an 8 x 6 GIF whose frames all cover the whole picture. The pixel pattern (i + f)
        // % 4 shifts by one index per frame, so the frames differ from each other, and every frame
        // gets the same delay and transparent index.
        giftest::TGifSpec spec;
        spec.width = 8;
        spec.height = 6;
        spec.globalColours = std::move(colours);
        for (int f = 0; f < frames; ++f) {
            std::vector<uint8_t> pixels(48);
            for (int i = 0; i < 48; ++i)
                pixels[size_t(i)] = uint8_t((i + f) % 4);
            spec.frames.emplace_back(0, 0, 8, 6, pixels);
            spec.frames.back().delay = 10;
            spec.frames.back().transparentIndex = transparent;
        }
        const QString path = dir.filePath(name);
        EXPECT_TRUE(giftest::WriteGif(path, spec));
        return path;
    };
    // Two four-colour palettes. Rewriting a file with the second one keeps its pixel indices but
    // changes every colour.
    const std::vector<QRgb> colours{qRgb(200, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 200), qRgb(250, 250, 250)};
    const std::vector<QRgb> otherColours{qRgb(10, 10, 10), qRgb(90, 90, 90), qRgb(240, 200, 0), qRgb(0, 120, 250)};
    enum Change { Dither, Refresh, ColourMode8, NewColours, NowStill };
    const struct {
        const char *name;
        int mode; // colour mode the graphic is in when it is made transparent
        Change change;
        const char *why; // nullptr: the transparency is kept
        int fileTransparent = -1; // the changed file's own transparent index
    } cases[] = {
        {"monochrome, another dither value", 0, Dither, nullptr},
        {"monochrome, refreshed", 0, Refresh, nullptr},
        {"8-bit, refreshed", 1, Refresh, nullptr},
        {"16-bit, refreshed", 2, Refresh, nullptr},
        {"monochrome, made 8-bit", 0, ColourMode8, "another color mode"},
        {"8-bit, the file's colours changed", 1, NewColours, "colors of the picture changed"},
        {"16-bit, the file's colours changed", 2, NewColours, nullptr},
        {"8-bit, the file's colours changed, its own transparent colour on every frame", 1, NewColours, nullptr, 3},
        {"monochrome, the file is a still picture now", 0, NowStill, "no longer animated"},
    };
    // Each case adds its own graphic from its own file, so the graphic index equals the case
    // number, and graphics from earlier cases stay in the project.
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = QStringLiteral("moving%1.gif").arg(index);
        const QString path = writeGif(file, colours, 2);
        ASSERT_TRUE(Add(path));
        ASSERT_EQ(eeprom.GraphicCount, index + 1);
        table->SelectGraphic(uint16_t(index));
        // The mode is changed only when the import chose a different one, so SetColorMode is not
        // asked for a no-op.
        if (c.mode != eeprom.graphics[size_t(index)].entry.colour_mode()) {
            ASSERT_TRUE(import->SetColorMode(c.mode));
        }
        ASSERT_TRUE(eeprom.graphics[size_t(index)].entry.animated());
        // "Set All Frames to Transparent" or a pick for all frames.
        ASSERT_TRUE(SetTransparency(eeprom, index, 1, true, 3, 2));
        // The transparent value before the change; a case that keeps transparency must still show
        // this value afterwards.
        const uint32_t value = eeprom.graphics[size_t(index)].entry.transparent_color();
        // Cleared, so only messages caused by the change itself are counted.
        user.texts.clear();
        switch (c.change) {
        case Dither:
            ASSERT_TRUE(import->SetDither(2));
            EXPECT_EQ(eeprom.graphic_file_infos[size_t(index)].dither(), 2);
            break;
        case Refresh:
            ASSERT_TRUE(import->ReloadCurrentGraphic());
            break;
        case ColourMode8:
            ASSERT_TRUE(import->SetColorMode(1));
            break;
        case NewColours:
            // Overwrites the very file the graphic came from, so the refresh reads the new
            // palette, and the file's own transparent index if the case has one.
            writeGif(file, otherColours, 2, c.fileTransparent);
            ASSERT_TRUE(import->ReloadCurrentGraphic());
            break;
        case NowStill:
            writeGif(file, colours, 1);
            ASSERT_TRUE(import->ReloadCurrentGraphic());
            break;
        }
        const graphic_qkt52xx_t &g = eeprom.graphics[size_t(index)];
        if (c.why == nullptr) {
            // When the rewritten file names its own transparent index, that index is what
            // survives; otherwise it is the value recorded before the change.
            const uint32_t kept = c.fileTransparent >= 0 ? uint32_t(c.fileTransparent) : value;
            EXPECT_TRUE(user.texts.isEmpty()) << user.texts.join('\n').toStdString();
            EXPECT_TRUE(g.entry.transparent());
            EXPECT_EQ(g.entry.transparent_color(), kept);
            ASSERT_EQ(g.frames.size(), 2u);
            for (const frame_qkt52xx_t &f : g.frames) {
                EXPECT_TRUE(f.transparent());
                EXPECT_EQ(f.transparent_color(), kept);
            }
        } else {
            // A removal is reported in exactly one message. It starts with "Transparency removed"
            // and a form feed, gives the reason, and names the graphic in quotes.
            ASSERT_EQ(user.texts.size(), 1);
            EXPECT_TRUE(user.texts[0].startsWith(QStringLiteral("Transparency removed\f"))) << user.texts[0].toStdString();
            EXPECT_TRUE(user.texts[0].contains(QString::fromLatin1(c.why))) << user.texts[0].toStdString();
            EXPECT_TRUE(user.texts[0].contains(QStringLiteral("'moving%1'").arg(index))) << user.texts[0].toStdString();
            EXPECT_FALSE(g.entry.transparent());
            for (const frame_qkt52xx_t &f : g.frames)
                EXPECT_FALSE(f.transparent());
        }
        ++index;
    }
}

// A good graphic is added first, so index 0 can be tested as a replace target as well as an add.
TEST_F(Import, FailuresLeaveTheProjectAsItWas)
{
    ASSERT_TRUE(Add(Save(Picture(50, 40), QStringLiteral("good.png"))));
    // A JPEG is encoded in memory so that a file holding only its first half can be written.
    const QByteArray jpegBytes = [&] {
        QByteArray b;
        QBuffer buffer(&b);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "jpeg").write(Picture(64, 64));
        return b;
    }();
    auto write = [&](const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    // A GIF whose only frame has zero width and height.
    giftest::TGifSpec emptyFirst{10, 10, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, {{0, 0, 0, 0}}};
    const QString emptyGif = dir.filePath(QStringLiteral("empty.gif"));
    ASSERT_TRUE(giftest::WriteGif(emptyGif, emptyFirst));
    // One file for each failure: missing, empty, cut-off JPEG data, plain text behind a .png
    // suffix, and the zero-sized GIF.
    const QString paths[] = {
        dir.filePath(QStringLiteral("missing.png")),
        write(QStringLiteral("empty.png"), QByteArray()),
        write(QStringLiteral("cut.jpg"), jpegBytes.left(jpegBytes.size() / 2)),
        write(QStringLiteral("text.png"), "just text"),
        emptyGif,
    };
    for (const QString &path : paths) {
        // Each file is tried as an add (-1) and as a replace of graphic 0. Both must return false,
        // leave the whole snapshot unchanged, show exactly one message, and leave no wait cursor.
        for (int index : {-1, 0}) {
            SCOPED_TRACE(path.toStdString() + (index < 0 ? " add" : " replace"));
            // Reset, so a stray set of the modified flag would make the snapshots differ.
            eeprom.modified = false;
            const Snapshot before = Take();
            user.texts.clear();
            int32_t mode = -1;
            EXPECT_FALSE(import->LoadImage(index, path, {}, mode, 0, false));
            EXPECT_EQ(Take(), before);
            EXPECT_EQ(user.texts.size(), 1);
            EXPECT_FALSE(user.waitCursor);
        }
    }
    // A refresh whose file is found nowhere clears has_source_file only.
    const Snapshot before = Take();
    // Refreshing from a path that does not exist returns false. It clears has_source_file, so only
    // the graphics are compared, and it shows the "Unable to locate graphics file" message.
    int32_t mode = 2;
    EXPECT_FALSE(import->LoadImage(0, dir.filePath(QStringLiteral("gone.png")), {}, mode, 0, false));
    EXPECT_EQ(eeprom.graphic_file_infos[0].has_source_file(), 0);
    EXPECT_EQ(eeprom.graphics, before.graphics);
    EXPECT_TRUE(user.texts.back().startsWith(QStringLiteral("Unable to locate graphics file")));
}

TEST_F(Import, LongPathsAreNotStoredCut)
{
    // Appends folder names until the path is at least 270 characters long.
    QString folder = dir.path();
    while (folder.size() < 270)
        folder += QStringLiteral("/a_rather_long_folder_name");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/x.png");
    ASSERT_TRUE(QImageWriter(path).write(Picture(10, 10)));
    // The long path is added without error, but it is not stored: the path stays empty and
    // has_source_file stays 0.
    ASSERT_TRUE(Add(path));
    EXPECT_EQ(eeprom.graphic_file_infos.back().has_source_file(), 0);
    EXPECT_TRUE(eeprom.graphic_file_infos.back().source_path().isEmpty());
    EXPECT_TRUE(TGraphicImport::IsSupportedImageFile(path));
    // A name in the same long folder with no file behind it is not reported as supported.
    EXPECT_FALSE(TGraphicImport::IsSupportedImageFile(folder + QStringLiteral("/y.png")));
}

} // namespace
