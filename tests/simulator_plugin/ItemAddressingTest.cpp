// Item references by number or name: offsets, composed names, the name
// hash, and the caches with their ageing, over directories the test makes.
#include "simulator_plugin/firmware/ItemAddressing.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace simfw;

namespace {

// Directories of 34-byte entries (name, u16 number), counting reads.
struct Directories {
    std::vector<std::array<uint8_t, 34>> items[TItemAddressing::KindCount];
    int reads = 0;
    void Add(int kind, const std::string &name, uint16_t number)
    {
        std::array<uint8_t, 34> e{};
        std::memcpy(e.data(), name.data(), std::min<size_t>(name.size(), 32));
        e[32] = uint8_t(number);
        e[33] = uint8_t(number >> 8);
        items[kind].push_back(e);
    }
    void Attach(TItemAddressing &a)
    {
        a.SetSource(
            [this](int kind, uint32_t position) -> const uint8_t * {
                ++reads;
                return position < items[kind].size() ? items[kind][position].data() : nullptr;
            },
            [this](int kind) { return uint32_t(items[kind].size()); });
    }
};

} // namespace

TEST(ItemAddressing, NameHash)
{
    EXPECT_EQ(ItemNameHash("menu"), 0x82FAC56Cu);
    EXPECT_EQ(ItemNameHash(""), 0xFFFFFFFFu);
    // Bytes above 0x7F are widened with their sign before they are combined.
    const char high[] = {char(0xE4), 0};
    uint32_t crc = 0xFFFFFFFFu ^ 0xFFFFFFE4u;
    for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    EXPECT_EQ(ItemNameHash(high), crc);
}

TEST(ItemAddressing, OffsetsAndNames)
{
    TItemAddressing a;
    Directories d;
    for (int i = 0; i < 3; ++i)
        d.Add(TItemAddressing::Macros, "m" + std::to_string(i), uint16_t(i));
    d.Add(TItemAddressing::Macros, "abmenu_x", 77);
    d.Attach(a);
    a.PreloadCaches();

    a.SetOffset(TItemAddressing::Macros, 100);
    EXPECT_EQ(a.ResolveItem(TItemAddressing::Macros, 5, nullptr, false, true), 105);
    a.SetOffset(TItemAddressing::Macros, 0xFFF0);
    EXPECT_EQ(a.ResolveItem(TItemAddressing::Macros, 5, nullptr, false, true), 5);
    a.SetOffset(TItemAddressing::Macros, 1);
    EXPECT_EQ(a.ResolveItem(TItemAddressing::Macros, 0xFFFE, "nothing", false, false), 0xFFFE);

    EXPECT_EQ(a.SetPrefix(TItemAddressing::Macros, "ab"), 0);
    EXPECT_EQ(a.SetSuffix(TItemAddressing::Macros, "_x"), 0);
    EXPECT_EQ(a.ComposeName(TItemAddressing::Macros, "menu", true), "abmenu_x");
    EXPECT_EQ(a.ComposeName(TItemAddressing::Macros, "menu", false), "menu");
    EXPECT_EQ(a.ResolveItem(TItemAddressing::Macros, 0xFFFE, "menu", false, true), 3);
    EXPECT_EQ(a.SetPrefix(TItemAddressing::Macros, "abcde"), 1061);
    EXPECT_EQ(a.ComposeName(TItemAddressing::Macros, "menu", true), "abmenu_x");

    // A reset keeps the addressing only when the setup asks for it.
    a.Reset(true);
    EXPECT_EQ(a.Offset(TItemAddressing::Macros), 1);
    a.Reset(false);
    EXPECT_EQ(a.Offset(TItemAddressing::Macros), 0);
    EXPECT_EQ(a.ComposeName(TItemAddressing::Macros, "menu", true), "menu");
}

TEST(ItemAddressing, CompleteCacheNeedsNoScan)
{
    TItemAddressing a;
    Directories d;
    for (int i = 0; i < 7; ++i)
        d.Add(TItemAddressing::Fonts, "font" + std::to_string(i), uint16_t(10 + i));
    d.Attach(a);
    a.PreloadCaches();
    EXPECT_FALSE(a.CacheIncomplete(TItemAddressing::Fonts));
    const int before = d.reads;
    EXPECT_EQ(a.ResolveItem(TItemAddressing::Fonts, 0xFFFE, "unknown", false, true), 0xFFFF);
    EXPECT_EQ(a.ResolveItem(TItemAddressing::Fonts, 0xFFFE, "font4", false, true), 4);
    EXPECT_EQ(a.ResolveItem(TItemAddressing::Fonts, 13, nullptr, true, true), 3);
    EXPECT_EQ(d.reads, before);
    EXPECT_EQ(a.DirectoryReads(), 0u);
}

