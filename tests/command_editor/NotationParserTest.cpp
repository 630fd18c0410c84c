// The parser: notation text to command bytes and position records.
#include "CodecTestSupport.h"
#include "command_editor/codec/InterpretCommand.h"
#include "foundation/Error.h"

#include <gtest/gtest.h>

#include <vector>

using codectest::Hex;
using codectest::ToHex;

namespace {

// One parsing case holds the text, mode, code page and expected bytes. Each mask string has one
// '0' or '1' per output byte and is skipped when nullptr; the three vectors are skipped when
// empty.
struct TParseCase {
    const char16_t *Text;
    int Mode;
    int CodePage;
    const char *Bytes;
    // Per byte, '1' where the flag is set; nullptr: not checked.
    const char *InString = nullptr;
    const char *InText = nullptr;
    const char *Wide = nullptr;
    const char *Replaced = nullptr;
    // These give one value per output byte. In "\iDL", TextStart {0, 2, 3} and TextEnd {1, 2, 3}
    // show AA coming from characters 0 to 1 and each letter from its own index. In "A\iB\iC",
    // CommandStart is -1 for the byte outside any command.
    std::vector<int> CommandStart = {};
    std::vector<int> TextStart = {};
    std::vector<int> TextEnd = {};
};

// Worked rows: in modes 0 to 2, \xAA gives AA AA, but mode 4 gives one AA. \D1000 gives 03 E8,
// since 1000 = 0x03E8 in two bytes, high first. \d300 keeps the low byte: 300 − 256 = 44 = 0x2C.
// \L9999999999 keeps the low 32 bits: 9999999999 − 2 × 4294967296 = 1410065407 = 0x540BE3FF. \012
// gives 0C, decimal 12. A character the page lacks becomes 3F with Replaced set.
const TParseCase ParseCases[] = {
    // Commands and data 0xAA.
    {u"\\iDL", 1, 1252, "AA 44 4C", nullptr, nullptr, nullptr, nullptr, {0, 0, 0}, {0, 2, 3}, {1, 2, 3}},
    {u"\u00AA", 0, 1252, "AA AA"},
    {u"\u00AA", 1, 1252, "AA AA"},
    {u"\u00AA", 2, 1252, "AA AA"},
    {u"\u00AA", 4, 1252, "AA"},
    {u"\\xAA", 0, 1252, "AA AA"},
    {u"\\xAA", 1, 1252, "AA AA", nullptr, nullptr, nullptr, nullptr, {-1, -1}, {0, 0}, {3, 3}},
    {u"\\xAA", 2, 1252, "AA AA"},
    {u"\\xAA", 4, 1252, "AA"},
    {u"\\i", 4, 1252, "5C 69"},
    {u"A\\iB\\iC", 1, 1252, "41 AA 42 AA 43", nullptr, nullptr, nullptr, nullptr, {-1, 1, 1, 4, 4}},
    // String arguments.
    {u"\\iDTHello World\\0", 1, 1252, "AA 44 54 48 65 6C 6C 6F 20 57 6F 72 6C 64 00",
     "000111111111110", "000111111111110", "000000000000000"},
    {u"\\iDTHello World\\0", 0, 1252, "AA 44 54 48 65 6C 6C 6F 57 6F 72 6C 64 00",
     "00000000000000"},
    {u"\\iDUAB\\0", 1, 1252, "AA 44 55 00 41 00 42 00 00", "000111100", "000111100", "000111111"},
    {u"\\iAF\\mArial\\0", 1, 1252, "AA 41 46 FF FE 41 72 69 61 6C 00", "00000111110",
     "00000000000"},
    {u"\\iSw\\x00hi\\0", 1, 1252, "AA 53 77 00 68 69 00", "0000110"},
    {u"\\iDTHi\\iDL", 1, 1252, "AA 44 54 48 69 AA 44 4C", "00011000", nullptr, nullptr, nullptr,
     {0, 0, 0, 0, 0, 6, 6, 6}},
    {u"\\iDUA\\iDL", 1, 1252, "AA 44 55 00 41 AA 44 4C", nullptr, nullptr, "00011000"},
    {u"\\iDTa\r\nb\t\\0", 1, 1252, "AA 44 54 61 0D 62 09 00"},
    {u"\\iDT\\X41\\L5\\m\\#1\\-\\0", 1, 1252, "AA 44 54 5C 58 34 31 5C 4C 35 5C 6D 5C 23 31 5C 2D 00"},
    {u"\\iDU\\X0041\\D66\\x43\\0", 1, 1252, "AA 44 55 00 41 00 42 00 43 00 00"},
    {u"\\iDU\\XAAAA\\0", 1, 1252, "AA 44 55 AA AA AA AA 00 00"},
    {u"\\iDU\u30AA\u00AA\\xAA\\0", 1, 1252, "AA 44 55 30 AA AA 00 AA AA 00 AA AA 00 00", nullptr,
     nullptr, "00011111111111"},
    {u"\\iDU\u30AA\u30AA\u30AA\u30AA\u30AA\u30AA\u30AA\u30AA\\0", 1, 1252,
     "AA 44 55 30 AA AA 30 AA AA 30 AA AA 30 AA AA 30 AA AA 30 AA AA 30 AA AA 30 AA AA 00 00"},
    {u"\\iDU\\0\\x00", 1, 1252, "AA 44 55 00 00 00"},
    {u"\\iDT\\x00", 0, 1252, "AA 44 54 00"},
    // Numbers and escapes.
    {u"\\x4", 1, 1252, "04"},
    {u"\\x414", 1, 1252, "41 34", nullptr, nullptr, nullptr, nullptr, {}, {0, 4}, {3, 4}},
    {u"\\xZ", 1, 1252, "5C 78 5A", nullptr, nullptr, nullptr, nullptr, {}, {0, 1, 2}, {0, 1, 2}},
    {u"\\012", 1, 1252, "0C"},
    {u"\\d256", 1, 1252, "00"},
    {u"\\D1000", 1, 1252, "03 E8", nullptr, nullptr, nullptr, nullptr, {}, {0, 0}, {5, 5}},
    {u"\\L-2", 1, 1252, "FF FF FF FE"},
    {u"\\#FF8000", 1, 1252, "FF 80 00"},
    {u"\\d300", 1, 1252, "2C"},
    {u"\\L9999999999", 1, 1252, "54 0B E3 FF"},
    {u"\\L4294967296", 1, 1252, "00 00 00 00"},
    {u"\\d-1\\D-1\\L-1\\-5", 1, 1252, "FF FF FF FF FF FF FF FB"},
    {u"\\D1A", 1, 1252, "00 01 41", nullptr, nullptr, nullptr, nullptr, {}, {0, 0, 3}, {2, 2, 3}},
    {u"\\x4\\x5", 1, 1252, "04 05"},
    {u"\\b\\e\\\\\\{\\}", 1, 1252, "08 1B 5C 7B 7D"},
    {u"\\{\\}", 4, 1252, "5C 7B 5C 7D"},
    {u"\\q", 1, 1252, "5C 71"},
    {u"A\\", 1, 1252, "41 5C"},
    {u"\\d", 1, 1252, "5C 64"},
    {u"\\d-", 1, 1252, "5C 64 2D"},
    {u"\\-", 1, 1252, "5C 2D"},
    {u"\\x\\n", 1, 1252, "5C 78 5C 6E"},
    {u"\\L5", 4, 1252, "5C 4C 35"},
    {u"\\D5", 4, 1252, "5C 44 35"},
    {u"\\xAA\\D170", 1, 1252, "AA AA 00 AA AA"},
    {u"\\t", 0, 1252, ""},
    {u"\\t", 1, 1252, ""},
    {u"\\t", 2, 1252, "09"},
    {u"\\s\\n\\r", 0, 1252, "20 0A 0D"},
    {u"\\s\\n\\r", 1, 1252, "20 0A 0D"},
    {u"\\s\\n\\r", 2, 1252, "20 0A 0D"},
    {u"\\s\\n\\r", 4, 1252, "20 0A 0D"},
    {u"A\r\nB", 0, 1252, "41 42", nullptr, nullptr, nullptr, nullptr, {}, {0, 3}},
    {u"A\r\nB", 1, 1252, "41 42"},
    {u"A\r\nB", 2, 1252, "41 0D 42"},
    {u"A\r\nB", 4, 1252, "41 0D 42"},
    {u" \t", 2, 1252, "20 09"},
    {u" \t", 1, 1252, ""},
    // Comments.
    {u"\\iDT{x}", 1, 1252, "AA 44 54 7B 78 7D", "000111"},
    {u"\\iDL{x}", 1, 1252, "AA 44 4C"},
    {u"\\iDL{c}A", 1, 1252, "AA 44 4C 41", nullptr, nullptr, nullptr, nullptr, {}, {0, 2, 3, 4}, {1, 2, 3, 7}},
    {u"{x}", 4, 1252, "7B 78 7D"},
    {u"\\x4{c}A", 4, 1252, "04 41", nullptr, nullptr, nullptr, nullptr, {}, {0, 3}},
    {u"\\x41{c}", 4, 1252, "41 7B 63 7D"},
    {u"\\x{c}A", 1, 1252, "5C 78 41"},
    {u"{unclosed", 1, 1252, ""},
    {u"}", 1, 1252, "7D"},
    // Code pages.
    {u"\u4E00", 1, 1252, "3F", nullptr, nullptr, nullptr, "1"},
    {u"\xD800", 1, 1252, "3F", nullptr, nullptr, nullptr, "1"},
    {u"\u0404", 1, 1251, "AA AA", nullptr, nullptr, nullptr, "00", {-1, -1}},
    {u"\u0404", 4, 1251, "AA"},
    {u"\\iDT\u0404\\0", 1, 1251, "AA 44 54 AA AA 00", "000110"},
    {u"\u00C0\u20AC", 1, 1252, "C0 80"},
    {u"\u0410", 1, 1251, "C0"},
    {u"\uFF71", 1, 932, "B1"},
    {u"\u3042", 1, 932, "3F", nullptr, nullptr, nullptr, "1"},
    {u"A", 4, 65001, "00 41", nullptr, nullptr, "11"},
    {u"\\X20AC", 4, 65001, "20 AC"},
    {u"\u00AA\\x00", 4, 65001, "00 AA 00 00"},
    {u"\\i", 1, 65001, "00 AA AA"},
    {u"\u00AA", 1, 65001, "00 AA AA"},
};

// Gives text, mode and page for SCOPED_TRACE so that a failing row can be found; toStdString
// writes the text as UTF-8.
std::string Describe(const TParseCase &c)
{
    return QString::fromStdU16String(c.Text).toStdString() + " mode " + std::to_string(c.Mode) +
           " cp " + std::to_string(c.CodePage);
}

// Reads the one bool field named by the member pointer from every record, in byte order, giving a
// string comparable with a case's mask.
std::string FlagMask(const TVRawPosInfo &records, bool TRawPosInfo::*field)
{
    std::string mask;
    for (const TRawPosInfo &r : records)
        mask += (r.*field) ? '1' : '0';
    return mask;
}

} // namespace

