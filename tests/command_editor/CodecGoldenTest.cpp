// The codec's exact output pinned by digests: texts built from every kind of
// notation token (string commands, escapes, comments, white space, 0xAA as
// data, characters a page cannot hold) parsed in every mode and page, with
// their position records, and bytes formatted back as macros and messages.
// The digests were taken from the codec before it was tuned for speed; any
// change of a single byte or record shows here.
#include "command_editor/codec/InterpretCommand.h"
#include "command_editor/codec/StringCommandTable.h"
#include "foundation/Error.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <random>

namespace {

// Pieces of notation the generator strings together.
const char16_t *const Tokens[] = {
    u"\\i", u"\\iDT", u"\\iDU", u"\\iC?U", u"\\iOVA", u"\\iDt\\m", u"\\iXPT", u"\\iSw\\x02", u"\\iSw\\x09",
    u"\\igL\\x05\\m", u"\\igL\\x05\\f", u"\\igL\\x09\\m", u"\\iOE\\m", u"\\iG\\f", u"\\iAF\\m",
    u"\\igbG\\x01\\D10\\D20\\m", u"\\igA\\D1\\D2\\D3\\D4\\m", u"\\iTv\\x01\\x02\\x03\\m", u"\\iTc",
    u"Hello", u"World 42", u"abc", u"DT", u"\\0", u"\\x00", u"\\xAA", u"\\XAA55", u"\\X00AA", u"\\X12",
    u"\\d255", u"\\d1", u"\\d12x", u"\\D65535", u"\\D-1", u"\\L-2", u"\\L4000000000", u"\\-5", u"\\#FF8000",
    u"\\#12", u"\\1", u"\\07", u"\\x", u"\\xG", u"\\X", u"\\d", u"\\D", u"\\q", u"\\\\", u"\\s", u"\\n",
    u"\\r", u"\\t", u"\\b", u"\\e", u"\\m", u"\\f", u"\\{", u"\\}", u"{comment}", u"{", u"}", u" ", u"  ",
    u"\t", u"\r\n", u"\n", u"\u00AA", u"\u00C4\u00E9", u"\u20AC", u"\u30AA\u4E00", u"\u0416", u"\uFFFD",
    u"\u00AAA", u"9", u"-", u"\\", u"\\i\\i", u"\\iDU\\XAAAA\\X0041", u"\\iDU\u00AA\\0",
};

QString RandomText(std::mt19937 &random)
{
    QString text;
    const int count = 1 + int(random() % 12);
    for (int k = 0; k < count; ++k)
        text += QString::fromUtf16(Tokens[random() % std::size(Tokens)]);
    if (random() % 8 == 0)
        text += QLatin1Char('\\'); // a lone trailing backslash
    return text;
}

void AddRecords(QCryptographicHash &hash, const TVRawPosInfo &records)
{
    for (const TRawPosInfo &r : records) {
        const int32_t values[3] = {r.TextStart, r.TextEnd, r.CommandStart};
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(values), sizeof values));
        const char flags = char(r.InString | r.InText << 1 | r.Replaced << 2 | r.Wide << 3);
        hash.addData(QByteArrayView(&flags, 1));
    }
}

QByteArray RandomBytes(std::mt19937 &random, int length)
{
    QByteArray bytes(length, '\0');
    static const uint8_t awkward[] = {0x00, 0x0A, 0x0D, 0x1B, 0x5C, 0x7B, 0xAA, 0x30, 0x81, 0x20,
                                      0x09, 'D',  'T',  'U',  'g',  'L',  0xFF, 0xFE, 0x01, 0x41};
    for (char &b : bytes)
        b = char(random() % 2 == 0 ? awkward[random() % sizeof awkward] : random() % 256);
    return bytes;
}

struct TGolden {
    int Mode;
    int CodePage;
    const char *Parse;  // bytes and records of every text
    const char *Format; // the parsed bytes and random bytes formatted back
};

