// The two bitmap forms: the packers against a reference written from the
// forms' definitions, round trips, and the graphic-wide conversions.
#include "project/BitmapCodec.h"
#include "project/EEProm.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using Pixels = std::vector<std::vector<bool>>; // [y][x]

int Pages(int h) { return (h + 7) / 8; }
int RowBytes(int w) { return (w + 7) / 8; }

// Page form: byte x of page p holds column x of rows 8p..8p+7, bit k = row 8p+k.
byte_v_t RefPages(const Pixels &px, int w, int h)
{
    byte_v_t out(size_t(Pages(h) * w), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (px[size_t(y)][size_t(x)])
                out[size_t((y / 8) * w + x)] |= uint8_t(1 << (y % 8));
    return out;
}

// Row form: row y at byte y * ceil(w/8); byte j holds pixels 8j..8j+7, 8j in bit 7.
byte_v_t RefRows(const Pixels &px, int w, int h)
{
    byte_v_t out(size_t(h * RowBytes(w)), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (px[size_t(y)][size_t(x)])
                out[size_t(y * RowBytes(w) + x / 8)] |= uint8_t(0x80 >> (x % 8));
    return out;
}

Pixels RandomPixels(int w, int h, std::mt19937 &rng)
{
    Pixels px(size_t(h), std::vector<bool>(size_t(w), false));
    for (auto &row : px)
        for (size_t x = 0; x < row.size(); ++x)
            row[x] = (rng() & 1) != 0;
    return px;
}

const std::pair<int, int> Sizes[] = {{0, 5}, {5, 0}, {1, 1}, {7, 9}, {8, 8}, {12, 5}, {13, 17}, {65, 3}, {64, 16}, {3, 64}};

template <class F>
void ExpectOutOfRange(F f)
{
    try {
        f();
        ADD_FAILURE() << "no range error";
    } catch (const std::out_of_range &e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
}

graphic_qkt52xx_t MakeGraphic(bool animated, const std::vector<std::pair<int, int>> &frameSizes, int w, int h)
{
    graphic_qkt52xx_t g;
    g.entry.set_animated(animated);
    g.entry.set_width(uint16_t(w));
    g.entry.set_height(uint16_t(h));
    g.entry.set_graphic_name("pic");
    g.animation.set_frame_count(uint16_t(frameSizes.size()));
    g.animation.set_repetitions(3);
    for (auto [fw, fh] : frameSizes) {
        frame_qkt52xx_t f;
        f.set_width(uint16_t(fw));
        f.set_height(uint16_t(fh));
        f.set_delay(10);
        g.frames.push_back(f);
    }
    g.palettes.resize(1);
    g.palettes[0].set_colour(1, 0x1234);
    return g;
}

} // namespace

TEST(BitmapCodec, WorkedExample)
{
    Pixels px(5, std::vector<bool>(12));
    px[3][9] = true;
    const byte_v_t pages = RefPages(px, 12, 5);
    ASSERT_EQ(pages.size(), 12u);
    EXPECT_EQ(pages[9], 0x08);
    const byte_v_t rows = PagesToRows(pages, 0, 12, 5);
    ASSERT_EQ(rows.size(), 10u);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], i == 7 ? 0x40 : 0x00) << i;
    EXPECT_EQ(RowsToPages(rows, 0, 12, 5), pages);
}

TEST(BitmapCodec, PackersMatchTheReferenceAndRoundTrip)
{
    std::mt19937 rng(20261214);
    for (auto [w, h] : Sizes) {
        for (int round = 0; round < 3; ++round) {
            const Pixels px = RandomPixels(w, h, rng);
            const byte_v_t pages = RefPages(px, w, h);
            const byte_v_t rows = RefRows(px, w, h);
            EXPECT_EQ(PagesToRows(pages, 0, w, h), rows) << w << "x" << h;
            EXPECT_EQ(RowsToPages(rows, 0, w, h), pages) << w << "x" << h;
            EXPECT_EQ(TEEProm::RowsToPages(rows, 0, w, h), pages);
        }
    }
}

