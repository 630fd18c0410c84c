// Character-filter editing without widgets: text into ranges, sample text
// files, numbering, action rules, refresh counting and the add menu's data.
#include "fonts/convert_model/CharFlagTable.h"
#include "fonts/convert_model/FilterEditing.h"
#include "fonts/convert_model/FilterTextFile.h"
#include "fonts/convert_model/ScriptMenus.h"
#include "fonts/filters/UnicodeScriptTable.h"

#include "foundation/FileNames.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>

#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using vylatest::AnsweringUserInteraction;

namespace {

// Returns the ranges by value, so EXPECT_EQ compares a whole vector against a braced literal and
// prints both sides on a mismatch.
std::vector<TCharFilterItem> Ranges(const TCharFilterObject &f) { return f.Ranges(); }

// Creates or truncates dir/name and writes the bytes. The path is returned even if opening failed,
// because EXPECT_TRUE only records the failure. Writing the same name again replaces the content,
// which the refresh test uses to change a file under an existing filter.
QString WriteFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return path;
}

std::vector<TCharFilterItem> RangesOfFile(const QString &path)
{
    TCharFlagTable table;
    // A failed read yields the range -1..-1, which no case expects. A refused file therefore fails
    // its comparison instead of passing as an empty file, whose expected result is no ranges at
    // all.
    if (!ReadSampleTextFlags(path, table))
        return {{-1, -1}};
    TCharFilterObject f;
    SetRangesFromFlags(f, table);
    return f.Ranges();
}

std::vector<std::unique_ptr<TCharFilterObject>> ScriptFilters()
{
    // Makes one script filter per row of UnicodeScriptTable, with Id UnicodeScriptFirstId plus the
    // row index, a single range From..To, and matching lowest and highest. The menu tests reverse
    // this by subtracting UnicodeScriptFirstId from a tag's Id to find the row again.
    std::vector<std::unique_ptr<TCharFilterObject>> list;
    for (int i = 0; i < UnicodeScriptCount; ++i) {
        const TUnicodeScript &row = UnicodeScriptTable[i];
        auto f = std::make_unique<TCharFilterObject>(QString::fromLatin1(row.Name));
        f->SetKind(cfk_script);
        f->SetId(UnicodeScriptFirstId + i);
        f->SetRegion(int32_t(row.Region));
        f->Ranges().push_back({int32_t(row.From), int32_t(row.To)});
        f->SetRangeCount(1);
        f->SetLowest(int32_t(row.From));
        f->SetHighest(int32_t(row.To));
        list.push_back(std::move(f));
    }
    return list;
}

template <class List>
std::vector<const TCharFilterObject *> View(const List &list)
{
    // Borrows raw pointers in list order. They stay valid only while the owning list is unchanged,
    // so each call site builds a fresh view right before the call that uses it.
    std::vector<const TCharFilterObject *> out;
    for (const auto &f : list)
        out.push_back(&*f);
    return out;
}

TCharFilterObject Filter(int32_t kind, int32_t id, const QString &name = QString())
{
    // Only kind, id and name are set; everything else keeps the object's defaults, which is enough
    // for the rules that look at kind and id.
    TCharFilterObject f(name);
    f.SetKind(kind);
    f.SetId(id);
    return f;
}

