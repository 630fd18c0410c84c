/*
 * Checks how TJavaBinary turns a loaded bytecode file into a header and a written image, and which
 * images it takes back. A scoped Java.ini supplies the VM options copied into the header, so each
 * test sets it before the header is built or written. An image is a 256-byte slot holding the
 * header, then the bytecode and the signature. A checksum byte makes the header's 101 bytes plus
 * the bytecode and four more bytes sum to 0xFF. Images read back through SetFromImage are refused
 * when any checked field is damaged, and a taken binary written again keeps the header bytes it
 * was read with.
 */
#include "java/model/JavaBinary.h"

#include "JavaTestSupport.h"
#include "foundation/Digest.h"
#include "foundation/Error.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cstring>

using namespace javatest;

namespace {

// Writes the given content to a scratch Java.ini and points the loader at it; the destructor sets
// an empty path again, so the content only reaches headers built while the scope lives.
struct JavaIniScope {
    explicit JavaIniScope(const QByteArray &content)
    {
        const QString path = vylatest::MakeScratchDir("java-ini") + "/Java.ini";
        WriteFile(path, content);
        SetJavaIniPath(path);
    }
    ~JavaIniScope() { SetJavaIniPath(QString()); }
};

// Loads Bytecode(size) from a scratch file under the given index. A failed load is recorded by
// EXPECT_TRUE, and the binary is still returned.
TJavaBinary LoadedBinary(size_t size, int index = 0)
{
    const QString path = WriteFile(vylatest::MakeScratchDir("java-bin") + "/Main.bin",
                                   QByteArray(reinterpret_cast<const char *>(Bytecode(size).data()), qsizetype(size)));
    TJavaBinary binary(index);
    EXPECT_TRUE(binary.LoadBytecodeFile(path, true));
    return binary;
}

// Adds the header's 101 bytes to codeSize + 4 bytes starting at offset 256, the bytecode and the
// four bytes after it, truncated to a byte; a well-formed image gives 0xFF.
uint8_t SumOf(const std::vector<uint8_t> &buffer, size_t codeSize)
{
    return uint8_t(TJavaBinary::ByteSum(buffer.data(), 101) + TJavaBinary::ByteSum(buffer.data() + 256, codeSize + 4));
}

} // namespace

TEST(JavaBinary, HeaderAndSlotFormOfABuiltBinary)
{
    // 70000 does not fit in 16 bits, so only its low part reaches the header.
    JavaIniScope ini("[VMOptions]\nNrOfReferences=70000\nNrOfStringLiterals=12\n");
    TJavaBinary binary = LoadedBinary(1000);
    const java_binary_header_t header = binary.GetHeader();
    EXPECT_EQ(std::memcmp(header.data(), "lpvy", 4), 0);
    EXPECT_EQ(U32(header.data() + 4), 101u);
    EXPECT_EQ(U32(header.data() + 8), 2u);
    EXPECT_EQ(U32(header.data() + 12), 1000u);
    EXPECT_EQ(U32(header.data() + 96), 0u);
    EXPECT_EQ(header[34] | header[35] << 8, 4464); // the low 16 bits of 70000
    EXPECT_EQ(header[36] | header[37] << 8, 12);
    EXPECT_EQ(header[100], 1);
    uint8_t md5[16];
    CalcMD5(binary.Bytecode().data(), 1000, md5);
    EXPECT_EQ(std::memcmp(header.data() + 80, md5, 16), 0);
    EXPECT_NE(U32(header.data() + 76), 0u) << "a file written today has a DOS date";

    std::vector<uint8_t> slot(256, 0);
    uint8_t sum = 0;
    // Written for a slot at 0x1000, the offset field is the slot's base plus the 256-byte slot:
    // 0x1000 + 0x100 = 0x1100.
    binary.WriteHeader(slot, 0x1000, sum);
    EXPECT_EQ(U32(slot.data() + 16), 0x1100u);

    // Pre-filled with 0xEE rather than zero, so bytes WriteBinary fails to set do not pass the
    // checksum and signature checks by chance.
    std::vector<uint8_t> buffer(binary.GetImageSize(), 0xEE);
    EXPECT_EQ(binary.GetImageSize(), 1263u);
    ASSERT_TRUE(binary.WriteBinary(buffer));
    // A stand-alone image is written as if at base 0, so the bytecode offset is just 256.
    EXPECT_EQ(U32(buffer.data() + 16), 256u);
    EXPECT_EQ(SumOf(buffer, 1000), 0xFF);
    EXPECT_EQ(std::memcmp(buffer.data() + 256 + 1000, "lpvy", 4), 0);
}

