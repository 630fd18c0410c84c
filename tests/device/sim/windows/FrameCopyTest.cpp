// The frame copy into the display image: orientations, the brightness
// table of the simulated backlight, dimming, and the pacing of copies.
#include "device/sim/windows/FrameCopy.h"
#include "device/sim/windows/SimUpdateThread.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <vector>

namespace {

// A 3 by 2 panel: firmware rows {1, 2, 3} and {4, 5, 6}.
const uint16_t kPanel[6] = {1, 2, 3, 4, 5, 6};

std::vector<uint16_t> Copy(int orientation, const uint16_t *table, int extraStride = 0)
{
    const bool turned = orientation & 1;
    const int w = turned ? 2 : 3;
    const int h = turned ? 3 : 2;
    const int stride = w + extraStride;
    std::vector<uint16_t> out(size_t(stride * h), 0xEEEE);
    CopyFrame(kPanel, out.data(), stride * 2, TFrameGeometry{w, h, orientation}, table);
    std::vector<uint16_t> packed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            packed.push_back(out[size_t(y * stride + x)]);
    return packed;
}

} // namespace

TEST(SimFrameCopy, OrientationsTurnTheFrame)
{
    const struct {
        int orientation;
        std::vector<uint16_t> shown; // rows of the shown image
    } cases[] = {
        {0, {1, 2, 3, 4, 5, 6}},
        // Firmware row 0, column 0 at the top row's right end.
        {1, {4, 1, 5, 2, 6, 3}},
        {2, {6, 5, 4, 3, 2, 1}},
        // ... and at the bottom row's left end.
        {3, {3, 6, 2, 5, 1, 4}},
    };
    // The identity table goes the per-pixel way; without a table orientation
    // 0 is a block copy per row. Both give the same picture, also with
    // padded destination rows.
    std::vector<uint16_t> identity(65536);
    for (size_t i = 0; i < identity.size(); ++i)
        identity[i] = uint16_t(i);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.orientation);
        EXPECT_EQ(Copy(c.orientation, nullptr), c.shown);
        EXPECT_EQ(Copy(c.orientation, identity.data()), c.shown);
        EXPECT_EQ(Copy(c.orientation, nullptr, 3), c.shown);
    }
    // Orientation 1, firmware pixel (0, 0) = 1: top right.
    EXPECT_EQ(Copy(1, nullptr)[1], 1);
    // Orientation 3: bottom left.
    EXPECT_EQ(Copy(3, nullptr)[4], 1);
}

TEST(SimFrameCopy, TiledTurnsMatchThePixelRule)
{
    // Larger than a tile and not a multiple of it, with padded rows.
    const int W = 70, H = 45;
    std::vector<uint16_t> source(size_t(W * H));
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint16_t(i * 40503u + 17);
    TBrightnessTable table;
    table.SetBrightness(-40);
    for (int orientation = 0; orientation < 4; ++orientation) {
        for (const uint16_t *lookup : {static_cast<const uint16_t *>(nullptr), table.Table()}) {
            const bool turned = orientation & 1;
            const int w = turned ? H : W, h = turned ? W : H, stride = w + 5;
            std::vector<uint16_t> out(size_t(stride * h), 0);
            CopyFrame(source.data(), out.data(), stride * 2, TFrameGeometry{w, h, orientation}, lookup);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    size_t from = 0;
                    switch (orientation) {
                    case 0: from = size_t(y * w + x); break;
                    case 1: from = size_t((w - 1 - x) * h + y); break;
                    case 2: from = size_t((h - 1 - y) * w + (w - 1 - x)); break;
                    case 3: from = size_t(x * h + (h - 1 - y)); break;
                    }
                    const uint16_t expected = lookup != nullptr ? lookup[source[from]] : source[from];
                    ASSERT_EQ(out[size_t(y * stride + x)], expected) << orientation << " " << x << "," << y;
                }
        }
    }
}

TEST(SimFrameCopy, ChannelsGiveTheTablesPixels)
{
    // Every offset class (off, darker, brighter, unchanged), every turn,
    // sizes around the blocks and the 32-pixel runs (turned: whole runs
    // with rows or columns left over, and none left over), padded rows.
    const struct {
        int w, h;
    } sizes[] = {{70, 45}, {33, 7}, {1, 1}, {64, 40}, {96, 64}, {16, 33}, {7, 96}};
    TBrightnessTable table;
    for (int offset : {-256, -185, -40, -1, 0, 1, 100, 255}) {
        table.SetBrightness(offset);
        for (const auto &size : sizes) {
            std::vector<uint16_t> source(size_t(size.w * size.h));
            for (size_t i = 0; i < source.size(); ++i)
                source[i] = uint16_t(i * 40503u + uint32_t(offset));
            for (int orientation = 0; orientation < 4; ++orientation) {
                const bool turned = orientation & 1;
                const int w = turned ? size.h : size.w, h = turned ? size.w : size.h, stride = w + 3;
                std::vector<uint16_t> expected(size_t(stride * h), 0xEEEE), actual = expected;
                CopyFrame(source.data(), expected.data(), stride * 2, TFrameGeometry{w, h, orientation}, table.Table());
                CopyFrameWithBrightness(source.data(), actual.data(), stride * 2, TFrameGeometry{w, h, orientation},
                                        table);
                EXPECT_EQ(actual, expected) << offset << " " << size.w << "x" << size.h << " " << orientation;
            }
        }
    }
}

