#pragma once
// Frame comparison for the display tests: goldens are built in logical
// coordinates of an orientation and compared pixel by pixel with the frame
// buffer in the SDRAM. A mismatch names the first differing pixel and the
// count; expected, actual and difference pictures go to the build tree's
// test-output/ folder on failure, and always with VYLA_TEST_PNG=1.
#include "FirmwareFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace simtest {

// Logical (x, y) of orientation o on a native W x H buffer.
inline void LogicalToNative(int o, int w, int h, int x, int y, int &nx, int &ny)
{
    switch (o & 3) {
    case 0:
        nx = x;
        ny = y;
        break;
    case 1:
        nx = y;
        ny = h - 1 - x;
        break;
    case 2:
        nx = w - 1 - x;
        ny = h - 1 - y;
        break;
    default:
        nx = w - 1 - y;
        ny = x;
        break;
    }
}

// A native frame with logical access.
struct TFrame {
    int width = 0, height = 0; // native
    int orientation = 0;
    std::vector<uint16_t> pixels;

    TFrame() = default;
    TFrame(int w, int h, int o, uint16_t fill) : width(w), height(h), orientation(o), pixels(size_t(w) * h, fill) {}

    int LogicalWidth() const { return (orientation & 1) ? height : width; }
    int LogicalHeight() const { return (orientation & 1) ? width : height; }
    uint16_t &Native(int x, int y) { return pixels[size_t(y) * width + x]; }
    uint16_t Native(int x, int y) const { return pixels[size_t(y) * width + x]; }
    uint16_t &At(int x, int y)
    {
        int nx, ny;
        LogicalToNative(orientation, width, height, x, y, nx, ny);
        return Native(nx, ny);
    }
    uint16_t At(int x, int y) const { return const_cast<TFrame *>(this)->At(x, y); }
    void FillLogical(int x, int y, int w, int h, uint16_t colour)
    {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                if (i >= 0 && j >= 0 && i < LogicalWidth() && j < LogicalHeight())
                    At(i, j) = colour;
    }
};

// The buffer at SDRAM offset as a frame of the rig's current geometry.
inline TFrame ReadFrame(TFirmwareRig &rig, uint32_t offset = 0)
{
    simfw::TDisplayModel &d = rig.firmware.Display();
    TFrame frame(int(d.NativeWidth()), int(d.NativeHeight()), d.DisplayOrientation(), 0);
    std::memcpy(frame.pixels.data(), rig.sdram.data() + offset, frame.pixels.size() * 2);
    return frame;
}

inline QString TestOutputFolder()
{
#ifdef VYLA_TEST_OUTPUT_DIR
    return QStringLiteral(VYLA_TEST_OUTPUT_DIR);
#else
    return QDir::currentPath() + QStringLiteral("/test-output");
#endif
}

inline void SaveFramePictures(const std::string &name, const TFrame &expected, const TFrame &actual)
{
    QDir().mkpath(TestOutputFolder());
    auto picture = [](const TFrame &f) {
        QImage image(f.width, f.height, QImage::Format_RGB16);
        for (int y = 0; y < f.height; ++y)
            std::memcpy(image.scanLine(y), f.pixels.data() + size_t(y) * f.width, size_t(f.width) * 2);
        return image;
    };
    QImage difference(expected.width, expected.height, QImage::Format_RGB16);
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            difference.setPixel(x, y, expected.Native(x, y) == actual.Native(x, y) ? qRgb(0, 0, 0) : qRgb(255, 0, 255));
    const QString base = TestOutputFolder() + QLatin1Char('/') + QString::fromStdString(name);
    picture(expected).save(base + QStringLiteral("-expected.png"));
    picture(actual).save(base + QStringLiteral("-actual.png"));
    difference.save(base + QStringLiteral("-difference.png"));
}

inline ::testing::AssertionResult FramesEqual(const TFrame &expected, const TFrame &actual, const std::string &name)
{
    const char *always = std::getenv("VYLA_TEST_PNG");
    const bool keep = always != nullptr && std::string(always) == "1";
    if (expected.width != actual.width || expected.height != actual.height) {
        return ::testing::AssertionFailure() << name << ": size " << actual.width << "x" << actual.height
                                             << ", expected " << expected.width << "x" << expected.height;
    }
    size_t count = 0;
    int fx = -1, fy = -1;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            if (expected.Native(x, y) != actual.Native(x, y)) {
                if (count++ == 0) {
                    fx = x;
                    fy = y;
                }
            }
    if (keep || count != 0)
        SaveFramePictures(name, expected, actual);
    if (count == 0)
        return ::testing::AssertionSuccess();
    // The first differing pixel, also in logical coordinates.
    int lx = -1, ly = -1;
    for (int y = 0; y < expected.LogicalHeight() && lx < 0; ++y)
        for (int x = 0; x < expected.LogicalWidth(); ++x) {
            int nx, ny;
            LogicalToNative(expected.orientation, expected.width, expected.height, x, y, nx, ny);
            if (nx == fx && ny == fy) {
                lx = x;
                ly = y;
                break;
            }
        }
    std::ostringstream text;
    text << name << ": " << count << " pixels differ; first at native (" << fx << ", " << fy << ") = logical (" << lx
         << ", " << ly << "): expected 0x" << std::hex << expected.Native(fx, fy) << ", actual 0x"
         << actual.Native(fx, fy);
    return ::testing::AssertionFailure() << text.str();
}

// A command frame: 0xAA, the letters, the argument bytes (0xAA doubled).
inline Bytes Cmd(const std::string &letters, std::initializer_list<int> args = {})
{
    Bytes out;
    out.reserve(1 + letters.size() + 2 * args.size());
    out.push_back(0xAA);
    for (char letter : letters)
        out.push_back(uint8_t(letter));
    for (int v : args) {
        out.push_back(uint8_t(v));
        if (uint8_t(v) == 0xAA)
            out.push_back(0xAA);
    }
    return out;
}

// Big-endian word arguments spelt as two bytes.
#define W16(v) (((v) >> 8) & 0xFF), ((v)&0xFF)

} // namespace simtest
