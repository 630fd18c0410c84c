// Reading image files back: the header checks and their messages, the
// decoding into memory form, round trips, and contents that lie.
#include "graphics/files/ImageFileReader.h"
#include "graphics/files/ImageFileWriter.h"

#include "tests/graphics/ImageFileFixtures.h"

#include <QElapsedTimer>
#include <random>
#include <sys/stat.h>

using namespace vylatest;

namespace {

using ImageFileReader = ImageFileTest;

// Expected text of the message for a file that cannot be opened or fully read; the cases fill %1
// with the path through arg().
const QString ReadFailure = QStringLiteral("Unable to read data\fFile name: '%1'");
// Expected text of the message for a file that opens but whose header, trailer or contents are
// refused.
const QString InvalidData = QStringLiteral("Found invalid data in graphic file\fFile name: '%1'");

// A data block laid out by hand; pointers are file offsets (d + position).
struct TBlock {
    // File offset at which the block starts, so a pointer to block position p holds d + p.
    uint32_t d = 200;
    QByteArray bytes;

    explicit TBlock(qsizetype size) : bytes(size, '\0') {}
    void U32(qsizetype at, uint32_t v) { PutU32(bytes, at, v); }
    void U16(qsizetype at, uint16_t v) { vylabytes::PutU16(reinterpret_cast<uint8_t *>(bytes.data()) + at, v); }
    void U8(qsizetype at, uint8_t v) { bytes[at] = char(v); }
    // Builds a header for this block whose data begins at offset d, with its data size equal to
    // the block's length.
    image_file_header_t Header() const
    {
        image_file_header_t h;
        // The name is d - 113 bytes long; with the header this places the data at offset d, 200
        // here.
        Prepare_VYI_Header(QByteArray(int(d - 113), 'n'), QByteArray(), h, 1);
        h.set_data_size(uint32_t(bytes.size()));
        return h;
    }
};

// An animated graphic: entry, animation header at position 55, frames of
// w x h from position 55 + 8 + 27 n, colour mode `mode`.
TBlock AnimatedBlock(int mode, int frames, int w, int h)
{
    // Worked example: RGB565, 2 frames of 3 x 2 gives bitmap 12, table 63, first 117 and a block
    // of 141 bytes.
    const qsizetype bitmap = qsizetype(HeldBitmapSize(mode, w, h));
    const qsizetype table = 55 + 8;
    const qsizetype first = table + 27 * frames;
    TBlock b(first + bitmap * frames);
    // The entry's data pointer, at position 34, leads to the animation header at position 55.
    b.U32(34, b.d + 55);
    // One byte at position 50 carries the animated flag and, from bit 3 up, the colour mode.
    b.U8(50, uint8_t(GRAPHIC_ANIMATED | (mode << 3)));
    b.U16(51, uint16_t(w));
    b.U16(53, uint16_t(h));
    // The animation header starts with the pointer to the first bitmap; its frame count follows at
    // position 59.
    b.U32(55, uint32_t(b.d + first));
    b.U16(59, uint16_t(frames));
    // Each 27-byte frame record gets its bitmap pointer at +0 and its width and height at +17 and
    // +19. The bitmaps sit back to back after the table.
    for (int j = 0; j < frames; ++j) {
        b.U32(table + 27 * j, uint32_t(b.d + first + bitmap * j));
        b.U16(table + 27 * j + 17, uint16_t(w));
        b.U16(table + 27 * j + 19, uint16_t(h));
    }
    return b;
}

// Pointer fields hold file offsets after reading and mean nothing in the
// project; everything else must come back as it was.
graphic_qkt52xx_t WithoutPointers(graphic_qkt52xx_t g)
{
    // Both the decoded record and the source are passed through this, so only non-pointer fields
    // are compared.
    g.entry.set_data_pointer(0);
    g.animation.set_first_bitmap_pointer(0);
    for (frame_qkt52xx_t &f : g.frames)
        f.set_bitmap_pointer(0);
    return g;
}

// The bytes of a file written by the program, for tampering.
QByteArray ExportedFile(ImageFileTest &t, const QString &path)
{
    // An 8-bit 4 x 2 still graphic, so the file carries a palette and an 8-byte bitmap. An empty
    // result means the export failed, which callers assert against.
    const int32_t index = t.Add(StillGraphic(COLOUR_MODE_8BIT, 4, 2));
    image_file_header_t header;
    if (!ExportGraphic(t.eeprom, index, path, header))
        return QByteArray();
    return ReadAll(path);
}

TEST_F(ImageFileReader, RefusesDamagedFilesWithTheRightMessage)
{
    const QString folder = MakeScratchDir("refuse");
    const QByteArray good = ExportedFile(*this, folder + "/good.vyi");
    ASSERT_FALSE(good.isEmpty());
    const QString fifo = folder + "/fifo.vyi";
    // A named pipe stands in for a path that exists but is no regular file; opening it must not be
    // waited on.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString dataFile = folder + "/data.vyd";
    const byte_v_t image = Pattern(300, 3);
    ASSERT_TRUE(ExportRawData(eeprom, dataFile, QStringLiteral("Demo"), image.data(), 300));

    auto patched = [&](const char *name, const std::function<void(QByteArray &)> &change) {
        QByteArray bytes = good;
        change(bytes);
        const QString path = folder + "/" + name;
        WriteAll(path, bytes);
        return path;
    };
    // A data size over the cap, in a sparse file of the matching size.
    const QString huge = folder + "/huge.vyi";
    {
        // Drops the last 4 bytes, the end the "trailer" case below alters, so they can be written
        // again at the new end.
        QByteArray bytes = good.left(good.size() - 4);
        const uint32_t size = uint32_t(MaxImageFileDataSize + 1);
        PutU32(bytes, 22, size);
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Offset 18 holds the data offset and offset 22 the data size. Resizing to offset + size +
        // 4 makes a sparse file whose length agrees with the header, so only the size cap can
        // refuse it.
        ASSERT_TRUE(f.resize(qint64(U32(bytes, 18)) + size + 4));
        f.seek(qint64(U32(bytes, 18)) + size);
        f.write("vylp");
    }

    struct Case {
        const char *name;
        QString path;
        // Refers to one of the two message constants, which outlive the array.
        const QString &message;
    };
    const Case cases[] = {
        {"missing", folder + "/missing.vyi", ReadFailure},
        {"empty name", QString(), ReadFailure},
        {"folder", folder, ReadFailure},
        {"fifo", fifo, ReadFailure},
        {"short header", patched("short.vyi", [](QByteArray &b) { b.truncate(111); }), ReadFailure},
        {"data file", dataFile, InvalidData},
        {"magic", patched("magic.vyi", [](QByteArray &b) { b[3] = 'P'; }), InvalidData},
        {"magic not ended", patched("nul.vyi", [](QByteArray &b) { b[8] = 'x'; }), InvalidData},
        {"version 2", patched("version.vyi", [](QByteArray &b) { PutU32(b, 9, 2); }), InvalidData},
        {"header size 100", patched("hsize.vyi", [](QByteArray &b) { PutU32(b, 13, 100); }), InvalidData},
        {"type 4", patched("type.vyi", [](QByteArray &b) { b[17] = 4; }), InvalidData},
        {"offset below 112", patched("offset.vyi", [](QByteArray &b) {
             const uint32_t cut = U32(b, 18) - 100;
             b.remove(100, cut);
             PutU32(b, 18, 100);
         }), InvalidData},
        {"byte after trailer", patched("extra.vyi", [](QByteArray &b) { b.append('x'); }), InvalidData},
        {"trailer", patched("trailer.vyi", [](QByteArray &b) { b[b.size() - 1] = 'P'; }), InvalidData},
        // Offset + size wraps around to the file size in 32 bits.
        {"sizes overflow 32 bits", patched("wrap.vyi", [](QByteArray &b) {
             // 0xFFFFFF00 plus (file size - 4 + 0x100) is file size - 4 + 2^32, which in 32 bits
             // wraps to exactly where the last 4 bytes begin. A check in 32-bit arithmetic would
             // pass it.
             PutU32(b, 18, 0xFFFFFF00u);
             PutU32(b, 22, uint32_t(b.size() - 4 + 0x100));
         }), InvalidData},
        {"over the size cap", huge, InvalidData},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case runs silently and with a message, so both paths must refuse.
        for (bool quiet : {false, true}) {
            user.texts.clear();
            image_file_header_t header;
            // Starts non-empty so the check below shows a refusal clears the output, not just
            // leaves it alone.
            QByteArray data("stale");
            QElapsedTimer timer;
            timer.start();
            EXPECT_FALSE(ReadImageFile(c.path, 1, header, data, quiet));
            // Bounds each refusal, including the fifo and the sparse over-cap file, to under a
            // minute.
            EXPECT_LT(timer.elapsed(), 60000);
            EXPECT_TRUE(data.isEmpty());
            if (quiet) {
                EXPECT_TRUE(user.texts.isEmpty());
            } else {
                ASSERT_EQ(user.texts.size(), 1);
                EXPECT_EQ(user.texts[0], c.message.arg(c.path));
                // A refusal is shown with a single OK button and the stop icon.
                EXPECT_EQ(user.lastFlags, unsigned(MB_OK | MB_ICONHAND));
            }
        }
        user.texts.clear();
        graphic_qkt52xx_t record = StillGraphic(COLOUR_MODE_RGB565, 1, 1, "sentinel");
        const graphic_qkt52xx_t before = record;
        // LoadImageFile always reports its refusal and must leave the caller's record exactly as
        // it was.
        EXPECT_FALSE(LoadImageFile(eeprom, c.path, record));
        EXPECT_EQ(user.texts, QStringList{c.message.arg(c.path)});
        EXPECT_EQ(record, before);
    }

    // The header comes back as read, also on refusal.
    image_file_header_t header;
    QByteArray data;
    EXPECT_FALSE(ReadImageFile(folder + "/version.vyi", 1, header, data, true));
    // The header buffer holds the file's first 112 bytes even though the version is refused.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(header.bytes.data()), 112), ReadAll(folder + "/version.vyi").left(112));
    EXPECT_FALSE(ReadImageFile(folder + "/missing.vyi", 1, header, data, true));
    // This header was filled by the call above; a file that cannot be opened resets it to the
    // default.
    EXPECT_EQ(header, image_file_header_t());
}

TEST_F(ImageFileReader, DigestIsNotChecked)
{
    const QString folder = MakeScratchDir("digest");
    QByteArray bytes = ExportedFile(*this, folder + "/g.vyi");
    // Flips every bit of header byte 30; the load still succeeds without a message, so that byte
    // is not verified.
    bytes[30] = char(bytes[30] ^ 0xFF);
    ASSERT_TRUE(WriteAll(folder + "/g.vyi", bytes));
    graphic_qkt52xx_t record;
    EXPECT_TRUE(LoadImageFile(eeprom, folder + "/g.vyi", record));
    EXPECT_TRUE(user.texts.isEmpty());
    EXPECT_EQ(record.entry.graphic_name(), "still");
}

TEST_F(ImageFileReader, DecodesIntoMemoryForm)
{
    const QString folder = MakeScratchDir("decode");
    // Each load clears the project first, so the exported graphic is always at index 0.
    auto load = [&](const graphic_qkt52xx_t &g, const char *name) {
        eeprom.graphics.clear();
        const int32_t index = Add(g);
        image_file_header_t header;
        const QString path = folder + "/" + name;
        EXPECT_TRUE(ExportGraphic(eeprom, index, path, header));
        graphic_qkt52xx_t record;
        EXPECT_TRUE(LoadImageFile(eeprom, path, record));
        return record;
    };

    graphic_qkt52xx_t still = load(StillGraphic(COLOUR_MODE_8BIT, 4, 2), "still.vyi");
    EXPECT_EQ(still.palettes.size(), 1u);
    ASSERT_EQ(still.frames.size(), 1u);
    // Palette pointers in the memory form are 1-based indexes into palettes, not file offsets.
    EXPECT_EQ(still.frames[0].palette_pointer(), 1u);
    ASSERT_EQ(still.bitmaps.size(), 1u);
    // 4 x 2 pixels at one byte each.
    EXPECT_EQ(still.bitmaps[0].size(), 8u);
    EXPECT_EQ(still.entry.palette_pointer(), 1u);
    EXPECT_EQ(still.animation.frame_count(), 1);
    // A still graphic is given one frame and no repetitions.
    EXPECT_EQ(still.animation.repetitions(), 0);

    graphic_qkt52xx_t perFrame = load(AnimatedGraphic(COLOUR_MODE_8BIT, 3, 9, 9), "three.vyi");
    ASSERT_EQ(perFrame.palettes.size(), 3u);
    for (uint32_t j = 0; j < 3; ++j)
        EXPECT_EQ(perFrame.frames[j].palette_pointer(), j + 1);
    EXPECT_EQ(perFrame.palettes[2], Palette(2));

    graphic_qkt52xx_t shared = load(AnimatedGraphic(COLOUR_MODE_8BIT, 3, 9, 9, true), "shared.vyi");
    ASSERT_EQ(shared.palettes.size(), 1u);
    for (const frame_qkt52xx_t &f : shared.frames)
        EXPECT_EQ(f.palette_pointer(), 1u);

    graphic_qkt52xx_t rgb = load(AnimatedGraphic(COLOUR_MODE_RGB565, 3, 9, 9), "rgb.vyi");
    EXPECT_TRUE(rgb.palettes.empty());
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(rgb.frames[j].palette_pointer(), 0u);
        // Frame j is (9 - j) x (9 - 2j) pixels at two bytes each, e.g. j = 2 gives 7 x 5 x 2 = 70.
        EXPECT_EQ(rgb.bitmaps[j].size(), size_t(9 - j) * size_t(9 - 2 * j) * 2);
    }

