/*
 * Exercises the code-page helpers: the page list offered on this machine, filtering candidates
 * through a decoder, selecting and parsing page numbers in a TOfficeSelector, comma-text encoding,
 * and storing a selector's recent entries. SettingsFixture points the global registry at a test
 * store and erases the two sections the cases use. The destructor unsets the store. The ANSI page
 * is reloaded each time the store changes.
 */
#include "foundation/Characters.h"
#include "foundation/MyRegistry.h"
#include "platform/CodePages.h"
#include "ui/kit/CodePageSelectors.h"
#include "ui/kit/OfficeSelector.h"

#include <gtest/gtest.h>

namespace {

// The settings store of the test's own settings folder.
struct SettingsFixture {
    SettingsFixture()
    {
        SetMyRegistry(&registry);
        registry.EraseSection("ComboBoxRecents");
        registry.EraseSection("ProgramOptions");
        // The ANSI page comes from the store, so it is reloaded here and again in the destructor
        // after the store changes.
        ReloadAnsiCodePage();
    }
    ~SettingsFixture()
    {
        SetMyRegistry(nullptr);
        ReloadAnsiCodePage();
    }
    TMyRegistry registry;
};

// Reduces a page list to its numbers so that lists compare directly with EXPECT_EQ.
std::vector<unsigned> Numbers(const std::vector<TCodePage> &list)
{
    std::vector<unsigned> n;
    for (const TCodePage &p : list)
        n.push_back(p.CodePage);
    return n;
}

TEST(CodePages, TheListOnThisMachine)
{
    const std::vector<unsigned> expected{437, 850, 852, 866, 874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};
    EXPECT_EQ(Numbers(CodePageList()), expected);
    for (const TCodePage &p : CodePageList())
        EXPECT_TRUE(p.Name.startsWith(QString::number(p.CodePage) + ' ')) << p.Name.toStdString();
    TOfficeSelector a, b;
    FillCodePageList(&a);
    // Filling a second selector must not enumerate pages again: the list is built once and reused,
    // giving a count of 1.
    const int enumerations = CodePageEnumerations();
    FillCodePageList(&b);
    EXPECT_EQ(CodePageEnumerations(), enumerations);
    EXPECT_EQ(enumerations, 1);
    EXPECT_EQ(b.Count(), int(expected.size()));
}

TEST(CodePages, FilterRemovesPagesThatCannotCarryText)
{
    // Candidates the table lacks, with a decoder that is real iconv for
    // CP037 (EBCDIC) and a stand-in for the others.
    const std::vector<TCodePageCandidate> candidates{
        {1252, "1252 Western", 1},       {65001, "65001 UTF-8", 1}, {65000, "65000 UTF-7", 1},
        {932, "932 Japanese", 2},        {37, "37 EBCDIC", 1},      {20127, "20127 US-ASCII 7", 1},
        {850, "850 DOS Latin 1", 1},     {999, "999 undescribed", 0},
    };
    int decodes = 0;
    // Counts calls so the case can confirm that the filter actually decoded sample bytes.
    auto decode = [&](const QByteArray &bytes, unsigned page) -> QString {
        ++decodes;
        if (page == 37) {
            // 0x20 in EBCDIC is a control character, not a blank.
            return bytes == QByteArray(1, '\x20') ? QString(QChar(0x80)) : QStringLiteral("0^");
        }
        if (page == 20127) // the upper half repeats the 7-bit characters
            return QString::fromLatin1(QByteArray(bytes).replace('\xB0', '\x30'));
        return CodePageBytesToUnicode(bytes, int(page));
    };
    const auto list = BuildCodePageList(candidates, decode);
    // Of the eight candidates, only 850 and 1252 survive, and they come back ordered by number.
    EXPECT_EQ(Numbers(list), (std::vector<unsigned>{850, 1252}));
    EXPECT_GT(decodes, 0);
}

TEST(CodePages, SelectingAndReadingNumbers)
{
    SettingsFixture settings;
    TOfficeSelector selector;
    FillCodePageList(&selector);
    // An item beginning with 1252 checks that selection matches the whole number, not a prefix.
    selector.SetItems(selector.Items() << "12520 x");
    EXPECT_TRUE(SelectCodePage(&selector, 1252));
    EXPECT_TRUE(selector.Text().startsWith("1252 "));
    EXPECT_EQ(GetSelectedCodePage(&selector), 1252);
    EXPECT_FALSE(SelectCodePage(&selector, 1200));
    EXPECT_EQ(selector.Text(), "1200 (\?\?\?)");
    EXPECT_EQ(GetSelectedCodePage(&selector), 1200);
    // 0 is the ANSI page of the settings.
    ASSERT_TRUE(SetAnsiCodePage(1251));
    EXPECT_TRUE(SelectCodePage(&selector, 0));
    EXPECT_TRUE(selector.Text().startsWith("1251 "));
    SelectCodePage(&selector, 437);
    // With 437 selected, the system call moves the choice to the settings' ANSI page, 1251, and
    // returns it.
    EXPECT_EQ(SelectSystemCodePage(&selector), 1251);
    EXPECT_EQ(GetSelectedCodePage(&selector), 1251);

    const std::pair<const char *, int> texts[] = {{"1250 Central European", 1250}, {"", 0}, {"abc", 0},
                                                  {"1200 (\?\?\?)", 1200}, {"866", 866}};
    // The leading number of the text is parsed; an empty or non-numeric text reads as 0.
    for (auto [text, number] : texts) {
        selector.SetText(QString::fromLatin1(text));
        EXPECT_EQ(GetSelectedCodePage(&selector), number) << text;
    }
    EXPECT_FALSE(SelectCodePageItem(&selector, "1252 western", false)); // case counts
    // With the last argument true a prefix match is accepted, and 1250, the first match, is
    // chosen.
    EXPECT_TRUE(SelectCodePageItem(&selector, "125", true));
    EXPECT_TRUE(selector.Text().startsWith("1250 "));
}

TEST(CodePages, CommaTextKeepsEveryEntry)
{
    const QStringList entries{"plain", "with, comma", "with \"quote\"", "", "a b"};
    const QString text = ToCommaText(entries);
    // Entries holding commas or quotes are quoted, with inner quotes doubled. The empty entry
    // leaves two adjacent commas.
    EXPECT_EQ(text, "plain,\"with, comma\",\"with \"\"quote\"\"\",,a b");
    EXPECT_EQ(FromCommaText(text), entries);
    EXPECT_TRUE(FromCommaText("").isEmpty());
}

TEST(CodePages, RecentSelectionsRoundTrip)
{
    SettingsFixture settings;
    TOfficeSelector selector;
    selector.setObjectName("MacroCodePageACS");
    selector.ShowRecent = true;
    selector.DropDownCount = 8;
    FillCodePageList(&selector);
    const QStringList items = selector.Items();
    ASSERT_GE(items.size(), 10);
    // Ten stored entries: only the last four are replayed, in order.
    settings.registry.WriteString("MacroCodePageACS", ToCommaText(items.mid(0, 10)), "ComboBoxRecents");
    EXPECT_TRUE(LoadRecentCodePages(&selector));
    EXPECT_EQ(selector.Recent(), items.mid(6, 4));
    // Save and load again.
    selector.SetItemIndex(0);
    const QStringList recent = selector.Recent();
    SaveRecentCodePages(&selector);
    TOfficeSelector again;
    again.setObjectName("MacroCodePageACS");
    again.ShowRecent = true;
    FillCodePageList(&again);
    EXPECT_TRUE(LoadRecentCodePages(&again));
    EXPECT_EQ(again.Recent(), recent);
    // An unknown entry is skipped; an entry with a comma survives.
    TOfficeSelector fonts;
    fonts.setObjectName("FontNameACS");
    fonts.ShowRecent = true;
    fonts.SetItems({"DejaVu Sans", "Serif, bold", "Mono"});
    settings.registry.WriteString("FontNameACS", ToCommaText({"Mono", "Gone", "Serif, bold"}), "ComboBoxRecents");
    EXPECT_TRUE(LoadRecentCodePages(&fonts));
    EXPECT_EQ(fonts.Recent(), (QStringList{"Mono", "Serif, bold"}));
    // Without recents the text is kept.
    TOfficeSelector size;
    size.setObjectName("FontSizeACS");
    size.SetItems({"8", "10"});
    EXPECT_FALSE(LoadRecentCodePages(&size));
    size.SetText("13");
    SaveRecentCodePages(&size);
    TOfficeSelector size2;
    size2.setObjectName("FontSizeACS");
    size2.SetItems({"8", "10"});
    EXPECT_TRUE(LoadRecentCodePages(&size2));
    EXPECT_EQ(size2.Text(), "13");
    // No settings store: nothing.
    SetMyRegistry(nullptr);
    EXPECT_FALSE(LoadRecentCodePages(&size2));
}

} // namespace
