// Properties of the codec as a whole: round trips, arbitrary input, threads.
#include "CodecRoundTrip.h"
#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>

#include <random>
#include <thread>

using codectest::Hex;

namespace {

// Returns length bytes, about one in four taken from the awkward list and the rest uniform over 0
// to 255; each byte costs one or two draws, so the result depends on the generator's whole
// history.
QByteArray RandomBytes(std::mt19937 &random, int length)
{
    QByteArray bytes(length, '\0');
    for (char &b : bytes) {
        // Favour the bytes the notation treats specially.
        static const uint8_t awkward[] = {0x00, 0x0A, 0x0D, 0x1B, 0x5C, 0x7B, 0xAA, 0x30, 0x81};
        b = char(random() % 4 == 0 ? awkward[random() % sizeof awkward] : random() % 256);
    }
    return bytes;
}

} // namespace

TEST(CodecRoundTrip, MessagesComeBackByteForByte)
{
    const TInterpretCommand codec;
    std::mt19937 random(20261214);
    for (int codePage : {1252, 1251, 932, 65001}) {
        for (int i = 0; i < 300; ++i) {
            int length = int(random() % 40);
            // Code page 65001 messages come out as two bytes per character, as the link test's
            // "Hi" shows, so the length is rounded down to even: 37 becomes 36.
            if (codePage == 65001)
                length &= ~1;
            // ASSERT stops the test at the first failing message; the helper's report shows the
            // code page, the bytes, the formatted text and the parsed bytes.
            ASSERT_TRUE(codectest::MessageRoundTrips(codec, RandomBytes(random, length), codePage));
        }
    }
}

TEST(CodecRoundTrip, MacrosFromTheGrammarComeBackByteForByte)
{
    const TInterpretCommand codec;
    EXPECT_TRUE(codectest::MacroRoundTripProperty(codec, 7, 400));
    EXPECT_TRUE(codectest::MacroRoundTripProperty(codec, 1214, 400));
}

TEST(CodecRoundTrip, BytesTheParserCannotMakeDoNotSpoilLaterCommands)
{
    const TInterpretCommand codec;
    // Each odd prefix is formatted together with these four well-formed bytes and parsed back, and
    // the parse must still end with exactly them: whatever the codec makes of the damaged part, it
    // must not swallow or change what follows.
    const QByteArray later = Hex("AA 44 4C 41");
    const char *odd[] = {
        "AA 44 55 41",                // a cut-off 16-bit unit
        "AA 44 55 41 AA 42 00 00",    // an undoubled 0xAA inside a unit
        "AA 44 55 AA",                // a lone 0xAA where a unit starts
        "AA 44 55 AA AA",             // a doubled 0xAA with no low byte
        "AA AA AA 44",                // 0xAA right after an introducer
        "AA 44 54 41",                // an unterminated 8-bit string
        "AA 67 41 01 02",             // a cut-off wildcard command
    };
    for (const char *bytes : odd) {
        SCOPED_TRACE(bytes);
        const QByteArray data = Hex(bytes) + later;
        // FormatBytes mode 0 with Parse mode 1 is the macro pairing the round-trip helpers use.
        const QString text = codec.FormatBytes(data, data.size(), 0, 1252);
        EXPECT_TRUE(codec.Parse(text, 1, 1252).Bytes.endsWith(later)) << text.toStdString();
    }
}

TEST(CodecRobustness, ArbitraryInputNeverBreaksTheCodec)
{
    const TInterpretCommand codec;
    std::mt19937 random(99);
    for (int i = 0; i < 2000; ++i) {
        // Arbitrary UTF-16: lone surrogates, zeros, notation characters.
        QString text;
        const int length = int(random() % 30);
        for (int k = 0; k < length; ++k) {
            // std::size counts the terminating zero, hence the minus one; the doubled backslash
            // makes two backslash entries, so backslashes are drawn twice as often.
            static const char16_t notation[] = u"\\\\{}ixXdDL#-mf0123456789AaFf \r\n\u00AA";
            text += random() % 2 ? QChar(notation[random() % (std::size(notation) - 1)])
                                 : QChar(char16_t(random() % 0x10000));
        }
        // Mode 4 when the first draw is 3 (one in five), otherwise the second draw folded into 0
        // to 2, e.g. 4 % 3 = 1; mode 3 never occurs.
        const int mode = int(random() % 5 == 3 ? 4 : random() % 5 % 3);
        // Besides real code pages, 0, a negative value and one above 65535 must not break parsing
        // or formatting.
        static const int pages[] = {1252, 1251, 932, 65001, 0, -7, 70000};
        const int codePage = pages[random() % std::size(pages)];
        const TParseResult result = codec.ParseString(text, int(random() % 40) - 5, mode, codePage);
        // One position record per output byte, each with 0 <= TextStart <= TextEnd < text.size().
        ASSERT_EQ(result.PosInfo.size(), std::size_t(result.Bytes.size()));
        for (const TRawPosInfo &r : result.PosInfo) {
            ASSERT_GE(r.TextStart, 0);
            ASSERT_LT(r.TextEnd, text.size());
            ASSERT_LE(r.TextStart, r.TextEnd);
        }

        const QByteArray bytes = RandomBytes(random, int(random() % 40));
        // count runs from -5 to 44, so it can be negative or larger than the array; only that the
        // calls return is checked, and their results are dropped.
        const qsizetype count = qsizetype(random() % 50) - 5;
        codec.FormatBytes(bytes, count, 0, codePage);
        codec.FormatBytes(bytes, count, 1, codePage);
        QByteArray output;
        codec.ParseParamText(text, output, random() % 2, random() % 2, random() % 2, codePage);
    }
}

TEST(CodecThreads, ParallelCallsGiveTheSingleThreadResults)
{
    // Both threads share this one const codec, so its const methods must give the same results
    // when called concurrently.
    const TInterpretCommand codec;
    std::mt19937 random(5);
    QStringList texts;
    // Odd indices get 1252 and even ones 1251, the same choice run makes per index, so each text
    // is parsed in the code page it was generated for.
    for (int i = 0; i < 200; ++i)
        texts << codectest::RandomMacroText(random, i % 2 ? 1252 : 1251);
    auto run = [&](int first) {
        QList<QByteArray> bytes;
        QStringList formatted;
        for (int i = first; i < texts.size(); i += 2) {
            const int codePage = i % 2 ? 1252 : 1251;
            bytes << codec.Parse(texts[i], 1, codePage).Bytes;
            formatted << codec.FormatBytes(bytes.back(), bytes.back().size(), 0, codePage);
        }
        return std::make_pair(bytes, formatted);
    };
    const auto expectedEven = run(0);
    const auto expectedOdd = run(1);
    for (int round = 0; round < 5; ++round) {
        std::pair<QList<QByteArray>, QStringList> even, odd;
        // Thread a takes the even texts and thread b the odd ones; five rounds give the
        // interleavings several chances to differ from the single-thread results.
        std::thread a([&] { even = run(0); });
        std::thread b([&] { odd = run(1); });
        a.join();
        b.join();
        EXPECT_EQ(even, expectedEven);
        EXPECT_EQ(odd, expectedOdd);
    }
}
