/*
 * Checks the SdNames rules: which characters a name may hold, length limits, 8.3 file names, and
 * short paths written with either kind of slash.
 */
#include "foundation/SdNames.h"

#include <gtest/gtest.h>

TEST(SdNames, NameCharacters)
{
    const QString allowed = "!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~";
    // Every code point below 0x180 is compared with the allowed list. Passing true also allows
    // '.', '/' and '\', and every non-ASCII character is refused.
    for (int u = 0; u < 0x180; ++u) {
        const QChar c(u);
        EXPECT_EQ(IsValidNameChar(c, false), allowed.contains(c)) << u;
        EXPECT_EQ(IsValidNameChar(c, true), allowed.contains(c) || c == '.' || c == '/' || c == '\\') << u;
    }
    // The second argument is the largest length, so "ABCD" fails at 3, and a space fails at any
    // length.
    EXPECT_TRUE(IsValidNameText("", 0));
    EXPECT_TRUE(IsValidNameText("ABC", 3));
    EXPECT_FALSE(IsValidNameText("ABCD", 3));
    EXPECT_FALSE(IsValidNameText("A B", 8));
}

TEST(SdNames, EightDotThreeNames)
{
    for (const char *name : {"README.TXT", "A.B", "ABCDEFGH.TXT", ".TXT", "ABC.", "x", "~1"})
        EXPECT_TRUE(IsValid83Name(name)) << name;
    for (const char *name : {"ABCDEFGHI.TXT", "A.TEXT", "A.B.C", "", "ABCDEFGHI", "A B.TXT", "A:B"})
        EXPECT_FALSE(IsValid83Name(name)) << name;
}

TEST(SdNames, PathsAcceptBothSeparators)
{
    for (const char *path : {"", "AnyPath/Subpath.1st/MyPath", "Data/", "Data\\Fonts\\F1.BIN", "/Data", "Data"})
        EXPECT_TRUE(IsValidShortPath(QString::fromUtf8(path))) << path;
    for (const char *path : {"C:/Data", "Data//File", "Data/M\xC3\xA4rz", "Data/LONGNAME12.TXT", "Data\\\\x", "//"})
        EXPECT_FALSE(IsValidShortPath(QString::fromUtf8(path))) << path;

    // 28 repeats of "ABCDEFGH/" give 252 characters and the 29th gives 261. Truncating to 259
    // leaves a path ending in "ABCDEFG", so 259 characters are accepted and 260 are refused.
    QString longPath;
    while (longPath.size() < 260)
        longPath += "ABCDEFGH/";
    longPath.truncate(259);
    EXPECT_EQ(longPath.size(), 259);
    if (longPath.endsWith('/'))
        longPath.chop(1), longPath += 'A';
    EXPECT_TRUE(IsValidShortPath(longPath));
    EXPECT_FALSE(IsValidShortPath(longPath + "B"));

    // Deep paths are checked without recursion.
    QString deep;
    // "A/" repeated 100000 times plus "B" is 200001 characters, which IsValid83Path accepts; the
    // drive prefix makes it fail.
    for (int i = 0; i < 100000; ++i)
        deep += "A/";
    EXPECT_TRUE(IsValid83Path(deep + "B"));
    EXPECT_FALSE(IsValid83Path("C:" + deep));
}