    graphic_qkt52xx_t mono = load(StillGraphic(COLOUR_MODE_MONO, 10, 3), "mono.vyi");
    ASSERT_EQ(mono.bitmaps.size(), 1u);
    // Three rows fit in one page of 8 rows, so 10 columns give 10 bytes.
    EXPECT_EQ(mono.bitmaps[0].size(), 10u);
}

TEST_F(ImageFileReader, PlaceholderAndFrameZeroPalette)
{
    // A data word of 0: nothing more is read, even where nothing is.
    TBlock empty(55);
    // Only a 55-byte entry; its data pointer at 34 stays 0.
    empty.bytes.replace(0, 5, "card!");
    empty.U32(38, 0x77);
    empty.U8(50, 0x1B); // colour mode 3, animated: both ignored
    graphic_qkt52xx_t g;
    ASSERT_TRUE(DecodeImageFile(empty.bytes, empty.Header(), g));
    EXPECT_EQ(g.entry.graphic_name(), "card!");
    // Flags, width and height come out as the fixed 0x80, 122 and 32 whatever the entry held.
    EXPECT_EQ(g.entry.flags(), 0x80);
    EXPECT_EQ(g.entry.width(), 122);
    EXPECT_EQ(g.entry.height(), 32);
    EXPECT_EQ(g.entry.data_pointer(), 0u);
    // The palette word is kept as read, though nothing is loaded from it.
    EXPECT_EQ(g.entry.palette_pointer(), 0x77u);
    EXPECT_EQ(g.animation.frame_count(), 1);
    EXPECT_EQ(g.animation.repetitions(), 0);
    ASSERT_EQ(g.frames.size(), 1u);
    frame_qkt52xx_t frame;
    frame.set_width(122);
    frame.set_height(32);
    EXPECT_EQ(g.frames[0], frame);
    // 512 blank bytes of rows, held as 4 pages of 122 columns.
    ASSERT_EQ(g.bitmaps.size(), 1u);
    EXPECT_EQ(g.bitmaps[0], byte_v_t(4 * 122, 0));

    // Frame 0 uses palette 0 whatever its own word says (here: nowhere).
    TBlock b = AnimatedBlock(COLOUR_MODE_8BIT, 2, 2, 2);
    // Appends room for two 512-byte palettes after the animated block.
    TBlock withPalettes(b.bytes.size() + 1024);
    withPalettes.bytes.replace(0, b.bytes.size(), b.bytes);
    const uint32_t palette0 = uint32_t(withPalettes.d + b.bytes.size());
    withPalettes.U32(38, palette0);
    // Frame 0's own palette word points nowhere and must be ignored in favour of the entry's word
    // at 38.
    withPalettes.U32(55 + 8 + 4, 0xFFFFFFF0u);
    withPalettes.U32(55 + 8 + 27 + 4, palette0 + 512);
    // Marks the start of the second palette so the check below shows palettes[1] was read from
    // frame 1's pointer.
    withPalettes.bytes[b.bytes.size() + 512] = 0x42;
    graphic_qkt52xx_t p;
    ASSERT_TRUE(DecodeImageFile(withPalettes.bytes, withPalettes.Header(), p));
    ASSERT_EQ(p.palettes.size(), 2u);
    EXPECT_EQ(p.frames[0].palette_pointer(), 1u);
    EXPECT_EQ(p.frames[1].palette_pointer(), 2u);
    EXPECT_EQ(p.palettes[1].bytes[0], 0x42);
}