// Name order follows the user's locale; the tests pin it and put it back.
class TLocaleScope {
public:
    // QLocale() reads the current default before it is replaced, and the destructor restores it.
    // The locale a test pins therefore ends with its scope, even when a failed ASSERT returns
    // early.
    explicit TLocaleScope(const QString &name) : previous_(QLocale()) { QLocale::setDefault(QLocale(name)); }
    ~TLocaleScope() { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

} // namespace

TEST(FilterText, TextBecomesSortedRangesWithoutNulAndSurrogates)
{
    // Each case gives the text, the expected ranges, and the expected char count, lowest and
    // highest; an empty text expects 0 for both bounds.
    struct Case {
        QString text;
        std::vector<TCharFilterItem> ranges;
        int32_t count, lowest, highest;
    };
    // The two halves form a surrogate pair. The case using them expects only 'x' (0x78), so
    // neither half reaches a range. The 0xD7FF/0xE000 case keeps the code points on either side of
    // the surrogate block, as two ranges because they are not adjacent.
    const QChar hi(char16_t(0xD83D)), lo(char16_t(0xDE00));
    const std::vector<Case> cases = {
        {QStringLiteral("ABCabc"), {{0x41, 0x43}, {0x61, 0x63}}, 6, 0x41, 0x63},
        {QStringLiteral("cbaCBA"), {{0x41, 0x43}, {0x61, 0x63}}, 6, 0x41, 0x63},
        {QString(QChar(char16_t(0xD7FF))) + QChar(char16_t(0xE000)), {{0xD7FF, 0xD7FF}, {0xE000, 0xE000}}, 2, 0xD7FF,
         0xE000},
        {QString(QChar(char16_t(0xFFFF))) + QChar(char16_t(0xFFFE)), {{0xFFFE, 0xFFFF}}, 2, 0xFFFE, 0xFFFF},
        {QString(QChar(char16_t(0))) + QStringLiteral("A") + QChar(char16_t(0)), {{0x41, 0x41}}, 1, 0x41, 0x41},
        {QString(hi) + lo + QStringLiteral("x"), {{0x78, 0x78}}, 1, 0x78, 0x78},
        {QString(QChar(char16_t(1))), {{1, 1}}, 1, 1, 1},
        {QString(), {}, 0, 0, 0},
    };
    // A fresh table per case keeps one text's flags out of the next. The filter starts with a
    // stale range and a count of 99, so every expected value has to come from the new flags.
    for (const Case &c : cases) {
        TCharFlagTable table = NewCharFlagTable();
        MarkTextChars(table, c.text);
        TCharFilterObject f(QStringLiteral("x"));
        f.Ranges().push_back({5, 9}); // old ranges go
        f.SetCharCount(99);
        SetRangesFromFlags(f, table);
        // Adjacent code points merge: "ABCabc" gives 0x41..0x43 and 0x61..0x63, and the reversed
        // text gives the same, so text order does not matter; 0xFFFF then 0xFFFE also merge into
        // one range of 2.
        EXPECT_EQ(Ranges(f), c.ranges) << c.text.toStdString();
        EXPECT_EQ(f.RangeCount(), int32_t(c.ranges.size()));
        EXPECT_EQ(f.CharCount(), c.count);
        EXPECT_EQ(f.Lowest(), c.lowest);
        EXPECT_EQ(f.Highest(), c.highest);
        // On a filter that starts fresh, SingleRange holds exactly when there are zero or one
        // ranges.
        EXPECT_EQ(f.SingleRange(), c.ranges.size() <= 1);
    }
}

TEST(FilterText, OneRangeKeepsWhateverSingleRangeWas)
{
    // A fresh filter reports SingleRange with one range. The second filter shows that once the
    // flag is cleared by a two-range result ('A' and 'Z' are not adjacent), a later one-range
    // result does not set it again.
    TCharFlagTable table = NewCharFlagTable();
    MarkTextChars(table, QStringLiteral("Q"));
    TCharFilterObject fresh;
    SetRangesFromFlags(fresh, table);
    EXPECT_TRUE(fresh.SingleRange());

    // The text-message filter after texts that once gave several ranges.
    TCharFilterObject messages;
    TCharFlagTable many = NewCharFlagTable();
    MarkTextChars(many, QStringLiteral("AZ"));
    SetRangesFromFlags(messages, many);
    ASSERT_FALSE(messages.SingleRange());
    SetRangesFromFlags(messages, table);
    EXPECT_EQ(messages.RangeCount(), 1);
    EXPECT_FALSE(messages.SingleRange());
}

TEST(FilterText, TextSourcesAreEnumeratedUntilAnEmptyText)
{
    TCharFilterObject f(QStringLiteral("old"));
    f.Ranges().push_back({0x30, 0x39});
    f.SetRangeCount(1);
    // A default-constructed TTextEnumerator makes the update return false.
    EXPECT_FALSE(UpdateTextSourceFilter(f, cfk_text_messages, TTextEnumerator()));
    EXPECT_EQ(f.Name(), QStringLiteral("old")); // no enumerator: the filter keeps its ranges
    EXPECT_EQ(f.RangeCount(), 1);

    const QStringList texts{QStringLiteral("ab"), QStringLiteral("xy")};
    std::vector<bool> restarts;
    // The enumerator's protocol: a restart resets the caller-held index to 0, each call returns
    // the next text and advances, and an empty string ends the run.
    TTextEnumerator e = [&](bool restart, int &index) {
        restarts.push_back(restart);
        if (restart)
            index = 0;
        return index < texts.size() ? texts[index++] : QString();
    };
    EXPECT_TRUE(UpdateTextSourceFilter(f, cfk_macro_strings, e));
    // Two texts take three calls: the restart call returns "ab", the next returns "xy", and the
    // third returns the empty string that stops the loop.
    EXPECT_EQ(restarts, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(Ranges(f), (std::vector<TCharFilterItem>{{0x61, 0x62}, {0x78, 0x79}}));
    // The name is replaced by one derived from the kind argument, and the filter's kind becomes
    // cfk_macro_strings.
    EXPECT_EQ(f.Name(), QStringLiteral("Vyla macro strings"));
    EXPECT_EQ(f.Kind(), cfk_macro_strings);
    // A text-file kind is not a text source, and the update refuses it with false.
    EXPECT_FALSE(UpdateTextSourceFilter(f, cfk_text_file, e));

    TTextEnumerator none = [](bool, int &) { return QString(); };
    // An enumerator that is empty from the start still counts as success: the filter is cleared to
    // no ranges and zero chars, and renamed for the text-messages kind.
    EXPECT_TRUE(UpdateTextSourceFilter(f, cfk_text_messages, none));
    EXPECT_EQ(f.RangeCount(), 0);
    EXPECT_EQ(f.CharCount(), 0);
    EXPECT_EQ(f.Name(), QStringLiteral("Vyla text messages"));
}

TEST(FilterTextFile, EncodingsByMarkElseUtf8ElseAnsiPage)
{
    // Any message box would land in user.texts; the final check requires none for every case, the
    // empty and BOM-only files included.
    AnsweringUserInteraction user;
    const QString dir = vylatest::MakeScratchDir(QStringLiteral("filtertext_enc"));
    using R = std::vector<TCharFilterItem>;
    struct Case {
        const char *name;
        QByteArray bytes;
        R ranges;
    };
    // The explicit lengths are needed because the UTF-16 bytes hold NULs, where a plain literal
    // would stop. The split literals keep a following letter from being read as another hex digit
    // of the escape before it. The cases show the order of choice: a BOM picks UTF-16LE, UTF-16BE
    // or UTF-8, then valid UTF-8, then the ANSI page for anything else.
    const std::vector<Case> cases = {
        {"le.txt", QByteArray("\xFF\xFE" "A\0B\0\xE9\0\x3B\x04", 10), R{{0x41, 0x42}, {0xE9, 0xE9}, {0x43B, 0x43B}}},
        {"be.txt", QByteArray("\xFE\xFF\0A\0B\x04\x3B", 8), R{{0x41, 0x42}, {0x43B, 0x43B}}},
        {"u8bom.txt", QByteArray("\xEF\xBB\xBF" "a\xC3\xA9\r\n"), R{{0x0A, 0x0A}, {0x0D, 0x0D}, {0x61, 0x61}, {0xE9, 0xE9}}},
        {"u8.txt", QByteArray("\xC3\xA9"), R{{0xE9, 0xE9}}},
        {"cp1252.txt", QByteArray("\xE9\x80"), R{{0xE9, 0xE9}, {0x20AC, 0x20AC}}},
        {"one.txt", QByteArray("\xE9"), R{{0xE9, 0xE9}}},
        {"empty.txt", QByteArray(), R{}},
        {"bomonly.txt", QByteArray("\xFF\xFE"), R{}},
    };
    // In le.txt the pairs 41 00, 42 00, E9 00 and 3B 04 give A, B, 0xE9 and 0x43B, with A and B
    // merging. u8bom.txt shows CR and LF are counted like any other character. In cp1252.txt the
    // invalid UTF-8 makes byte 0x80 come out as 0x20AC, while one.txt's lone 0xE9 stays 0xE9. A
    // file holding only a BOM reads successfully with no ranges.
    for (const Case &c : cases)
        EXPECT_EQ(RangesOfFile(WriteFile(dir, QString::fromLatin1(c.name), c.bytes)), c.ranges) << c.name;
    EXPECT_TRUE(user.texts.isEmpty()) << user.texts.join(QLatin1Char('|')).toStdString();
}

TEST(FilterTextFile, UnreadableFilesAreRefusedWithTheirReason)
{
    const QString dir = vylatest::MakeScratchDir(QStringLiteral("filtertext_bad"));
    const QString fifo = dir + QStringLiteral("/pipe");
    // A named pipe exists on disk but is not a regular file, which the expected error names, as it
    // does for a directory and /dev/zero.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString sparse = dir + QStringLiteral("/big.txt");
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // resize sets the length to 17 MiB without writing data, just past the 16 MiB limit named
        // in the expected message.
        ASSERT_TRUE(f.resize(qint64(17) * 1024 * 1024));
    }
    struct Case {
        QString path;
        QString error;
    };
    // The missing file expects an empty error string here, so only its refusal and box are
    // checked, not the wording. badu8.txt ends in a lone lead byte 0xC3 after its BOM. odd.txt has
    // a UTF-16 BOM followed by a single byte, an odd length.
    const std::vector<Case> cases = {
        {dir + QStringLiteral("/missing.txt"), QString()},
        {dir, QStringLiteral("Not a regular file.")},
        {fifo, QStringLiteral("Not a regular file.")},
        {QStringLiteral("/dev/zero"), QStringLiteral("Not a regular file.")},
        {sparse, QStringLiteral("The file is larger than 16 MiB.")},
        {WriteFile(dir, QStringLiteral("badu8.txt"), QByteArray("\xEF\xBB\xBF" "a\xC3")),
         QStringLiteral("Not valid UTF-8 text.")},
        {WriteFile(dir, QStringLiteral("odd.txt"), QByteArray("\xFF\xFE" "A", 3)), QStringLiteral("Not valid UTF-16 text.")},
    };
    for (const Case &c : cases) {
        const TSampleTextRead read = ReadSampleTextFile(c.path);
        // A refused read carries no text, only the Error.
        EXPECT_FALSE(read.Ok()) << c.path.toStdString();
        EXPECT_TRUE(read.Text.isEmpty());
        if (!c.error.isEmpty()) {
            EXPECT_EQ(read.Error, c.error) << c.path.toStdString();
        }

        // A fresh interaction per case makes the count of exactly one box meaningful.
        AnsweringUserInteraction user;
        TCharFlagTable table;
        // The flag path reports through a box: it returns false, leaves the table empty and shows
        // one box. The box heading comes before \f, and the details after it hold the path and the
        // HTML-escaped error, shown with MB_ICONHAND.
        EXPECT_FALSE(ReadSampleTextFlags(c.path, table));
        EXPECT_TRUE(table.empty());
        ASSERT_EQ(user.texts.size(), 1);
        EXPECT_EQ(user.texts[0], QStringLiteral("Unable to load sample text file\fFile name: '") + c.path +
                                     QStringLiteral("'\n\nError: ") + read.Error.toHtmlEscaped());
        EXPECT_EQ(user.lastFlags, unsigned(MB_ICONHAND));
    }
}

TEST(FilterTextFile, AddingChecksPathLengthAndDuplicatesAndNumbersFrom100000)
{
    AnsweringUserInteraction user;
    const QString dir = vylatest::MakeScratchDir(QStringLiteral("filtertext_add"));
    // The '<' and '>' in this file name show up escaped in the duplicate message, while the
    // filter's own name keeps them as they are.
    const QString a = WriteFile(dir, QStringLiteral("a<b>.txt"), QByteArray("xyz"));
    const QString b = WriteFile(dir, QStringLiteral("b.txt"), QByteArray("x"));

    std::vector<std::unique_ptr<TCharFilterObject>> list;
    auto first = MakeTextFileFilter(a, View(list));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Kind(), cfk_text_file);
    // The first text-file filter takes Id 100000. Its stored path is NativePathToStored of the
    // chosen path, and its name quotes the file name.
    EXPECT_EQ(first->Id(), 100000);
    EXPECT_EQ(first->Path(), NativePathToStored(a));
    EXPECT_EQ(first->Name(), QStringLiteral("Text File 'a<b>.txt'"));
    EXPECT_EQ(Ranges(*first), (std::vector<TCharFilterItem>{{0x78, 0x7A}}));
    EXPECT_TRUE(first->Enabled());
    list.push_back(std::move(first));

