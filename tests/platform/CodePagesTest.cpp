/*
 * Tests the code page conversions against a fixture of 256 expected units per single-byte page,
 * against chosen cases, and on whole texts. CodePageTable lists the supported pages, each
 * described by its number. CodePageByteToUnicode and UnicodeToCodePageByte convert a single unit
 * and return 0 when no single byte or unit fits. CodePageBytesToUnicode and UnicodeToCodePageBytes
 * convert texts and put a question mark for anything the page lacks. The last test runs the
 * conversions from eight threads at once.
 */
#include "platform/CodePages.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <atomic>
#include <thread>

namespace {

// The fixture made by make_codepage_fixture.py: page -> 256 units.
QMap<int, QList<char16_t>> LoadFixture()
{
    QMap<int, QList<char16_t>> pages;
    QFile file(VYLA_CODEPAGE_FIXTURE);
    // A missing fixture gives an empty map, and the size check in the round-trip test then reports
    // it.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return pages;
    while (!file.atEnd()) {
        QList<QByteArray> fields = file.readLine().trimmed().split(' ');
        // A row is a page number followed by 256 hex units; any other line is skipped.
        if (fields.size() != 257)
            continue;
        QList<char16_t> units;
        for (int i = 1; i < fields.size(); ++i)
            units.append(static_cast<char16_t>(fields[i].toUInt(nullptr, 16)));
        pages.insert(fields[0].toInt(), units);
    }
    return pages;
}

} // namespace

TEST(CodePageTable, RowsAreAvailableAndDescribedByTheirNumber)
{
    // The table order is the expected order: ascending page numbers, with 65001 last.
    const std::vector<int> expected = {437, 850, 852, 866, 874, 932, 936, 949, 950, 1250, 1251,
                                       1252, 1253, 1254, 1255, 1256, 1257, 1258, 65001};
    std::vector<int> numbers;
    for (const TCodePageInfo &row : CodePageTable()) {
        numbers.push_back(row.Number);
        // For example, the description of page 1252 must begin with "1252 ".
        EXPECT_TRUE(QString(row.Description).startsWith(QString::number(row.Number) + " ")) << row.Number;
        EXPECT_TRUE(IsCodePageAvailable(row.Number)) << row.Number;
    }
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(AvailableCodePages(), expected);
    EXPECT_TRUE(IsSingleByteCodePage(1252));
    // Pages 932 and 65001 are available but not single-byte.
    EXPECT_FALSE(IsSingleByteCodePage(932));
    EXPECT_FALSE(IsSingleByteCodePage(65001));
    EXPECT_FALSE(IsCodePageAvailable(0));
    // Page 1200 is not in the table, so it is unavailable.
    EXPECT_FALSE(IsCodePageAvailable(1200));
}

TEST(CodePageTable, UnknownPageConvertsNothing)
{
    // An unknown page converts nothing either way: single units give 0, and texts come back empty
    // rather than full of question marks.
    EXPECT_EQ(CodePageByteToUnicode('A', 1200), 0);
    EXPECT_EQ(UnicodeToCodePageByte(u'A', 70000), 0);
    EXPECT_TRUE(CodePageBytesToUnicode("abc", 12345).isEmpty());
    EXPECT_TRUE(UnicodeToCodePageBytes("abc", -1).isEmpty());
}

TEST(CodePageChars, EverySingleByteMatchesTheFixtureAndRoundTrips)
{
    const QMap<int, QList<char16_t>> fixture = LoadFixture();
    // The 19 table rows less the five pages 932, 936, 949, 950 and 65001 leave 14, and each of
    // them must be single-byte.
    ASSERT_EQ(fixture.size(), 14);
    for (auto page = fixture.begin(); page != fixture.end(); ++page) {
        ASSERT_TRUE(IsSingleByteCodePage(page.key())) << page.key();
        for (int byte = 0; byte < 256; ++byte) {
            const char16_t expected = page.value()[byte];
            EXPECT_EQ(int(CodePageByteToUnicode(uint8_t(byte), page.key())), int(expected))
                << "page " << page.key() << " byte " << byte;
            // A 0 in the fixture marks a byte the page leaves undefined; there is no unit to map
            // back, so the reverse check is skipped.
            if (expected != 0) {
                EXPECT_EQ(UnicodeToCodePageByte(expected, page.key()), byte)
                    << "page " << page.key() << " byte " << byte;
            }
        }
    }
}

