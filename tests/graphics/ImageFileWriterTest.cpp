// Writing image and data files: the header, the layout of a graphic's
// contents, the digest and the atomic replacement of an existing file.
#include "graphics/files/ImageFileWriter.h"

#include "tests/graphics/ImageFileFixtures.h"

#include "foundation/Digest.h"
#include "foundation/Error.h"

#include <QProcess>
#include <QSettings>
#include <stdexcept>
#include <unistd.h>

using namespace vylatest;

namespace {

using ImageFileWriter = ImageFileTest;

// Writes the bytes to a scratch file and turns the first 32 hex characters that md5sum prints back
// into 16 raw bytes. If the file cannot be written it returns an empty array, so any comparison
// against it fails.
QByteArray Md5sum(const QByteArray &bytes)
{
    const QString path = MakeScratchDir("md5") + "/range.bin";
    if (!WriteAll(path, bytes))
        return QByteArray();
    QProcess md5sum;
    md5sum.start(QStringLiteral("md5sum"), {path});
    // Waits with no time limit, so the test blocks until md5sum exits.
    md5sum.waitForFinished(-1);
    return QByteArray::fromHex(md5sum.readAllStandardOutput().left(32));
}

// The 16-byte digest field sits at offsets 26 to 41 of the file header, right after the data
// offset word at 18 and the data size word at 22.
QByteArray DigestField(const QByteArray &file) { return file.mid(26, 16); }

TEST_F(ImageFileWriter, HeaderFieldsAndFileLayout)
{
    // Three 20 x 12 frames in 8-bit colour, named "Logo"; the name is checked at offset 42, padded
    // with NULs to 32 bytes.
    const int32_t index = Add(AnimatedGraphic(COLOUR_MODE_8BIT, 3, 20, 12, false, "Logo"));
    const QString folder = MakeScratchDir("header");
    const QString path = folder + "/logo.vyi";
    image_file_header_t header;
    ASSERT_TRUE(ExportGraphic(eeprom, index, path, header));
    // A successful export shows the user nothing.
    EXPECT_TRUE(user.texts.isEmpty());

    const QByteArray file = ReadAll(path);
    // The header stores the path given to the export as name 1, in 8-bit form with every '/'
    // turned into '\'.
    const QByteArray name1 = path.toLatin1().replace('/', '\\');
    // The data follows the 112-byte header and name 1 with its NUL, so a path of n characters puts
    // the data at 113 + n.
    const uint32_t dataOffset = uint32_t(112 + name1.size() + 1);
    const uint32_t dataSize = uint32_t(eeprom.CalcGraphSize(index, TEEProm::FORM_IMAGE_FILE, false, 3));
    // The file holds the header, the name, the data and a 4-byte "vylp" trailer, with nothing
    // after it.
    ASSERT_EQ(file.size(), qsizetype(dataOffset + dataSize + 4));

    QByteArray name(32, '\0');
    name.replace(0, 4, "Logo");
    struct Field {
        int offset;
        QByteArray bytes;
    };
    auto u32 = [](uint32_t v) {
        QByteArray b(4, '\0');
        vylabytes::PutU32(reinterpret_cast<uint8_t *>(b.data()), v);
        return b;
    };
    // Each entry is a file offset and the bytes expected there: the magic, the words 1 and 112,
    // contents type 1 for an image, data offset and size, the padded name, eight zero bytes, the
    // NUL-terminated date and time from the fixture clock, name 2 offset 0 (none given), name 1
    // offset 112, a zero word, name 1 itself and the trailer after the data.
    const Field fields[] = {
        {0, QByteArray("vylp-vyi\0", 9)},
        {9, u32(1)},
        {13, u32(112)},
        {17, QByteArray("\x01", 1)},
        {18, u32(dataOffset)},
        {22, u32(dataSize)},
        {42, name},
        {74, QByteArray(8, '\0')},
        {82, QByteArray("03/04/26\0", 9)},
        {91, QByteArray("05:06:07\0", 9)},
        {100, u32(0)},
        {104, u32(112)},
        {108, u32(0)},
        {112, name1 + '\0'},
        {int(dataOffset + dataSize), "vylp"},
    };
    for (const Field &f : fields) {
        // Tags each failure with its offset; otherwise every mismatch in the loop reports the same
        // line.
        SCOPED_TRACE(f.offset);
        // The bytes are compared as hex so that a failure prints readable values.
        EXPECT_EQ(file.mid(f.offset, f.bytes.size()).toHex(), f.bytes.toHex());
    }
    // The header handed back to the caller is the same 112 bytes that start the file.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(header.bytes.data()), 112), file.left(112));
    // The digest covers the data alone; md5sum is the independent judge.
    EXPECT_EQ(DigestField(file).toHex(), Md5sum(file.mid(dataOffset, dataSize)).toHex());
}

TEST_F(ImageFileWriter, AnimatedEightBitLayoutWithOnePalettePerFrame)
{
    // Three 16 x 10 frames, each with its own 512-byte palette.
    const int32_t index = Add(AnimatedGraphic(COLOUR_MODE_8BIT, 3, 16, 10));
    const graphic_qkt52xx_t &g = eeprom.graphics[size_t(index)];
    image_file_header_t header;
    // EncodeImageFile returns only the data part; the header comes back through the last argument.
    const QByteArray data = EncodeImageFile(eeprom, index, "C:\\g.vyi", header);

    // "C:\g.vyi" has 8 characters, so the data offset is 112 + 8 + 1 = 121.
    EXPECT_EQ(header.data_offset(), 121u);
    EXPECT_EQ(header.data_size(), uint32_t(data.size()));
    // The data is a 55-byte entry, three 512-byte palettes, an 8-byte animation header, three
    // 27-byte frame records, and then bitmaps of 160, 120 and 84 bytes.
    ASSERT_EQ(data.size(), 55 + 3 * 512 + 8 + 3 * 27 + 16 * 10 + 15 * 8 + 14 * 6);
    // Pointers inside the data are file offsets, so subtracting d turns them back into positions
    // within the data.
    const int d = 121;
    // Word 34 of the entry points past the palettes to the animation header at 121 + 55 + 3 × 512
    // = 1712. Word 38 points to the first palette at 121 + 55 = 176.
    EXPECT_EQ(U32(data, 34), 1712u);
    EXPECT_EQ(U32(data, 38), 176u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(data.mid(55 + 512 * i, 512), QByteArray(reinterpret_cast<const char *>(g.palettes[size_t(i)].bytes.data()), 512));
    // The animation header starts with the file offset of the first bitmap, 1712 + 8 + 3 × 27 =
    // 1801, followed by the 16-bit values 3 and 5.
    EXPECT_EQ(U32(data, 1712 - d), 1801u);
    EXPECT_EQ(U16(data, 1712 - d + 4), 3);
    EXPECT_EQ(U16(data, 1712 - d + 6), 5);
    // Frame records start at 1720 and lie 27 bytes apart. Palettes start at 176 and lie 512 bytes
    // apart. Bitmaps are packed back to back from 1801.
    const uint32_t framePositions[] = {1720, 1747, 1774};
    const uint32_t palettes[] = {176, 688, 1200};
    uint32_t bitmap = 1801;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const int at = int(framePositions[i]) - d;
        EXPECT_EQ(U32(data, at), bitmap);
        EXPECT_EQ(U32(data, at + 4), palettes[i]);
        // Everything past the two pointers is the frame record as held.
        EXPECT_EQ(data.mid(at + 8, 19), QByteArray(reinterpret_cast<const char *>(g.frames[size_t(i)].bytes.data()) + 8, 19));
        const byte_v_t &bytes = g.bitmaps[size_t(i)];
        EXPECT_EQ(data.mid(int(bitmap) - d, qsizetype(bytes.size())), QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
        bitmap += uint32_t(bytes.size());
    }
    // The data ends exactly where the running bitmap offset stops, so nothing follows the last
    // bitmap.
    EXPECT_EQ(bitmap - d, uint32_t(data.size()));
}

TEST_F(ImageFileWriter, WorkedLayouts)
{
    // Card name of graphic 7: the data offset counts the bare name.
    for (int i = 0; i < 7; ++i)
        Add(StillGraphic(COLOUR_MODE_MONO, 8, 8));
    // The graphic at index 7 gets 16-bit colour, a palette word that must pass through unchanged,
    // and the disabled flag.
    graphic_qkt52xx_t rgb = StillGraphic(COLOUR_MODE_RGB565, 5, 3);
    rgb.entry.set_palette_pointer(0xDEADBEEF);
    rgb.entry.set_disabled(true);
    const int32_t seven = Add(rgb);
    ASSERT_EQ(seven, 7);
    image_file_header_t header;
    // "IMG00007.VYI" has 12 characters, so the data offset is 112 + 12 + 1 = 125.
    const QByteArray card = EncodeImageFile(eeprom, seven, "IMG00007.VYI", header);
    EXPECT_EQ(header.data_offset(), 125u);
    // Still 16-bit: no palette, bitmap right after the entry, palette word
    // carried, and the "no data in the image" bit never goes to a file.
    EXPECT_EQ(card.size(), 55 + 5 * 3 * 2);
    // With no palette the bitmap follows the 55-byte entry at once: 125 + 55 = 180.
    EXPECT_EQ(U32(card, 34), 125u + 55u);
    EXPECT_EQ(U32(card, 38), 0xDEADBEEFu);
    EXPECT_EQ(uint8_t(card[50]), uint8_t(rgb.entry.flags() & 0x7F));
    // Apart from the pointer words at 34 to 41 and the flag byte at 50, the entry is copied
    // exactly as held.
    EXPECT_EQ(card.mid(0, 34), QByteArray(reinterpret_cast<const char *>(rgb.entry.bytes.data()), 34));
    EXPECT_EQ(card.mid(42, 8), QByteArray(reinterpret_cast<const char *>(rgb.entry.bytes.data()) + 42, 8));
    EXPECT_EQ(card.mid(55), QByteArray(reinterpret_cast<const char *>(rgb.bitmaps[0].data()), 30));

    // Monochrome 10 x 3 goes out in rows: 2 bytes a row, leftmost pixel in
    // bit 7; column 9 of row 1 is bit 6 of byte 3.
    graphic_qkt52xx_t mono = StillGraphic(COLOUR_MODE_MONO, 10, 3);
    // The held monochrome bitmap here has one byte per column, with bit n for row n: ten bytes for
    // ten columns.
    mono.bitmaps[0].assign(10, 0);
    mono.bitmaps[0][9] = 0x02;  // column 9, row 1
    mono.bitmaps[0][0] = 0x05;  // column 0, rows 0 and 2
    const int32_t monoIndex = Add(mono);
    const QByteArray rows = EncodeImageFile(eeprom, monoIndex, "m.vyi", header);
    ASSERT_EQ(rows.size(), 55 + 6);
    // A 10-pixel row takes 2 bytes. Row 0 carries column 0 as 0x80. Row 1 carries column 9 as bit
    // 6 of its second byte, 0x40. Row 2 carries column 0 again. That gives 80 00 / 00 40 / 80 00.
    EXPECT_EQ(rows.mid(55).toHex(), QByteArray("800000408000"));

    // One palette shared by all frames: written once, every frame points
    // at it.
    const int32_t shared = Add(AnimatedGraphic(COLOUR_MODE_8BIT, 4, 6, 9, true));
    const QByteArray anim = EncodeImageFile(eeprom, shared, "C:\\g.vyi", header);
    EXPECT_EQ(U32(anim, 38), 176u);
    // The animation header follows the single palette: 121 + 55 + 512 = 688.
    EXPECT_EQ(U32(anim, 34), 121u + 55 + 512);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(U32(anim, 55 + 512 + 8 + 27 * i + 4), 176u) << i;
    // The frames shrink by one pixel each way, giving bitmaps of 54, 35, 20 and 9 bytes.
    EXPECT_EQ(anim.size(), 55 + 512 + 8 + 4 * 27 + 6 * 9 + 5 * 7 + 4 * 5 + 3 * 3);
}

TEST_F(ImageFileWriter, DigestFollowsTheDataAndNotTheClock)
{
    const int32_t index = Add(AnimatedGraphic(COLOUR_MODE_RGB565, 2, 7, 5));
    image_file_header_t first, second, third, longer;
    const QByteArray data = EncodeImageFile(eeprom, index, "C:\\g.vyi", first);
    // Moving the fixture clock on one second changes the header's time field, but the digest must
    // stay the same.
    now = now.addSecs(1);
    EncodeImageFile(eeprom, index, "C:\\g.vyi", second);
    EXPECT_NE(first.time(), second.time());
    EXPECT_EQ(first.digest(), second.digest());
    uint8_t digest[16];
    // The digest is plain MD5 over the data part that EncodeImageFile returns.
    CalcMD5(data.constData(), data.size(), digest);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(digest), 16),
              QByteArray(reinterpret_cast<const char *>(first.digest().data()), 16));