    // Same file: refused naming the first filter, escaped for the box.
    EXPECT_FALSE(MakeTextFileFilter(a, View(list)));
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_EQ(user.texts[0], QStringLiteral("Unable to add character filter\fThe selected text file is already in use by "
                                            "filter entry \"Text File 'a&lt;b&gt;.txt'\""));

    // Ids 100000 and 100002 taken: 100001; then, with 100000 gone, 100000.
    list.push_back(std::make_unique<TCharFilterObject>(Filter(cfk_text_file, 100002)));
    auto second = MakeTextFileFilter(b, View(list));
    ASSERT_TRUE(second);
    // The new Id is the lowest free one from 100000 upward, not the highest plus one: 100000 and
    // 100002 are taken, so it is 100001.
    EXPECT_EQ(second->Id(), 100001);
    list.erase(list.begin());
    // Erasing the first filter frees 100000, and it is handed out again even though higher Ids
    // remain.
    EXPECT_EQ(NextTextFileFilterId(View(list)), 100000);
    // A path ending in 100 'n' characters yields a name of exactly 80 characters, so the name is
    // capped.
    EXPECT_EQ(TextFileFilterName(QStringLiteral("C:\\texts\\") + QString(100, QLatin1Char('n'))).size(), 80);

    // A path whose stored form is longer than 260 units would be cut and
    // later open another file: refused before anything is read.
    const QString deep = dir + QLatin1Char('/') + QString(255, QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString longPath = WriteFile(deep, QStringLiteral("t.txt"), QByteArray("x"));
    ASSERT_GT(NativePathToStored(longPath).size(), 260);
    user.texts.clear();
    EXPECT_FALSE(MakeTextFileFilter(longPath, View(list)));
    EXPECT_EQ(user.texts, QStringList{QStringLiteral("Unable to add character filter\fThe path of the selected text "
                                                     "file is longer than 260 characters.")});
    // An empty path is refused without a box: the count stays at the single long-path box.
    EXPECT_FALSE(MakeTextFileFilter(QString(), View(list)));
    EXPECT_EQ(user.texts.size(), 1);
}

TEST(FilterTextFile, RefreshKeepsTheOldRangesWhenTheFileIsGoneOrBroken)
{
    AnsweringUserInteraction user;
    const QString dir = vylatest::MakeScratchDir(QStringLiteral("filtertext_refresh"));
    const QString path = WriteFile(dir, QStringLiteral("r&d.txt"), QByteArray("abc"));
    // An empty existing list means the duplicate check has nothing to refuse against.
    auto f = MakeTextFileFilter(path, {});
    ASSERT_TRUE(f);

    // Rewriting the same path as UTF-16LE 'A','Z' shows that a refresh rereads the file and
    // replaces the ranges with two single-character ranges.
    WriteFile(dir, QStringLiteral("r&d.txt"), QByteArray("\xFF\xFE" "A\0Z\0", 6));
    EXPECT_TRUE(RefreshTextFileFilter(*f));
    EXPECT_EQ(Ranges(*f), (std::vector<TCharFilterItem>{{0x41, 0x41}, {0x5A, 0x5A}}));

    const TCharFilter before = [&] { TCharFilter r; f->AssignTo(r); return r; }();
    // A big-endian BOM followed by one byte is invalid UTF-16, so this refresh fails with the load
    // box.
    WriteFile(dir, QStringLiteral("r&d.txt"), QByteArray("\xFE\xFF\0", 3));
    EXPECT_FALSE(RefreshTextFileFilter(*f));
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_TRUE(user.texts[0].startsWith(QStringLiteral("Unable to load sample text file\f")));
    QFile::remove(path);
    EXPECT_FALSE(RefreshTextFileFilter(*f));
    ASSERT_EQ(user.texts.size(), 2);
    // Once the file is removed, the message becomes the update box. The stored path is
    // HTML-escaped in it, so the '&' in "r&d.txt" appears as &amp;.
    EXPECT_EQ(user.texts[1], QStringLiteral("Unable to update character filter\fFile does not exist anymore: \n\n") +
                                 f->Path().toHtmlEscaped());
    TCharFilter after;
    f->AssignTo(after);
    // Both failures left the filter as it was after the last good refresh, as the AssignTo
    // snapshot shows.
    EXPECT_EQ(after, before);

    TCharFilterObject script = Filter(cfk_script, 100);
    // A filter of another kind is not refreshed and shows no box.
    EXPECT_FALSE(RefreshTextFileFilter(script));
    EXPECT_EQ(user.texts.size(), 2);
}

TEST(FilterEditing, UserRangeNumbering)
{
    struct Row {
        int32_t kind, id;
        const char *name;
    };
    struct Case {
        std::vector<Row> rows;
        bool include;
        int32_t id;
        int64_t number;
    };
    // The table shows the Id rule: one above the highest Id in the list, starting at 1000, with
    // Ids equal to the int32 maximum passed over. It also shows the number rule: one above the
    // highest "#n" in names of the requested side that carry the exact-case prefix, skipping names
    // that do not parse. The number is int64, so "#2147483647" leads to 2147483648.
    const int32_t max = std::numeric_limits<int32_t>::max();
    // Worked case: rows 1000 "User Include #1" and 1002 "User Include #7" give Id 1003 and number
    // 8. The number follows the highest name, not the count of rows.
    const std::vector<Case> cases = {
        {{}, true, 1000, 1},
        {{{5, 1000, "User Include #1"}}, false, 1001, 1},
        {{{5, 1000, "User Include #1"}, {6, 1001, "User Exclude #1"}}, true, 1002, 2},
        {{{5, 1000, "User Include #1"}, {5, 1002, "User Include #7"}}, true, 1003, 8},
        {{{5, 1000, "User Include #1"}, {5, 1002, "Latin bits"}}, true, 1003, 2},
        {{{5, 1000, "User Include #x"}}, true, 1001, 1},
        {{{6, 1000, "User Include #9"}}, true, 1001, 1}, // another kind's name
        {{{5, 1000, "user include #9"}}, true, 1001, 1}, // case-sensitive prefix
        {{{5, 1000, "User Include #2147483647"}}, true, 1001, 2147483648LL},
        {{{5, max, "User Include #1"}, {6, 1000, "User Exclude #1"}, {5, 1001, "User Include #2"}}, true, 1002, 3},
        {{{5, max, "a"}}, false, 1000, 1},
    };
    for (const Case &c : cases) {
        std::vector<std::unique_ptr<TCharFilterObject>> list;
        for (const Row &r : c.rows)
            list.push_back(std::make_unique<TCharFilterObject>(Filter(r.kind, r.id, QString::fromLatin1(r.name))));
        const TUserRangeNumbering n = NextUserRangeNumbering(View(list), c.include);
        EXPECT_EQ(n.Id, c.id) << c.rows.size();
        EXPECT_EQ(n.Number, c.number) << c.rows.size();
    }

    // Number 2147483648 appears in full in the name, and the range 0x41..0x43 counts 3 characters
    // because both ends are included.
    auto f = MakeUserRangeFilter({1002, 2147483648LL}, false, 0x41, 0x43);
    EXPECT_EQ(f->Name(), QStringLiteral("User Exclude #2147483648"));
    EXPECT_EQ(f->Kind(), cfk_user_exclude);
    EXPECT_EQ(f->Id(), 1002);
    EXPECT_FALSE(f->Include());
    EXPECT_EQ(Ranges(*f), (std::vector<TCharFilterItem>{{0x41, 0x43}}));
    EXPECT_EQ(f->RangeCount(), 1);
    EXPECT_EQ(f->CharCount(), 3);
    EXPECT_EQ(f->Lowest(), 0x41);
    EXPECT_EQ(f->Highest(), 0x43);
    EXPECT_TRUE(f->Enabled());
    EXPECT_FALSE(f->Shown());
    EXPECT_TRUE(f->SingleRange());
    EXPECT_EQ(f->Region(), -1);
}

TEST(FilterEditing, UserRangeStartsWhereThePanelsPoint)
{
    // Character Set "A\nBC", preview "xA".
    const QString charset = QStringLiteral("A\nBC"), preview = QStringLiteral("xA");
    // charAt reads the two texts above and answers 0 for a position outside the text or on a line
    // break, so no case can index past either string.
    auto charAt = [&](bool cs, int pos) {
        const QString &t = cs ? charset : preview;
        if (pos < 0 || pos >= t.size() || t[pos] == QLatin1Char('\n'))
            return 0;
        return int(t[pos].unicode());
    };
    struct Case {
        TTextPanelState panels;
        int32_t from, to;
        bool clear;
    };
    // When no character applies, the pick is the single code point 0x8000: for the default state,
    // a position on the line break at 1, or one past the two-character preview. Charset positions
    // 2 and 3 hold 'B' and 'C', giving 0x42..0x43. Preview position 1 holds 'A', giving 0x41. The
    // seventh case differs from the sixth only by 1 instead of 3, which lands on the line break,
    // and it yields 0x8000 rather than the preview's 'A'.
    const std::vector<Case> cases = {
        {{}, 0x8000, 0x8000, false},
        {{false, 0, 0, 0, true, 1}, 0x41, 0x41, false},
        {{true, 2, 2, 0, false, 0}, 0x42, 0x43, true},
        {{true, 1, 2, 0, false, 0}, 0x8000, 0x8000, true},
        {{true, 0, 2, 0, false, 0}, 0x8000, 0x8000, true},
        {{true, 0, 0, 3, true, 1}, 0x43, 0x43, false},
        {{true, 0, 0, 1, true, 1}, 0x8000, 0x8000, false},
        {{false, 0, 3, 0, true, 9}, 0x8000, 0x8000, false},
    };
    for (const Case &c : cases) {
        const TUserRangePick p = PickUserRange(c.panels, charAt);
        EXPECT_EQ(p.From, c.from);
        EXPECT_EQ(p.To, c.to);
        EXPECT_EQ(p.ClearCharsetSelection, c.clear);
    }
}

TEST(FilterEditing, ActionRules)
{
    // A script filter counts as movable; a surrogates filter marked fixed does not.
    TCharFilterObject movable = Filter(cfk_script, 100);
    TCharFilterObject fixed = Filter(cfk_surrogates, 0);
    fixed.SetFixed(true);
    using S = TFilterActionStates;
    // The five flags are compared as one TFilterActionStates. Without grid focus, without a row
    // filter, or on a fixed row, all are off. Row 1 is the first movable row, so the fourth flag
    // is off. With five rows, row 2 is the last movable one, so the fifth is off. With four rows,
    // row 1 is both. DisableChecked turns off only the third.
    struct Case {
        const TCharFilterObject *filter;
        bool focus, disableChecked;
        int row, rowCount;
        S states;
    };
    // One header row, rows 1..n-3 movable, the last two fixed.
    const std::vector<Case> cases = {
        {&movable, false, false, 1, 5, S{}},
        {nullptr, true, false, 1, 5, S{}},
        {&fixed, true, false, 3, 5, S{}},
        {&movable, true, false, 1, 5, S{true, true, true, false, true}},
        {&movable, true, false, 2, 5, S{true, true, true, true, false}},
        {&movable, true, false, 1, 4, S{true, true, true, false, false}},
        {&movable, true, true, 1, 5, S{true, true, false, false, true}},
    };
    for (const Case &c : cases) {
        TFilterActionInput in;
        in.RowFilter = c.filter;
        in.GridFocused = c.focus;
        in.DisableChecked = c.disableChecked;
        in.CurrentRow = c.row;
        in.RowCount = c.rowCount;
        EXPECT_EQ(FilterActionStates(in), c.states) << c.row << " " << c.rowCount << " " << c.focus;
    }
}

TEST(FilterEditing, RefreshCountsFailuresApart)
{
    TCharFilterObject script = Filter(cfk_script, 100), userRange = Filter(cfk_user_include, 1000);
    TCharFilterObject file = Filter(cfk_text_file, 100000), macros = Filter(cfk_macro_strings, 0);
    macros.SetEnabled(false);
    std::vector<int32_t> updated;
    bool fileOk = true;
    // The text-file callback answers fileOk, and the update callback records each kind it is asked
    // to update, so the test can see which rows were refreshed.
    auto run = [&](std::vector<TCharFilterObject *> rows) {
        return RefreshVariableFilters(rows, [&](TCharFilterObject &) { return fileOk; },
                                      [&](int32_t kind) { updated.push_back(kind); });
    };
    // The two texts ReportRefresh can show; in each, the part before \f is the heading.
    const QString done = QStringLiteral("Refreshing filters done\fCharacters to be created are up-to-date now.");
    const QString none = QStringLiteral("Existing filters do not need to be refreshed\fOnly filters with type "
                                        "'Characters from Vyla Text Messages' and 'Characters from Sample Text File' "
                                        "need to be refreshed.");
    {
        AnsweringUserInteraction user;
        // Null rows and kinds that need no refresh are skipped and not counted. With nothing
        // counted, ReportRefresh shows the "none" box under the NoFilterRefresh key and returns
        // true. In silent mode it shows nothing and still returns true.
        const TRefreshTally t = run({&script, nullptr, &userRange});
        EXPECT_EQ(t.Counted, 0);
        EXPECT_TRUE(ReportRefresh(t, false));
        EXPECT_EQ(user.texts, QStringList{none});
        EXPECT_EQ(user.keys, QStringList{QStringLiteral("NoFilterRefresh")});
        EXPECT_TRUE(ReportRefresh(t, true));
        EXPECT_EQ(user.texts.size(), 1);
    }
    {
        AnsweringUserInteraction user;
        const TRefreshTally t = run({&macros, &script});
        EXPECT_EQ(updated, std::vector<int32_t>{cfk_macro_strings}); // disabled ones too
        // A counted, successful refresh shows the done box with MB_ICONASTERISK, under the same
        // key.
        EXPECT_EQ(t.Counted, 1);
        EXPECT_TRUE(ReportRefresh(t, false));
        EXPECT_EQ(user.texts, QStringList{done});
        EXPECT_EQ(user.keys, QStringList{QStringLiteral("NoFilterRefresh")});
        EXPECT_EQ(user.lastFlags, unsigned(MB_ICONASTERISK));
    }
    {
        AnsweringUserInteraction user;
        // With the file callback failing, both rows count and one fails. ReportRefresh then
        // returns false and shows no box in either mode.
        fileOk = false;
        const TRefreshTally t = run({&file, &macros});
        EXPECT_EQ(t.Counted, 2);
        EXPECT_EQ(t.Failed, 1);
        EXPECT_FALSE(ReportRefresh(t, false));
        EXPECT_FALSE(ReportRefresh(t, true));
        EXPECT_TRUE(user.texts.isEmpty());
    }
    std::vector<TCharFilterObject> rows{script, macros};
    // HasFilterOfKind skips null entries and matches on kind alone; the disabled macros copy still
    // counts.
    EXPECT_TRUE(HasFilterOfKind({&rows[0], nullptr, &rows[1]}, cfk_macro_strings));
    EXPECT_FALSE(HasFilterOfKind({&rows[0], nullptr, &rows[1]}, cfk_text_messages));
}

namespace {

const TFilterMenuEntry *FindTag(const TFilterMenuEntry &e, int32_t tag)
{
    // Searches depth-first, checking the entry itself before its items, and returns the first
    // match.
    if (e.Tag == tag)
        return &e;
    for (const TFilterMenuEntry &c : e.Items)
        if (const TFilterMenuEntry *f = FindTag(c, tag))
            return f;
    return nullptr;
}

void CollectScripts(const TFilterMenuEntry &e, std::vector<const TFilterMenuEntry *> &out)
{
    // Collects the non-separator entries below e, descending into sub-menus; e itself is never
    // added.
    for (const TFilterMenuEntry &c : e.Items) {
        if (c.IsSubMenu())
            CollectScripts(c, out);
        else if (!c.Separator)
            out.push_back(&c);
    }
}

QStringList Captions(const std::vector<TFilterMenuEntry> &items)
{
    QStringList out;
    // Separators appear as "-", so a caption list also checks where the separators sit.
    for (const TFilterMenuEntry &e : items)
        out.append(e.Separator ? QStringLiteral("-") : e.Caption);
    return out;
}

} // namespace

TEST(ScriptMenus, EveryScriptOnceInEachSubMenuWithTheSameCaptionAndTag)
{
    // Name sorting depends on the locale, so the test pins en_US.
    TLocaleScope locale(QStringLiteral("en_US"));
    auto scripts = ScriptFilters();
    std::reverse(scripts.begin(), scripts.end()); // the input order does not matter
    const std::vector<TFilterMenuEntry> menu = BuildScriptMenus(View(scripts));
    // Seven fixed entries come first (two user-range entries, a separator, three source entries, a
    // separator), then the three script sub-menus, making ten.
    ASSERT_EQ(menu.size(), 10u);

    struct Fixed {
        const char *caption;
        int32_t tag;
        int image;
    };
    const Fixed fixed[] = {{"User Defined Includes", 5, 13}, {"User Defined Excludes", 6, 12},
                           {nullptr, 0, -1},
                           {"Characters from Vyla Text Messages", 2, 14}, {"Text Strings from Vyla Macros", 8, 19},
                           {"Characters from Sample Text File", 3, 15}, {nullptr, 0, -1}};
    for (size_t i = 0; i < std::size(fixed); ++i) {
        EXPECT_EQ(menu[i].Separator, fixed[i].caption == nullptr);
        if (fixed[i].caption) {
            EXPECT_EQ(menu[i].Caption, QString::fromLatin1(fixed[i].caption));
            EXPECT_EQ(menu[i].Tag, fixed[i].tag);
            EXPECT_EQ(menu[i].Image, fixed[i].image);
        }
    }
    EXPECT_EQ(Captions({menu[FilterMenuByRegion], menu[FilterMenuByName], menu[FilterMenuByRange]}),
              (QStringList{QStringLiteral("Language Scripts by Geographical Region"),
                           QStringLiteral("Language Scripts by Name"),
                           QStringLiteral("Language Scripts by Character Range")}));

    for (int sub : {FilterMenuByRegion, FilterMenuByName, FilterMenuByRange}) {
        std::vector<const TFilterMenuEntry *> entries;
        CollectScripts(menu[size_t(sub)], entries);
        // Each sub-menu holds 153 entries with 153 distinct tags. Each tag decodes through
        // FilterTagKind and FilterTagId to a script row. The caption is the name plus the range in
        // four-digit uppercase hex, and the image is the row's region.
        ASSERT_EQ(entries.size(), 153u) << sub;
        std::set<int32_t> tags;
        for (const TFilterMenuEntry *e : entries) {
            tags.insert(e->Tag);
            EXPECT_EQ(FilterTagKind(e->Tag), cfk_script);
            const int row = FilterTagId(e->Tag) - UnicodeScriptFirstId;
            ASSERT_TRUE(row >= 0 && row < UnicodeScriptCount);
            const TUnicodeScript &s = UnicodeScriptTable[row];
            EXPECT_EQ(e->Caption, QString::asprintf("%s (%04X-%04X)", s.Name, unsigned(s.From), unsigned(s.To)));
            EXPECT_EQ(e->Image, int(s.Region));
        }
        EXPECT_EQ(tags.size(), 153u);
        // The same tag finds Basic Latin in every sub-menu.
        const TFilterMenuEntry *basic = FindTag(menu[size_t(sub)], 100004);
        ASSERT_TRUE(basic);
        EXPECT_EQ(basic->Caption, QStringLiteral("Basic Latin (0020-007F)"));
    }
}

TEST(ScriptMenus, RegionNameAndRangeGroups)
{
    TLocaleScope locale(QStringLiteral("en_US"));
    auto scripts = ScriptFilters();
    const std::vector<TFilterMenuEntry> menu = BuildScriptMenus(View(scripts));

    // The region sub-menu has ten groups and a separator at index 9. The group sizes add up to 153
    // (8+3+4+26+28+11+19+19+4+31). Each group's image is its position plus one, which gives 11 for
    // the group after the separator.
    const TFilterMenuEntry &regions = menu[FilterMenuByRegion];
    ASSERT_EQ(regions.Items.size(), 11u);
    const std::vector<size_t> counts{8, 3, 4, 26, 28, 11, 19, 19, 4, 0, 31};
    const std::vector<int> images{1, 2, 3, 4, 5, 6, 7, 8, 9, -1, 11};
    for (size_t i = 0; i < counts.size(); ++i) {
        EXPECT_EQ(regions.Items[i].Separator, i == 9);
        EXPECT_EQ(regions.Items[i].Items.size(), counts[i]) << i;
        if (i != 9) {
            EXPECT_EQ(regions.Items[i].Image, images[i]);
        }
    }
    EXPECT_EQ(Captions(regions.Items).first(2),
              (QStringList{QStringLiteral("African Scripts"), QStringLiteral("American Scripts")}));
    QStringList african;
    // Within a group, scripts come in name order; the range suffix is cut off at the last " ("
    // before comparing.
    for (const TFilterMenuEntry &e : regions.Items[0].Items)
        african.append(e.Caption.left(e.Caption.lastIndexOf(QStringLiteral(" ("))));
    EXPECT_EQ(african, (QStringList{QStringLiteral("Bamum"), QStringLiteral("Ethiopic"),
                                    QStringLiteral("Ethiopic Extended"), QStringLiteral("Ethiopic Extended-A"),
                                    QStringLiteral("Ethiopic Supplement"), QStringLiteral("N'Ko"),
                                    QStringLiteral("Tifinagh"), QStringLiteral("Vai")}));

    // The name sub-menu splits the scripts into 11 groups; the last holds 3, so the other ten hold
    // 150 between them. Each caption joins the first three characters of the group's first and
    // last names. "Yi  - Yij" shows a two-letter name padded to that width.
    const QStringList names = Captions(menu[FilterMenuByName].Items);
    ASSERT_EQ(names.size(), 11);
    EXPECT_EQ(names.first(), QStringLiteral("Alp - Bop"));
    EXPECT_EQ(names.last(), QStringLiteral("Yi  - Yij"));
    EXPECT_EQ(menu[FilterMenuByName].Items.back().Items.size(), 3u);

    // The range sub-menu keeps scripts in range order, 15 per group and 3 in the last (10×15+3 =
    // 153). Each caption runs from the first script's start to the last script's end. For example,
    // FE70 comes from Arabic Presentation Forms-B and FFFF from Specials.
    EXPECT_EQ(Captions(menu[FilterMenuByRange].Items),
              (QStringList{"0020 - 077F", "0780 - 0DFF", "0E00 - 175F", "1760 - 1C7F", "1CC0 - 22FF", "2300 - 2AFF",
                           "2B00 - 30FF", "3100 - A63F", "A640 - AA7F", "AA80 - FE6F", "FE70 - FFFF"}));
    QStringList last;
    for (const TFilterMenuEntry &e : menu[FilterMenuByRange].Items.back().Items)
        last.append(e.Caption);
    EXPECT_EQ(last, (QStringList{"Arabic Presentation Forms-B (FE70-FEFF)", "Halfwidth and Fullwidth Forms (FF00-FFEF)",
                                 "Specials (FFF0-FFFF)"}));
    for (size_t g = 0; g + 1 < menu[FilterMenuByRange].Items.size(); ++g)
        EXPECT_EQ(menu[FilterMenuByRange].Items[g].Items.size(), 15u);

    std::reverse(scripts.begin(), scripts.end());
    // The list is reversed first so the sort has work to do. SortScriptFiltersByLowest then puts
    // Basic Latin, whose range starts at 0x20, at the front.
    SortScriptFiltersByLowest(scripts);
    EXPECT_EQ(scripts.front()->Name(), QStringLiteral("Basic Latin"));
    EXPECT_TRUE(std::is_sorted(scripts.begin(), scripts.end(),
                               [](const auto &a, const auto &b) { return a->Lowest() < b->Lowest(); }));
}

TEST(ScriptMenus, NameOrderFollowsTheUsersLocale)
{
    // Case and accents count, and the order changes with the locale (a
    // sort that kept the first locale's rules would fail the second row).
    const struct {
        const char *locale;
        QStringList order;
    } cases[] = {
        {"en_US", {"arabic", "Arabic", "Ost", "\u00D6st", "Zulu"}},
        {"sv_SE", {"arabic", "Arabic", "Ost", "Zulu", "\u00D6st"}},
    };
    std::vector<std::unique_ptr<TCharFilterObject>> scripts;
    int id = UnicodeScriptFirstId;
    // Five names are given out of order, all in region 1, so the region and name sub-menus hold
    // the same five and both must follow the locale. Lowercase sorts before uppercase in both
    // locales, and only Swedish moves Ö after Z.
    for (const char *name : {"Zulu", "\u00D6st", "Arabic", "Ost", "arabic"}) {
        auto f = std::make_unique<TCharFilterObject>(QString::fromUtf8(name));
        f->SetKind(cfk_script);
        f->SetId(id++);
        f->SetRegion(1);
        scripts.push_back(std::move(f));
    }
    for (const auto &c : cases) {
        // The scope sets the locale before the menus are built and restores it at the end of each
        // case.
        TLocaleScope locale(QString::fromLatin1(c.locale));
        const std::vector<TFilterMenuEntry> menu = BuildScriptMenus(View(scripts));
        for (int sub : {FilterMenuByRegion, FilterMenuByName}) {
            std::vector<const TFilterMenuEntry *> entries;
            CollectScripts(menu[size_t(sub)], entries);
            QStringList names;
            for (const TFilterMenuEntry *e : entries)
                if (e->Tag != 0) // not an empty region's sub-menu
                    names.append(e->Caption.left(e->Caption.lastIndexOf(QStringLiteral(" ("))));
            EXPECT_EQ(names, c.order) << c.locale << " " << sub;
        }
    }
}

// ---------------------------------------------------------------- on the dialog model

#include "fonts/convert_model/FilterEditor.h"
#include "fonts/filters/CharFilterFile.h"
#include "project/char_filters/CharFilterBlock.h"

namespace {

QStringList RowNames(const TFontFormModel &m)
{
    QStringList names;
    // Names in row order, from 0 to RowCount() - 1.
    for (int i = 0; i < m.RowCount(); ++i)
        names << m.FilterAtRow(i)->Name();
    return names;
}

QByteArray Bytes(const TVCharFilterList &list)
{
    // The serialized bytes allow a whole-list comparison; the size output is not needed.
    uint32_t size = 0;
    return SerializeCharFilters(list, size);
}

TTextEnumerator Texts(QStringList texts)
{
    // Captures the list by value, so the enumerator outlives the argument. It uses the same
    // restart-and-index protocol as the text-source test.
    return [texts](bool restart, int &index) {
        if (restart)
            index = 0;
        return index < texts.size() ? texts[index++] : QString();
    };
}

struct TModelFixture {
    AnsweringUserInteraction user;
    TFontFormModel model;
    int focusGiven = 0;
    QString pickedFile;
    TModelFixture()
    {
        // Unicode mode, the script menus and the default rows are set up before any Add; later
        // tests rely on the four default rows.
        model.UnicodeMode = true;
        BuildScriptMenus(model);
        model.FillDefaultFilterRows();
    }
    bool Add(int32_t tag, TUserRangePick range = {})
    {
        // Each add gets a fresh context: the range pick (default when none is given), a file
        // picker that returns pickedFile, and a focus callback counted in focusGiven.
        TAddFilterContext c;
        c.UserRange = range;
        c.PickTextFile = [this] { return pickedFile; };
        c.FocusGrid = [this] { ++focusGiven; };
        return AddFilterByTag(model, tag, c);
    }
};

} // namespace

TEST(FilterEditor, ScriptsFromEveryMenuAddTheSameRowOnceAndSwitchOn)
{
    TModelFixture f;
    TCharFilterObject *cyrillic = nullptr;
    for (const auto &s : f.model.ScriptFilters)
        if (s->Name() == QStringLiteral("Cyrillic"))
            cyrillic = s.get();
    ASSERT_TRUE(cyrillic);
    // The Id 108 entry stands the same in all three sub-menus (tag 108004).
    EXPECT_TRUE(f.Add(108004));
    // Cyrillic lands at row 2, after Basic Latin and Latin-1 Supplement and before the two fixed
    // rows.
    EXPECT_EQ(f.model.RowOfFilter(cyrillic), 2);
    const QByteArray before = Bytes(f.model.GetCharFilters());
    // Adding a script that is already listed still returns true, but it only shows
    // ScriptAlreadyListedText. The serialized list is unchanged, and the grid gets focus both
    // times.
    EXPECT_TRUE(f.Add(108004));
    EXPECT_EQ(f.user.texts, QStringList{ScriptAlreadyListedText()});
    EXPECT_EQ(Bytes(f.model.GetCharFilters()), before);
    EXPECT_EQ(f.focusGiven, 2);

    // Deleted while disabled, it comes back switched on and not shown.
    cyrillic->SetEnabled(false);
    cyrillic->SetShown(true);
    ASSERT_TRUE(f.model.DeleteFilterRow(f.model.RowOfFilter(cyrillic)));
    EXPECT_TRUE(f.Add(108004));
    EXPECT_TRUE(cyrillic->Enabled());
    EXPECT_FALSE(cyrillic->Shown());

    // A tag whose Id no script has, or of no kind, adds nothing.
    const int rows = f.model.RowCount();
    EXPECT_TRUE(f.Add(99999004));
    EXPECT_TRUE(f.Add(1009));
    EXPECT_EQ(f.model.RowCount(), rows);
}

TEST(FilterEditor, UserRangesAreNumberedAndIdentified)
{
    TModelFixture f;
    // add returns the newest user-range filter, the back of UserRangeFilters.
    auto add = [&](bool include) {
        f.Add(include ? cfk_user_include : cfk_user_exclude);
        return f.model.UserRangeFilters.back().get();
    };
    TCharFilterObject *i1 = add(true);
    TCharFilterObject *e1 = add(false);
    TCharFilterObject *i2 = add(true);
    // Ids come from one sequence shared by both kinds (1000, 1001, 1002), while each kind keeps
    // its own numbers. With no pick, the range is the single code point 0x8000.
    EXPECT_EQ(i1->Name(), QStringLiteral("User Include #1"));
    EXPECT_EQ(i1->Id(), 1000);
    EXPECT_EQ(e1->Name(), QStringLiteral("User Exclude #1"));
    EXPECT_EQ(e1->Id(), 1001);
    EXPECT_EQ(i2->Name(), QStringLiteral("User Include #2"));
    EXPECT_EQ(i2->Id(), 1002);
    EXPECT_EQ(Ranges(*i2), (std::vector<TCharFilterItem>{{0x8000, 0x8000}}));

    // Renaming to #7 moves the next number to #8, while the Id still follows the highest Id, 1002.
    i2->SetName(QStringLiteral("User Include #7"));
    TCharFilterObject *i8 = add(true);
    EXPECT_EQ(i8->Name(), QStringLiteral("User Include #8"));
    EXPECT_EQ(i8->Id(), 1003);

    // The highest goes: its number comes back, the Id is the highest left + 1.
    ASSERT_TRUE(f.model.DeleteFilterRow(f.model.RowOfFilter(i8)));
    TCharFilterObject *again = add(true);
    EXPECT_EQ(again->Name(), QStringLiteral("User Include #8"));
    EXPECT_EQ(again->Id(), 1003);

    // An Id of 2^31-1 (from a loaded file) leaves no room above it.
    again->SetId(std::numeric_limits<int32_t>::max());
    TCharFilterObject *next = add(false);
    // With the maximum Id passed over, the highest left is 1002, giving 1003 again. The exclude
    // number is 2, after "User Exclude #1".
    EXPECT_EQ(next->Id(), 1003);
    EXPECT_EQ(next->Name(), QStringLiteral("User Exclude #2"));

    TUserRangePick picked;
    picked.From = 0x41;
    picked.To = 0x43;
    // The pick's From and To become the new range, and none of the adds in this test shows a box.
    f.Add(cfk_user_include, picked);
    EXPECT_EQ(Ranges(*f.model.UserRangeFilters.back()), (std::vector<TCharFilterItem>{{0x41, 0x43}}));
    EXPECT_TRUE(f.user.texts.isEmpty());
}

TEST(FilterEditor, TextSourcesAddOnceAndReportAnEmptyFilter)
{
    for (int32_t kind : {cfk_text_messages, cfk_macro_strings}) {
        TModelFixture f;
        // Both enumerators yield nothing, so the added filter has no characters. The add still
        // succeeds, gives the filter a row and shows an information box with MB_ICONASTERISK.
        f.model.MessageTexts = Texts({});
        f.model.MacroTexts = Texts({});
        EXPECT_TRUE(f.Add(kind));
        TCharFilterObject *filter =
            kind == cfk_text_messages ? f.model.TextMessagesFilter.get() : f.model.MacroStringsFilter.get();
        EXPECT_GE(f.model.RowOfFilter(filter), 0);
        EXPECT_EQ(filter->Kind(), kind);
        EXPECT_EQ(f.user.texts, QStringList{EmptyTextSourceFilterText(kind)});
        EXPECT_EQ(f.user.lastFlags, unsigned(MB_ICONASTERISK));
        EXPECT_EQ(f.focusGiven, 1);

        f.user.texts.clear();
        const int rows = f.model.RowCount();
        // A second add of the same source returns false, shows the exists box, adds no row and
        // does not focus the grid.
        EXPECT_FALSE(f.Add(kind));
        EXPECT_EQ(f.user.texts, QStringList{TextSourceFilterExistsText(kind)});
        EXPECT_EQ(f.model.RowCount(), rows);
        EXPECT_EQ(f.focusGiven, 1) << "the focus stays";
    }
    EXPECT_EQ(TextSourceFilterExistsText(cfk_text_messages),
              QStringLiteral("Unable to add character filter\fThe Vyla text message's character filter already exists."));

    // Without an enumerator the filter keeps its ranges and still becomes a row.
    TModelFixture f;
    f.model.TextMessagesFilter->Ranges() = {{0x30, 0x39}};
    f.model.TextMessagesFilter->SetRangeCount(1);
    f.model.TextMessagesFilter->SetCharCount(10);
    EXPECT_TRUE(f.Add(cfk_text_messages));
    EXPECT_EQ(f.model.TextMessagesFilter->RangeCount(), 1);
    EXPECT_TRUE(f.user.texts.isEmpty());
}

TEST(FilterEditor, RefusedTextFilesLeaveTheListAsItWas)
{
    TModelFixture f;
    const QString dir = vylatest::MakeScratchDir(QStringLiteral("filteredit_refused"));
    // A UTF-8 BOM followed by "abc" gives the first text-file filter Id 100000 and a row.
    f.pickedFile = WriteFile(dir, QStringLiteral("good.txt"), QByteArray("\xEF\xBB\xBF" "abc"));
    ASSERT_TRUE(f.Add(cfk_text_file));
    ASSERT_EQ(f.model.TextFileFilters.size(), 1u);
    EXPECT_EQ(f.model.TextFileFilters[0]->Id(), 100000);
    EXPECT_GE(f.model.RowOfFilter(f.model.TextFileFilters[0].get()), 0);

    const QString fifo = dir + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString sparse = dir + QStringLiteral("/big.txt");
    {
        QFile big(sparse);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(qint64(17) * 1024 * 1024));
    }
    const QString deep = dir + QLatin1Char('/') + QString(250, QLatin1Char('p'));
    ASSERT_TRUE(QDir().mkpath(deep));
    // Each path must be refused with one box, leaving the count of text-file filters, the rows and
    // the serialized list as they were. The paths are: the file already in use, a missing file, a
    // directory, a pipe, an oversized file, an invalid byte after a UTF-8 BOM, and a path under
    // the 250-character directory.
    const QStringList refused{
        f.pickedFile,
        dir + QStringLiteral("/missing.txt"),
        dir,
        fifo,
        sparse,
        WriteFile(dir, QStringLiteral("bad.txt"), QByteArray("\xEF\xBB\xBF\xFF")),
        WriteFile(deep, QStringLiteral("long.txt"), QByteArray("x")),
    };
    const QByteArray before = Bytes(f.model.GetCharFilters());
    const int rows = f.model.RowCount();
    for (const QString &path : refused) {
        f.user.texts.clear();
        f.pickedFile = path;
        f.Add(cfk_text_file);
        EXPECT_EQ(f.user.texts.size(), 1) << path.toStdString();
        EXPECT_EQ(f.model.TextFileFilters.size(), 1u);
        EXPECT_EQ(f.model.RowCount(), rows);
        EXPECT_EQ(Bytes(f.model.GetCharFilters()), before);
    }
    f.user.texts.clear();
    f.pickedFile.clear(); // cancelled dialog
    f.Add(cfk_text_file);
    // An empty picked path adds nothing and shows no box.
    EXPECT_TRUE(f.user.texts.isEmpty());
    EXPECT_EQ(f.model.RowCount(), rows);
}