TEST_F(ImageFileReader, RoundTripKeepsEveryGraphic)
{
    struct Case {
        const char *name;
        graphic_qkt52xx_t graphic;
    };
    const Case cases[] = {
        {"mono still", StillGraphic(COLOUR_MODE_MONO, 13, 11)},
        {"mono animated", AnimatedGraphic(COLOUR_MODE_MONO, 4, 17, 20)},
        {"8-bit still", StillGraphic(COLOUR_MODE_8BIT, 7, 5)},
        {"8-bit animated, palette per frame", AnimatedGraphic(COLOUR_MODE_8BIT, 4, 11, 12)},
        {"8-bit animated, shared palette", AnimatedGraphic(COLOUR_MODE_8BIT, 4, 11, 12, true)},
        {"16-bit still", StillGraphic(COLOUR_MODE_RGB565, 6, 3)},
        {"16-bit animated", AnimatedGraphic(COLOUR_MODE_RGB565, 3, 5, 9)},
        {"one-frame animation", AnimatedGraphic(COLOUR_MODE_RGB565, 1, 5, 9)},
        {"empty still", StillGraphic(COLOUR_MODE_RGB565, 0, 0)},
    };
    const QString folder = MakeScratchDir("roundtrip");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        eeprom.graphics.clear();
        const int32_t index = Add(c.graphic);
        image_file_header_t header;
        ASSERT_TRUE(ExportGraphic(eeprom, index, folder + "/g.vyi", header));
        graphic_qkt52xx_t record;
        ASSERT_TRUE(LoadImageFile(eeprom, folder + "/g.vyi", record));
        // Covers every colour mode, still and animated, shared and per-frame palettes, one frame,
        // and a 0 x 0 still.
        EXPECT_EQ(WithoutPointers(record), WithoutPointers(c.graphic));
    }
    EXPECT_TRUE(user.texts.isEmpty());
}

