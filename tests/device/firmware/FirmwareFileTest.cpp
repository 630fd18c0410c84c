// The firmware file reader against files built by the test.
#include "device/firmware/FirmwareFile.h"
#include "device/firmware/FlashMaps.h"
#include "tests/device/FirmwareFiles.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vylatest;

namespace {

// Checks ReadFirmwareFile against files that BuildFirmwareFile writes from a FirmwareSpec: header,
// signature, data ID, family and description checks, the chip check, the parsed fields,
// single-byte flips and truncations, quiet mode, oversized and missing files, and the version
// helpers. Read writes the bytes into a fresh scratch folder and reads them under an
// AnsweringUserInteraction that collects the boxes, so each result carries the reader's verdict,
// the file and at most one box text.
struct ReadResult {
    bool ok = false;
    QString text; // the one box shown, or empty
    TFirmwareFile file;
};

ReadResult Read(const QByteArray &bytes, int family, bool quiet = false)
{
    // The counter gives every call its own folder, fw1, fw2 and so on, so no read sees an earlier
    // file.
    static int n = 0;
    const QString folder = MakeScratchDir(QStringLiteral("fw%1").arg(++n));
    const QString path = WriteFile(folder, QStringLiteral("f.vylp-bin"), bytes);
    AnsweringUserInteraction ui;
    ReadResult r;
    r.ok = ReadFirmwareFile(path, family, quiet, r.file);
    EXPECT_LE(ui.texts.size(), 1);
    if (!ui.texts.isEmpty())
        r.text = ui.texts.front();
    return r;
}

// The bytes arrive by value, so each call changes a copy.
QByteArray WithByte(QByteArray bytes, int at, int value)
{
    bytes[at] = char(value);
    return bytes;
}

} // namespace

TEST(FirmwareFile, HeaderSignatureIdAndFamilyChecks)
{
    FirmwareSpec base;
    struct Case {
        const char *name;
        QByteArray bytes;
        int family;
        const char *text; // empty: accepted
    } cases[] = {
        {"header 20", BuildFirmwareFile(base), 3, ""},
        {"header 17", BuildFirmwareFile([&] { auto s = base; s.headerSize = 17; return s; }()), 3, ""},
        {"header 18", WithByte(BuildFirmwareFile(base), 4, 18), 3, "(invalid header size)."},
        {"header 19", WithByte(BuildFirmwareFile(base), 4, 19), 3, "(invalid header size)."},
        {"header 21", WithByte(BuildFirmwareFile(base), 4, 21), 3, "(invalid header size)."},
        {"signature", WithByte(BuildFirmwareFile(base), 3, 'x'), 3, "(invalid signature)."},
        {"data id 4", WithByte(BuildFirmwareFile(base), 6, 4), 3, "(invalid data ID)."},
        {"family 5", BuildFirmwareFile(base), 5, "Unknown chip family found: 5 - Can't proceed"},
        {"block size", WithByte(BuildFirmwareFile(base), 20, 125), 3, "(description block size)."},
        {"app for family 1 read with family 3", BuildFirmwareFile([&] { auto s = base; s.family = 1; return s; }()),
         3, "(description block size)."},
    };
    // Byte 3 lies in the signature, byte 4 holds the header size (17 and 20 pass, 18, 19 and 21 do
    // not), byte 6 the data ID and byte 20 the description block size; a family-1 file read as
    // family 3 fails on that block size.
    for (const Case &c : cases) {
        const ReadResult r = Read(c.bytes, c.family);
        // An empty expected text marks a case that must be accepted with no box.
        if (!*c.text) {
            EXPECT_TRUE(r.ok) << c.name << ": " << r.text.toStdString();
            EXPECT_TRUE(r.text.isEmpty()) << c.name;
        } else {
            EXPECT_FALSE(r.ok) << c.name;
            EXPECT_TRUE(r.text.startsWith(QStringLiteral("Error in firmware binary file\f"))) << c.name;
            EXPECT_TRUE(r.text.endsWith(QLatin1String(c.text))) << c.name << ": " << r.text.toStdString();
        }
    }
}