    // Flipping one bit of the second frame's bitmap must change the digest. The bit is flipped
    // back so that later encodes see the original data.
    eeprom.graphics[size_t(index)].bitmaps[1][3] ^= 0x40;
    EncodeImageFile(eeprom, index, "C:\\g.vyi", third);
    EXPECT_NE(first.digest(), third.digest());
    eeprom.graphics[size_t(index)].bitmaps[1][3] ^= 0x40;

    // Pointers count from the data offset, which counts the name.
    const QByteArray other = EncodeImageFile(eeprom, index, "C:\\longer.vyi", longer);
    EXPECT_EQ(longer.data_offset(), first.data_offset() + 5);
    EXPECT_EQ(U32(other, 34), U32(data, 34) + 5);
    EXPECT_NE(first.digest(), longer.digest());
}

TEST_F(ImageFileWriter, DataFileNamesAndLength)
{
    const QString folder = MakeScratchDir("vyd");
    // The names are relative strings containing "C:\", so the test switches into the scratch
    // folder to keep the files there. It restores the previous folder before any assertion can end
    // the test early.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    const byte_v_t image = Pattern(1000, 7);
    // The image length, not the buffer: only 900 bytes go out.
    const bool withName = ExportRawData(eeprom, QStringLiteral("C:\\p.vyd"), QStringLiteral("Demo"), image.data(), 900);
    // The file lands in the current folder under the literal name "C:\p.vyd".
    const QByteArray file = ReadAll(folder + "/C:\\p.vyd");
    const bool withoutName = ExportRawData(eeprom, QStringLiteral("C:\\q.vyd"), QString(), image.data(), 900);
    const QByteArray plain = ReadAll(folder + "/C:\\q.vyd");
    QDir::setCurrent(previous);
    ASSERT_TRUE(withName);
    ASSERT_TRUE(withoutName);

    // Header 112 bytes, name 1 "C:\p.vyd" with its NUL 9 bytes, name 2 "Demo" with its NUL 5
    // bytes, so the data starts at 126. Then come the 900 data bytes and the 4-byte trailer.
    ASSERT_EQ(file.size(), 126 + 900 + 4);
    EXPECT_EQ(file.left(9), QByteArray("vylp-vyd\0", 9));
    // Contents type 4 marks a data file, where an image file has 1.
    EXPECT_EQ(file[17], 4);
    EXPECT_EQ(U32(file, 18), 126u);
    EXPECT_EQ(U32(file, 22), 900u);
    // A data file carries no graphic name, so the 32-byte name field stays zero.
    EXPECT_EQ(file.mid(42, 32), QByteArray(32, '\0'));
    // Name 2 starts right after name 1 and its NUL, at 112 + 9 = 121; name 1 starts at 112.
    EXPECT_EQ(U32(file, 100), 121u);
    EXPECT_EQ(U32(file, 104), 112u);
    EXPECT_EQ(file.mid(112, 14), QByteArray("C:\\p.vyd\0Demo\0", 14));
    EXPECT_EQ(file.mid(126, 900), QByteArray(reinterpret_cast<const char *>(image.data()), 900));
    EXPECT_EQ(file.right(4), "vylp");
    EXPECT_EQ(DigestField(file).toHex(), Md5sum(file.mid(126, 900)).toHex());

    // Without a name 2 its offset is 0 and the data moves up to 121; the data bytes themselves are
    // the same.
    ASSERT_EQ(plain.size(), 121 + 900 + 4);
    EXPECT_EQ(U32(plain, 100), 0u);
    EXPECT_EQ(U32(plain, 18), 121u);
    EXPECT_EQ(plain.mid(112, 9), QByteArray("C:\\q.vyd\0", 9));
    EXPECT_EQ(plain.mid(121, 900), file.mid(126, 900));
}

