#pragma once
// Stored graphics of the flash image and the eight animation slots.
//
// One routine, DrawSource, puts every picture on the display: still
// graphics, animation frames, pieces of slot backgrounds and fill patterns.
// Entries, frame tables, palettes and bitmaps are read through the
// firmware's address map only; the whole bitmap a drawing needs is checked
// before its first pixel is written, so a graphic whose data leave every
// window draws nothing and answers 1011.
#include "simulator_plugin/display/Shapes.h"

#include <cstdint>
#include <vector>

namespace simfw {

class TFirmware;
class TDisplayModel;

struct TRect {
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
};

// a minus b as up to four rectangles: top band, left band, right band,
// bottom band. Without overlap (or with an empty b) the result is a alone.
int RectangleDifference(const TRect &a, const TRect &b, TRect out[4]);

// A graphic entry as the image stores it (55 bytes, little-endian).
struct TGraphicEntry {
    uint16_t index = 0xFFFF; // position in the image's graphic table
    char name[32] = {};
    uint16_t number = 0; // the u16 at byte 32
    uint32_t data = 0, palette = 0;
    uint16_t transparent = 0;
    uint8_t flags = 0;
    uint16_t width = 0, height = 0;
    bool Animated() const { return flags & 0x01; }
    bool Disabled() const { return flags & 0x80; }
};

// One 27-byte frame record of an animated graphic.
struct TFrameRecord {
    uint32_t bitmap = 0, palette = 0;
    uint16_t transparent = 0;
    uint8_t flags = 0;
    uint16_t width = 0, height = 0, left = 0, top = 0, delay = 0;
    // The previous frame's area is to be restored before this one.
    bool RestoresBackground() const { return flags & 0x40; }
    TRect Rect() const { return TRect{left, top, width, height}; }
};

class TGraphics {
public:
    explicit TGraphics(TFirmware &firmware);

    // A part of a graphic's source (x, y, width, height), for gA, slot
    // backgrounds and patterns.
    struct TPart {
        int32_t x = 0, y = 0, w = 0, h = 0;
    };

    // --- reading the image ---
    // 0, or 1011 when the image has no graphic at that place.
    uint16_t ReadGraphicEntry(uint16_t index, TGraphicEntry &entry) const;
    // 0, 1011 (table outside the image) or 1013 (frame >= count).
    uint16_t ReadFrame(const TGraphicEntry &entry, uint16_t frame, TFrameRecord &out) const;
    uint16_t ReadFrameHeader(const TGraphicEntry &entry, uint16_t &count, uint16_t &repetitions) const;

    // --- drawing ---
    // Frame `frame` of the graphic (the still picture for a still one) at
    // the cursor of the current area; `part` cuts the source, `tile`
    // repeats it over the part's size. 0 or the error; nothing is drawn on
    // an error. The cursor stays where it is.
    uint16_t DrawGraphic(const TGraphicEntry &entry, uint16_t frame, const TPart *part, bool tile,
                         bool animation = false);
    // The drawing commands' entry (G, gA, and the text output's ESC { G):
    // graphic `index` (already resolved to its place in the image's table),
    // bracketed by BeginDraw/EndDraw, in the terminal viewport turned by
    // the text/graphic orientation when `rotated`; the cursor is back where
    // it was afterwards. 0 or the error (1011, 1013, 1002, 1003, 1053).
    uint16_t DrawGraphicAtCursor(uint16_t index, uint16_t frame, bool rotated, const TPart *part = nullptr);
    // CGA: 0, 1007 (width above the area's), 1008 (height).
    uint16_t SetAlignmentBox(uint8_t flags, uint32_t width, uint32_t height);
    // The 41 bytes between the acknowledges of C?G.
    uint16_t GraphicInformation(uint16_t index, uint8_t out[41]) const;
    // Fill style kind 2: the graphic tiled over (x, y, w, h) from its
    // top-left corner, with the graphics zoom when `zoomed`; with `spans`
    // only the shape's columns of each row. A start left of or above the
    // area is clipped and the source follows the clipped start.
    uint16_t PatternFill(uint16_t index, int32_t x, int32_t y, int32_t w, int32_t h, bool zoomed = true,
                         const TShapeSpans *spans = nullptr);
    // A screen's stored picture, given by its 55-byte description, through
    // the drawing routine: source (sx, sy, w, h) at (x, y) of the current
    // area, unzoomed and without colour effects; read through the address
    // map like every graphic.
    uint16_t DrawScreenPicture(const uint8_t *description, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w,
                               int32_t h);
    // The palette buffer is taken as unknown (a new image, a cleared buffer).
    void ForgetPalette() { paletteAddress = 0; paletteLoaded = false; }