const TGolden Goldens[] = {
    {1, 1252, "24cd254974ca7cb905a93124716cd3b5", "d25a309f62dae0880ea9b3a70a2e9604"},
    {1, 65001, "948d77c7ce585ac2e4b33371ab86254f", "77be26c995e574f91d2edf16a9b6c90d"},
    {1, 932, "2857e6e444cdd250974a0fe2aaa04718", "acaf7f2254dcc056562ae49995d7b208"},
    {2, 1252, "7ddd124ef15458882ea022b8cd83d9d5", "81cb6810c1ffa05e64c7d91431e4d141"},
    {2, 65001, "bf4789a556b37796caa54ee8b7b9b96c", "c7d9821a33a0523d90b0bbe30f945e59"},
    {4, 1252, "fba2d5fd43353e5dec738221b8df2c54", "e72694a279d99cc463c7e220ca550152"},
    {4, 65001, "0b6687b22255b341ed1fcd74b5de64ec", "3a7c4229d7dfc3cdecd3b041d448cdaf"},
};

} // namespace

TEST(CodecGolden, ParseAndFormatKeepEveryByte)
{
    const TInterpretCommand codec;
    for (const TGolden &golden : Goldens) {
        SCOPED_TRACE(testing::Message() << "mode " << golden.Mode << ", page " << golden.CodePage);
        std::mt19937 random(uint32_t(golden.Mode * 100000 + golden.CodePage));
        QCryptographicHash parsed(QCryptographicHash::Md5);
        QCryptographicHash formatted(QCryptographicHash::Md5);
        const int formatMode = golden.Mode == 4 ? 1 : 0; // messages : macros
        for (int i = 0; i < 1500; ++i) {
            const QString text = RandomText(random);
            const TParseResult result = codec.ParseString(text, 0, golden.Mode, golden.CodePage);
            ASSERT_EQ(size_t(result.Bytes.size()), result.PosInfo.size());
            parsed.addData(result.Bytes);
            parsed.addData(QByteArrayView("|", 1));
            AddRecords(parsed, result.PosInfo);
            formatted.addData(codec.FormatBytes(result.Bytes, result.Bytes.size(), formatMode, golden.CodePage).toUtf8());
            formatted.addData(QByteArrayView("|", 1));
            const QByteArray bytes = RandomBytes(random, int(random() % 48));
            formatted.addData(codec.FormatBytes(bytes, bytes.size(), formatMode, golden.CodePage).toUtf8());
            formatted.addData(QByteArrayView("|", 1));
        }
        EXPECT_EQ(parsed.result().toHex().toStdString(), golden.Parse);
        EXPECT_EQ(formatted.result().toHex().toStdString(), golden.Format);
    }
}

// Long texts, where plain runs, strings and the output's growth span
// thousands of characters: random tokens in long rows, and lines of typical
// commands (long string texts, wide strings, numbers, comments). Pinned the
// same way as the short texts above.
namespace {
QString TypicalCommands(int lines)
{
    static const char16_t *const commands[] = {
        u"\\iDTHello World, this is line %1\\0 ",
        u"\\iDL ",
        u"\\iGD\\D%1\\D200\\x10\\d7 ",
        u"\\iAF\\mArial\\0 {the font}\r\n",
        u"\\iDU\u00C4\u30AA\u4E00 %1\\0 ",
        u"\\iFC\\#FF8000\\L-2 ",
        u"\\iOE\\mMacro%1\\0\r\n",
        u"\\iTc\\x01\\x02\u00AA\\s ",
        u"\\iDTa much longer text of plain characters, the kind a message holds, line %1\\0\n",
        u"\\iDT\u00E9t\u00E9 %1 \u20AC \\xAA\\\\ {no comment} \\0 ",
    };
    QString text;
    for (int i = 0; i < lines; ++i) {
        const QString command = QString::fromUtf16(commands[i % std::size(commands)]);
        text += command.contains(u"%1") ? command.arg(i) : command;
    }
    return text;
}

// A mode and code page, with the digest of what the codec made of the
// test's texts in them.
struct TCodecGolden {
    int Mode;
    int CodePage;
    const char *Digest;
};
} // namespace