TEST_F(ImageFileWriter, NamesGoThroughTheAnsiCodePage)
{
    const QString folder = MakeScratchDir("codepage");
    const int32_t index = Add(StillGraphic(COLOUR_MODE_RGB565, 2, 2));
    // The ANSI code page is read from this Config.ini under the user's config folder. Each case
    // rewrites the file and reloads it.
    const QString ini = ConfigHome() + "/Talvener/Vyla/Config.ini";
    struct Case {
        int codePage;
        QString file;
        QByteArray expected;
    };
    // Each case names the file with non-ASCII characters. Those the chosen code page holds become
    // its single byte; the rest become '?'.
    const Case cases[] = {
        {1252, QString::fromUtf8("Gr\xC3\xBC\xC3\x9F\xCE\xA9.vyi"), QByteArray("Gr\xFC\xDF?.vyi")},
        {1253, QString::fromUtf8("Gr\xC3\xBC\xCE\xA9.vyi"), QByteArray("Gr?\xD9.vyi")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codePage);
        QDir().mkpath(ConfigHome() + "/Talvener/Vyla");
        ASSERT_TRUE(WriteAll(ini, "[ProgramOptions]\nAnsiCodePage=" + QByteArray::number(c.codePage) + "\n"));
        ReloadAnsiCodePage();
        const QString path = folder + "/" + c.file;
        image_file_header_t header;
        ASSERT_TRUE(ExportGraphic(eeprom, index, path, header));
        // Created at exactly the path given; the stored name is 8-bit.
        const QByteArray file = ReadAll(path);
        // The expected name 1 is the folder in code page 1252 with '\' separators, followed by the
        // file name as the case's code page renders it.
        const QByteArray name1 = UnicodeToCodePage(folder, 1252).replace('/', '\\') + "\\" + c.expected;
        ASSERT_EQ(file.mid(112, name1.size() + 1), name1 + '\0');
        EXPECT_EQ(U32(file, 18), uint32_t(112 + name1.size() + 1));
        // Data offset plus data size plus the 4-byte trailer still accounts for the whole file,
        // with the converted name length.
        EXPECT_EQ(U32(file, 18) + U32(file, 22) + 4, uint32_t(file.size()));
    }
    // Removes the settings file and reloads it, so later tests see the default code page.
    QFile::remove(ini);
    ReloadAnsiCodePage();
}