TEST(NotationParser, TableOfCases)
{
    const TInterpretCommand codec;
    for (const TParseCase &c : ParseCases) {
        SCOPED_TRACE(Describe(c));
        // Count 0 parses the whole text, as CountAndZeroCharacterLimitTheText shows.
        const TParseResult result =
            codec.ParseString(QString::fromStdU16String(c.Text), 0, c.Mode, c.CodePage);
        EXPECT_EQ(ToHex(result.Bytes), ToHex(Hex(c.Bytes)));
        // There must be one record per output byte. ASSERT_EQ leaves the whole test here, so the
        // remaining rows go unchecked after a mismatch.
        ASSERT_EQ(result.PosInfo.size(), std::size_t(result.Bytes.size()));
        if (c.InString) {
            EXPECT_EQ(FlagMask(result.PosInfo, &TRawPosInfo::InString), c.InString);
        }
        if (c.InText) {
            EXPECT_EQ(FlagMask(result.PosInfo, &TRawPosInfo::InText), c.InText);
        }
        if (c.Wide) {
            EXPECT_EQ(FlagMask(result.PosInfo, &TRawPosInfo::Wide), c.Wide);
        }
        if (c.Replaced) {
            EXPECT_EQ(FlagMask(result.PosInfo, &TRawPosInfo::Replaced), c.Replaced);
        }
        std::vector<int> commandStart, textStart, textEnd;
        for (const TRawPosInfo &r : result.PosInfo) {
            commandStart.push_back(r.CommandStart);
            textStart.push_back(r.TextStart);
            textEnd.push_back(r.TextEnd);
        }
        if (!c.CommandStart.empty()) {
            EXPECT_EQ(commandStart, c.CommandStart);
        }
        if (!c.TextStart.empty()) {
            EXPECT_EQ(textStart, c.TextStart);
        }
        if (!c.TextEnd.empty()) {
            EXPECT_EQ(textEnd, c.TextEnd);
        }
    }
}