TEST(FirmwareFile, ChipCheckOnlyWhereTheFormatAsksForIt)
{
    struct Case {
        int family, dataId;
        const char *chip;
        bool ok;
    } cases[] = {
        {3, 2, "QKT5280", false}, {3, 2, "QKT6390", true},  {3, 1, "QKM7550", false}, {2, 1, "QKT6350", false},
        {2, 2, "QKT5280", true},  {4, 2, "QKT6390", false}, {4, 1, "QKT6390", true},  {3, 3, "QKT5280", true},
        {4, 3, "nothing", true},  {1, 2, "",        true},  {1, 3, "",        true},
    };
    // Data ID 3 passes any chip and family 1 passes with none; in the other cases the chip name
    // decides, so the same name can pass under one family and data ID and fail under another.
    for (const Case &c : cases) {
        FirmwareSpec s;
        s.family = c.family;
        s.dataId = c.dataId;
        s.chip = c.chip;
        const ReadResult r = Read(BuildFirmwareFile(s), c.family);
        EXPECT_EQ(r.ok, c.ok) << c.family << "/" << c.dataId << " " << c.chip;
        if (!c.ok) {
            EXPECT_TRUE(r.text.endsWith(QStringLiteral("is not destined to be used by the current chip."))) << c.chip;
        }
    }
}

TEST(FirmwareFile, FieldsTargetAndDataSize)
{
    FirmwareSpec s;
    s.data.clear();
    ReadResult r = Read(BuildFirmwareFile(s), 3);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.file.dataSize, 0u);
    // With no data, the data starts after the 20-byte header, the 124-byte description block and
    // 16 more bytes: 160.
    EXPECT_EQ(r.file.dataOffset, 20u + 124u + 16u);

    s = FirmwareSpec();
    s.family = 1;
    s.headerSize = 17;
    s.target = 0x1234;
    s.version = "1.00";
    r = Read(BuildFirmwareFile(s), 1);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.file.targetAddress, 0x1234u);
    // A family-1 file with a 17-byte header has a 119-byte description block: 17 + 119 + 16 = 152.
    EXPECT_EQ(r.file.dataOffset, 17u + 119u + 16u);
    EXPECT_EQ(r.file.VersionText(), QByteArray("1.00"));
    EXPECT_TRUE(r.file.ChipName().isEmpty());

    s = FirmwareSpec();
    s.dataId = 1;
    s.target = 0x60000000;
    s.chip = "QKT6390";
    s.lowestRelease = 0x21;
    s.highestRelease = 0x29;
    s.data = PatternBytes(1000);
    r = Read(BuildFirmwareFile(s), 3);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.file.targetAddress, 0x60000000u);
    // dataSize counts 1008 bytes for 1000 bytes of data, while data itself equals the 1000 bytes
    // given.
    EXPECT_EQ(r.file.dataSize, 1008u);
    EXPECT_EQ(r.file.data, s.data);
    EXPECT_TRUE(r.file.IsBootLoader());
    EXPECT_EQ(r.file.ChipName(), QByteArray("QKT6390"));
    EXPECT_EQ(r.file.LowestRelease(), 0x21);
    EXPECT_EQ(r.file.HighestRelease(), 0x29);
    EXPECT_EQ(r.file.VersionText(), QByteArray("2.37"));
}

TEST(FirmwareFile, EveryFlippedByteAndEveryTruncationIsRejected)
{
    FirmwareSpec s;
    s.data = PatternBytes(40);
    const QByteArray good = BuildFirmwareFile(s);
    const QStringList known = {"(invalid signature).", "(invalid header size).", "(invalid data ID).",
                               "(description block size).", "is not destined to be used by the current chip.",
                               "(checksum error)."};
    auto isKnown = [&](const QString &text) {
        for (const QString &k : known)
            if (text.endsWith(k))
                return true;
        return false;
    };
    // Each byte in turn has its low bit flipped; every flip must be refused with one of the known
    // texts, so no byte of the file goes unchecked.
    for (int i = 0; i < good.size(); ++i) {
        const ReadResult r = Read(WithByte(good, i, uint8_t(good[i]) ^ 0x01), 3);
        EXPECT_FALSE(r.ok) << "byte " << i;
        EXPECT_TRUE(isKnown(r.text)) << "byte " << i << ": " << r.text.toStdString();
    }
    // Every strict prefix, from the empty file up to one byte short, must be refused the same way.
    for (int n = 0; n < good.size(); ++n) {
        const ReadResult r = Read(good.left(n), 3);
        // Cut inside the data: the digest no longer matches either.
        EXPECT_FALSE(r.ok) << "length " << n;
        EXPECT_TRUE(isKnown(r.text)) << "length " << n << ": " << r.text.toStdString();
    }
}