// Makes a folder unwritable even for root (whom permissions do not stop),
// and undoes it on the way out.
class TUnwritableFolder {
public:
    // immutable_ records whether chattr +i succeeded, so the destructor clears only a flag it set.
    explicit TUnwritableFolder(const QString &folder) : folder_(folder)
    {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (::geteuid() == 0)
            immutable_ = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) == 0;
    }
    // Clears the immutable flag before giving the owner write permission back.
    ~TUnwritableFolder()
    {
        if (immutable_)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder_});
        QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // True when the folder really refuses writes: always for a non-root user, and for root only if
    // chattr succeeded.
    bool Effective() const { return ::geteuid() != 0 || immutable_; }

private:
    QString folder_;
    bool immutable_ = false;
};

TEST_F(ImageFileWriter, ReplacesAtomicallyAndKeepsTheOldFileOnFailure)
{
    const int32_t index = Add(StillGraphic(COLOUR_MODE_8BIT, 4, 4));
    const QString folder = MakeScratchDir("atomic");
    const QString path = folder + "/g.vyi";
    image_file_header_t header;
    // The first export creates the file. The second replaces it under a later clock, so the
    // replacement shows in its date and time fields.
    ASSERT_TRUE(ExportGraphic(eeprom, index, path, header));
    now = QDateTime(QDate(2027, 12, 31), QTime(23, 59, 58));
    ASSERT_TRUE(ExportGraphic(eeprom, index, path, header));
    QByteArray old = ReadAll(path);
    // Date and time sit at 82 and 91, each ending in a NUL.
    EXPECT_EQ(old.mid(82, 18), QByteArray("12/31/27\00023:59:58\0", 18));
    // The replacement leaves only the target file, with no other file beside it.
    EXPECT_EQ(FolderEntries(folder), QStringList{"g.vyi"});
    EXPECT_TRUE(user.texts.isEmpty());

    // A missing folder.
    const QString missing = folder + "/missing/g.vyi";
    // Exporting into a folder that does not exist fails with one message naming the path, shown
    // with OK and the hand icon. The folder is not created.
    EXPECT_FALSE(ExportGraphic(eeprom, index, missing, header));
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_EQ(user.texts[0], "Unable to write data\fFile name: '" + missing + "'");
    EXPECT_EQ(user.lastFlags, unsigned(MB_OK | MB_ICONHAND));
    EXPECT_FALSE(QFileInfo::exists(folder + "/missing"));

    // A folder that holds the old file but takes no new one.
    now = now.addDays(1);
    {
        // The guard restores permissions at the end of this block, also when GTEST_SKIP returns
        // from the test.
        TUnwritableFolder guard(folder);
        if (!guard.Effective())
            GTEST_SKIP() << "cannot make a folder unwritable here";
        EXPECT_FALSE(ExportGraphic(eeprom, index, path, header));
        // ExportRawData to the same path also fails. Each failure adds one message, making three
        // in all.
        EXPECT_FALSE(ExportRawData(eeprom, path, QStringLiteral("x"), reinterpret_cast<const uint8_t *>(old.constData()), 10));
    }
    ASSERT_EQ(user.texts.size(), 3);
    EXPECT_EQ(user.texts[1], "Unable to write data\fFile name: '" + path + "'");
    // The old file is intact byte for byte, and no partial file is left beside it.
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(FolderEntries(folder), QStringList{"g.vyi"});
}