TEST(FilterEditor, RowActionsAndMoves)
{
    TModelFixture f;
    // Rows: Basic Latin, Latin-1 Supplement, Surrogate Excludes, Characters without Glyphs.
    using S = TFilterActionStates;
    // RowActionStates takes grid focus and the disable-checked state; without focus, all flags are
    // off.
    f.model.CurrentRow = 0;
    EXPECT_EQ(RowActionStates(f.model, false, false), S{});
    EXPECT_EQ(RowActionStates(f.model, true, false), (S{true, true, true, false, true}));
    f.model.CurrentRow = 1;
    // Row 0 cannot move up, and row 1, the last before fixed rows 2 and 3, cannot move down.
    EXPECT_EQ(RowActionStates(f.model, true, false), (S{true, true, true, true, false}));
    for (int fixed : {2, 3}) {
        f.model.CurrentRow = fixed;
        EXPECT_EQ(RowActionStates(f.model, true, false), S{});
        // Fixed rows get no actions and refuse any move.
        EXPECT_FALSE(MoveCurrentFilterRow(f.model, -1));
    }
    f.model.CurrentRow = 1;
    // Moving row 1 down would cross the fixed rows and is refused. Moving it up swaps it with row
    // 0, and the current row follows it.
    EXPECT_FALSE(MoveCurrentFilterRow(f.model, +1));
    EXPECT_TRUE(MoveCurrentFilterRow(f.model, -1));
    EXPECT_EQ(f.model.CurrentRow, 0);
    EXPECT_EQ(RowNames(f.model).first(2), (QStringList{"Latin-1 Supplement", "Basic Latin"}));
    EXPECT_FALSE(MoveCurrentFilterRow(f.model, -1));

    // With row 1 gone, only one movable row is left, so neither move flag is on.
    ASSERT_TRUE(f.model.DeleteFilterRow(1));
    f.model.CurrentRow = 0;
    EXPECT_EQ(RowActionStates(f.model, true, false), (S{true, true, true, false, false}));
}

