// The compiled vocabulary against the rows it was made from, read here by a
// reader of its own, and the facts about the tables that the lookups rely
// on.
#include "command_reference/vocabulary/VocabularyTables.h"

#include "command_reference/vocabulary/ParamLookup.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <map>
#include <set>

namespace {

QStringList Lines(const char *name)
{
    QFile file(QStringLiteral(VYLA_VOCABULARY_DATA "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString Q(const char16_t *text)
{
    return text ? QString::fromUtf16(text) : QString();
}

uint32_t Number(const QString &text)
{
    bool ok = false;
    const qlonglong v = text.startsWith(QLatin1String("0x")) ? text.mid(2).toLongLong(&ok, 16) : text.toLongLong(&ok);
    EXPECT_TRUE(ok) << text.toStdString();
    return uint32_t(v);
}

// The letters and the selector of a code: every leading character from
// 0x21 to 0x8F.
QString Identification(const QString &code)
{
    qsizetype n = 0;
    while (n < code.size() && code[n].unicode() >= 0x21 && code[n].unicode() <= 0x8F)
        ++n;
    return code.left(n);
}

QString Letters(const QString &code)
{
    qsizetype n = 0;
    while (n < code.size() && code[n].unicode() >= 0x21 && code[n].unicode() <= 0x7E)
        ++n;
    return code.left(n);
}

} // namespace

TEST(VocabularyTables, CommandRowsAreTheDocumentedRows)
{
    const QRegularExpression row(QStringLiteral("^\\| \"([!-~]+)\" \\| (–|[0-9A-F]{3}(?: [0-9A-F]{3})*) \\| \"([^\"]*)\" \\|$"));
    // One row per line of the listing and the empty row that ends the table:
    // a new command is one more line there, and no count here changes.
    const QStringList lines = Lines("commands.tbl");
    ASSERT_FALSE(lines.isEmpty());
    ASSERT_EQ(CommandTableRows, lines.size() + 1);
    for (int i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        const auto m = row.match(lines[i]);
        ASSERT_TRUE(m.hasMatch());
        QString code = m.captured(1);
        if (m.captured(2) != QStringLiteral("–"))
            for (const QString &key : m.captured(2).split(u' '))
                code += QChar(char16_t(key.toUInt(nullptr, 16)));
        EXPECT_EQ(Q(CommandTable[i].code), code);
        EXPECT_EQ(Q(CommandTable[i].description), m.captured(3));
    }
    const int end = int(lines.size());
    EXPECT_EQ(Q(CommandTable[end].code), QString());
    EXPECT_NE(CommandTable[end].code, nullptr);
    EXPECT_EQ(CommandTable[end].description, nullptr);
}

TEST(VocabularyTables, ParameterRowsAreTheDocumentedRowsWithValueRowsUnfolded)
{
    const QRegularExpression row(QStringLiteral(
        "^\\| ([0-9A-F]{3}) \\| \"([^\"]*)\" \\| (0x[0-9A-F]{3}) \\| (-?[0-9]+|0x[0-9A-F]+) \\| (-?[0-9]+|0x[0-9A-F]+) \\| (.*) \\|$"));
    const QRegularExpression value(QStringLiteral("([0-9]+) \"([^\"]*)\"(?:, |$)"));
    const QStringList lines = Lines("parameters.tbl");
    ASSERT_FALSE(lines.isEmpty());
    int t = 0;
    for (const QString &line : lines) {
        SCOPED_TRACE(line.toStdString());
        const auto m = row.match(line);
        ASSERT_TRUE(m.hasMatch());
        const QChar key(char16_t(m.captured(1).toUInt(nullptr, 16)));
        const uint32_t type = Number(m.captured(3));
        const int32_t minimum = int32_t(Number(m.captured(4)));
        const uint32_t maximum = Number(m.captured(5));
        const auto expect = [&](const QString &k, const QString &name) {
            ASSERT_LT(t, ParamTableRows - 1);
            const param_desc_t &p = ParamTable[t++];
            EXPECT_EQ(Q(p.key), k);
            EXPECT_EQ(Q(p.name), name);
            EXPECT_EQ(p.type, type);
            EXPECT_EQ(p.minimum, minimum);
            EXPECT_EQ(p.maximum, maximum);
        };
        expect(QString(key), m.captured(2));
        auto values = value.globalMatch(m.captured(6));
        while (values.hasNext()) {
            const auto v = values.next();
            expect(QString(key) + u'.' + v.captured(1), v.captured(2));
        }
    }
    // Every row came from the listing, and the empty row ends the table.
    ASSERT_EQ(ParamTableRows, t + 1);
    EXPECT_EQ(ParamTable[t].key, nullptr);
    EXPECT_EQ(ParamTable[t].name, nullptr);
}

TEST(VocabularyTables, CategoryRowsAreTheDocumentedRows)
{
    const QRegularExpression row(QStringLiteral("^\\| \"(.)\" \\| \"([^\"]*)\" \\| \"([^\"]*)\" \\|$"));
    const QStringList lines = Lines("categories.tbl");
    ASSERT_FALSE(lines.isEmpty());
    ASSERT_EQ(CategoryTableRows, lines.size() + 1);
    for (int i = 0; i < lines.size(); ++i) {
        const auto m = row.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(Q(CategoryTable[i].letter), m.captured(1));
        EXPECT_EQ(Q(CategoryTable[i].menu_caption), m.captured(2));
        EXPECT_EQ(Q(CategoryTable[i].title), m.captured(3));
    }
    const int end = int(lines.size());
    EXPECT_EQ(CategoryTable[end].letter, nullptr);
    EXPECT_EQ(CategoryTable[end].menu_caption, nullptr);
    EXPECT_EQ(CategoryTable[end].title, nullptr);
}

// What the lookups rely on, one fact at a time.
TEST(VocabularyTables, FactsTheLookupsRelyOn)
{
    std::map<int, int> byLength;
    std::map<QString, std::vector<QString>> byLetters;
    std::set<char16_t> usedKeys;
    int mostKeys = 0;
    for (int i = 0; i < CommandTableRows - 1; ++i) {
        const QString code = Q(CommandTable[i].code);
        const QString letters = Letters(code);
        ++byLength[int(letters.size())];
        byLetters[letters].push_back(Identification(code));
        const QString keys = code.mid(letters.size());
        for (QChar k : keys)
            usedKeys.insert(k.unicode());
        mostKeys = std::max(mostKeys, int(keys.size()));
    }
    // Letters: one to three characters.
    for (const auto &[length, count] : byLength)
        EXPECT_TRUE(length >= 1 && length <= 3) << length << " letters in " << count << " commands";
    // No command's letters are a proper prefix of another's.
    for (const auto &[a, ids] : byLetters)
        for (const auto &[b, others] : byLetters)
            EXPECT_FALSE(a != b && b.startsWith(a)) << a.toStdString() << " / " << b.toStdString();
    // Only "IP" appears twice, told apart by U+0080 and U+0081.
    for (const auto &[letters, ids] : byLetters) {
        if (letters == QLatin1String("IP")) {
            EXPECT_EQ(ids, (std::vector<QString>{QStringLiteral("IP\u0080"), QStringLiteral("IP\u0081")}));
        } else {
            EXPECT_EQ(ids.size(), 1u) << letters.toStdString();
        }
    }
    // At most six keys per command.
    EXPECT_LE(mostKeys, 6);

    // A parent row per line of the listing, each followed by its value rows,
    // which repeat its type and bounds.
    std::map<char16_t, std::vector<const param_desc_t *>> plainRows;
    int parents = 0, valueRows = 0;
    const param_desc_t *parent = nullptr;
    for (int i = 0; i < ParamTableRows - 1; ++i) {
        const param_desc_t &p = ParamTable[i];
        const QString key = Q(p.key);
        if (key.size() == 1) {
            ++parents;
            parent = &p;
            plainRows[key[0].unicode()].push_back(&p);
        } else {
            ++valueRows;
            ASSERT_NE(parent, nullptr);
            EXPECT_TRUE(key.startsWith(Q(parent->key) + u'.')) << key.toStdString();
            EXPECT_EQ(p.type, parent->type);
            EXPECT_EQ(p.minimum, parent->minimum);
            EXPECT_EQ(p.maximum, parent->maximum);
        }
    }
    EXPECT_EQ(parents, Lines("parameters.tbl").size());
    EXPECT_GT(valueRows, 0);
    // Every key but the selectors has a parameter row; the selectors none.
    for (char16_t k : usedKeys) {
        if (k == 0x80 || k == 0x81)
            EXPECT_EQ(plainRows.count(k), 0u);
        else
            EXPECT_GT(plainRows.count(k), 0u) << std::hex << unsigned(k);
    }
    // Multi-form keys: the plain row first.
    const std::map<char16_t, size_t> forms = {{0xC4, 3}, {0xF9, 3}, {0x93, 2}, {0xC3, 2},
                                              {0x110, 2}, {0xB1, 2}, {0xF6, 2}};
    for (const auto &[key, count] : forms) {
        ASSERT_EQ(plainRows[key].size(), count) << std::hex << unsigned(key);
        for (size_t f = 0; f < count; ++f)
            EXPECT_EQ((plainRows[key][f]->type >> 8) & 0xFF, f) << std::hex << unsigned(key);
    }
    // The six generic rows and U+0110 belong to no command.
    for (char16_t k : {char16_t(1), char16_t(2), char16_t(3), char16_t(4), char16_t(5), char16_t(6), char16_t(0x110)}) {
        EXPECT_EQ(usedKeys.count(k), 0u) << unsigned(k);
        EXPECT_GT(plainRows.count(k), 0u) << unsigned(k);
    }
    // Bounds from 0x70000000 up are symbolic codes of the documented range;
    // 0x7FFFFFFF and 0xFFFFFFFF are plain numbers.
    std::set<uint32_t> symbolic;
    for (int i = 0; i < ParamTableRows - 1; ++i) {
        for (int64_t bound : {int64_t(ParamTable[i].minimum), int64_t(ParamTable[i].maximum)}) {
            if (bound >= int64_t(kFirstSymbolicBound) && bound != 0x7FFFFFFF && bound != 0xFFFFFFFF) {
                EXPECT_LE(bound, int64_t(kLastSymbolicBound)) << std::hex << bound;
                symbolic.insert(uint32_t(bound));
            }
        }
    }
    EXPECT_FALSE(symbolic.empty());
}

// The bounds' texts and the numbers the parameter editor applies.
TEST(VocabularyTables, BoundTexts)
{
    struct Case {
        int64_t bound;
        int kind;
        const char16_t *text;
        int64_t value;
    } cases[] = {
        {0x70000000, 3, u"display width", 1280},
        {0x70000002, 19, u"- (display width - 1)", -1279},
        {0x70000014, 0, u"M = main screen /", 0},
        {0x70000015, 0, u"0 ... max. 7", 7},
        {0x70000024, 3, u"9999 (units of 0.01%)", 9999},
        {0x70000030, 0, u"8 (y-offset of scanline referred to, 0 = none = 1D encoded)", 8},
        {0x70000035, 3, u"EEPROM size - 1", 4015},
        {255, 1, u"0xFF", 255},
        {0x3FF, 4, u"0x03FF", 0x3FF},
        {-100, 0, u"-100", -100},
        {0x7FFFFFFF, 3, u"2147483647", 0x7FFFFFFF},
        {0xFFFFFFFFLL, 8, u"4294967295", 0xFFFFFFFFLL},
        {0x7000000A, 0, u"1879048202", 0x7000000A}, // no code of the range
    };
    for (const Case &c : cases) {
        int64_t value = 0;
        EXPECT_EQ(TParamLookup::GetLimitText(c.bound, c.kind, value), QString::fromStdU16String(c.text)) << c.bound;
        EXPECT_EQ(value, c.value) << c.bound;
    }
    // Every symbolic bound the parameter table uses has its text.
    for (int i = 0; i < ParamTableRows - 1; ++i) {
        for (int64_t bound : {int64_t(ParamTable[i].minimum), int64_t(ParamTable[i].maximum)}) {
            if (bound < int64_t(kFirstSymbolicBound) || bound > int64_t(kLastSymbolicBound))
                continue;
            int64_t value = 0;
            const QString text = TParamLookup::GetLimitText(bound, 0, value);
            EXPECT_NE(text, QString::number(bound)) << std::hex << bound;
        }
    }
}
