#include "foundation/FileVersion.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// The probe executables are expected in a probes folder next to the test binary.
QString Probe(const char *name) { return QCoreApplication::applicationDirPath() + "/probes/" + name; }

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // EXPECT instead of ASSERT, because gtest's ASSERT needs a function that returns void.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// Stores v little-endian, low byte first.
void PutU16(QByteArray &b, qsizetype at, uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
void PutU64(QByteArray &b, qsizetype at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Reads width bytes little-endian, starting from the highest byte so that each shift makes room
// for the next lower byte.
uint64_t GetLe(const QByteArray &b, qsizetype at, int width)
{
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(b[at + i]);
    return v;
}

// The file offset of the section header whose data starts at dataOffset.
qsizetype SectionHeaderAt(const QByteArray &elf, uint64_t dataOffset)
{
    // In the ELF64 header, 0x28 holds the section header table offset, 0x3A the entry size and
    // 0x3C the entry count.
    const uint64_t shoff = GetLe(elf, 0x28, 8);
    const uint64_t entsize = GetLe(elf, 0x3A, 2);
    const uint64_t shnum = GetLe(elf, 0x3C, 2);
    for (uint64_t i = 0; i < shnum; ++i) {
        const qsizetype at = qsizetype(shoff + i * entsize);
        // Offset 0x18 of an ELF64 section header is the file offset of the section's data.
        if (GetLe(elf, at + 0x18, 8) == dataOffset)
            return at;
    }
    // -1 when no section starts at dataOffset.
    return -1;
}

} // namespace

TEST(FileVersion, TextsOfRealExecutablesWithDifferentRecords)
{
    struct Case {
        const char *probe;
        const char *shortText;
        const char *fullText;
        unsigned numbers[4];
    } cases[] = {
        {"version_probe_2_3_0_0", "2.3", "2.3.0.0", {2, 3, 0, 0}},
        {"version_probe_2_3_1_0", "2.3.1", "2.3.1.0", {2, 3, 1, 0}},
        {"version_probe_2_3_0_4", "2.3.0.4", "2.3.0.4", {2, 3, 0, 4}},
    };
    for (const Case &c : cases) {
        QString copyright;
        EXPECT_EQ(GetFileVersionText(Probe(c.probe), copyright, false, true), c.shortText) << c.probe;
        EXPECT_EQ(GetFileVersionText(Probe(c.probe), copyright, true, false), c.fullText) << c.probe;
        EXPECT_EQ(copyright, QString::fromUtf8("Copyright (C) Probe ") + c.fullText + QString::fromUtf8(" Grüße"));
        // Filled with 9 beforehand, so any number the read does not set would show.
        unsigned n[4] = {9, 9, 9, 9};
        ASSERT_TRUE(ReadFileVersion(Probe(c.probe), n[0], n[1], n[2], n[3], copyright));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(n[i], c.numbers[i]);
    }
}

TEST(FileVersion, FilesWithoutARecordGiveEmptyTexts)
{
    QString copyright = "stale";
    EXPECT_EQ(GetFileVersionText(Probe("version_probe_none"), copyright, false, false), "");
    EXPECT_EQ(copyright, "");
    unsigned n[4] = {7, 7, 7, 7};
    EXPECT_FALSE(ReadFileVersion(Probe("version_probe_none"), n[0], n[1], n[2], n[3], copyright));
    // A failed read leaves the numbers as they were.
    EXPECT_EQ(n[0], 7u);
    EXPECT_EQ(GetFileVersionText(Probe("no_such_program"), copyright, false, false), "");
    QString dir = vylatest::MakeScratchDir("version");
    EXPECT_EQ(GetFileVersionText(WriteFile(dir + "/text.txt", "just text"), copyright, false, false), "");
    EXPECT_EQ(GetFileVersionText(WriteFile(dir + "/empty", ""), copyright, false, false), "");
    // A folder given in place of a file also gives an empty text.
    EXPECT_EQ(GetFileVersionText(dir, copyright, false, false), "");
}

TEST(FileVersion, MainProgramIsVylaStudioInTheProgramFolder)
{
    QString dir = vylatest::MakeScratchDir("mainprog");
    QString copyright;
    // An empty folder holds no main program, so the text is empty.
    EXPECT_EQ(GetMainProgramVersion(copyright, false, false, dir), "");
    // The main program is looked up under a fixed name in the folder passed in.
    ASSERT_TRUE(QFile::copy(Probe("version_probe_2_3_1_0"), dir + "/VylaStudio"));
    EXPECT_EQ(GetMainProgramVersion(copyright, false, false, dir), "2.3.1.0");
    EXPECT_EQ(GetMainProgramVersion(copyright, true, true, dir), "2.3.1");
}

// Damaged executables: cut short anywhere, or with header fields that point
// outside the file, give no record and never crash.
TEST(FileVersion, DamagedFilesGiveNoRecord)
{
    const QByteArray good = ReadFile(Probe("version_probe_2_3_0_4"));
    ASSERT_GT(good.size(), 64);
    QString dir = vylatest::MakeScratchDir("damaged");
    QString copyright;
    unsigned n[4];
    // The cuts fall inside the 64-byte ELF64 header (0, 4, 40, 63 bytes) and at several points
    // further into the file.
    for (qsizetype cut : {qsizetype(0), qsizetype(4), qsizetype(40), qsizetype(63), good.size() / 3,
                          good.size() / 2, good.size() - 100, good.size() - 1}) {
        QString path = WriteFile(dir + "/cut", good.left(cut));
        // Either the record is still whole and correct, or there is none.
        if (ReadFileVersion(path, n[0], n[1], n[2], n[3], copyright)) {
            // If a cut still keeps the record, its fourth number must still read 4.
            EXPECT_EQ(n[3], 4u) << cut;
        }
    }
    struct Patch {
        qsizetype at;
        int width;
        uint64_t value;
    } patches[] = {
        {0x28, 8, ~uint64_t(0)},          // section table beyond the end
        {0x28, 8, uint64_t(good.size())}, // section table at the very end
        {0x3A, 2, 1},                     // entries too small
        {0x3C, 2, 0xFFFF},                // more sections than the file holds
        {0x3E, 2, 0xFFF0},                // name table index out of range
        {0x3C, 2, 0},                     // extended count, read from section 0
    };
    for (const Patch &p : patches) {
        QByteArray bad = good;
        if (p.width == 8)
            PutU64(bad, p.at, p.value);
        else
            PutU16(bad, p.at, uint16_t(p.value));
        QString path = WriteFile(dir + "/patched", bad);
        EXPECT_FALSE(ReadFileVersion(path, n[0], n[1], n[2], n[3], copyright)) << p.at;
    }
}

// A record that holds less than the four numbers reads as 0.0.0.0; one with
// a foreign marker is no record.
TEST(FileVersion, ShortOrForeignRecords)
{
    const QByteArray good = ReadFile(Probe("version_probe_2_3_0_4"));
    // Finds the record marker in the file, then the section header of the section that starts at
    // it.
    const qsizetype record = good.indexOf("VYLAVER1");
    ASSERT_GT(record, 0);
    const qsizetype header = SectionHeaderAt(good, uint64_t(record));
    ASSERT_GT(header, 0);
    QString dir = vylatest::MakeScratchDir("short");
    QString copyright;
    unsigned n[4] = {9, 9, 9, 9};

    QByteArray shortRecord = good;
    // Offset 0x20 of a section header is the section size; 12 bytes holds the 8-byte marker and
    // only 4 more bytes.
    PutU64(shortRecord, header + 0x20, 12);
    QString path = WriteFile(dir + "/short", shortRecord);
    ASSERT_TRUE(ReadFileVersion(path, n[0], n[1], n[2], n[3], copyright));
    EXPECT_EQ(n[0] + n[1] + n[2] + n[3], 0u);
    EXPECT_EQ(GetFileVersionText(path, copyright, false, false), "0.0.0.0");

    QByteArray noCopyright = good;
    PutU64(noCopyright, header + 0x20, 16);
    path = WriteFile(dir + "/nocopyright", noCopyright);
    EXPECT_EQ(GetFileVersionText(path, copyright, false, false), "2.3.0.4");
    EXPECT_EQ(copyright, "");

    QByteArray foreign = good;
    // Changing the first byte of the marker makes the record foreign.
    foreign[record] = 'X';
    path = WriteFile(dir + "/foreign", foreign);
    EXPECT_FALSE(ReadFileVersion(path, n[0], n[1], n[2], n[3], copyright));

    QByteArray hugeSection = good;
    // A section size far past the end of the file must be refused.
    PutU64(hugeSection, header + 0x20, ~uint64_t(0) / 2);
    path = WriteFile(dir + "/huge", hugeSection);
    EXPECT_FALSE(ReadFileVersion(path, n[0], n[1], n[2], n[3], copyright));
}