TEST(SimFrameCopy, BrightnessTableAndDimming)
{
    TBrightnessTable table;
    EXPECT_EQ(table.Table(), nullptr); // 0: unchanged
    table.SetBrightness(-256);
    ASSERT_NE(table.Table(), nullptr);
    for (uint32_t v : {0x0000u, 0x1234u, 0xFFFFu})
        EXPECT_EQ(table.Table()[v], 0);
    EXPECT_EQ(table.SetBrightness(-300), -255);
    table.SetBrightness(-185);
    EXPECT_EQ(table.Table()[0xFFFF], 0x4A49);
    EXPECT_EQ(table.Table()[0x0000], 0x0000);
    EXPECT_EQ(table.SetBrightness(300), 255);
    EXPECT_EQ(table.Table()[0x0000], 0xFFFF);
    // An unchanged offset builds nothing.
    const int builds = table.BuildCount();
    table.SetBrightness(255);
    EXPECT_EQ(table.BuildCount(), builds);
    table.SetBrightness(0);
    EXPECT_EQ(table.Table(), nullptr);

    const struct {
        int dimming, offset;
    } cases[] = {{0, 0}, {-1, -2}, {-255, -185}, {-256, -256}, {-300, -256}, {5, 0}, {-128, -22}};
    for (const auto &c : cases)
        EXPECT_EQ(DimmingToBrightness(c.dimming), c.offset) << c.dimming;
}

namespace {

struct PacingRig {
    qint64 now = 1000;
    TSimUpdateThread refresh{nullptr, [this] { return now; }};
    QImage image{3, 2, QImage::Format_RGB16};
    std::vector<uint8_t> memory = std::vector<uint8_t>(64, 0);
    uint64_t offset = 0;

    PacingRig()
    {
        std::memcpy(memory.data(), kPanel, sizeof kPanel);
        image.fill(Qt::white);
        refresh.Source = [this](uint64_t bytes) -> const uint8_t * {
            return offset + bytes <= memory.size() ? memory.data() + offset : nullptr;
        };
        refresh.SetGeometry(&image, 0);
        refresh.SetEnabled(true);
    }
    uint16_t Pixel(int x, int y) const { return reinterpret_cast<const uint16_t *>(image.constScanLine(y))[x]; }
};

} // namespace

TEST(SimUpdateThread, PacesCopiesAndCarriesOutTheLastRequest)
{
    PacingRig rig;
    rig.refresh.RequestRefresh();
    EXPECT_EQ(rig.refresh.CopyCount(), 1);
    EXPECT_EQ(rig.Pixel(2, 1), 6);
    // A burst within the gap: no copy until it ends, then exactly one.
    for (int i = 0; i < 15; ++i) {
        rig.now += 1;
        rig.refresh.RequestRefresh();
    }
    EXPECT_EQ(rig.refresh.CopyCount(), 1);
    EXPECT_TRUE(rig.refresh.RefreshPending());
    rig.refresh.GapEnded(); // too early: still 15 ms after the copy
    EXPECT_EQ(rig.refresh.CopyCount(), 1);
    rig.now += 1;
    rig.memory[0] = 9; // the firmware drew meanwhile
    rig.refresh.GapEnded();
    EXPECT_EQ(rig.refresh.CopyCount(), 2);
    EXPECT_EQ(rig.Pixel(0, 0), 9);
    EXPECT_FALSE(rig.refresh.RefreshPending());
    // After the gap a request copies at once.
    rig.now += 16;
    rig.refresh.RequestRefresh();
    EXPECT_EQ(rig.refresh.CopyCount(), 3);

    // Disabled: nothing; shut down: nothing ever again.
    rig.now += 100;
    rig.refresh.SetEnabled(false);
    rig.refresh.RequestRefresh();
    EXPECT_EQ(rig.refresh.CopyCount(), 3);
    rig.refresh.SetEnabled(true);
    rig.refresh.Shutdown();
    rig.refresh.SetEnabled(true);
    rig.refresh.RequestRefresh();
    EXPECT_FALSE(rig.refresh.CopyFrame());
    EXPECT_EQ(rig.refresh.CopyCount(), 3);
}

TEST(SimUpdateThread, CopiesNothingWithoutSourceImageOrRoom)
{
    PacingRig rig;
    // A frame that would end past the memory.
    rig.offset = 60;
    EXPECT_FALSE(rig.refresh.CopyFrame());
    EXPECT_EQ(rig.Pixel(0, 0), 0xFFFF);
    rig.offset = 0;
    rig.refresh.Source = nullptr;
    EXPECT_FALSE(rig.refresh.CopyFrame());
    rig.refresh.Source = [&rig](uint64_t) { return rig.memory.data(); };
    QImage none;
    rig.refresh.SetGeometry(&none, 0);
    EXPECT_FALSE(rig.refresh.CopyFrame());
    rig.refresh.SetGeometry(nullptr, 0);
    EXPECT_FALSE(rig.refresh.CopyFrame());
    EXPECT_EQ(rig.refresh.CopyCount(), 0);

    // Dimming applies through the table while backlight simulation is on.
    rig.refresh.SetGeometry(&rig.image, 0);
    rig.refresh.SetBrightness(-256);
    EXPECT_TRUE(rig.refresh.CopyFrame());
    EXPECT_EQ(rig.Pixel(2, 1), 0);
    rig.refresh.SetSimulateBacklight(false);
    EXPECT_TRUE(rig.refresh.CopyFrame());
    EXPECT_EQ(rig.Pixel(2, 1), 6);
}