TEST(CodePageChars, KnownCases)
{
    struct Case { int page; uint8_t byte; char16_t unit; };
    const Case cases[] = {
        {1252, 0x80, 0x20AC}, {1252, 0x81, 0}, {1252, 0x8D, 0}, {1252, 0x41, u'A'},
        {1251, 0xC0, 0x0410}, {437, 0x80, 0x00C7}, {866, 0x80, 0x0410},
        {932, 0x82, 0},    // lead byte of a double-byte character
        {932, 0xB1, 0xFF71}, // half-width katakana is one byte
        {936, 0xB0, 0}, {949, 0xB0, 0}, {950, 0xA4, 0},
        {1258, 0x41, u'A'}, // a base letter glibc holds back for a combining mark
        {1255, 0xE0, 0x05D0},
        {65001, 0x41, u'A'}, {65001, 0xC3, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(int(CodePageByteToUnicode(c.byte, c.page)), int(c.unit))
            << "page " << c.page << " byte " << int(c.byte);
}

TEST(CodePageChars, UnicodeToByteNeedsExactlyOneByteThatReadsBack)
{
    struct Case { int page; char16_t unit; uint8_t byte; };
    // A unit converts only if it is exactly one byte that reads back as the same unit. So
    // surrogates, characters the page lacks, characters that need two bytes in 932 and anything
    // beyond ASCII in 65001 all give 0.
    const Case cases[] = {
        {1252, 0x20AC, 0x80}, {1252, 0x4E00, 0}, {1252, 0xD800, 0}, {1252, 0xDC00, 0},
        {1252, 0x0410, 0},    {1251, 0x0410, 0xC0},
        {1258, 0x1EA0, 0},    // glibc writes it as base letter plus combining mark
        {1258, u'A', 0x41},
        {932, 0xFF71, 0xB1},  {932, 0x4E00, 0}, // two bytes in 932
        {936, u'z', u'z'},    {65001, u'A', 0x41}, {65001, 0x00E9, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(int(UnicodeToCodePageByte(c.unit, c.page)), int(c.byte))
            << "page " << c.page << " unit " << int(c.unit);
}

TEST(CodePageTexts, RoundTripsAndReplacesWhatThePageLacks)
{
    const QString text = QString::fromUtf8("Grüße €");
    const QByteArray in1252 = UnicodeToCodePageBytes(text, 1252);
    EXPECT_EQ(in1252, QByteArray("Gr\xFC\xDF" "e \x80"));
    EXPECT_EQ(CodePageBytesToUnicode(in1252, 1252), text);

    const QByteArray in437 = UnicodeToCodePageBytes(text, 437);
    // Page 437 has the two German letters but no euro sign, so the euro becomes a question mark
    // and reads back as one.
    EXPECT_EQ(in437, QByteArray("Gr\x81\xE1" "e ?"));
    EXPECT_EQ(CodePageBytesToUnicode(in437, 437), QString::fromUtf8("Grüße ?"));

    // An undefined byte reads as "?"; a character outside the BMP is one "?".
    EXPECT_EQ(CodePageBytesToUnicode(QByteArray("a\x81z"), 1252), QString("a?z"));
    EXPECT_EQ(UnicodeToCodePageBytes(QString::fromUtf8("a\xF0\x9F\x98\x80z"), 1252), QByteArray("a?z"));
    // A lone high surrogate is replaced as well.
    EXPECT_EQ(UnicodeToCodePageBytes(QString(QChar(0xD800)) + "z", 1252), QByteArray("?z"));
    // NUL is a character like any other.
    EXPECT_EQ(UnicodeToCodePageBytes(QString(QChar(0)) + "z", 1252), QByteArray("\0z", 2));
}

TEST(CodePageTexts, MultiBytePagesAndCombiningPages)
{
    const QString japanese = QString::fromUtf8("一二三 ｱ abc");
    // In 932 each of the three ideographs takes two bytes, while the half-width katakana and the
    // ASCII take one byte each.
    const QByteArray sjis = UnicodeToCodePageBytes(japanese, 932);
    EXPECT_EQ(sjis, QByteArray("\x88\xEA\x93\xF1\x8E\x4F \xB1 abc"));
    EXPECT_EQ(CodePageBytesToUnicode(sjis, 932), japanese);
    // A truncated double-byte character at the end and a character 932 lacks.
    EXPECT_EQ(CodePageBytesToUnicode(QByteArray("ab\x88"), 932), QString("ab?"));
    EXPECT_EQ(UnicodeToCodePageBytes(QString::fromUtf8("a€b"), 932), QByteArray("a?b"));
    EXPECT_EQ(UnicodeToCodePageBytes(QString::fromUtf8("a\xF0\x9F\x98\x80z"), 932), QByteArray("a?z"));

    // 1258 writes U+1EA0 as "A" and the combining dot below; the last letter
    // of a text is not lost although glibc holds it back.
    const QByteArray vietnamese = UnicodeToCodePageBytes(QString::fromUtf8("\u1EA0A"), 1258);
    EXPECT_EQ(vietnamese, QByteArray("A\xF2" "A"));
    // Reading back gives the base letter plus the combining mark, not the precomposed U+1EA0, so
    // on this page the round trip changes the text's form.
    EXPECT_EQ(CodePageBytesToUnicode(vietnamese, 1258), QString::fromUtf8("A\u0323A"));

    // For texts, 65001 converts as UTF-8, although its single-unit calls refuse anything beyond
    // ASCII.
    EXPECT_EQ(UnicodeToCodePageBytes(QString::fromUtf8("né"), 65001), QByteArray("n\xC3\xA9"));
    EXPECT_EQ(CodePageBytesToUnicode(QByteArray("n\xC3\xA9"), 65001), QString::fromUtf8("né"));
}

TEST(CodePageChars, ThreadsConvertConcurrently)
{
    // Workers of the compiler and the font engine convert per character at once.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    const int pages[] = {1252, 932, 1258, 1251};
    for (int t = 0; t < 8; ++t) {
        // Eight threads over four pages, so two threads share each page.
        threads.emplace_back([&, t] {
            const int page = pages[t % 4];
            for (int round = 0; round < 20; ++round) {
                for (int byte = 0x20; byte < 0x7F; ++byte) {
                    // Printable ASCII must map to itself both ways, except 0x5C and 0x7E in 932,
                    // which the check leaves free.
                    if (CodePageByteToUnicode(uint8_t(byte), page) != char16_t(byte)
                        && !(page == 932 && (byte == 0x5C || byte == 0x7E)))
                        ++wrong;
                    if (UnicodeToCodePageByte(char16_t(byte), page) != byte
                        && !(page == 932 && (byte == 0x5C || byte == 0x7E)))
                        ++wrong;
                }
                // Adds a double-byte text conversion to every round. wrong counts each mismatch in
                // any thread, so the single check after join covers them all.
                if (UnicodeToCodePageBytes(QString::fromUtf8("一z"), 932) != QByteArray("\x88\xEAz"))
                    ++wrong;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