TEST(FirmwareFile, QuietShowsNothingAndOversizedFilesAreNotRead)
{
    const ReadResult quiet = Read(WithByte(BuildFirmwareFile(FirmwareSpec()), 0, 'x'), 3, true);
    EXPECT_FALSE(quiet.ok);
    EXPECT_TRUE(quiet.text.isEmpty());

    // A sparse file of 33 MiB: refused by its size, its data never read.
    FirmwareSpec s;
    s.data.clear();
    const QString folder = MakeScratchDir(QStringLiteral("fwbig"));
    const QString path = WriteFile(folder, QStringLiteral("big.vylp-bin"), BuildFirmwareFile(s));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Growing the file to 33 MiB leaves a sparse tail; the reader refuses it by size with
        // "(data size)." and leaves file.data empty.
        ASSERT_TRUE(f.resize(33 * 1024 * 1024));
    }
    AnsweringUserInteraction ui;
    TFirmwareFile file;
    EXPECT_FALSE(ReadFirmwareFile(path, 3, false, file));
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_TRUE(ui.texts[0].endsWith(QStringLiteral("(data size)."))) << ui.texts[0].toStdString();
    EXPECT_TRUE(file.data.isEmpty());

    // A missing file, its name shown as text.
    EXPECT_FALSE(ReadFirmwareFile(folder + QStringLiteral("/<b>none</b>.vylp-bin"), 3, false, file));
    ASSERT_EQ(ui.texts.size(), 2);
    EXPECT_TRUE(ui.texts[1].contains(QStringLiteral("Unable to open file.\nFile name: ")));
    EXPECT_TRUE(ui.texts[1].contains(QStringLiteral("&lt;b&gt;none")));
}

TEST(FirmwareFile, VersionsCompareAsMajorAndMinorNumbers)
{
    // Minors compare as numbers, 5 below 21; Parse packs the major into the upper 16 bits and the
    // minor into the lower, so 2.37 is 0x00020025, and the text pads the minor to two digits.
    EXPECT_LT(version_t::Parse("2.5"), version_t::Parse("2.21"));
    EXPECT_EQ(version_t::Parse("2.37").Value(), 0x00020025u);
    EXPECT_EQ(FormatVersionText(version_t::Parse("2.5")), QStringLiteral("2.05"));
    // A release byte holds the major in its high nibble and the minor in the low one: 0x21 gives
    // 2.01.
    EXPECT_EQ(FormatVersionText(version_t::FromRelease(0x21)), QStringLiteral("2.01"));
    // The release byte and back, from the controller's text as from a version.
    for (const uint8_t release : {0x00, 0x10, 0x21, 0x3F, 0xF0, 0xFF})
        EXPECT_EQ(version_t::FromRelease(release).ToRelease(), release);
    const struct {
        const char *text;
        uint8_t release;
    } texts[] = {{"1.5", 0x15}, {"3.1", 0x31}, {"2.17", 0x21}, {"", 0x10}, {"HW x", 0x10}};
    for (const auto &t : texts) {
        EXPECT_EQ(PackHardwareRelease(t.text), t.release) << t.text;
        // Only texts that start with a digit go to Parse, which throws on anything else; the empty
        // and "HW x" texts pack to 0x10.
        if (*t.text >= '0' && *t.text <= '9') {
            EXPECT_EQ(version_t::Parse(t.text).ToRelease(), t.release) << t.text;
        }
    }
    EXPECT_ANY_THROW(version_t::Parse("two.5"));
    TUpdateInfo a, b;
    a.version = version_t::Parse("2.37");
    b.version = version_t::Parse("2.5");
    // CompareUpdateInfo is true when the first version is higher: 2.37 before 2.5.
    EXPECT_TRUE(CompareUpdateInfo(a, b));
    EXPECT_FALSE(CompareUpdateInfo(b, a));
    struct Case {
        int model;
        uint32_t address;
        bool bootLoader;
    } cases[] = {{55, 0x60000000, true}, {55, 0, false}, {38, 0, true}, {38, 0x60000000, false}, {5, 0, true}};
    for (const Case &c : cases)
        EXPECT_EQ(IsBootLoaderTarget(c.model, c.address), c.bootLoader) << c.model << " " << c.address;
}