TEST(ItemAddressing, IncompleteCacheAges)
{
    TItemAddressing a;
    Directories d;
    for (int i = 0; i < 80; ++i)
        d.Add(TItemAddressing::Messages, "msg" + std::to_string(i), uint16_t(1000 + i));
    d.Attach(a);
    a.PreloadCaches();
    ASSERT_TRUE(a.CacheIncomplete(TItemAddressing::Messages));
    // A miss: every counter is 0, the victim is the first slot.
    EXPECT_EQ(a.ResolveItem(TItemAddressing::Messages, 1060, nullptr, true, false), 60);
    EXPECT_EQ(a.Slot(TItemAddressing::Messages, 0).position, 60);
    EXPECT_EQ(a.Slot(TItemAddressing::Messages, 0).counter, 100);
    // The next miss spares the slot just used.
    EXPECT_EQ(a.ResolveItem(TItemAddressing::Messages, 0xFFFE, "msg70", false, true), 70);
    EXPECT_EQ(a.Slot(TItemAddressing::Messages, 1).position, 70);
    EXPECT_EQ(a.Slot(TItemAddressing::Messages, 0).counter, 99);
    // A hit lifts its slot and ages the ones behind it.
    EXPECT_EQ(a.ResolveItem(TItemAddressing::Messages, 1060, nullptr, true, false), 60);
    EXPECT_EQ(a.Slot(TItemAddressing::Messages, 0).counter, 100);
    EXPECT_EQ(a.Slot(TItemAddressing::Messages, 1).counter, 99);
    // Unknown: 0xFFFF after a scan of the positions no slot holds.
    EXPECT_EQ(a.ResolveItem(TItemAddressing::Messages, 0xFFFE, "none", false, true), 0xFFFF);
    // No directory: every lookup fails; plain numbers pass through.
    TItemAddressing empty;
    empty.PreloadCaches();
    EXPECT_EQ(empty.ResolveItem(TItemAddressing::Macros, 0xFFFE, "menu", false, true), 0xFFFF);
    EXPECT_EQ(empty.ResolveItem(TItemAddressing::Macros, 3, nullptr, false, true), 3);
}

TEST(ItemAddressing, ResolversOfTheItemCommands)
{
    TItemAddressing a;
    Directories d;
    d.Add(TItemAddressing::Macros, "m0", 10);
    d.Add(TItemAddressing::Macros, "m1", 11);
    d.Add(TItemAddressing::Macros, "pmenu", 12);
    d.Add(TItemAddressing::Messages, "t0", 5);
    d.Add(TItemAddressing::Messages, "t1", 7);
    d.Add(TItemAddressing::Graphics, "g0", 40);
    d.Add(TItemAddressing::Graphics, "g1", 41);
    d.Attach(a);
    a.PreloadCaches();

    // Settings off: numbers (plus offset) are positions.
    EXPECT_EQ(a.ResolveStoredMacro(1, ""), 1);
    a.SetOffset(TItemAddressing::Macros, 1);
    EXPECT_EQ(a.ResolveStoredMacro(1, ""), 2);
    a.SetPrefix(TItemAddressing::Macros, "p");
    EXPECT_EQ(a.ResolveStoredMacro(TItemAddressing::Named, "menu"), 2);
    EXPECT_EQ(a.ResolveStoredMacro(TItemAddressing::Named, "nothing"), TItemAddressing::NotFound);
    EXPECT_EQ(a.ResolveGraphic(1, ""), 1);

    // Settings on: numbers are the items' own.
    const uint8_t settings[4] = {1, 0, 1, 0};
    a.SetLookupSettings(settings);
    a.SetOffset(TItemAddressing::Macros, 0);
    EXPECT_EQ(a.ResolveStoredMacro(11, ""), 1);
    EXPECT_EQ(a.ResolveStoredMacro(1, ""), TItemAddressing::NotFound);
    EXPECT_EQ(a.ResolveGraphic(41, ""), 1);
    a.SetOffset(TItemAddressing::Graphics, 1);
    EXPECT_EQ(a.ResolveGraphic(40, ""), 1);

    // Messages: a stored reference uses the offset and looks up by setting.
    a.SetOffset(TItemAddressing::Messages, 2);
    EXPECT_EQ(a.ResolveStoredMessage(TItemAddressing::Named, "t1"), 1);
    EXPECT_EQ(a.ResolveStoredMessage(5, ""), 7);
}
