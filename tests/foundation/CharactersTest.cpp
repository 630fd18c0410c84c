/*
 * Tests conversion between single-byte code pages and UTF-16, the character class checks, and
 * small number and copy helpers. The AnsiCodePage fixture writes the settings file directly
 * through StoreAnsiCodePage, which then calls ReloadAnsiCodePage so that the next GetAnsiCodePage
 * sees the new value. TearDown stores a null value, so each fixture test leaves an empty settings
 * file behind. When converting to Unicode, page 0, negative pages and pages above 65519 fall back
 * to the stored page, and an unset or unusable stored page acts as 1252.
 */
#include "foundation/Characters.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstring>

namespace {

// Writes the settings file by hand, as another program or an old version would.
void StoreAnsiCodePage(const QByteArray &value)
{
    // The settings file is placed under vylatest::ConfigHome(), and mkpath creates the whole
    // folder chain on first use.
    const QString folder = vylatest::ConfigHome() + "/Talvener/Vyla";
    QDir().mkpath(folder);
    QFile file(folder + "/Config.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A null QByteArray leaves the file truncated with no key, which reads as no setting; an empty
    // but non-null value still writes the key with nothing after the '='.
    if (!value.isNull())
        file.write("[ProgramOptions]\nAnsiCodePage=" + value + "\n");
    file.close();
    // The reload is needed because the page is cached once it has been read, as KeptOnceRead
    // shows.
    ReloadAnsiCodePage();
}

class AnsiCodePage : public ::testing::Test {
protected:
    // Leaves an empty settings file so that later tests start from the 1252 default.
    void TearDown() override { StoreAnsiCodePage(QByteArray()); }
};

} // namespace

TEST_F(AnsiCodePage, PagesZeroAndAbove65519UseTheSetting)
{
    StoreAnsiCodePage(QByteArray());
    EXPECT_EQ(GetAnsiCodePage(), 1252);
    // In page 1252 the byte 0x80 is the euro sign U+20AC, so this shows the default page is in
    // effect.
    EXPECT_EQ(CodePageCharToUnicode(0x80, 0), 0x20AC);

    // SetAnsiCodePage changes the cached page and also stores it, which the reload further down
    // proves.
    ASSERT_TRUE(SetAnsiCodePage(1251));
    EXPECT_EQ(GetAnsiCodePage(), 1251);
    EXPECT_EQ(CodePageCharToUnicode(0xC0, 0), 0x0410);
    EXPECT_EQ(CodePageCharToUnicode(0xC0, -5), 0x0410);
    EXPECT_EQ(CodePageCharToUnicode(0xC0, 70000), 0x0410);
    // An explicit valid page overrides the setting: in 1252, 0xC0 maps to U+00C0 instead of the
    // Cyrillic U+0410 that 1251 gives.
    EXPECT_EQ(CodePageCharToUnicode(0xC0, 1252), 0x00C0);
    EXPECT_EQ(UnicodeToCodePageChar(0x0410, 0), 0xC0);
    // Above 65519 the page is taken as it stands when converting to bytes.
    EXPECT_EQ(UnicodeToCodePageChar(0x0410, 70000), 0);
    EXPECT_EQ(CodePageToUnicode("\xC0", 0), QString(QChar(0x0410)));
    EXPECT_EQ(UnicodeToCodePage(QString(QChar(0x0410)), 0), QByteArray("\xC0"));

    // The value was stored and survives a fresh read.
    ReloadAnsiCodePage();
    EXPECT_EQ(GetAnsiCodePage(), 1251);

    // A multi-byte page (932) and UTF-8 (65001) are refused, and the page already stored stays as
    // it was.
    EXPECT_FALSE(SetAnsiCodePage(932));
    EXPECT_FALSE(SetAnsiCodePage(65001));
    EXPECT_EQ(GetAnsiCodePage(), 1251);
}

TEST_F(AnsiCodePage, StoredValuesThatAreNoSingleBytePageActAs1252)
{
    // Each value is unusable as a single-byte page: multi-byte, non-numeric, zero, negative,
    // beyond int range, or empty.
    for (const char *stored : {"65001", "abc", "932", "0", "-1", "99999999999", ""}) {
        StoreAnsiCodePage(stored);
        EXPECT_EQ(GetAnsiCodePage(), 1252) << stored;
        EXPECT_EQ(CodePageCharToUnicode(0x80, 0), 0x20AC) << stored;
    }
    // A valid single-byte page other than 1252 is accepted, so the loop above did not just get the
    // fallback for every input.
    StoreAnsiCodePage("866");
    EXPECT_EQ(GetAnsiCodePage(), 866);
}

TEST_F(AnsiCodePage, KeptOnceRead)
{
    StoreAnsiCodePage("1250");
    EXPECT_EQ(GetAnsiCodePage(), 1250);
    // Another writer changes the file: per-character calls do not re-read it.
    const QString file = vylatest::ConfigHome() + "/Talvener/Vyla/Config.ini";
    // After deleting the file, a re-read would give the 1252 default, so still getting 1250 shows
    // the value is cached.
    QFile::remove(file);
    EXPECT_EQ(GetAnsiCodePage(), 1250);
}

TEST(CodePageChars, PartCases)
{
    EXPECT_EQ(CodePageCharToUnicode(0x80, 1252), 0x20AC);
    // 0x81 is undefined in 1252 and maps to 0, not to a replacement character.
    EXPECT_EQ(CodePageCharToUnicode(0x81, 1252), 0);
    EXPECT_EQ(UnicodeToCodePageChar(0x20AC, 1252), 0x80);
    EXPECT_EQ(UnicodeToCodePageChar(0x4E00, 1252), 0);
    // A lone high surrogate has no byte in a single-byte page, so the result is 0.
    EXPECT_EQ(UnicodeToCodePageChar(0xD83D, 1252), 0);
    // 932 is a multi-byte page, so the per-character call gives 0 even for a byte that can start a
    // character.
    EXPECT_EQ(CodePageCharToUnicode(0x82, 932), 0);
    EXPECT_EQ(CodePageCharToUnicode('a', 1258), u'a');
    // U+1EA0 has no single byte of its own in 1258, so the result is 0.
    EXPECT_EQ(UnicodeToCodePageChar(0x1EA0, 1258), 0);
    // In 437, ü is 0x81 and ß is 0xE1; the euro sign has no byte there and becomes '?' in string
    // conversion, unlike the 0 the per-character call gives. The literal is split so that the 'e'
    // is not read as part of the \xE1 escape.
    EXPECT_EQ(UnicodeToCodePage(QString::fromUtf8("Grüße €"), 437), QByteArray("Gr\x81\xE1" "e ?"));
}

TEST(CharacterClasses, CombiningBoundsAndPrintable)
{
    struct Case { char16_t unit; bool combining; };
    // Each combining range (0300-036F, 1DC0-1DFF, 20D0-20FF, FE20-FE2F) is probed at its first and
    // last unit and at the unit just outside on each side.
    const Case cases[] = {
        {0x02FF, false}, {0x0300, true}, {0x036F, true}, {0x0370, false},
        {0x1DBF, false}, {0x1DC0, true}, {0x1DFF, true}, {0x1E00, false},
        {0x20CF, false}, {0x20D0, true}, {0x20FF, true}, {0x2100, false},
        {0xFE1F, false}, {0xFE20, true}, {0xFE2F, true}, {0xFE30, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsCombiningChar(QChar(c.unit)), c.combining) << std::hex << int(c.unit);

    // NUL, tab, LF, CR and surrogates are not printable, yet 0x01, the private-use 0xE000 and
    // 0xFFFF are, so the rule is not simply "no control characters".
    for (char16_t u : {u'\0', u'\t', u'\n', u'\r', char16_t(0xD800), char16_t(0xDFFF)})
        EXPECT_FALSE(IsPrintableChar(QChar(u))) << int(u);
    for (char16_t u : {u'A', u' ', char16_t(0x01), char16_t(0xE000), char16_t(0xFFFF)})
        EXPECT_TRUE(IsPrintableChar(QChar(u))) << int(u);

    for (char c : QByteArray("09afAF"))
        EXPECT_TRUE(IsHexDigitChar(QChar(c))) << c;
    // ASCII neighbours of the accepted ranges: '/' before '0', ':' after '9', '`' before 'a', '@'
    // before 'A', and 'g' and 'G' after 'f' and 'F'.
    for (char c : QByteArray("/:`gG@ "))
        EXPECT_FALSE(IsHexDigitChar(QChar(c))) << c;
}

TEST(Numbers, PowerOfIntWrapsIn32Bits)
{
    // 2^31 wraps to INT_MIN, written as -2147483647 - 1 because 2147483648 is not an int literal;
    // 2^32 wraps all the way to 0.
    EXPECT_EQ(PowerOfInt(2, 31), -2147483647 - 1);
    EXPECT_EQ(PowerOfInt(2, 32), 0);
    EXPECT_EQ(PowerOfInt(7, 0), 1);
    // A negative exponent gives 1, the same as exponent 0.
    EXPECT_EQ(PowerOfInt(7, -3), 1);
    EXPECT_EQ(PowerOfInt(-3, 3), -27);
    EXPECT_EQ(PowerOfInt(10, 9), 1000000000);
    // With a huge exponent, both sides compute 3^1000000 modulo 2^32, so they must agree when the
    // multiplication wraps in 32 bits.
    EXPECT_EQ(PowerOfInt(3, 1000000), PowerOfInt(PowerOfInt(3, 1000), 1000));
    EXPECT_EQ(PowerOfTwo(8), 256);
    EXPECT_EQ(PowerOfTwo(0), 1);
}

TEST(Numbers, CopiesStayInsideTheirBuffersAndZeroFill)
{
    // Guard places around each destination show any write outside it.
    for (int n : {0, 1, 5}) {
        // The destination starts 3 bytes in, leaving three guard bytes in front and 12 - 3 - n
        // guard bytes after it.
        char ansi[12];
        std::memset(ansi, 'X', sizeof ansi);
        char *destination = ansi + 3;
        EXPECT_EQ(CopyAnsiText(destination, "abcdefgh", n), destination);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ansi[i], 'X') << n;
        for (int i = 3 + n; i < 12; ++i)
            EXPECT_EQ(ansi[i], 'X') << n << " " << i;
        if (n > 0) {
            // With a size of n the copy keeps n - 1 characters and a terminating zero; for n = 5
            // that is "abcd" followed by a zero.
            EXPECT_EQ(destination[n - 1], 0);
            EXPECT_EQ(QByteArray(destination), QByteArray("abcdefgh").left(n - 1));
        }
    }
    // A short source zero-fills the rest (records are compared byte for byte).
    char record[6];
    std::memset(record, 'X', sizeof record);
    CopyAnsiText(record, "ab", 6);
    EXPECT_EQ(QByteArray(record, 6), QByteArray("ab\0\0\0\0", 6));
    // A null destination gives back null, and a null source fills the whole buffer with zeros.
    EXPECT_EQ(CopyAnsiText(nullptr, "ab", 6), nullptr);
    CopyAnsiText(record, nullptr, 6);
    EXPECT_EQ(QByteArray(record, 6), QByteArray(6, '\0'));
}