    // --- animation slots ---
    static constexpr int kSlotCount = 8;
    // One g command: op is the command's last letter ('L', 'B', 'N' (gbN),
    // 'C' (gbC), 'G' (gbG), 'F' (gbF), 'S' (gbS), 'E', 'e', 'f' (gF), 'K',
    // 'k', 'M', 'R', 'T' (gS)); values as the command carries them.
    uint16_t SlotCommand(char op, uint32_t slot, const uint32_t *values, const char *name);
    // Load (gL) with an already resolved graphic.
    uint16_t LoadSlot(uint32_t slot, uint16_t index);
    uint16_t SlotBackgroundGraphic(uint32_t slot, uint32_t x, uint32_t y, uint16_t index);
    // One scheduler call on the firmware thread, once per 10 ms tick.
    void AnimationTick();
    void CountTick() { ++ticks; }
    uint32_t Ticks() const { return ticks; }

    // Test window: the tests look inside through these; the program does not call them.
    bool AlignmentSet() const { return alignFlags & 0x80; }
    void SetTicks(uint32_t value) { ticks = value; }

    void EnableScheduler(bool on) { schedulerEnabled = on; }
    // Every slot empty (cold start, a new image).
    void ClearAllSlots();
    // When `viewport` is a screen's full-screen viewport (0 or 10..17):
    // every slot loaded on the current drawing screen stops. Any other
    // viewport: nothing happens.
    void StopScreenSlots(uint8_t viewport);

    struct TSlot {
        bool loaded = false;
        uint8_t state = 0; // 0 stopped, 1 forwards, 2 backwards
        bool inverse = false;
        TGraphicEntry entry;
        uint16_t x = 0, y = 0;
        uint16_t frameCount = 0, current = 0;
        uint32_t due = 0;
        uint16_t repetitions = 0, runsDone = 0;
        uint8_t screen = 8;
        char background = 'N';
        uint16_t backgroundValue = 0;
        uint16_t backgroundX = 0, backgroundY = 0;
        TGraphicEntry backgroundEntry; // 'G'
        uint16_t stopFrame = 0xFFFF;
        uint16_t previous = 0xFFFF;
        TRect previousRect;
        bool drawn = false;
        uint32_t framesDrawn = 0;
    };
    const TSlot &Slot(int n) const { return slotTable[n & 7]; }

private:
    // A picture as the drawing routine needs it.
    struct TSource {
        uint32_t bitmap = 0, palette = 0;
        int mode = 0;
        bool transparentOn = false;
        uint16_t transparent = 0;
        int32_t width = 0, height = 0;
        bool plain = false; // no colour effects (screen pictures)
    };
    static TSource FromEntry(const TGraphicEntry &entry);
    static TSource FromFrame(const TFrameRecord &frame);
    uint16_t DrawSource(const TSource &source, int32_t ox, int32_t oy, const TPart *part, bool tile, int32_t zoom,
                        bool align);
    uint16_t LoadPalette(uint32_t address);
    // Moves the origin by the alignment box; with a crop (gA's part) an
    // image larger than the box moves its source start instead and is cut
    // to the box.
    void ApplyAlignment(int64_t width, int64_t height, int32_t &ox, int32_t &oy, int32_t zoom = 1,
                        int32_t *cropX = nullptr, int32_t *cropY = nullptr, int32_t *cropW = nullptr,
                        int32_t *cropH = nullptr);

    uint16_t SlotOp(char op, TSlot &s, uint8_t n, const uint32_t *v);
    void AdvanceFrame(TSlot &s);
    uint16_t DrawSlotFrame(uint8_t n);
    void RestoreSlotBackground(TSlot &s, bool whole, const TRect &exclude);
    void RestorePiece(TSlot &s, const TRect &piece);

    TFirmware &fw;
    TDisplayModel &d;
    uint16_t palette[256] = {};
    uint32_t paletteAddress = 0;
    bool paletteLoaded = false;
    uint8_t alignFlags = 0;
    uint32_t alignWidth = 0, alignHeight = 0;
    std::vector<uint16_t> sourceRow, outRow;
    // The row a screen background ('S') is restored through.
    std::vector<uint16_t> backgroundRow;
    std::vector<uint8_t> outMask, opaque;
    // The shape a pattern fill keeps to while it draws.
    const TShapeSpans *spanLimit = nullptr;

    TSlot slotTable[kSlotCount];
    bool schedulerEnabled = true;
    uint8_t nextSlot = 0;
    uint32_t ticks = 0;
};

} // namespace simfw
