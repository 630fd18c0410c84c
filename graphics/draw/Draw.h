#pragma once
// The drawing surface: turns controller pixel data into pixels of a 32-bit
// image and back. One instance in the program; the font page and the font
// engine borrow it for their own character images and bracket that with
// SaveState/RestoreState.
#include "graphics/draw/AColors.h"

#include <QImage>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

struct unifont_t;
struct graphic_qkt52xx_t;
struct palette_16bit_t;

// One decoded frame. Monochrome frames are Indexed8 with the table white,
// black; 8-bit frames Indexed8 with the palette's 256 colours; 16-bit
// frames Format_RGB16 holding the stored values unchanged.
struct TFrameBitmap {
    QImage bitmap;
    // Set when the frame has a transparent value and a pixel holds it;
    // every pixel showing transparentColor is then transparent.
    bool transparent = false;
    QRgb transparentColor = 0; // opaque (0xFF in the top byte)
};

// The 256 colours of a palette as an opaque colour table for Indexed8
// images, expanded exactly as TAColors::RGB565ToRGB24 does.
QList<QRgb> PaletteColorTable(const palette_16bit_t &palette);

// Finds the ink of a drawn character: source rows (sourceBits 1: rows of
// (w + 7) / 8 bytes, a 0 bit is ink; 32: 4 bytes a pixel), w and h; gives
// the first and last inked column and row. False without ink.
using TInkBoxCallback =
    std::function<bool(const uint8_t *source, size_t size, int32_t sourceBits, bool exactRows, int32_t w, int32_t h,
                       int32_t &left, int32_t &right, int32_t &top, int32_t &bottom, int32_t &width)>;

// A drawn character's ink without the image it was drawn on: a box at
// (Left, Top) of that image, Rows rows of Pitch bytes. Mono: a bit per
// pixel from the most significant bit, 1 where the 1-bit drawing has ink;
// otherwise a byte per pixel, the coverage 0..255 (255 minus the channel
// value of the white 32-bit drawing). The image is white outside the box.
struct TCharCoverage {
    const uint8_t *Bits = nullptr;
    int64_t Pitch = 0;
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Rows = 0;
    bool Mono = false;
};

class TDraw {
public:
    TDraw();
    ~TDraw();
    TDraw(const TDraw &) = delete;
    TDraw &operator=(const TDraw &) = delete;

    // Colours and bits per pixel.
    void SetBackgroundColor(TColor color);
    void SetForegroundColor(TColor color);
    void SetFrameColor(TColor color);
    // 1 to 4; any other value raises the step-count error and changes nothing.
    void SetBitsPerPixel(int bpp);

    // Cursor.
    static int GetPageCount(const QImage *image);
    int GetPageCount() const { return GetPageCount(Image); }
    void SetPage(uint16_t page);
    void SetColumn(uint16_t x);
    void SetRow(uint16_t y);

    // Raises "<caller>: Internal error - 32 bit color bitmap expected"
    // unless the image is a 32-bit image.
    static void CheckBitmap32(const QImage *image, const QString &caller);

    // Packs `length` pixels of the image's row into font row data of
    // BitsPerPixel bits a pixel; each pixel's value is the index of its
    // colour among the colour steps (0 for a colour that is none of them).
    void CreateRowData(const QImage *image, int row, uint8_t *buffer, int length) const;
    void CreateRowData(int row, uint8_t *buffer, int length) const { CreateRowData(Image, row, buffer, length); }

    // Draws one byte of a monochrome page as up to 8 vertical pixels (bit 0
    // at row 8 * page + rowOffset) and advances the column. Past the last
    // column nothing is drawn; a page past the last becomes the last one,
    // written back. rowLimit 0: no limit. Colours are RGB values.
    void WriteByte(QImage *image, uint16_t &column, uint16_t &page, uint8_t data, uint16_t rowOffset,
                   uint16_t rowLimit, bool transparent, uint32_t setColor, uint32_t clearColor);
    void WriteByteAtCursor(uint8_t data, uint16_t rowOffset, uint16_t rowLimit, bool transparent);

    // Fills a rectangle with BackgroundColor, or with Proof set with the
    // checker pattern tiled from the image's origin, so that neighbouring
    // fills join. An x at or beyond the right edge still fills the last
    // column; a y at or beyond the bottom fills nothing. Never writes
    // outside the image.
    void FillArea(QImage *image, int x, int y, int w, int h) const;
    void FillArea(int x, int y, int w, int h) const { FillArea(Image, x, y, w, h); }
    // Fills the whole of Image and puts the cursor at page 0, column 0.
    void Clear();

    // Page `page` of a 32-bit image as monochrome page bytes: bit k of byte
    // x is set where pixel (x, 8 * page + k) has the colour (an RGB value).
    static void CreatePageData(const QImage *image, uint32_t color, int page, uint8_t *buffer, int length);
    // `length` pixels of a row as bytes: 8-bit images one byte a pixel,
    // Format_RGB16 two (low byte first), 24-bit formats blue, green, red,
    // 32-bit formats red, green, blue. Other formats raise "Invalid color
    // depth in CreateScanLineData()". The buffer holds length times 1, 2, 3
    // or 4 bytes, which are cleared first.
    static void CreateScanLineData(const QImage *image, int row, uint8_t *buffer, int length);
    void CreateScanLineData(int row, uint8_t *buffer, int length) const
    {
        CreateScanLineData(Image, row, buffer, length);
    }
    // Draws `count` RGB565 values into row y of a 24- or 32-bit image from
    // column x on, clipped to the image; other formats raise "Invalid pixel
    // format in WriteColorScanline()".
    static void WriteColorScanline(QImage *image, int x, int y, const uint16_t *values, int count);