TEST_F(ImageFileReader, HostileContentsAreRefusedWithoutReadingOutside)
{
    struct Case {
        const char *name;
        TBlock block;
    };
    std::vector<Case> cases;
    auto add = [&](const char *name, TBlock b, const std::function<void(TBlock &)> &change) {
        change(b);
        cases.push_back({name, b});
    };
    const TBlock rgb = AnimatedBlock(COLOUR_MODE_RGB565, 2, 3, 2);
    const TBlock mono = AnimatedBlock(COLOUR_MODE_MONO, 2, 9, 2);
    TBlock eight = AnimatedBlock(COLOUR_MODE_8BIT, 2, 3, 2);
    // Adds two 512-byte palettes: palette 0 from the entry at the start of the addition, frame 1's
    // at its last 512 bytes.
    eight.bytes.append(QByteArray(1024, '\x11'));
    eight.U32(38, uint32_t(eight.d + eight.bytes.size() - 1024));
    eight.U32(55 + 8 + 27 + 4, uint32_t(eight.d + eight.bytes.size() - 512));
    // File offset just past the RGB template, the first offset that is not in the block.
    const uint32_t end = uint32_t(rgb.d + rgb.bytes.size());

    // The templates themselves decode.
    for (const TBlock *b : std::initializer_list<const TBlock *>{&rgb, &mono, &eight}) {
        graphic_qkt52xx_t g;
        // Each template is valid on its own, so each failing case below fails only through its
        // change.
        ASSERT_TRUE(DecodeImageFile(b->bytes, b->Header(), g));
    }

    // 54 bytes is one short of the 55-byte entry.
    add("block shorter than an entry", TBlock(54), [](TBlock &) {});
    add("empty block", TBlock(0), [](TBlock &) {});
    add("colour mode 3", rgb, [](TBlock &b) { b.U8(50, 0x19); });
    add("animation header below d", rgb, [](TBlock &b) { b.U32(34, b.d - 1); });
    // Leaves 7 bytes for the 8-byte animation header.
    add("animation header past the end", rgb, [&](TBlock &b) { b.U32(34, end - 7); });
    add("animation header far past the end", rgb, [](TBlock &b) { b.U32(34, 0xFFFFFFFFu); });
    add("frame count 0", rgb, [](TBlock &b) { b.U16(59, 0); });
    // 65535 frame records of 27 bytes need far more than the block holds.
    add("frame table past the end", rgb, [](TBlock &b) { b.U16(59, 65535); });
    add("bitmap below d", rgb, [](TBlock &b) { b.U32(63, 0); });
    // Frame 1's 12-byte bitmap gets only 11 bytes before the end.
    add("bitmap past the end", rgb, [&](TBlock &b) { b.U32(63 + 27, end - 11); });
    add("bitmap of 65535 x 65535", rgb, [](TBlock &b) {
        b.U16(63 + 17, 65535);
        b.U16(63 + 19, 65535);
    });
    // Height 65 takes 9 pages of 9 columns, 81 bytes, for frame 1.
    add("monochrome bitmap past the end", mono, [](TBlock &b) { b.U16(63 + 27 + 17, 65); });
    add("palette 0 below d", eight, [](TBlock &b) { b.U32(38, b.d - 512); });
    // Leaves 511 bytes, one short of a 512-byte palette.
    add("palette 0 past the end", eight, [](TBlock &b) { b.U32(38, uint32_t(b.d + b.bytes.size() - 511)); });
    add("later palette past the end", eight, [](TBlock &b) { b.U32(55 + 8 + 27 + 4, uint32_t(b.d + b.bytes.size() - 100)); });
    // 0xFFFFFF00 + 512 wraps past 2^32, so an end check in 32 bits would pass.
    add("later palette wraps around", eight, [](TBlock &b) { b.U32(55 + 8 + 27 + 4, 0xFFFFFF00u); });
    {
        // A still 65535 x 65535 graphic of 16 bits a pixel.
        TBlock still(55 + 16);
        still.U32(34, still.d + 55);
        // Colour mode 2 without the animated flag, read as 16 bits a pixel. The data pointer leads
        // to only 16 bytes, while the bitmap would need 65535 x 65535 x 2.
        still.U8(50, 0x10);
        still.U16(51, 65535);
        still.U16(53, 65535);
        cases.push_back({"still 65535 x 65535", still});
    }
    {
        // Many frames sharing one bitmap: each fits, together they would
        // take gigabytes.
        const int frames = 60000;
        TBlock shared = AnimatedBlock(COLOUR_MODE_RGB565, 1, 1, 1);
        TBlock big(55 + 8 + 27 * frames + 4096);
        // Copies the entry and animation header of a valid one-frame template, then raises its
        // frame count.
        big.bytes.replace(0, 55 + 8, shared.bytes.left(63));
        big.U16(59, uint16_t(frames));
        for (int j = 0; j < frames; ++j) {
            // Every frame points at the same 4096 bytes after the table. A 64 x 32 16-bit bitmap
            // is exactly 4096 bytes, so each frame passes on its own and only a check on the total
            // can refuse them.
            big.U32(63 + 27 * j, uint32_t(big.d + 63 + 27 * frames));
            big.U16(63 + 27 * j + 17, 64);
            big.U16(63 + 27 * j + 19, 32);
        }
        cases.push_back({"frames sharing one bitmap beyond the cap", big});
    }

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        graphic_qkt52xx_t record = StillGraphic(COLOUR_MODE_MONO, 3, 3, "mine");
        const graphic_qkt52xx_t before = record;
        // A copy of exactly the block's bytes, so the sanitizer sees any
        // read beyond it.
        const QByteArray exact(c.block.bytes.constData(), c.block.bytes.size());
        EXPECT_FALSE(DecodeImageFile(exact, c.block.Header(), record));
        // A refused decode leaves the caller's record untouched.
        EXPECT_EQ(record, before);
    }
    EXPECT_TRUE(user.texts.isEmpty());
}

