// GIF frames: places, timing, disposal, transparency and palettes of every
// frame, and the refusals of hostile files, with GIFs made by giflib.
#include "GifKit.h"

#include "graphics/draw/AColors.h"
#include "graphics/import/GifFrames.h"
#include "project/Records.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <QTemporaryDir>

using namespace giftest;

namespace {

std::vector<QRgb> Greys(int n)
{
    std::vector<QRgb> c;
    for (int i = 0; i < n; ++i)
        c.push_back(qRgb(i * 255 / std::max(n - 1, 1), i * 255 / std::max(n - 1, 1), 200));
    return c;
}

struct GifFrames : ::testing::Test {
    QTemporaryDir dir;
    vylatest::AnsweringUserInteraction user;
    graphic_qkt52xx_t graphic;
    TSelectionRect selection;
    bool scaleDown = true;
    int32_t gifWidth = 0, gifHeight = 0;

    QString Make(const TGifSpec &spec, const char *name = "pic.gif")
    {
        const QString path = dir.filePath(QLatin1String(name));
        WriteGif(path, spec);
        return path;
    }
    bool Load(const QString &path, int mode, int dither = 0, int tw = 0, int th = 0)
    {
        return LoadGifFrames(path, graphic, selection, scaleDown, mode, dither, gifWidth, gifHeight, tw, th, 320, 240);
    }
};

// The still GIF starts from a default selection; the load widens it to the whole 100 x 50 picture
// and clears scaleDown because the picture already fits.
TEST_F(GifFrames, StillAndLoopingGifs)
{
    TGifSpec still{100, 50, Greys(4), {{0, 0, 100, 50}}};
    ASSERT_TRUE(Load(Make(still), 1));
    EXPECT_FALSE(graphic.entry.animated());
    EXPECT_EQ(graphic.animation.frame_count(), 1);
    EXPECT_EQ(graphic.animation.repetitions(), 0);
    EXPECT_EQ(gifWidth, 100);
    EXPECT_EQ(gifHeight, 50);
    EXPECT_EQ(selection, (TSelectionRect{0, 0, 100, 50}));
    EXPECT_FALSE(scaleDown);
    EXPECT_EQ(graphic.entry.width(), 100);
    EXPECT_EQ(graphic.entry.height(), 50);

    // A loopCount on the first frame writes a NETSCAPE extension ahead of it, and the loader
    // reports its count, 3, as the repetitions.
    TGifSpec looping{100, 50, Greys(4), {{0, 0, 10, 10}, {5, 5, 10, 10}}};
    looping.frames[0].loopCount = 3;
    ASSERT_TRUE(Load(Make(looping), 1));
    EXPECT_TRUE(graphic.entry.animated());
    EXPECT_EQ(graphic.animation.repetitions(), 3);
    EXPECT_EQ(graphic.frames[1].left(), 5);
    EXPECT_EQ(graphic.frames[1].width(), 10);
    // Rewriting pic.gif with a loop count of 0 gives 0 repetitions, the same value the still
    // picture had; no load in this test may leave a message for the user.
    looping.frames[0].loopCount = 0;
    ASSERT_TRUE(Load(Make(looping), 1));
    EXPECT_EQ(graphic.animation.repetitions(), 0);
    EXPECT_TRUE(user.texts.isEmpty());
}

TEST_F(GifFrames, PlacesScaledAndOutsideTheSelection)
{
    // The 640 x 480 picture is halved to the 320 x 240 that Load passes, so the frame at 10,10 of
    // 100 x 50 lands at 5,5 as 50 x 25, with one byte per pixel in mode 1: 1250 bytes.
    TGifSpec big{640, 480, Greys(2), {{0, 0, 640, 480}, {10, 10, 100, 50}}};
    ASSERT_TRUE(Load(Make(big), 1));
    EXPECT_TRUE(scaleDown);
    EXPECT_EQ(graphic.entry.width(), 320);
    EXPECT_EQ(graphic.entry.height(), 240);
    const frame_qkt52xx_t &f = graphic.frames[1];
    EXPECT_EQ(f.left(), 5);
    EXPECT_EQ(f.top(), 5);
    EXPECT_EQ(f.width(), 50);
    EXPECT_EQ(f.height(), 25);
    EXPECT_EQ(graphic.bitmaps[1].size(), 50u * 25u);

    // A frame wholly outside the selection: a 0 x 0 record without data.
    TGifSpec outside{300, 200, Greys(2), {{0, 0, 300, 200}, {200, 150, 50, 40}}};
    // The selection set before the load limits the picture to 100 x 100, so the entry is 100 wide
    // rather than the file's 300, and the frame at 200,150 lies wholly past it.
    selection = {0, 0, 100, 100};
    ASSERT_TRUE(Load(Make(outside), 1));
    ASSERT_EQ(graphic.frames.size(), 2u);
    EXPECT_EQ(graphic.frames[1].width(), 0);
    EXPECT_EQ(graphic.frames[1].height(), 0);
    EXPECT_EQ(graphic.frames[1].left(), 0);
    EXPECT_TRUE(graphic.bitmaps[1].empty());
    EXPECT_EQ(graphic.entry.width(), 100);
}

TEST_F(GifFrames, TransparentColourMadeUnique)
{
    // Each case gives a table, the transparent index and the 16-bit value the loader is expected
    // to give that colour, because its own colour occurs elsewhere in the table: black at index 5
    // also sits at 0 to 3 and at 9, and white at index 2 also sits at 0.
    struct Case {
        const char *name;
        std::vector<QRgb> colours;
        int transparent;
        uint16_t value;
    } cases[] = {
        {"black twice", {0, 0, 0, 0, 0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x000000}, 5, 0x0008},
        {"white twice", {0xFFFFFF, 0x123456, 0xFFFFFF}, 2, 0xFFF7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QRgb> colours;
        // The case colours are written as plain 0xRRGGBB, so full alpha is added to each of them.
        for (QRgb rgb : c.colours)
            colours.push_back(0xFF000000u | rgb);
        // The 4 x 1 frame alternates the transparent index with index 1, so pixels 0 and 2 are
        // transparent; mode 2 stores two bytes per pixel, low byte first, which puts them at bytes
        // 0-1 and 4-5 of the 8.
        TFrameSpec frame{0, 0, 4, 1, {uint8_t(c.transparent), 1, uint8_t(c.transparent), 1}};
        frame.transparentIndex = c.transparent;
        TGifSpec spec{4, 1, colours, {frame}};
        // Fill the table to 16 entries with colours not near the values.
        while (spec.globalColours.size() < 16)
            spec.globalColours.push_back(qRgb(40, 80, int(spec.globalColours.size()) * 10));
        ASSERT_TRUE(Load(Make(spec), 2));
        EXPECT_EQ(graphic.frames[0].transparent_color(), c.value);
        EXPECT_TRUE(graphic.frames[0].transparent());
        EXPECT_TRUE(graphic.entry.transparent());
        EXPECT_EQ(graphic.entry.transparent_color(), c.value);
        const byte_v_t &data = graphic.bitmaps[0];
        ASSERT_EQ(data.size(), 8u);
        EXPECT_EQ(data[0] | (data[1] << 8), c.value);
        EXPECT_EQ(data[4] | (data[5] << 8), c.value);
        // In palette mode the value is the index.
        ASSERT_TRUE(Load(Make(spec), 1));
        EXPECT_EQ(graphic.frames[0].transparent_color(), uint32_t(c.transparent));
        // The palette entry at the transparent index holds the adjusted value, not the file's
        // colour.
        EXPECT_EQ(graphic.palettes[0].colour(c.transparent), c.value);
    }
}

TEST_F(GifFrames, PalettesSharedOrPerFrameAndInterlacedLocalTables)
{
    // Three frames without local tables share the global one, giving a single palette; palette
    // pointers are one-based, so every frame and the entry point at 1.
    TGifSpec shared{8, 8, Greys(4), {{0, 0, 8, 8}, {0, 0, 4, 4}, {2, 2, 4, 4}}};
    ASSERT_TRUE(Load(Make(shared), 1));
    EXPECT_EQ(graphic.palettes.size(), 1u);
    for (const frame_qkt52xx_t &f : graphic.frames)
        EXPECT_EQ(f.palette_pointer(), 1u);
    EXPECT_EQ(graphic.entry.palette_pointer(), 1u);

    // Local tables that differ, interlaced frames: one palette per frame,
    // the indices exactly as written.
    TGifSpec local{8, 12, {}, {}};
    // Each 8 x 12 frame has 96 pixels with indices (p * 7 + i) % 16, so the frames differ. Frames
    // 0 and 2 are interlaced and frame 1 is not. Entry 0 is red i * 50, which tells the three
    // tables apart.
    for (int i = 0; i < 3; ++i) {
        TFrameSpec f{0, 0, 8, 12};
        f.interlace = i != 1;
        for (int p = 0; p < 96; ++p)
            f.indices.push_back(uint8_t((p * 7 + i) % 16));
        f.localColours = Greys(16);
        f.localColours[0] = qRgb(i * 50, 0, 0);
        local.frames.push_back(f);
    }
    // The selection left by the 8 x 8 load is cleared so that it does not carry over to the 8 x 12
    // picture.
    selection = {};
    ASSERT_TRUE(Load(Make(local), 1));
    ASSERT_EQ(graphic.palettes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(graphic.frames[size_t(i)].palette_pointer(), uint32_t(i + 1));
        // Palette pointer i + 1 names palettes[i], whose entry 0 is the RGB565 form of the frame's
        // red i * 50.
        EXPECT_EQ(graphic.palettes[size_t(i)].colour(0), TAColors::RGB24ToRGB565(uint32_t(i * 50) << 16));
        const byte_v_t want(local.frames[size_t(i)].indices);
        ASSERT_EQ(graphic.bitmaps[size_t(i)].size(), want.size());
        for (size_t k = 0; k < want.size(); ++k)
            ASSERT_EQ(graphic.bitmaps[size_t(i)][k], want[k]) << i << ":" << k;
    }
}

TEST_F(GifFrames, MonochromeDisposalAndEmptyFrames)
{
    TGifSpec spec{20, 10, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, {}};
    for (int i = 0; i < 5; ++i) {
        // There are five 20 x 10 frames of black index 0, with index 1 marked transparent. Frame 1
        // asks for disposal 2, the others for 1, and frame i waits 10 * i. The expectations show
        // that only the two frames before the empty third one are kept.
        TFrameSpec f{0, 0, 20, 10, std::vector<uint8_t>(200, 0)};
        f.transparentIndex = 1;
        f.disposal = i == 1 ? 2 : 1;
        f.delay = 10 * i;
        if (i == 2)
            f.width = f.height = 0; // an empty third frame
        spec.frames.push_back(f);
    }
    ASSERT_TRUE(Load(Make(spec), 0, 1));
    EXPECT_TRUE(graphic.entry.animated());
    EXPECT_EQ(graphic.animation.frame_count(), 2);
    ASSERT_EQ(graphic.frames.size(), 2u);
    EXPECT_FALSE(graphic.frames[0].restore_background());
    EXPECT_TRUE(graphic.frames[1].restore_background());
    EXPECT_EQ(graphic.frames[1].delay(), 10);
    for (const frame_qkt52xx_t &f : graphic.frames) {
        EXPECT_FALSE(f.transparent()); // never in monochrome
        EXPECT_EQ(f.colour_mode(), 0);
    }
    EXPECT_FALSE(graphic.entry.transparent());
    // Two pages of black: the second holds rows 8-9 in bits 0-1.
    byte_v_t pages(20, 0xFF);
    pages.insert(pages.end(), 20, 0x03);
    EXPECT_EQ(graphic.bitmaps[0], pages);
}

TEST_F(GifFrames, HostileFilesAreRefusedAndChangeNothing)
{
    // Naming the graphic makes before differ from a default one; every refused load must leave
    // graphic equal to it.
    graphic.entry.set_graphic_name("keep");
    const graphic_qkt52xx_t before = graphic;
    const QString notGif = dir.filePath(QStringLiteral("text.gif"));
    {
        QFile f(notGif);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is <b>text</b>\n");
    }
    // Cutting this 64 x 64 file at half its bytes cuts off the compressed data that its varied
    // indices produce.
    TGifSpec good{64, 64, Greys(16), {{0, 0, 64, 64}}};
    for (int p = 0; p < 64 * 64; ++p)
        good.frames[0].indices.push_back(uint8_t((p * 13 + p / 64) % 16));
    const QString full = Make(good, "full.gif");
    QFile in(full);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const QString cut = dir.filePath(QStringLiteral("cut.gif"));
    {
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.left(bytes.size() / 2));
    }
    // huge passes the stated size limits, and emptyFirst's first frame is 0 x 0. many has 70000
    // default 1 x 1 frames. heavy has 400 frames of 800 x 480 at two bytes per pixel in mode 2:
    // 400 x 384000 x 2 = 307,200,000 bytes.
    TGifSpec huge{65535, 65535, Greys(2), {{0, 0, 1, 1}}};
    TGifSpec emptyFirst{10, 10, Greys(2), {{0, 0, 0, 0}, {0, 0, 10, 10}}};
    TGifSpec many{1, 1, Greys(2), {}};
    many.frames.assign(70000, TFrameSpec{});
    TGifSpec heavy{800, 480, Greys(2), {}};
    heavy.frames.assign(400, TFrameSpec{0, 0, 800, 480});

    struct Case {
        QString path;
        int mode;
        const char *error;
        int target = 0; // 0: the display; else 800 x 480
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.gif")), 1, "The file cannot be opened"},
        {notGif, 1, "The file is not a GIF file."},
        {cut, 1, "The file is truncated."},
        {Make(huge, "huge.gif"), 1,
         "The picture is too large (65535 x 65535 pixel, at most 16384 x 16384 and 64 megapixels)."},
        {Make(emptyFirst, "empty.gif"), 1, "The file contains no image."},
        {Make(many, "many.gif"), 1, "The animation has more than 65535 frames."},
        {Make(heavy, "heavy.gif"), 2, "more than 128 MB of graphic data.", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        user.texts.clear();
        // Graphic and selection are reset before each case, so every refusal is measured from the
        // same state.
        graphic = before;
        selection = {};
        EXPECT_FALSE(Load(c.path, c.mode, 0, c.target ? 800 : 0, c.target ? 480 : 0));
        EXPECT_EQ(graphic, before);
        ASSERT_EQ(user.texts.size(), 1);
        // Each message opens with a fixed header, a form feed and then the file name.
        EXPECT_TRUE(user.texts[0].startsWith(QStringLiteral("Error in loading GIF file\fFile name: '")));
        EXPECT_TRUE(user.texts[0].contains(QLatin1String(c.error))) << user.texts[0].toStdString();
    }
    // A dither value without a kernel is a failure like any other.
    user.texts.clear();
    graphic = before;
    // This is mode 0 with dither 200, on the file that the last line shows loads.
    EXPECT_FALSE(Load(full, 0, 200));
    EXPECT_EQ(graphic, before);
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_TRUE(user.texts[0].contains(QLatin1String("Invalid dither value 200")));
    // The uncut file reads.
    EXPECT_TRUE(Load(full, 1));
}

TEST(GifPalette, UniqueColour)
{
    // Entries 0 to 255 hold 1 to 256, all different, so the 6 at index 5 is unique until index 200
    // is also set to 6; after that, neither index is unique.
    palette_16bit_t p;
    for (int j = 0; j < 256; ++j)
        p.set_colour(j, uint16_t(j + 1));
    EXPECT_TRUE(IsUniquePaletteColor(p, 5));
    p.set_colour(200, 6);
    EXPECT_FALSE(IsUniquePaletteColor(p, 5));
    EXPECT_FALSE(IsUniquePaletteColor(p, 200));
}

} // namespace
