// The import's file reader: every kind of picture file, the selection
// state it resets, and the refusal of truncated, oversized and mislabelled
// files with one clear message.
#include "tests/graphics/ImageFileFixtures.h"

#include "foundation/Error.h"
#include "graphics/files/ImageFileWriter.h"
#include "graphics/import/GraphicFileReader.h"
#include "graphics/import/PictureChecks.h"
#include "graphics/import/Transparency.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vylatest;

namespace {

// Low byte first, as BMP headers store their numbers.
void Put16(QByteArray &b, uint32_t v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
void Put32(QByteArray &b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A BMP with a 40-byte header, `colours` table entries and the given pixel
// data (bpp, compression as stored).
QByteArray Bmp(int width, int height, int bpp, int compression, int colours, const QByteArray &pixels)
{
    QByteArray b("BM");
    // 14 bytes of file header, 40 of info header and four per palette entry come before the
    // pixels. The stored file size and pixel offset both derive from this sum.
    const uint32_t offset = 14 + 40 + uint32_t(colours) * 4;
    Put32(b, offset + uint32_t(pixels.size()));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, uint32_t(width));
    Put32(b, uint32_t(height));
    Put16(b, 1);
    Put16(b, uint32_t(bpp));
    Put32(b, uint32_t(compression));
    Put32(b, uint32_t(pixels.size()));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, uint32_t(colours));
    Put32(b, 0);
    for (int i = 0; i < colours; ++i)
        Put32(b, uint32_t(qRgb(i * 16, 255 - i * 16, 128)) & 0xFFFFFF);
    return b + pixels;
}

QByteArray FourBitBmp(int w, int h)
{
    // Rows are padded to a multiple of four bytes: for w = 9, the 36 bits need 5 bytes, rounded up
    // to a stride of 8.
    const int stride = ((w * 4 + 31) / 32) * 4;
    QByteArray pixels(stride * h, '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[y * stride + x / 2] = char(pixels[y * stride + x / 2] | (((x + y) % 16) << (x % 2 ? 0 : 4)));
    return Bmp(w, h, 4, 0, 16, pixels);
}

QByteArray Rle8Bmp(int w, int h)
{
    QByteArray pixels;
    for (int y = 0; y < h; ++y) {
        // Each pair is an RLE8 run, a count of 4 and a colour index, so a row of 16 is four runs.
        // Indices stay below 200, within the 256-entry table.
        for (int x = 0; x < w; x += 4) {
            pixels.append(char(4));
            pixels.append(char((x / 4 + y) % 200));
        }
        // 0, 0 ends a line, and the final 0, 1 ends the bitmap.
        pixels.append('\0');
        pixels.append('\0');
    }
    pixels.append('\0');
    pixels.append('\1');
    return Bmp(w, h, 8, 1, 256, pixels);
}

QByteArray Encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality keeps the writer's default.
    if (quality >= 0)
        writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

// The same noise on every run (a fixed seed).
QByteArray RandomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // A fixed seed with xorshift steps of 13, 17 and 5, so every run yields the same bytes. Each
    // byte is the state's top byte.
    uint32_t x = 2463534242u;
    for (char &b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = char(x >> 24);
    }
    return bytes;
}

QImage Photo(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * y) & 255, (y * 29) & 255));
    return image;
}