TEST(FilterEditor, RefreshReportsAndKeepsOldRangesOnFailure)
{
    const QString none = QStringLiteral("Existing filters do not need to be refreshed\fOnly filters with type "
                                        "'Characters from Vyla Text Messages' and 'Characters from Sample Text File' "
                                        "need to be refreshed.");
    const QString done = QStringLiteral("Refreshing filters done\fCharacters to be created are up-to-date now.");
    {
        TModelFixture f;
        f.Add(cfk_user_include);
        // Only a user range is listed, so nothing counts and the "none" box appears.
        EXPECT_TRUE(RefreshFilters(f.model, false));
        EXPECT_EQ(f.user.texts, QStringList{none});
        EXPECT_EQ(f.user.keys, QStringList{QStringLiteral("NoFilterRefresh")});
    }
    {
        TModelFixture f;
        f.model.MacroTexts = Texts({QStringLiteral("A")});
        f.Add(cfk_macro_strings);
        // The enumerator is swapped after the add, so the refresh has to reread it. "xy" and "z"
        // merge into 0x78..0x7A, replacing the 'A' from the add.
        f.model.MacroTexts = Texts({QStringLiteral("xy"), QStringLiteral("z")});
        f.user.texts.clear();
        f.user.keys.clear();
        EXPECT_TRUE(RefreshFilters(f.model, false));
        EXPECT_EQ(Ranges(*f.model.MacroStringsFilter), (std::vector<TCharFilterItem>{{0x78, 0x7A}}));
        EXPECT_EQ(f.user.texts, QStringList{done});
        EXPECT_EQ(f.user.keys, QStringList{QStringLiteral("NoFilterRefresh")});
        f.user.texts.clear();
        // Silent mode suppresses the done box.
        EXPECT_TRUE(RefreshFilters(f.model, true));
        EXPECT_TRUE(f.user.texts.isEmpty());
    }
    {
        TModelFixture f;
        const QString dir = vylatest::MakeScratchDir(QStringLiteral("filteredit_refresh"));
        f.pickedFile = WriteFile(dir, QStringLiteral("gone.txt"), QByteArray("abc"));
        ASSERT_TRUE(f.Add(cfk_text_file));
        QFile::remove(f.pickedFile);
        const QByteArray before = Bytes(f.model.GetCharFilters());
        // The missing file fails the refresh in both modes, and its box appears even when silent;
        // the list keeps its bytes.
        for (bool silent : {false, true}) {
            f.user.texts.clear();
            EXPECT_FALSE(RefreshFilters(f.model, silent));
            ASSERT_EQ(f.user.texts.size(), 1) << silent; // the missing file's box, no "done"
            EXPECT_TRUE(f.user.texts[0].startsWith(QStringLiteral("Unable to update character filter\f")));
            EXPECT_EQ(Bytes(f.model.GetCharFilters()), before);
        }
    }
}

