// The firmware's image check and directory over images in a memory window:
// hand-made kinds and damages, images from the flash image compiler, and
// reads that would leave the flash window.
#include "image_compiler/ImageCompiler.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "simulator_plugin/firmware/BuiltinSetup.h"
#include "simulator_plugin/firmware/FlashImage.h"
#include "simulator_plugin/firmware/ModelConstants.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace simfw;

namespace {

constexpr uint32_t kBase = 0x60100000;

void Put32(std::vector<uint8_t> &m, uint32_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        m[at + i] = uint8_t(v >> (8 * i));
}
void Put16(std::vector<uint8_t> &m, uint32_t at, uint16_t v)
{
    m[at] = uint8_t(v);
    m[at + 1] = uint8_t(v >> 8);
}

// A flash window of `size` bytes over `memory`.
struct Window {
    std::vector<uint8_t> memory;
    TAddressMap map;
    explicit Window(uint32_t size, uint8_t fill = 0xFF) : memory(size, fill)
    {
        map.SetWindow(TAddressMap::Flash, kBase, size, memory.data(), false);
    }
};

// Makes the sum of the image's first `length` bytes 0 through byte 7.
void Seal(Window &w, uint32_t length)
{
    w.memory[7] = 0;
    uint8_t sum = 0;
    for (uint32_t i = 0; i < length; ++i)
        sum = uint8_t(sum + w.memory[i]);
    w.memory[7] = uint8_t(256 - sum);
}

// An image of `kind` and `length` bytes at the window start, its sum made 0.
void MakeImage(Window &w, uint8_t kind, uint32_t length)
{
    std::fill(w.memory.begin(), w.memory.begin() + length, uint8_t(0x11));
    std::memcpy(w.memory.data(), "lpvy", 4);
    w.memory[4] = 20;
    w.memory[5] = 1;
    w.memory[6] = kind;
    w.memory[7] = 0;
    Put32(w.memory, 8, kBase);
    Put32(w.memory, 12, kBase + length - 4);
    std::memcpy(w.memory.data() + length - 4, "lpvy", 4);
    Seal(w, length);
}

} // namespace