uint32_t Crc32(const QByteArray &data)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (char ch : data) {
        crc ^= uchar(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

struct Reader : ImageFileTest {
    QTemporaryDir dir;
    TGraphicFileReader reader{eeprom};

    QString File(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(WriteAll(path, bytes));
        return path;
    }
};

TEST_F(Reader, KindsOfFiles)
{
    QImage alpha(6, 4, QImage::Format_ARGB32);
    alpha.fill(qRgba(0, 0, 255, 255));
    alpha.setPixel(1, 1, qRgba(255, 0, 0, 0));
    struct Case {
        QString name;
        QByteArray bytes;
        bool forDisplay;
        QImage::Format format;
        QSize size;
        int tableSize; // Indexed8 only
    } cases[] = {
        {"four.bmp", FourBitBmp(9, 5), false, QImage::Format_Indexed8, {9, 5}, 16},
        {"vtg_00007.bmp", FourBitBmp(9, 5), false, QImage::Format_Indexed8, {9, 5}, 16},
        {"rle.bmp", Rle8Bmp(16, 3), false, QImage::Format_Indexed8, {16, 3}, 256},
        {"true.bmp", Encoded(Photo(7, 3).convertToFormat(QImage::Format_RGB888), "bmp"), false,
         QImage::Format_RGB888, {7, 3}, 0},
        {"photo.jpg", Encoded(Photo(40, 30), "jpeg", 90), false, QImage::Format_RGB888, {40, 30}, 0},
        {"alpha.png", Encoded(alpha, "png"), false, QImage::Format_ARGB32, {6, 4}, 0},
        {"alpha display.PNG", Encoded(alpha, "png"), true, QImage::Format_RGB888, {6, 4}, 0},
        {"mixed.Png", Encoded(Photo(5, 5), "png"), false, QImage::Format_RGB888, {5, 5}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = File(c.name, c.bytes);
        // A value the load must overwrite: each successful load resets it to -1.
        reader.SelectionWidth = 10;
        // On failure, the last message the reader showed is printed.
        ASSERT_TRUE(reader.LoadImageFile(path, false, c.forDisplay)) << (user.texts.isEmpty() ? "" : user.texts.back().toStdString());
        EXPECT_EQ(reader.PreviewImage.image.format(), c.format);
        EXPECT_EQ(QSize(reader.ImageWidth, reader.ImageHeight), c.size);
        EXPECT_EQ(reader.ImageFileName, path);
        EXPECT_TRUE(reader.CropAllowed);
        EXPECT_EQ(reader.SelectionWidth, -1);
        // Four-bit and RLE8 pictures stay indexed, with their own 16- and 256-entry tables.
        if (c.tableSize > 0) {
            EXPECT_EQ(reader.PreviewImage.image.colorTable().size(), c.tableSize);
        }
    }
    EXPECT_TRUE(user.texts.isEmpty());
    // Alpha: flattened on white for display, kept for the import.
    ASSERT_TRUE(reader.LoadImageFile(dir.filePath("alpha display.PNG"), false, true));
    EXPECT_EQ(reader.PreviewImage.image.pixel(1, 1), qRgb(255, 255, 255));
    ASSERT_TRUE(reader.LoadImageFile(dir.filePath("alpha.png"), false, false));
    EXPECT_EQ(qAlpha(reader.PreviewImage.image.pixel(1, 1)), 0);
    // The 4-bit pixels arrive in their places.
    ASSERT_TRUE(reader.LoadImageFile(dir.filePath("four.bmp"), false, false));
    // Rows are stored bottom-up. Top row 0 of the 5-high picture is file row 4, so pixel 3 holds
    // (3 + 4) % 16 = 7.
    EXPECT_EQ(reader.PreviewImage.image.pixelIndex(3, 0), (3 + 4) % 16); // bottom-up rows
}

TEST_F(Reader, ImageFilesAndGifs)
{
    const int32_t index = Add(StillGraphic(COLOUR_MODE_RGB565, 12, 8, "pic"));
    const QString vyi = dir.filePath(QStringLiteral("pic.Vyi"));
    image_file_header_t header;
    ASSERT_TRUE(ExportGraphic(eeprom, index, vyi, header));
    // An image file cannot be cropped and previews in RGB16, whatever the case of its extension.
    ASSERT_TRUE(reader.LoadImageFile(vyi, false, true));
    EXPECT_FALSE(reader.CropAllowed);
    EXPECT_EQ(reader.ImageWidth, 12);
    EXPECT_EQ(reader.ImageHeight, 8);
    EXPECT_EQ(reader.PreviewImage.image.format(), QImage::Format_RGB16);
}

TEST_F(Reader, RefusalsSayWhyOnce)
{
    const QByteArray jpeg = Encoded(Photo(64, 48), "jpeg", 90);
    const QByteArray bmp24 = Encoded(Photo(33, 20).convertToFormat(QImage::Format_RGB888), "bmp");
    const QByteArray rle = Rle8Bmp(64, 40);
    const QByteArray png = Encoded(Photo(30, 30), "png");
    // A PNG whose header claims 60000 x 60000 over a tiny picture.
    QByteArray giant = png;
    const QByteArray size = QByteArray::fromHex("0000ea600000ea60");
    // Overwrites the header chunk's width and height fields.
    giant.replace(16, 8, size);
    // The CRC covers the chunk type and its 13 data bytes, offsets 12 to 28, and is stored
    // big-endian at 29 to 32. The header stays valid and only its size is wrong.
    const uint32_t crc = Crc32(giant.mid(12, 17));
    giant[29] = char(crc >> 24);
    giant[30] = char(crc >> 16);
    giant[31] = char(crc >> 8);
    giant[32] = char(crc);
    // Claims a 24-bit picture but carries no pixel data. The size refusal comes first, so the
    // message names the size instead of truncation.
    QByteArray hugeBmp = Bmp(50000, 50000, 24, 0, 0, QByteArray());

    struct Case {
        QString name;
        QByteArray bytes;
        const char *text;
    } cases[] = {
        {"cut.jpg", jpeg.left(jpeg.size() / 2), "The file is truncated."},
        {"cut.bmp", bmp24.left(bmp24.size() / 2), "The file is truncated."},
        {"cutrle.bmp", rle.left(rle.size() / 2), "The file is truncated."},
        {"cut.png", png.left(png.size() / 2), "The file is truncated."},
        {"empty.png", QByteArray(), "The file is truncated."},
        {"signature only.png", png.left(5), "The file is truncated."},
        {"text.png", QByteArray("<b>not</b> a picture\n"), "The file is not a PNG picture."},
        {"random.png", RandomBytes(4096), "The file is not a PNG picture."},
        {"a picture of another kind.png", jpeg, "The file is not a PNG picture."},
        {"giant.png", giant, "The picture is too large (60000 x 60000 pixel, at most 16384 x 16384 and 64 megapixels)."},
        {"huge.bmp", hugeBmp, "The picture is too large (50000 x 50000 pixel"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        user.texts.clear();
        // A marker the failed load must leave unchanged.
        reader.ImageWidth = 77;
        const QString path = File(c.name, c.bytes);
        EXPECT_FALSE(reader.LoadImageFile(path, false, false));
        ASSERT_EQ(user.texts.size(), 1);
        EXPECT_TRUE(user.texts[0].startsWith(QStringLiteral("Error in loading image file.\fFile '")));
        EXPECT_TRUE(user.texts[0].contains(QLatin1String(c.text))) << user.texts[0].toStdString();
        // The markup inside text.png never reaches the message.
        EXPECT_FALSE(user.texts[0].contains(QLatin1String("<b>")));
        EXPECT_EQ(reader.ImageWidth, 77);
        EXPECT_TRUE(reader.ImageFileName.isEmpty());
        // Each failed load ends with the wait cursor off.
        EXPECT_FALSE(user.waitCursor);
        // Quiet: no message at all.
        user.texts.clear();
        // With the quiet flag set, the same file fails without any message.
        EXPECT_FALSE(reader.LoadImageFile(path, true, true));
        EXPECT_TRUE(user.texts.isEmpty());
    }
    // A missing file: its message, the selection reset, the size kept.
    user.texts.clear();
    reader.SelectionX = 5;
    reader.ImageHeight = 9;
    EXPECT_FALSE(reader.LoadImageFile(dir.filePath("missing.png"), false, false));
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_TRUE(user.texts[0].startsWith(QStringLiteral("Graphics file does not exist.\fSelected file: '")));
    // A missing file resets the selection but keeps the last picture's size.
    EXPECT_EQ(reader.SelectionX, 0);
    EXPECT_EQ(reader.ImageHeight, 9);
    EXPECT_FALSE(reader.LoadImageFile(QString(), false, false));
    EXPECT_EQ(user.texts.back(), QStringLiteral("No graphics file specified."));
    // The whole files pass the checks.
    EXPECT_TRUE(JpegIsComplete(jpeg));
    EXPECT_TRUE(BmpIsComplete(bmp24));
    EXPECT_TRUE(BmpIsComplete(rle));
}

} // namespace

namespace {

QByteArray Chunk(const char *type, const QByteArray &data, uint32_t claimedLength)
{
    QByteArray chunk;
    // The big-endian length may differ from the data's real size; the type and data follow it.
    for (int shift : {24, 16, 8, 0})
        chunk.append(char((claimedLength >> shift) & 0xFF));
    chunk.append(type, 4);
    chunk.append(data);
    // The CRC covers type and data but not the length, so a false length still carries a valid
    // CRC.
    const uint32_t crc = Crc32(chunk.mid(4));
    for (int shift : {24, 16, 8, 0})
        chunk.append(char((crc >> shift) & 0xFF));
    return chunk;
}

QByteArray Chunk(const char *type, const QByteArray &data) { return Chunk(type, data, uint32_t(data.size())); }

// The 44 bytes of a PNG signature, a header and the start of a text chunk
// that claims 256 MiB.
QByteArray TextClaimingQuarterGigabyte(const QByteArray &header = QByteArray::fromHex("0000000800000008080200000000"))
{
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a");
    png += Chunk("IHDR", header.left(13));
    // 256 MiB, far beyond the 44 bytes the file holds: 8 of signature, 25 for the header chunk, 4
    // of length and 7 of type plus text.
    const uint32_t claimed = 256u << 20;
    for (int shift : {24, 16, 8, 0})
        png.append(char((claimed >> shift) & 0xFF));
    png.append("tEXtabc");
    return png;
}

// The peak of the resident memory, in kilobytes.
long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the peak so far, so only growth above a reading taken earlier counts.
    return usage.ru_maxrss;
}

} // namespace

TEST_F(Reader, APngChunkLongerThanTheFileIsRefusedBeforeAnyDecoderSeesIt)
{
    const QByteArray text = TextClaimingQuarterGigabyte();
    ASSERT_EQ(text.size(), 44);
    // A palette picture with its transparency chunk takes the program's own
    // decoder; the same claim after its chunks.
    QByteArray indexed = QByteArray::fromHex("89504e470d0a1a0a");
    indexed += Chunk("IHDR", QByteArray::fromHex("00000004000000040803000000"));
    indexed += Chunk("PLTE", QByteArray::fromHex("ff000000ff000000ff"));
    indexed += Chunk("tRNS", QByteArray::fromHex("00ffff"));
    // mid(33) skips the signature and header chunk, appending only the oversized length and the
    // start of the text chunk.
    indexed += TextClaimingQuarterGigabyte().mid(33);
    const QByteArray whole = Encoded(Photo(8, 8), "png");
    struct Case {
        const char *name;
        QByteArray bytes;
        bool complete;
    } cases[] = {
        {"text.png", text, false},
        {"indexed.png", indexed, false},
        // A PNG under another name is still found by its content.
        {"text.bmp", text, false},
        {"text.jpg", text, false},
        {"no end.png", whole.left(whole.size() - 12), false},
        {"whole.png", whole, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Checks the chunks alone, without decoding.
        EXPECT_EQ(PngChunksComplete(c.bytes), c.complete);
        if (c.complete)
            continue;
        user.texts.clear();
        const QString path = File(QString::fromLatin1(c.name), c.bytes);
        EXPECT_FALSE(reader.LoadImageFile(path, false, false));
        ASSERT_EQ(user.texts.size(), 1);
        // The check's own words, not the decoder's failure after reading.
        EXPECT_TRUE(user.texts[0].contains(QStringLiteral("The file is truncated."))) << user.texts[0].toStdString();
        TSourcePicture picture;
        if (QByteArray(c.name) == "indexed.png") {
            // The program's own palette decoder throws instead of allocating for the claimed
            // length.
            EXPECT_THROW(PngToBitmap(c.bytes, false, picture), EVylaError);
        }
    }
    ASSERT_TRUE(reader.LoadImageFile(File("whole.png", whole), false, false));
    EXPECT_EQ(reader.ImageWidth, 8);

    // Nothing near the claimed size is ever allocated: the reads run in a
    // child process, whose own peak memory tells.
    const QString textPath = File("text.png", text), indexedPath = File("indexed.png", indexed);
    // The reads run in a forked child, whose growth is measured from a reading taken in the child
    // itself, so the parent's earlier allocations do not count.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const long before = PeakKilobytes();
        TSourcePicture picture;
        try {
            PngToBitmap(indexed, false, picture);
        } catch (...) {
        }
        TGraphicFileReader quiet(eeprom);
        quiet.LoadImageFile(textPath, true, false);
        quiet.LoadImageFile(indexedPath, true, false);
        // _exit skips the test framework's exit handlers in the child. The limit is 64 MiB, a
        // quarter of the claimed size.
        _exit(PeakKilobytes() - before < 64 * 1024 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that crashed fails here instead of passing as a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a reader allocated memory for the claimed chunk";
}