TEST(BitmapCodec, DirtyPaddingNeverReachesTheResult)
{
    // Bits below the last row (page form) and beyond the last column (row
    // form) are ignored; the result's padding is clean.
    std::mt19937 rng(7);
    for (auto [w, h] : Sizes) {
        const Pixels px = RandomPixels(w, h, rng);
        byte_v_t pages = RefPages(px, w, h);
        byte_v_t rows = RefRows(px, w, h);
        if (h % 8)
            for (int x = 0; x < w; ++x)
                pages[size_t((Pages(h) - 1) * w + x)] |= uint8_t(0xFF << (h % 8));
        if (w % 8)
            for (int y = 0; y < h; ++y)
                rows[size_t(y * RowBytes(w) + RowBytes(w) - 1)] |= uint8_t(0xFF >> (w % 8));
        EXPECT_EQ(PagesToRows(pages, 0, w, h), RefRows(px, w, h)) << w << "x" << h;
        EXPECT_EQ(RowsToPages(rows, 0, w, h), RefPages(px, w, h)) << w << "x" << h;
    }
}

TEST(BitmapCodec, StartReadsOneBitmapOutOfALargerList)
{
    std::mt19937 rng(3);
    // Three characters of a 10 x 12 font, one after the other in page form.
    const int w = 10, h = 12, size = Pages(h) * w;
    std::vector<Pixels> chars;
    byte_v_t block;
    for (int i = 0; i < 3; ++i) {
        chars.push_back(RandomPixels(w, h, rng));
        const byte_v_t p = RefPages(chars.back(), w, h);
        block.insert(block.end(), p.begin(), p.end());
    }
    block.push_back(0xEE); // a trailing byte that no bitmap reads
    EXPECT_EQ(PagesToRows(block, size, w, h), RefRows(chars[1], w, h));
    EXPECT_EQ(PagesToRows(block, 2 * size, w, h), RefRows(chars[2], w, h));
    const byte_v_t rows = RefRows(chars[2], w, h);
    byte_v_t shifted(5, 0xFF);
    shifted.insert(shifted.end(), rows.begin(), rows.end());
    EXPECT_EQ(RowsToPages(shifted, 5, w, h), RefPages(chars[2], w, h));
}

TEST(BitmapCodec, ShortSourcesAndBadStartsAreRangeErrors)
{
    const byte_v_t ten(10, 0xFF);
    ExpectOutOfRange([&] { PagesToRows(ten, 0, 11, 1); });
    ExpectOutOfRange([&] { RowsToPages(ten, 0, 8, 11); });
    ExpectOutOfRange([&] { PagesToRows(ten, 1, 10, 8); });
    ExpectOutOfRange([&] { RowsToPages(ten, -1, 8, 1); });
    ExpectOutOfRange([&] { PagesToRows(ten, 0x7FFFFFFF, 8, 8); });
    // A size from a file fails at once, before anything is allocated.
    ExpectOutOfRange([&] { RowsToPages(ten, 0, 65535, 65535); });
    ExpectOutOfRange([&] { PagesToRows(ten, 0, 65535, 65535); });
    // An empty bitmap needs no bytes.
    EXPECT_TRUE(PagesToRows({}, 0, 0, 65535).empty());
    EXPECT_TRUE(RowsToPages({}, 0, 65535, 0).empty());
}

TEST(BitmapCodec, StillGraphicUsesItsOwnSize)
{
    std::mt19937 rng(11);
    const Pixels px = RandomPixels(12, 5, rng);
    for (int frames : {1, 0}) {
        graphic_qkt52xx_t g = MakeGraphic(false, {}, 12, 5);
        g.animation.set_frame_count(uint16_t(frames));
        g.frames.resize(1); // a still graphic's frame record is not read
        g.frames[0].set_width(1);
        g.bitmaps = {RefPages(px, 12, 5), {1, 2, 3}}; // surplus bitmap dropped
        const graphic_qkt52xx_t before = g;
        const graphic_qkt52xx_t enc = EncodeGraphic(g);
        EXPECT_EQ(g, before);
        ASSERT_EQ(enc.bitmaps.size(), 1u) << frames;
        EXPECT_EQ(enc.bitmaps[0], RefRows(px, 12, 5));
        EXPECT_EQ(enc.entry, g.entry);
        EXPECT_EQ(enc.animation, g.animation);
        EXPECT_EQ(enc.frames, g.frames);
        EXPECT_EQ(enc.palettes, g.palettes);
        const graphic_qkt52xx_t dec = TEEProm::DecodeGraphic(enc);
        ASSERT_EQ(dec.bitmaps.size(), 1u);
        EXPECT_EQ(dec.bitmaps[0], RefPages(px, 12, 5));
    }
}

