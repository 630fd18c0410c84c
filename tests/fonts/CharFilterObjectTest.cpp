/*
 * Tests TCharFilterObject, which wraps a character filter record. The tests cover its default and
 * Reset state, the 80- and 260-character caps on name and path, ClearRanges, copying to and from a
 * TCharFilter, and the locale-aware name order given by CharFilterNameLess. ExpectResetState lists
 * the values every new or reset object must have, whatever name it was given.
 */
#include "fonts/filters/CharFilterObject.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <algorithm>
#include <memory>

namespace {

// A new or reset object is enabled, included and single-range, with region -1 and no ranges or
// path. The name is checked separately, since the constructor keeps it.
void ExpectResetState(const TCharFilterObject &o)
{
    EXPECT_EQ(o.Kind(), 0);
    EXPECT_EQ(o.Id(), 0);
    EXPECT_EQ(o.Region(), -1);
    EXPECT_TRUE(o.Enabled());
    EXPECT_FALSE(o.Shown());
    EXPECT_TRUE(o.Include());
    EXPECT_TRUE(o.SingleRange());
    EXPECT_FALSE(o.Fixed());
    EXPECT_TRUE(o.Ranges().empty());
    EXPECT_EQ(o.RangeCount(), 0);
    EXPECT_EQ(o.CharCount(), 0);
    EXPECT_EQ(o.Lowest(), 0);
    EXPECT_EQ(o.Highest(), 0);
    EXPECT_TRUE(o.Path().isEmpty());
}

TEST(CharFilterObject, NewObjectsAndReset)
{
    // Names of 0, 11 and 100 characters; the last is cut to its first 80.
    for (const QString &name : {QString(), QStringLiteral("Basic Latin"), QString(100, QChar('x'))}) {
        TCharFilterObject o(name);
        ExpectResetState(o);
        EXPECT_EQ(o.Name(), name.left(80));
    }
    TCharFilterObject o(QStringLiteral("x"));
    o.SetKind(cfk_user_include);
    o.SetId(1000);
    o.SetRegion(3);
    o.SetShown(true);
    o.SetFixed(true);
    o.SetPath(QStringLiteral("/tmp/a.txt"));
    o.Ranges().push_back({1, 5});
    o.SetRangeCount(1);
    // Reset also clears the name, unlike a new object, which keeps the one it was given.
    o.Reset();
    ExpectResetState(o);
    EXPECT_TRUE(o.Name().isEmpty());
}

TEST(CharFilterObject, NameAndPathAreCut)
{
    TCharFilterObject o;
    o.SetName(QString(100, QChar('a')));
    EXPECT_EQ(o.Name(), QString(80, QChar('a')));
    o.SetPath(QString(300, QChar('b')));
    EXPECT_EQ(o.Path(), QString(260, QChar('b')));
    o.SetName(QStringLiteral("short"));
    EXPECT_EQ(o.Name(), QStringLiteral("short"));
}

TEST(CharFilterObject, ClearRangesKeepsIdentity)
{
    TCharFilterObject o(QStringLiteral("Cyrillic"));
    o.SetKind(cfk_script);
    o.SetId(108);
    o.SetRegion(5);
    o.SetShown(true);
    o.SetEnabled(false);
    o.SetInclude(false);
    o.SetFixed(true);
    o.Ranges().push_back({0x400, 0x4FF});
    o.SetRangeCount(1);
    o.SetCharCount(256);
    o.SetLowest(0x400);
    o.SetHighest(0x4FF);
    // Only the ranges and the counts and bounds derived from them are cleared; kind, id, region,
    // name and the flags stay.
    o.ClearRanges();
    EXPECT_TRUE(o.Ranges().empty());
    EXPECT_EQ(o.RangeCount(), 0);
    EXPECT_EQ(o.CharCount(), 0);
    EXPECT_EQ(o.Lowest(), 0);
    EXPECT_EQ(o.Highest(), 0);
    EXPECT_EQ(o.Kind(), cfk_script);
    EXPECT_EQ(o.Id(), 108);
    EXPECT_EQ(o.Region(), 5);
    EXPECT_EQ(o.Name(), QStringLiteral("Cyrillic"));
    EXPECT_TRUE(o.Shown());
    EXPECT_FALSE(o.Enabled());
    EXPECT_FALSE(o.Include());
    EXPECT_TRUE(o.SingleRange());
    EXPECT_TRUE(o.Fixed());
}

TEST(CharFilterObject, AssignGivesIndependentCopies)
{
    TCharFilterObject a(QStringLiteral("User Include #1"));
    a.SetKind(cfk_user_include);
    a.SetId(1000);
    a.Ranges() = {{0x41, 0x5A}, {0x61, 0x7A}};
    a.SetRangeCount(2);
    a.SetCharCount(52);
    // A byte no setter writes, set straight in the fixed part, must come through the round trip
    // unchanged.
    a.Data.fixed[702] = 0x5C; // reserved bytes travel with the fixed part

    TCharFilter record;
    a.AssignTo(record);
    TCharFilterObject b;
    b.Assign(record);
    EXPECT_EQ(a.Data.fixed, b.Data.fixed);
    EXPECT_EQ(a.Ranges(), b.Ranges());

    // Changing b, and then clearing record, leaves a untouched: each copy owns its own ranges.
    b.Ranges()[0].To = 0x50;
    b.Ranges().push_back({1, 1});
    EXPECT_EQ(a.Ranges().size(), 2u);
    EXPECT_EQ(a.Ranges()[0].To, 0x5A);
    EXPECT_EQ(record.Ranges.size(), 2u);
    record.Ranges.clear();
    EXPECT_EQ(a.Ranges().size(), 2u);
}

TEST(CharFilterObject, NameOrderUnderEnUs)
{
    // The current default locale is kept here and restored at the end, since the order depends on
    // it.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto make = [](const char *name) { return std::make_unique<TCharFilterObject>(QString::fromUtf8(name)); };
    std::vector<std::unique_ptr<TCharFilterObject>> owned;
    for (const char *n : {"Tibetan", "arabic", "Arabic", "Ćyrillic", "Cyrillic", "Basic Latin", "Ba"})
        owned.push_back(make(n));
    std::vector<TCharFilterObject *> sorted;
    for (auto &o : owned)
        sorted.push_back(o.get());
    std::sort(sorted.begin(), sorted.end(), CharFilterNameLess);
    QStringList names;
    for (auto *o : sorted)
        names << o->Name();
    // Under en_US a lower-case name sorts before the same name in upper case, a prefix before its
    // longer name, and the accented letter after the plain one.
    EXPECT_EQ(names, (QStringList{"arabic", "Arabic", "Ba", "Basic Latin", "Cyrillic", "Ćyrillic", "Tibetan"}));
    // The order must be strict, giving false for equal arguments, as std::sort needs.
    EXPECT_FALSE(CharFilterNameLess(owned[0].get(), owned[0].get()));
    QLocale::setDefault(previous);
}

} // namespace