TEST(JavaBinary, VmOptionsThatAreNoNumbersCountAsZero)
{
    // One value that is not a number zeroes both options, even the valid NrOfStringLiterals=12.
    JavaIniScope ini("[VMOptions]\nNrOfReferences=abc\nNrOfStringLiterals=12\n");
    TJavaBinary binary = LoadedBinary(10);
    const java_binary_header_t header = binary.GetHeader();
    EXPECT_EQ(header[34] | header[35] << 8, 0);
    EXPECT_EQ(header[36] | header[37] << 8, 0);
}

TEST(JavaBinary, ImagesAreTakenOnlyWhenWhole)
{
    JavaIniScope ini("");
    TJavaBinary binary = LoadedBinary(300);
    std::vector<uint8_t> good(binary.GetImageSize(), 0);
    ASSERT_TRUE(binary.WriteBinary(good));

    struct Case {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> damage;
        bool accepted;
    };
    // Stores v little-endian, lowest byte first, as the header's 32-bit fields are read by U32.
    auto put32 = [](std::vector<uint8_t> &b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    // Each case changes one thing in a copy of the good image. Only the first case, and the date-0
    // case that keeps the checksum whole, expect acceptance.
    const Case cases[] = {
        {"as written", [](std::vector<uint8_t> &) {}, true},
        {"version 1", [&](std::vector<uint8_t> &b) { put32(b, 8, 1); }, false},
        {"header size 100", [&](std::vector<uint8_t> &b) { put32(b, 4, 100); }, false},
        {"bytecode size 0", [&](std::vector<uint8_t> &b) { put32(b, 12, 0); }, false},
        {"trailing signature", [](std::vector<uint8_t> &b) { b[256 + 300] = 'x'; }, false},
        {"checksum", [](std::vector<uint8_t> &b) { b[74] ^= 1; }, false},
        {"bytecode byte", [](std::vector<uint8_t> &b) { b[260] ^= 0x40; }, false},
        {"digest", [](std::vector<uint8_t> &b) { b[80] ^= 1; b[74] = uint8_t(b[74] - 1); }, false},
        {"size beyond the span", [&](std::vector<uint8_t> &b) { put32(b, 12, 5000); }, false},
        {"file date 0 (unknown)",
         [&](std::vector<uint8_t> &b) {
             // Zeroing the date lowers the byte sum by the old date bytes' sum. Adding that sum
             // back to the checksum keeps the total at 0xFF, so only the date's new value is
             // tested.
             const uint32_t date = U32(b.data() + 76);
             put32(b, 76, 0);
             b[74] = uint8_t(b[74] + TJavaBinary::ByteSum(reinterpret_cast<const uint8_t *>(&date), 4));
         },
         true},
        {"file date 13/45", [&](std::vector<uint8_t> &b) { put32(b, 76, 0x01BF0000u); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = good;
        c.damage(image);
        TJavaBinary taken;
        // The first 256 bytes are the header slot; everything after it is handed over as the
        // bytecode span.
        const std::span<const uint8_t> all(image);
        EXPECT_EQ(taken.SetFromImage(all.first(256), all.subspan(256)), c.accepted);
        // A refused image leaves the binary without bytecode, so acceptance and HasBytecode agree
        // in every case.
        EXPECT_EQ(taken.HasBytecode(), c.accepted);
    }
}

TEST(JavaBinary, ATakenBinaryWrittenAgainKeepsTheImageBytesAndDate)
{
    TJavaBinary binary = LoadedBinary(64);
    std::vector<uint8_t> image(binary.GetImageSize(), 0);
    {
        // The scope covers only this first write, so NrOfReferences=5 goes into the image that is
        // then taken back.
        JavaIniScope ini("[VMOptions]\nNrOfReferences=5\n");
        ASSERT_TRUE(binary.WriteBinary(image));
    }
    // Bytes 42 to 73 get values WriteBinary would not produce, to show later that a rewrite keeps
    // them.
    for (int i = 42; i < 74; ++i)
        image[size_t(i)] = uint8_t(i);
    image[74] = 0;
    // The checksum byte is zeroed first so its old value is not counted, then set to the
    // complement of the sum of the rest. With 64 bytes of bytecode the second sum covers 68 bytes,
    // and S + ~S is always 0xFF in a byte.
    image[74] = uint8_t(~(TJavaBinary::ByteSum(image.data(), 101) + TJavaBinary::ByteSum(image.data() + 256, 68)));
    TJavaBinary taken;
    ASSERT_TRUE(taken.SetFromImage(std::span<const uint8_t>(image).first(256), std::span<const uint8_t>(image).subspan(256)));
    const double date = taken.FileDate();
    EXPECT_GT(date, 0);
    // Untouched, the header reads back as it was.
    EXPECT_EQ(std::memcmp(taken.GetHeader().data(), image.data(), 101), 0);

    // A new option value and a changed bytecode byte. The rewrite must take the new option and a
    // fresh MD5 and checksum, yet keep bytes 42 to 73, the date, and the date FileDate reports.
    JavaIniScope ini("[VMOptions]\nNrOfReferences=9\n");
    taken.Bytecode()[0] ^= 0xFF;
    std::vector<uint8_t> again(taken.GetImageSize(), 0);
    ASSERT_TRUE(taken.WriteBinary(again));
    for (int i = 42; i < 74; ++i)
        EXPECT_EQ(again[size_t(i)], uint8_t(i));
    EXPECT_EQ(U32(again.data() + 76), U32(image.data() + 76));
    EXPECT_EQ(again[34], 9);
    uint8_t md5[16];
    CalcMD5(taken.Bytecode().data(), 64, md5);
    EXPECT_EQ(std::memcmp(again.data() + 80, md5, 16), 0);
    EXPECT_EQ(SumOf(again, 64), 0xFF);
    EXPECT_EQ(taken.FileDate(), date);
}

TEST(JavaBinary, ErrorsAndEmptyFiles)
{
    JavaIniScope ini("");
    // A default-constructed binary has no index set, so it loads but cannot build a header.
    TJavaBinary unindexed;
    const QString file = WriteFile(vylatest::MakeScratchDir("java-err") + "/Main.bin", "code");
    ASSERT_TRUE(unindexed.LoadBytecodeFile(file, false));
    try {
        unindexed.GetHeader();
        FAIL() << "no exception";
    } catch (const EVylaError &e) {
        EXPECT_EQ(e.Text(), QString("Java Binary index not set correctly."));
    }

    // An empty file loads and leaves the binary valid, but without bytecode, an image size of 0
    // and no header.
    TJavaBinary empty(0);
    EXPECT_TRUE(empty.LoadBytecodeFile(WriteFile(vylatest::MakeScratchDir("java-empty") + "/Main.bin", ""), false));
    EXPECT_TRUE(empty.IsValid());
    EXPECT_FALSE(empty.HasBytecode());
    EXPECT_EQ(empty.GetImageSize(), 0u);
    try {
        empty.GetHeader();
        FAIL() << "no exception";
    } catch (const EVylaError &e) {
        EXPECT_EQ(e.Text(), QString("No Bytecode found."));
    }
    try {
        empty.LoadBytecodeFile(file + ".missing", false);
        FAIL() << "no exception";
    } catch (const EVylaError &e) {
        EXPECT_EQ(e.Text(), QString("TJavaBinary::LoadBytecodeFile() - Bytecode File doesn't exist"));
    }

    // Each date sits just inside or just outside the span the DOS form can hold, 1980 through
    // 2107. Dates outside it become 0, and dates inside come back unchanged.
    struct DateCase { QDate date; bool zero; };
    for (const DateCase &c : {DateCase{QDate(1979, 12, 31), true}, DateCase{QDate(1980, 1, 1), false},
                              DateCase{QDate(2107, 12, 31), false}, DateCase{QDate(2108, 1, 1), true}}) {
        // Days counted from 1899-12-30, plus half a day for noon, so the round trip also carries a
        // time.
        const double days = double(QDate(1899, 12, 30).daysTo(c.date)) + 0.5;
        const uint32_t dos = DaysToDosDateTime(days);
        EXPECT_EQ(dos == 0, c.zero) << c.date.toString().toStdString();
        double back = 0;
        if (!c.zero) {
            ASSERT_TRUE(DosDateTimeToDays(dos, back));
            EXPECT_DOUBLE_EQ(back, days);
        }
    }
}