TEST(NotationParser, CountAndZeroCharacterLimitTheText)
{
    const TInterpretCommand codec;
    const QString text = QStringLiteral("ABC");
    // Count 2 parses "AB", while 0, a negative count and 99 all parse the three characters.
    EXPECT_EQ(codec.ParseString(text, 2, 1, 1252).Bytes, QByteArray("AB"));
    EXPECT_EQ(codec.ParseString(text, 0, 1, 1252).Bytes, QByteArray("ABC"));
    EXPECT_EQ(codec.ParseString(text, -5, 1, 1252).Bytes, QByteArray("ABC"));
    EXPECT_EQ(codec.ParseString(text, 99, 1, 1252).Bytes, QByteArray("ABC"));
    const QString withZero = QString::fromStdU16String(std::u16string(u"A\0B", 3));
    // The zero character at index 1 ends the text even with count 0, so only "A" is parsed.
    EXPECT_EQ(codec.ParseString(withZero, 0, 1, 1252).Bytes, QByteArray("A"));
    // A count that cuts a number leaves the number as far as it was read.
    EXPECT_EQ(codec.ParseString(QStringLiteral("\\x41"), 3, 1, 1252).Bytes, Hex("04"));
}

TEST(NotationParser, OutputGrowsAsNeededAndALimitFailsWithoutPartialResult)
{
    TInterpretCommand codec;
    // 29 bytes from 14 characters: more than two bytes per character.
    const QString text = QStringLiteral("\\iDU") + QString(8, QChar(0x30AA)) + QStringLiteral("\\0");
    // Worked count: "\iDU" gives 3 bytes. Each of the eight characters gives 3 (30 then AA
    // doubled), 24 in all. "\0" gives the wide zero 00 00. So 3 + 24 + 2 = 29.
    const TParseResult grown = codec.Parse(text, 1, 1252);
    EXPECT_EQ(grown.Bytes.size(), 29);
    EXPECT_EQ(grown.PosInfo.size(), 29u);

    try {
        // The fifth argument caps the output size. "\iDL" makes three bytes, so a cap of 2 throws
        // EVylaError with this text instead of returning a shortened result, while 3 fits.
        codec.ParseString(QStringLiteral("\\iDL"), 0, 1, 1252, 2);
        FAIL() << "no exception";
    } catch (const EVylaError &e) {
        EXPECT_EQ(e.Text(), QStringLiteral("ParseString: String is too long"));
    }
    EXPECT_EQ(codec.ParseString(QStringLiteral("\\iDL"), 0, 1, 1252, 3).Bytes.size(), 3);
    // In mode 1, "\xAA" makes two bytes, the data AA doubled, so a cap of 1 throws and 2 fits.
    EXPECT_THROW(codec.ParseString(QStringLiteral("\\xAA"), 0, 1, 1252, 1), EVylaError);
    EXPECT_EQ(codec.ParseString(QStringLiteral("\\xAA"), 0, 1, 1252, 2).Bytes, Hex("AA AA"));
}

TEST(NotationParser, MessageTextInTheCodePageGiven)
{
    TInterpretCommand codec;
    // Mode 4 writes the text through the page, with U+0410 as the single byte C0 in 1251. It takes
    // "\iDL" as four plain bytes with no command.
    const TParseResult message = codec.Parse(QStringLiteral("\u0410 B"), 4, 1251);
    EXPECT_EQ(message.Bytes, Hex("C0 20 42"));
    const TParseResult plain = codec.Parse(QStringLiteral("\\iDL"), 4, 1251);
    EXPECT_EQ(plain.Bytes, Hex("5C 69 44 4C"));
    ASSERT_EQ(plain.PosInfo.size(), 4u);
    // The fourth byte's TextStart is 3, the index of its own character.
    EXPECT_EQ(plain.PosInfo[3].TextStart, 3);
}