TEST(BitmapCodec, AnimatedFramesUseTheirOwnSizes)
{
    std::mt19937 rng(13);
    const std::vector<std::pair<int, int>> sizes = {{7, 9}, {13, 17}, {65, 3}};
    graphic_qkt52xx_t g = MakeGraphic(true, sizes, 100, 100);
    std::vector<Pixels> px;
    for (auto [w, h] : sizes) {
        px.push_back(RandomPixels(w, h, rng));
        g.bitmaps.push_back(RefPages(px.back(), w, h));
    }
    g.bitmaps.push_back({9, 9, 9});
    const graphic_qkt52xx_t enc = TEEProm::EncodeGraphic(g);
    ASSERT_EQ(enc.bitmaps.size(), 3u);
    for (size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(enc.bitmaps[i], RefRows(px[i], sizes[i].first, sizes[i].second)) << i;
    const graphic_qkt52xx_t dec = DecodeGraphic(enc);
    for (size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(dec.bitmaps[i], g.bitmaps[i]) << i;
    EXPECT_EQ(dec.frames, g.frames);
}

TEST(BitmapCodec, MissingRecordsAreRangeErrorsAndLeaveTheInputAlone)
{
    graphic_qkt52xx_t noFrames = MakeGraphic(true, {}, 8, 8);
    noFrames.animation.set_frame_count(2);
    noFrames.bitmaps = {byte_v_t(8, 1), byte_v_t(8, 2)};
    const graphic_qkt52xx_t before = noFrames;
    ExpectOutOfRange([&] { EncodeGraphic(noFrames); });
    ExpectOutOfRange([&] { DecodeGraphic(noFrames); });
    EXPECT_EQ(noFrames, before);

    graphic_qkt52xx_t fewFrames = MakeGraphic(true, {{8, 8}}, 8, 8);
    fewFrames.animation.set_frame_count(2);
    fewFrames.bitmaps = {byte_v_t(8, 1), byte_v_t(8, 2)};
    ExpectOutOfRange([&] { EncodeGraphic(fewFrames); });

    graphic_qkt52xx_t fewBitmaps = MakeGraphic(true, {{8, 8}, {8, 8}}, 8, 8);
    fewBitmaps.bitmaps = {byte_v_t(8, 1)};
    ExpectOutOfRange([&] { EncodeGraphic(fewBitmaps); });

    graphic_qkt52xx_t noBitmap = MakeGraphic(false, {}, 8, 8);
    ExpectOutOfRange([&] { EncodeGraphic(noBitmap); });

    graphic_qkt52xx_t shortBitmap = MakeGraphic(false, {}, 16, 16);
    shortBitmap.bitmaps = {byte_v_t(31, 0)};
    ExpectOutOfRange([&] { EncodeGraphic(shortBitmap); });
}

namespace {

// Pixel (x, y) of each form, read straight from the bytes.
bool PagePixel(const byte_v_t &b, size_t start, int w, int x, int y)
{
    return (b[start + size_t((y / 8) * w + x)] >> (y % 8)) & 1;
}

bool RowPixel(const byte_v_t &b, size_t start, int w, int x, int y)
{
    return (b[start + size_t(y * RowBytes(w) + x / 8)] >> (7 - x % 8)) & 1;
}

byte_v_t RandomBytes(size_t n, std::mt19937 &rng)
{
    byte_v_t b(n);
    for (uint8_t &v : b)
        v = uint8_t(rng());
    return b;
}

} // namespace

// Every width up to 80 against odd and even heights, from sources whose
// padding bits are random, at a start inside a larger list; both forms and
// both calling forms (a new vector, or a reused buffer of any earlier size).
TEST(BitmapCodec, EverySizeAgainstThePixelDefinition)
{
    std::mt19937 rng(39);
    const int heights[] = {0, 1, 2, 3, 5, 7, 8, 9, 11, 15, 16, 17, 23, 24, 25, 31, 33, 64, 65};
    byte_v_t reused(3, 0x5A);
    for (int w = 0; w <= 80; ++w) {
        for (int h : heights) {
            SCOPED_TRACE(testing::Message() << w << " x " << h);
            const size_t start = size_t(rng() % 5);
            const byte_v_t pages = RandomBytes(start + size_t(Pages(h) * w) + rng() % 3, rng);
            const byte_v_t rows = RandomBytes(start + size_t(h * RowBytes(w)) + rng() % 3, rng);

            const byte_v_t toRows = PagesToRows(pages, int32_t(start), w, h);
            ASSERT_EQ(toRows.size(), size_t(h * RowBytes(w)));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < RowBytes(w) * 8; ++x)
                    ASSERT_EQ(RowPixel(toRows, 0, w, x, y), x < w && PagePixel(pages, start, w, x, y)) << x << "," << y;
            PagesToRows(pages, int32_t(start), w, h, reused);
            ASSERT_EQ(reused, toRows);

            const byte_v_t toPages = RowsToPages(rows, int32_t(start), w, h);
            ASSERT_EQ(toPages.size(), size_t(Pages(h) * w));
            for (int y = 0; y < Pages(h) * 8; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(PagePixel(toPages, 0, w, x, y), y < h && RowPixel(rows, start, w, x, y)) << x << "," << y;
            RowsToPages(rows, int32_t(start), w, h, reused);
            ASSERT_EQ(reused, toPages);
        }
    }
}

// Widths where the packers work on many columns at once, and the columns
// left over after the last whole run of them; heights with and without a
// part-filled last page.
TEST(BitmapCodec, WideBitmapsAgainstThePixelDefinition)
{
    std::mt19937 rng(4039);
    const int widths[] = {127, 128, 129, 191, 192, 200, 255, 256, 257, 263, 320, 383, 384, 385, 449, 800, 801};
    const int heights[] = {1, 7, 8, 13, 16, 24, 31};
    byte_v_t reused;
    for (int w : widths) {
        for (int h : heights) {
            SCOPED_TRACE(testing::Message() << w << " x " << h);
            const size_t start = size_t(rng() % 9);
            const byte_v_t pages = RandomBytes(start + size_t(Pages(h) * w) + rng() % 3, rng);
            const byte_v_t rows = RandomBytes(start + size_t(h * RowBytes(w)) + rng() % 3, rng);

            PagesToRows(pages, int32_t(start), w, h, reused);
            ASSERT_EQ(reused.size(), size_t(h * RowBytes(w)));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < RowBytes(w) * 8; ++x)
                    ASSERT_EQ(RowPixel(reused, 0, w, x, y), x < w && PagePixel(pages, start, w, x, y)) << x << "," << y;
            ASSERT_EQ(PagesToRows(pages, int32_t(start), w, h), reused);

            RowsToPages(rows, int32_t(start), w, h, reused);
            ASSERT_EQ(reused.size(), size_t(Pages(h) * w));
            for (int y = 0; y < Pages(h) * 8; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(PagePixel(reused, 0, w, x, y), y < h && RowPixel(rows, start, w, x, y)) << x << "," << y;
            ASSERT_EQ(RowsToPages(rows, int32_t(start), w, h), reused);
        }
    }
}

TEST(BitmapCodec, ReusedBuffersKeepTheRangeChecks)
{
    const byte_v_t ten(10, 0xFF);
    byte_v_t out(4, 7);
    ExpectOutOfRange([&] { PagesToRows(ten, 0, 11, 1, out); });
    ExpectOutOfRange([&] { RowsToPages(ten, -1, 8, 1, out); });
    ExpectOutOfRange([&] { RowsToPages(ten, 0, 65535, 65535, out); });
    EXPECT_EQ(out, byte_v_t(4, 7)); // untouched by a refused call
    PagesToRows({}, 0, 0, 65535, out);
    EXPECT_TRUE(out.empty());
}

// A 200-frame animation (the frame sizes vary) encoded and decoded, pinned
// by the digest the codec gave before it was tuned for speed.
TEST(BitmapCodec, AnimationDigest)
{
    std::mt19937 rng(200);
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < 200; ++i)
        sizes.push_back({1 + int(rng() % 90), 1 + int(rng() % 70)});
    graphic_qkt52xx_t g = MakeGraphic(true, sizes, 90, 70);
    for (auto [w, h] : sizes)
        g.bitmaps.push_back(RandomBytes(size_t(Pages(h) * w), rng));
    const graphic_qkt52xx_t enc = EncodeGraphic(g);
    const graphic_qkt52xx_t dec = DecodeGraphic(enc);
    uint64_t digest = 1469598103934665603ull; // FNV-1a over every bitmap of both
    for (const graphic_qkt52xx_t *x : {&enc, &dec})
        for (const byte_v_t &b : x->bitmaps) {
            for (uint8_t v : b)
                digest = (digest ^ v) * 1099511628211ull;
            digest = (digest ^ 0x100) * 1099511628211ull;
        }
    EXPECT_EQ(digest, 15883394656370935927ull);
}

namespace {

// Widths on both sides of every column count the packers step by (64, 128
// and 256 columns), wider than a display, against heights with a whole and
// a part-filled last page.
const int BlockWidths[] = {63, 64, 65, 127, 128, 129, 200, 255, 256, 257, 300, 383, 384, 385, 511, 512,
                           513, 639, 640, 767, 768, 769, 800, 1023, 1024, 1025, 1031, 1279, 1280, 2047};
const int BlockHeights[] = {1, 3, 7, 8, 9, 15, 16, 17, 31, 40};

uint64_t Fnv(uint64_t digest, const byte_v_t &b)
{
    for (uint8_t v : b)
        digest = (digest ^ v) * 1099511628211ull;
    return (digest ^ 0x100) * 1099511628211ull;
}

} // namespace

// Both directions over the table, pinned by the digest the codec gave
// before its inner loops were rewritten.
TEST(BitmapCodec, BlockWidthsDigest)
{
    std::mt19937 rng(2026);
    uint64_t digest = 1469598103934665603ull;
    for (int w : BlockWidths)
        for (int h : BlockHeights) {
            const byte_v_t pages = RandomBytes(size_t(Pages(h) * w), rng);
            const byte_v_t rows = RandomBytes(size_t(h * RowBytes(w)), rng);
            digest = Fnv(Fnv(digest, PagesToRows(pages, 0, w, h)), RowsToPages(rows, 0, w, h));
        }
    EXPECT_EQ(digest, 2511272661120543180ull);
}

// Each form of the inner loops this processor runs (the portable one
// always), at every size of the tables: against the pixel definition, with
// nothing written past the result, and pinned by the same digest as above.
TEST(BitmapCodec, EveryPackerFormAgainstThePixelDefinition)
{
    const auto &packers = bitmap_codec_detail::AvailablePackers();
    ASSERT_FALSE(packers.empty());
    EXPECT_STREQ(packers.back().Name, "portable");
    std::vector<std::pair<int, int>> small;
    for (int w = 0; w <= 80; ++w)
        for (int h : {0, 1, 5, 8, 9, 17})
            small.push_back({w, h});
    constexpr size_t Guard = 64;
    for (const bitmap_codec_detail::TPackers &packer : packers) {
        SCOPED_TRACE(packer.Name);
        std::mt19937 rng(2026);
        uint64_t digest = 1469598103934665603ull;
        const auto check = [&](int w, int h) {
            SCOPED_TRACE(testing::Message() << w << " x " << h);
            const size_t pageBytes = size_t(Pages(h) * w), rowBytes = size_t(h * RowBytes(w));
            const byte_v_t pages = RandomBytes(pageBytes, rng);
            const byte_v_t rows = RandomBytes(rowBytes, rng);
            byte_v_t toRows(rowBytes + Guard, 0xA5), toPages(pageBytes + Guard, 0xA5);
            if (w > 0 && h > 0) {
                packer.PagesToRows(pages.data(), toRows.data(), w, h);
                packer.RowsToPages(rows.data(), toPages.data(), w, h);
            }
            EXPECT_EQ(byte_v_t(toRows.begin() + ptrdiff_t(rowBytes), toRows.end()), byte_v_t(Guard, 0xA5));
            EXPECT_EQ(byte_v_t(toPages.begin() + ptrdiff_t(pageBytes), toPages.end()), byte_v_t(Guard, 0xA5));
            toRows.resize(rowBytes);
            toPages.resize(pageBytes);
            bool same = true;
            for (int y = 0; y < h && same; ++y)
                for (int x = 0; x < RowBytes(w) * 8 && same; ++x)
                    same = RowPixel(toRows, 0, w, x, y) == (x < w && PagePixel(pages, 0, w, x, y));
            for (int y = 0; y < Pages(h) * 8 && same; ++y)
                for (int x = 0; x < w && same; ++x)
                    same = PagePixel(toPages, 0, w, x, y) == (y < h && RowPixel(rows, 0, w, x, y));
            EXPECT_TRUE(same);
            return Fnv(Fnv(digest, toRows), toPages);
        };
        for (int w : BlockWidths)
            for (int h : BlockHeights)
                digest = check(w, h);
        EXPECT_EQ(digest, 2511272661120543180ull);
        for (auto [w, h] : small)
            check(w, h);
    }
}
