#pragma once
// Bringing the firmware's frame buffer onto the screen: the brightness
// table of the simulated backlight and the turned copy into the display
// image. Pure functions, used on the GUI thread only.
#include <cstdint>
#include <vector>

// RGB565 -> RGB565 after adding a brightness offset to each channel.
class TBrightnessTable {
public:
    TBrightnessTable();
    // -256 selects all black; otherwise clamped to -255..255. Rebuilds only
    // when the offset changed. Returns the offset taken.
    int SetBrightness(int offset);
    int Brightness() const { return brightness_; }
    // Null when pixels are copied unchanged (offset 0).
    const uint16_t *Table() const;

    // Test window: the tests look inside through these; the program does not call them.
    // How often the table was built (an unchanged offset builds nothing).
    int BuildCount() const { return builds_; }

    // The same mapping channel by channel, since each channel's new value
    // depends on that channel alone: red's 32 values, green's 64 and
    // blue's 32 in turn, each already at its place in the pixel. Null
    // where Table() is.
    const uint16_t *Channels() const;

private:
    int brightness_ = 0;
    int tableOffset_ = -1;
    int builds_ = 0;
    std::vector<uint16_t> table_;
    std::vector<uint16_t> black_;
    std::vector<uint16_t> channels_;
    std::vector<uint16_t> blackChannels_;
};

// The firmware's backlight dimming (-256 off .. 0 full) as a brightness
// offset: trunc(-2.8 * 100^(-value / 280)) for -255..-1, values clamped.
int DimmingToBrightness(int dimming);

struct TFrameGeometry {
    int width = 0;  // of the destination, as shown
    int height = 0;
    int orientation = 0; // quarter turns
};

// Copies one frame of width * height RGB565 pixels from the source (the
// firmware's rows) into the destination rows of the shown size, turned by
// the orientation and mapped through the table when one is given.
// Orientation 1 and 3: the source has `width` rows of `height` pixels.
void CopyFrame(const uint16_t *source, uint16_t *destination, int destinationStride, const TFrameGeometry &geometry,
               const uint16_t *table);
// The same through the brightness table's channels: the frame is turned,
// then its pixels mapped in place a row at a time, many at once where the
// processor can. The pixels equal CopyFrame's with brightness.Table().
void CopyFrameWithBrightness(const uint16_t *source, uint16_t *destination, int destinationStride,
                             const TFrameGeometry &geometry, const TBrightnessTable &brightness);