TEST_F(ImageFileWriter, BrokenRecordsAreRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char *name;
        graphic_qkt52xx_t graphic;
    };
    // Each case takes a valid graphic and breaks one count or size that EncodeImageFile relies on.
    std::vector<Case> cases;
    {
        graphic_qkt52xx_t g = StillGraphic(COLOUR_MODE_8BIT, 4, 4);
        g.palettes.clear();
        cases.push_back({"8-bit without a palette", g});
    }
    {
        graphic_qkt52xx_t g = AnimatedGraphic(COLOUR_MODE_8BIT, 3, 8, 8);
        g.palettes.pop_back();
        cases.push_back({"two palettes for three frames", g});
    }
    {
        graphic_qkt52xx_t g = AnimatedGraphic(COLOUR_MODE_RGB565, 3, 8, 8);
        g.frames.pop_back();
        cases.push_back({"fewer frame records than frames", g});
    }
    {
        graphic_qkt52xx_t g = AnimatedGraphic(COLOUR_MODE_RGB565, 3, 8, 8);
        g.bitmaps.pop_back();
        cases.push_back({"fewer bitmaps than frames", g});
    }
    {
        graphic_qkt52xx_t g = AnimatedGraphic(COLOUR_MODE_MONO, 3, 8, 8);
        g.bitmaps.pop_back();
        cases.push_back({"monochrome, fewer bitmaps than frames", g});
    }
    {
        graphic_qkt52xx_t g = StillGraphic(COLOUR_MODE_MONO, 16, 16);
        // 20 bytes is less than a 16 x 16 monochrome bitmap needs.
        g.bitmaps[0].resize(20);
        cases.push_back({"monochrome bitmap shorter than the graphic", g});
    }
    {
        graphic_qkt52xx_t g = AnimatedGraphic(COLOUR_MODE_RGB565, 2, 8, 8);
        g.animation.set_frame_count(0);
        cases.push_back({"animated without frames", g});
    }
    const QString folder = MakeScratchDir("broken");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the list so that each broken graphic stands alone at index 0.
        eeprom.graphics.clear();
        const int32_t index = Add(c.graphic);
        image_file_header_t header;
        // Filling the header with 0xEE reveals any partial write by the failed export.
        header.bytes.fill(0xEE);
        const image_file_header_t untouched = header;
        try {
            ExportGraphic(eeprom, index, folder + "/g.vyi", header);
            ADD_FAILURE() << "no error";
        } catch (const EVylaError &e) {
            // The error comes from EncodeImageFile and reaches the caller as an exception. No
            // message box is shown, as checked below.
            EXPECT_TRUE(e.Text().startsWith("EncodeImageFile() - ")) << e.Text().toStdString();
        }
        EXPECT_EQ(header, untouched);
    }
    // No case left a file behind in the folder.
    EXPECT_TRUE(FolderEntries(folder).isEmpty());
    EXPECT_TRUE(user.texts.isEmpty());

    // A number outside the list is the list's range error.
    image_file_header_t header;
    // After the loop the list holds one graphic, so 5 and -1 both fall outside it, and the list's
    // own bounds check throws.
    EXPECT_THROW(EncodeImageFile(eeprom, 5, "x", header), std::out_of_range);
    EXPECT_THROW(EncodeImageFile(eeprom, -1, "x", header), std::out_of_range);
}

