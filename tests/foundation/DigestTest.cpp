/*
 * Checks CalcMD5 against the published MD5 test vectors and against the system md5sum tool on an 8
 * MiB buffer, then checks how SameMD5 compares digests, including null pointers.
 */
#include "foundation/Digest.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <cstring>
#include <vector>

namespace {
// Renders the 16 digest bytes as 32 lowercase hex characters, the same form md5sum prints.
QByteArray Hex(const uint8_t digest[16]) { return QByteArray(reinterpret_cast<const char *>(digest), 16).toHex(); }
} // namespace

TEST(MD5, TheRfc1321Suite)
{
    struct Case { const char *text; const char *digest; };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case &k : cases) {
        uint8_t digest[16];
        // CalcMD5 returns the output buffer it was given, which the test checks along with the
        // digest.
        EXPECT_EQ(CalcMD5(k.text, int64_t(std::strlen(k.text)), digest), digest);
        EXPECT_EQ(Hex(digest), QByteArray(k.digest)) << k.text;
    }
    uint8_t digest[16];
    // A null source with a nonzero length is hashed as empty input, giving the digest of the empty
    // string.
    CalcMD5(nullptr, 10, digest);
    EXPECT_EQ(Hex(digest), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
}

TEST(MD5, LargeBufferMatchesMd5sum)
{
    // 8 << 20 is 8 MiB, far more than one 64-byte MD5 block.
    std::vector<uint8_t> image(8 << 20);
    uint32_t state = 12345;
    for (uint8_t &byte : image) {
        // A linear congruential generator gives reproducible bytes; the top byte of the state is
        // used because the low bits of such generators repeat quickly.
        state = state * 1103515245u + 12345u;
        byte = uint8_t(state >> 24);
    }
    const QString path = vylatest::MakeScratchDir("md5") + "/image.bin";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char *>(image.data()), qint64(image.size()));
    file.close();

    QProcess md5sum;
    md5sum.start("md5sum", {path});
    ASSERT_TRUE(md5sum.waitForFinished(30000));
    // md5sum prints the hex digest first and then the file name, so the first 32 characters are
    // the digest.
    const QByteArray expected = md5sum.readAllStandardOutput().left(32);
    ASSERT_EQ(expected.size(), 32);

    uint8_t digest[16];
    CalcMD5(image.data(), int64_t(image.size()), digest);
    EXPECT_EQ(Hex(digest), expected);
}

TEST(MD5, SameNeedsTwoEqualDigests)
{
    uint8_t a[16], b[16];
    CalcMD5("abc", 3, a);
    CalcMD5("abc", 3, b);
    EXPECT_TRUE(SameMD5(a, b));
    // Flipping one bit of the last byte shows that the comparison reaches the final byte.
    b[15] ^= 1;
    EXPECT_FALSE(SameMD5(a, b));
    // Any null operand counts as unequal, even when both are null.
    EXPECT_FALSE(SameMD5(a, nullptr));
    EXPECT_FALSE(SameMD5(nullptr, a));
    EXPECT_FALSE(SameMD5(nullptr, nullptr));
}