    // The stored value of pixel (x, y) of a frame: the RGB565 value of a
    // 16-bit frame, the byte otherwise. Outside the frame's bytes: the
    // project's range error.
    static uint32_t GetFramePixel(const graphic_qkt52xx_t &graphic, uint32_t frame, int32_t x, int32_t y);

    // Decodes one frame laid out in width x height pixels. The frame's
    // bytes and palette are checked against that size before anything is
    // allocated; short data raises the project's range error.
    static TFrameBitmap WriteBitmap(const graphic_qkt52xx_t &graphic, uint32_t frame, int32_t width, int32_t height);
    // Decodes a colour frame and copies it 1:1 into Image at (x, y),
    // clipped to the image; drawn transparently when the decoded frame has
    // a transparent colour and the graphic asks for it (an animated
    // graphic: the frame's bit 5; a static one: the graphic's).
    void WriteColorImage(const graphic_qkt52xx_t &graphic, uint32_t frame, int32_t x, int32_t y, int32_t width,
                         int32_t height);

    // Draws one character of Font at the cursor and moves the cursor past
    // its cell. Unless raw, 13 returns to column 0 and 10 moves down a text
    // line. The cell is cut at ClipRight/ClipBottom and at the image's edges.
    void CharOut(uint16_t code, bool raw);
    // CharOut for each code unit up to the first 0, then OnImageChanged once.
    void TextOut(std::u16string_view text, bool raw);
    // Reduces any picture to 2^bpp grey steps from white to black, as a
    // Format_RGB32 image of the same size, so that CreateRowData at that
    // depth reads it back as font rows. Touches no state of a surface.
    static void ConvertToGrayLevels(QImage &image, int bpp);

    void SaveState();
    void RestoreState();

    // The same row data, width and ink fields ConvertACharacter gives for an
    // imageWidth x imageHeight drawing (1-bit when the coverage is Mono,
    // 32-bit otherwise) that holds only this ink, read from the coverage
    // itself; the ink box is the one the font store's exact box gives.
    int32_t ConvertCoverage(std::vector<uint8_t> &data, const TCharCoverage &coverage, int32_t imageWidth,
                            int32_t imageHeight, int32_t w, int32_t h, int32_t f);

    // Test window: lets the tests look inside; the program does not call these.
    // ConvertCoverage is held to this conversion of the drawn image.
    // Turns one drawn character (a 1-bit image drawn f times larger, or a
    // 32-bit anti-aliased image with f = 1) into row data of BitsPerPixel
    // bits: cropped to its ink columns, reduced by f and quantised. Returns
    // the width in output pixels (0 without a callback) and widens the ink
    // fields. `buffer` is the work buffer for the source rows.
    int32_t ConvertACharacter(std::vector<uint8_t> &data, std::vector<uint8_t> &buffer, const TInkBoxCallback &inkBox,
                              const QImage &bitmap, int32_t w, int32_t h, int32_t f);

    TColor BackgroundColor = 0xFFFFFF;
    TColor ForegroundColor = 0x000000;
    TColor FrameColor = 0x0000FF;
    uint32_t BackgroundRGB = 0xFFFFFF;
    uint32_t ForegroundRGB = 0x000000;
    QImage *Image = nullptr; // not owned
    QImage CheckerBitmap;
    bool Proof = false;
    uint16_t Page = 0;
    uint16_t Column = 0;
    uint16_t Row = 0;
    bool OutOfRange = false;
    uint16_t ClipRight = 0;
    uint16_t ClipBottom = 0;
    int32_t InkRight = -1;
    int32_t InkLeft = 256;
    int32_t InkBottom = -1;
    int32_t InkTop = 256;
    int32_t BitsPerPixel = 1;
    // Per depth 1..4 (index bpp - 1): blank pixels before the first inked
    // pixel of a byte (from the top bit), and after the last one.
    int32_t MsbBlankTables[4][256];
    int32_t LsbBlankTables[4][256];
    const int32_t *MsbBlanks = nullptr;
    const int32_t *LsbBlanks = nullptr;
    const unifont_t *Font = nullptr; // not owned
    TAColors *Colors = nullptr;      // owned
    // Called once per TextOut, so that a widget showing Image repaints.
    std::function<void()> OnImageChanged;

    QImage *SavedImage = nullptr;
    uint16_t SavedClipRight = 0;
    uint16_t SavedClipBottom = 0;
    TColor SavedBackgroundColor = 0xFFFFFF;
    TColor SavedForegroundColor = 0x000000;
    TColor SavedFrameColor = 0x0000FF;
    bool SavedProof = false;
    const unifont_t *SavedFont = nullptr;
    uint16_t SavedRow = 0;
    uint16_t SavedColumn = 0;

private:
    void FillBlankTables();
};