TEST(CodecGolden, LongTextsKeepEveryByte)
{
    const TCodecGolden goldens[] = {
        {0, 1252, "260213026e8ae2a2d281c9514f0a702a"}, {1, 1252, "410fcec6b6d17ec33f3d8b4f58b13269"},
        {1, 65001, "0dac40b59dc4efc81888047eea732f2f"}, {1, 932, "9707eb50299c4daccd2db08466924445"},
        {2, 1252, "2ade2ff1d5cb0bebd65e84aa28a6f6c0"}, {4, 1252, "9bc0e73210200a44394f1ce720588017"},
        {4, 65001, "4a146d1a89e3c6872496dd64c5aa4172"},
    };
    const TInterpretCommand codec;
    for (const auto &golden : goldens) {
        SCOPED_TRACE(testing::Message() << "mode " << golden.Mode << ", page " << golden.CodePage);
        std::mt19937 random(uint32_t(golden.Mode * 7 + golden.CodePage));
        QCryptographicHash hash(QCryptographicHash::Md5);
        const int formatMode = golden.Mode == 4 ? 1 : 0;
        for (int i = 0; i < 12; ++i) {
            QString text = TypicalCommands(40 + 37 * i);
            for (int k = 0; k < 30 * i; ++k)
                text += RandomText(random);
            const TParseResult result = codec.ParseString(text, 0, golden.Mode, golden.CodePage);
            ASSERT_EQ(size_t(result.Bytes.size()), result.PosInfo.size());
            hash.addData(result.Bytes);
            AddRecords(hash, result.PosInfo);
            hash.addData(codec.FormatBytes(result.Bytes, result.Bytes.size(), formatMode, golden.CodePage).toUtf8());
            // A text cut anywhere, ending in the middle of an escape, a
            // string or a comment.
            const qsizetype count = 1 + qsizetype(random() % uint32_t(text.size()));
            const TParseResult cut = codec.ParseString(text, count, golden.Mode, golden.CodePage);
            hash.addData(cut.Bytes);
            AddRecords(hash, cut.PosInfo);
            // A limit of exactly the output's size passes; one byte less fails.
            const qint64 size = result.Bytes.size();
            EXPECT_EQ(codec.ParseString(text, 0, golden.Mode, golden.CodePage, size).Bytes, result.Bytes);
            if (size > 0) {
                EXPECT_THROW(codec.ParseString(text, 0, golden.Mode, golden.CodePage, size - 1), EVylaError);
            }
            // Long rows of bytes of any value formatted back.
            const QByteArray bytes = RandomBytes(random, 500 * i);
            hash.addData(codec.FormatBytes(bytes, bytes.size(), formatMode, golden.CodePage).toUtf8());
        }
        EXPECT_EQ(hash.result().toHex().toStdString(), golden.Digest);
    }
}

// Runs of plain characters of every length around the size of the blocks
// the parser writes its records in, inside 8-bit strings, outside strings
// (where each unit is collected) and in the modes that send blanks; led by
// a few units so that the blocks end at every place, and broken now and
// then by a character with rules of its own.
namespace {
QString PlainCharacters(std::mt19937 &random, int length)
{
    static const char16_t *const breaks[] = {u"\u00AA", u"\u00C4", u"\t", u"\\x41", u"{c}", u"\\\\", u"\u20AC", u"\r\n"};
    QString run;
    for (int i = 0; i < length; ++i) {
        const uint32_t pick = random() % 512;
        if (pick == 0)
            run += QString::fromUtf16(breaks[random() % std::size(breaks)]);
        else if (pick < 40)
            run += QLatin1Char(' ');
        else {
            const char16_t c = char16_t(0x21 + pick % 0x5E);
            run += QChar(c == u'\\' || c == u'{' ? u'/' : c);
        }
    }
    return run;
}
} // namespace