TEST(FilterEditor, DefaultRowsAfterTheQuestion)
{
    TModelFixture f;
    f.Add(cfk_user_include);
    f.Add(108004);
    f.model.ScriptFilters[0]->SetEnabled(false);
    const QByteArray before = Bytes(f.model.GetCharFilters());
    // Answering IDCANCEL refuses the reset. The call returns false and leaves the list unchanged,
    // after asking under the SetFiltersToDefault key with OK/Cancel question flags.
    f.user.answers = {IDCANCEL};
    EXPECT_FALSE(SetFiltersToDefault(f.model));
    EXPECT_EQ(Bytes(f.model.GetCharFilters()), before);
    EXPECT_EQ(f.user.keys.back(), QStringLiteral("SetFiltersToDefault"));
    EXPECT_EQ(f.user.lastFlags, unsigned(MB_OKCANCEL | MB_ICONQUESTION));

    // ID_NOTSHOWN is handled like IDOK. Each reset restores the four default rows in order with
    // row 0 current, and Basic Latin is 0x20..0x7F, enabled and not shown. It also drops every
    // user range, including the exclude added just before.
    for (int answer : {IDOK, ID_NOTSHOWN}) {
        f.user.answers = {answer};
        f.Add(cfk_user_exclude);
        EXPECT_TRUE(SetFiltersToDefault(f.model));
        EXPECT_EQ(RowNames(f.model), (QStringList{"Basic Latin", "Latin-1 Supplement", "Surrogate Excludes",
                                                  "Characters without Glyphs"}));
        EXPECT_EQ(f.model.CurrentRow, 0);
        const TCharFilterObject *latin = f.model.FilterAtRow(0);
        EXPECT_EQ(latin->Lowest(), 0x20);
        EXPECT_EQ(latin->Highest(), 0x7F);
        EXPECT_TRUE(latin->Enabled());
        EXPECT_FALSE(latin->Shown());
        EXPECT_TRUE(f.model.UserRangeFilters.empty());
    }
}