TEST(ImageFileHeader, PreparedFromTheTemplate)
{
    // Fixes the clock the header uses, so the date and time fields are known.
    SetImageFileClock([] { return QDateTime(QDate(2031, 11, 9), QTime(8, 7, 6)); });
    image_file_header_t h;
    // The arguments are name 1, name 2, the header to fill and the contents type.
    ASSERT_TRUE(Prepare_VYI_Header("abc", "de", h, 4));
    // Byte 7 is the last letter of the magic: 'd' for contents type 4 and 'i' for type 1.
    EXPECT_EQ(h.bytes[7], 'd');
    EXPECT_EQ(h.contents_type(), 4);
    EXPECT_EQ(h.name1_offset(), 112u);
    // Name 2 follows "abc" and its NUL at 112 + 4 = 116. The data follows "de" and its NUL at 116
    // + 3 = 119.
    EXPECT_EQ(h.name2_offset(), 116u);
    EXPECT_EQ(h.data_offset(), 119u);
    EXPECT_EQ(h.date(), "11/09/31");
    EXPECT_EQ(h.time(), "08:07:06");
    // Size and digest stay zero for the caller to fill in once the data is known.
    EXPECT_EQ(h.data_size(), 0u);
    EXPECT_EQ(h.digest(), (std::array<uint8_t, 16>{}));

    // An empty name 1 is one NUL.
    ASSERT_TRUE(Prepare_VYI_Header("", "", h, 1));
    EXPECT_EQ(h.bytes[7], 'i');
    EXPECT_EQ(h.data_offset(), 113u);
    // An empty name 2 leaves its offset at 0.
    EXPECT_EQ(h.name2_offset(), 0u);

    const image_file_header_t before = h;
    // Of the types tried, each of these throws and leaves the header exactly as it was.
    for (int type : {0, 2, 3, 5, 255}) {
        try {
            Prepare_VYI_Header("a", "", h, type);
            ADD_FAILURE() << type;
        } catch (const EVylaError &e) {
            EXPECT_EQ(e.Text(), "Found invalid contents type in Prepare_VYI_Header()");
        }
    }
    EXPECT_EQ(h, before);
    // Restores the default clock for later tests.
    SetImageFileClock({});
}

} // namespace