TEST(CodecGolden, LongPlainRunsKeepEveryByte)
{
    const TCodecGolden goldens[] = {
        {0, 1252, "1919def5b6337dd47abd03e02fcbcae4"}, {1, 1252, "943caca6c6ac58bbe5ea06e29586bddd"},
        {1, 65001, "57cc1a63db2ca377a2dca9b8cfec8b60"}, {1, 932, "69c41b1a1b2cf17b6d800e242b60fa5e"},
        {2, 1252, "5d5ce2f3339d63d178a0a5501c02d396"}, {4, 1252, "016fc520effb1d26eff0e775a78ef4d1"},
        {4, 65001, "2225c26ea449fb2b34e0740a58199ae8"},
    };
    const TInterpretCommand codec;
    for (const auto &golden : goldens) {
        SCOPED_TRACE(testing::Message() << "mode " << golden.Mode << ", page " << golden.CodePage);
        std::mt19937 random(uint32_t(golden.Mode * 31 + golden.CodePage));
        QCryptographicHash hash(QCryptographicHash::Md5);
        for (int lead = 0; lead < 5; ++lead) {
            for (const int length : {1, 100, 255, 256, 257, 300, 511, 512, 513, 1500, 5000}) {
                const QString run = PlainCharacters(random, length);
                const QString text = QStringLiteral("\\x01").repeated(lead) + run + QStringLiteral("\\iDT") + run +
                                     QStringLiteral("\\0\\iOE\\m") + run + QStringLiteral("\\0 ") + run;
                const TParseResult result = codec.ParseString(text, 0, golden.Mode, golden.CodePage);
                ASSERT_EQ(size_t(result.Bytes.size()), result.PosInfo.size());
                hash.addData(result.Bytes);
                AddRecords(hash, result.PosInfo);
                // Cut anywhere, also inside a run.
                const qsizetype count = 1 + qsizetype(random() % uint32_t(text.size()));
                const TParseResult cut = codec.ParseString(text, count, golden.Mode, golden.CodePage);
                hash.addData(cut.Bytes);
                AddRecords(hash, cut.PosInfo);
                // A limit that ends inside a run fails; the exact size passes.
                const qint64 size = result.Bytes.size();
                EXPECT_THROW(codec.ParseString(text, 0, golden.Mode, golden.CodePage, qint64(random() % uint32_t(size))),
                             EVylaError);
                EXPECT_EQ(codec.ParseString(text, 0, golden.Mode, golden.CodePage, size).PosInfo, result.PosInfo);
            }
        }
        EXPECT_EQ(hash.result().toHex().toStdString(), golden.Digest);
    }
}

TEST(CodecGolden, StringCommandLookupAgreesWithTheTable)
{
    // Every row is found by its own units, and the first matching row wins
    // for units that several rows' wildcards accept.
    for (std::size_t row = 0; row < StringCommandTable.size(); ++row) {
        const std::u16string_view pattern = StringCommandTable[row].Pattern;
        std::vector<uint16_t> units;
        for (char16_t p : pattern)
            units.push_back(p == PatternAnyUpTo7 || p == PatternAnyUpTo3 ? 0x02
                            : p == PatternAny || p == PatternAnyToo   ? 0x7F
                                                                      : uint16_t(p));
        const int found = FindStringCommand(units.data(), units.size());
        ASSERT_GE(found, 0) << row;
        EXPECT_EQ(StringCommandTable[std::size_t(found)].Pattern, pattern) << row;
        std::vector<uint8_t> bytes(units.begin(), units.end());
        EXPECT_EQ(FindStringCommand(bytes.data(), bytes.size()), found) << row;
    }
    // Every sequence of up to four units from a small alphabet against a
    // straight scan of the table.
    const uint16_t alphabet[] = {0xAA, 'D', 'T', 'U', 'g', 'L', 'C', '?', 'S', 'w', 0x03, 0x07, 0x08, 0xFF, 0xFE, 'X', 'P', 0x1234};
    std::vector<uint16_t> units(4);
    const std::size_t a = std::size(alphabet);
    for (std::size_t n = 0; n <= 4; ++n) {
        std::size_t combos = 1;
        for (std::size_t i = 0; i < n; ++i)
            combos *= a;
        for (std::size_t c = 0; c < combos; ++c) {
            std::size_t rest = c;
            for (std::size_t i = 0; i < n; ++i) {
                units[i] = alphabet[rest % a];
                rest /= a;
            }
            int expected = -1;
            for (std::size_t row = 0; row < StringCommandTable.size() && expected < 0 && n >= 3; ++row) {
                const std::u16string_view pattern = StringCommandTable[row].Pattern;
                if (pattern.size() != n)
                    continue;
                bool all = true;
                for (std::size_t i = 0; i < n; ++i)
                    all = all && PatternUnitMatches(pattern[i], units[i]);
                if (all)
                    expected = int(row);
            }
            ASSERT_EQ(FindStringCommand(units.data(), n), expected);
        }
    }
}