TEST(FirmwareImage, CheckTable)
{
    struct Case {
        const char *what;
        uint8_t kind;
        bool full;
        std::function<void(std::vector<uint8_t> &)> damage;
        uint8_t result;
    } cases[] = {
        {"erased", 0, false, [](std::vector<uint8_t> &m) { std::fill(m.begin(), m.end(), 0xFF); }, 0},
        {"kind 1, nothing else", 1, true, [](std::vector<uint8_t> &m) { Put32(m, 12, 0); }, 1},
        {"kind 4 sound", 4, true, nullptr, 4},
        {"kind 4 damaged, quick", 4, false, [](std::vector<uint8_t> &m) { m[500] ^= 1; }, 4},
        {"kind 4 damaged, full", 4, true, [](std::vector<uint8_t> &m) { m[500] ^= 1; }, 0},
        {"kind 2 bad sum, quick", 2, false, [](std::vector<uint8_t> &m) { m[500] ^= 1; }, 0},
        {"end equal to start", 4, false, [](std::vector<uint8_t> &m) {
             Put32(m, 12, kBase);
             std::memcpy(m.data(), "lpvy", 4);
         }, 0},
        {"end below start", 4, false, [](std::vector<uint8_t> &m) { Put32(m, 8, kBase + 0x2000); }, 0},
        {"yvpl trailer", 4, false, [](std::vector<uint8_t> &m) { std::memcpy(m.data() + 0x1000 - 4, "yvpl", 4); }, 0},
        {"end outside the window", 4, false, [](std::vector<uint8_t> &m) { Put32(m, 12, kBase + 0x20000); }, 0},
        {"start outside the window, quick", 4, false, [](std::vector<uint8_t> &m) { Put32(m, 8, 0x1000); }, 4},
        {"start outside the window, full", 4, true, [](std::vector<uint8_t> &m) { Put32(m, 8, 0x1000); }, 0},
        {"start left at 0, quick", 4, false, [](std::vector<uint8_t> &m) { Put32(m, 8, 0); }, 4},
        {"kind 2 with start outside the window", 2, false, [](std::vector<uint8_t> &m) { Put32(m, 8, 0x1000); }, 0},
        {"end at a host-sized address", 4, false, [](std::vector<uint8_t> &m) { Put32(m, 12, 0xFFFFFFFE); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Window w(0x10000);
        if (c.kind)
            MakeImage(w, c.kind, 0x1000);
        if (c.damage)
            c.damage(w.memory);
        EXPECT_EQ(CheckFlashImage(w.map, kBase, c.full), c.result);
    }
    // The image must begin inside the window.
    Window w(0x10000);
    MakeImage(w, 4, 0x1000);
    EXPECT_EQ(CheckFlashImage(w.map, kBase + 0xFFF0, false), 0);
    EXPECT_EQ(CheckFlashImage(w.map, 0x10, false), 0);
}

TEST(FirmwareImage, DirectoryAndSetupValues)
{
    Window w(0x10000);
    MakeImage(w, 4, 0x2000);
    // Setup: one table at 0x400; macros: 3 entries at 0x800; fonts: one
    // 56-byte entry at 0xA00.
    Put32(w.memory, 135, kBase + 0x400);
    Put16(w.memory, 139, 374);
    Put16(w.memory, 141, 1);
    Put32(w.memory, 135 + 3 * 8, kBase + 0x800);
    Put16(w.memory, 135 + 3 * 8 + 4, 42);
    Put16(w.memory, 135 + 3 * 8 + 6, 3);
    Put32(w.memory, 135 + 2 * 8, kBase + 0xA00);
    Put16(w.memory, 135 + 2 * 8 + 4, 56);
    Put16(w.memory, 135 + 2 * 8 + 6, 1);
    w.memory[0x400 + 5] = 0x42; // contrast
    for (int i = 0; i < 56; ++i)
        w.memory[0xA00 + i] = uint8_t(i + 1);
    Put32(w.memory, 0x800 + 42 + 34, kBase + 0x1000);
    Put16(w.memory, 0x800 + 42 + 38, 7);
    Seal(w, 0x2000);

    TImageDirectory d;
    d.Reset(kBase);
    ASSERT_TRUE(d.Check(w.map));
    uint8_t builtin1[374] = {}, builtin2[374] = {};
    builtin2[5] = 0x77;
    EXPECT_EQ(*d.SetupBytes(w.map, 1, 5, 1, builtin1), 0x42);
    // One table only: setup 2 comes from the built-in second table.
    EXPECT_EQ(*d.SetupBytes(w.map, 2, 5, 1, builtin2), 0x77);
    EXPECT_EQ(d.SetupCount(), 1u);
    EXPECT_EQ(d.Count(TImageDirectory::Macros), 3u);
    EXPECT_NE(d.ItemEntry(w.map, TImageDirectory::Macros, 2), nullptr);
    EXPECT_EQ(d.ItemEntry(w.map, TImageDirectory::Macros, 3), nullptr); // number = count
    uint32_t address = 0;
    uint16_t length = 0;
    ASSERT_TRUE(d.ItemText(w.map, TImageDirectory::Macros, 1, address, length));
    EXPECT_EQ(address, kBase + 0x1000);
    EXPECT_EQ(length, 7);
    uint8_t font[60];
    ASSERT_TRUE(d.FontEntry(w.map, 0, font));
    EXPECT_EQ(font[55], 56);
    for (int i = 56; i < 60; ++i)
        EXPECT_EQ(font[i], 0) << i;

    // A setup entry size other than 374 leaves the setup ignored, the rest used.
    Put16(w.memory, 139, 370);
    d.Reset(kBase);
    ASSERT_TRUE(d.Check(w.map));
    EXPECT_EQ(d.Count(TImageDirectory::Macros), 3u);
    EXPECT_EQ(*d.SetupBytes(w.map, 1, 5, 1, builtin1), 0);
    // A setup table outside flash gives the built-in values, never other memory.
    Put16(w.memory, 139, 374);
    Put32(w.memory, 135, 0x1000);
    d.Reset(kBase);
    d.Check(w.map);
    EXPECT_EQ(*d.SetupBytes(w.map, 1, 5, 1, builtin1), 0);
    // No valid image: nothing from any directory.
    std::fill(w.memory.begin(), w.memory.end(), 0xFF);
    d.Reset(kBase);
    EXPECT_FALSE(d.Check(w.map));
    EXPECT_EQ(d.ItemEntry(w.map, TImageDirectory::Macros, 0), nullptr);
    EXPECT_FALSE(d.FontEntry(w.map, 0, font));
}

TEST(FirmwareImage, ModelFlashWindowsMatchTheProjectModel)
{
    const struct {
        const TModelConstants *model;
        int id;
    } builds[] = {{&kModelQKM7550, 55}, {&kModelQKT6390, 39}, {&kModelQKT6380, 38}, {&kModelQKT6350, 35}};
    for (const auto &b : builds) {
        uint32_t base = 0;
        const uint32_t size = GetFlashLayout(TEEProm::GetFamily(b.id), b.id, base);
        EXPECT_EQ(b.model->flashBase, base) << b.model->modelName;
        EXPECT_EQ(b.model->flashSize, size) << b.model->modelName;
    }
}

TEST(FirmwareImage, CompiledImagesCheckAsProjects)
{
    vylatest::AnsweringUserInteraction ui;
    TDevice device;
    TEEProm project(device, true);
    device.SetProjectModel(55);
    project.graphics.push_back(imagetest::MakeGraphic("picture", 2, 30, 30));
    project.GraphicCount = 1;
    project.macros.push_back(imagetest::MakeItem("start", "", {'\'', 0}));
    project.MacroCount = 1;
    ASSERT_TRUE(Compile(project, TCompileContext::For(project), false, false, true));
    Window w(0x100000);
    std::memcpy(w.memory.data(), project.flash_buffer.get(), project.compiled_size);
    TImageDirectory d;
    d.Reset(kBase);
    // The compiler leaves the start field at 0: the quick check, which is
    // what the directories ask, takes the image all the same.
    const uint32_t start = uint32_t(w.memory[8]) | (uint32_t(w.memory[9]) << 8) | (uint32_t(w.memory[10]) << 16) |
                           (uint32_t(w.memory[11]) << 24);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(CheckFlashImage(w.map, kBase, false), 4);
    EXPECT_TRUE(d.Check(w.map));
    EXPECT_EQ(d.Count(TImageDirectory::Macros), 1u);
    // A full check never sums from outside the window.
    EXPECT_EQ(CheckFlashImage(w.map, kBase, true), 0);
}