TEST_F(ImageFileReader, HostileFileGivesTheInvalidDataMessage)
{
    const QString folder = MakeScratchDir("hostile");
    const QString path = folder + "/g.vyi";
    QByteArray bytes = ExportedFile(*this, path);
    const uint32_t d = U32(bytes, 18);
    // Position 38 of the block holds palette 0's pointer; offset 5 lies inside the file header,
    // before the data.
    PutU32(bytes, d + 38, 5); // palette pointer into the header
    ASSERT_TRUE(WriteAll(path, bytes));
    graphic_qkt52xx_t record;
    EXPECT_FALSE(LoadImageFile(eeprom, path, record));
    EXPECT_EQ(user.texts, QStringList{InvalidData.arg(path)});
    // A refused load leaves the record as it was, here the default.
    EXPECT_EQ(record, graphic_qkt52xx_t());
}

TEST_F(ImageFileReader, MutatedContentsNeverReadOutsideTheBlock)
{
    // Random damage to real contents: every outcome is a clean true or
    // false (the sanitizer build watches the reads).
    graphic_qkt52xx_t sources[] = {AnimatedGraphic(COLOUR_MODE_8BIT, 3, 6, 6), AnimatedGraphic(COLOUR_MODE_MONO, 3, 12, 9),
                                   StillGraphic(COLOUR_MODE_RGB565, 5, 5)};
    // A fixed seed makes each run damage the same bytes, so any failure can be repeated.
    std::mt19937 random(12345);
    int accepted = 0, refused = 0;
    for (const graphic_qkt52xx_t &source : sources) {
        eeprom.graphics.clear();
        const int32_t index = Add(source);
        image_file_header_t header;
        // Only the encoded data block is damaged; the header stays as encoded.
        const QByteArray good = EncodeImageFile(eeprom, index, "IMG00000.VYI", header);
        for (int round = 0; round < 1500; ++round) {
            QByteArray bytes(good.constData(), good.size());
            // One to four random bytes are overwritten; one round in eight also cuts the block
            // short, possibly to nothing.
            const int changes = 1 + int(random() % 4);
            for (int k = 0; k < changes; ++k)
                bytes[qsizetype(random() % uint32_t(bytes.size()))] = char(random());
            if (random() % 8 == 0)
                bytes.truncate(qsizetype(random() % uint32_t(bytes.size())));
            const QByteArray exact(bytes.constData(), bytes.size());
            graphic_qkt52xx_t record;
            ++(DecodeImageFile(exact, header, record) ? accepted : refused);
        }
    }
    EXPECT_GT(accepted, 0);
    // Both counts must be non-zero, so the rounds exercise the accepting and the refusing paths.
    EXPECT_GT(refused, 0);
}

} // namespace