TEST(FilterEditor, SavedListLoadsBackToTheSameBytes)
{
    TModelFixture f;
    const QString dir = vylatest::MakeScratchDir(QStringLiteral("filteredit_files"));
    f.pickedFile = WriteFile(dir, QStringLiteral("t.txt"), QByteArray("Hello"));
    // The list mixes a text file, a user exclude, Cyrillic and macro strings, with row 1 marked
    // shown, so the round trip covers several kinds and flags.
    f.Add(cfk_text_file);
    f.Add(cfk_user_exclude);
    f.Add(108004);
    f.model.MacroTexts = Texts({QStringLiteral("qq")});
    f.Add(cfk_macro_strings);
    f.model.FilterAtRow(1)->SetShown(true);
    const TVCharFilterList list = f.model.GetGridCharFilters();
    const QString path = dir + QStringLiteral("/all.vylp-cfilter");
    ASSERT_TRUE(SaveCharFilters(list, path));

    // The ASSERT_NE confirms the reset changed the list, so the final match can only come from
    // loading the saved file.
    SetFiltersToDefault(f.model);
    ASSERT_NE(Bytes(f.model.GetCharFilters()), Bytes(list));
    f.model.SetCharFilters(LoadCharFilters(path));
    EXPECT_EQ(Bytes(f.model.GetCharFilters()), Bytes(list));
}
