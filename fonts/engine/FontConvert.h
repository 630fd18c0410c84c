#pragma once
// The font store: the one object through which the project's fonts are
// edited in place. It holds no fonts of its own; it works on the project's
// font list and restores characters from a second list, the backup set
// (entry N belongs to font N).
//
// The current font is kept as an index into the font list. After the list
// changes (fonts added, deleted, moved, or a project loaded) the caller
// selects a font again before it uses a current-font operation.
//
// Operations that take a font index are guarded (a bad index gives 0, false
// or empty text and changes nothing) or unguarded (a bad index raises
// std::out_of_range). Character pixels: height rows of
// (width x bits per pixel + 7) / 8 bytes, pixels as one bit stream from the
// most significant bit of each row.
#include "project/Records.h"

#include <QString>
#include <cstdint>
#include <vector>

class TDraw;
class TEEProm;

class TFontConvert {
public:
    // The program's store works on the project's fonts.
    TFontConvert(TEEProm &project, std::vector<unifont_t> &backup, TDraw &draw);
    TFontConvert(std::vector<unifont_t> &fonts, std::vector<unifont_t> &backup, TDraw &draw);
    ~TFontConvert();
    TFontConvert(const TFontConvert &) = delete;
    TFontConvert &operator=(const TFontConvert &) = delete;

    // ---- current font
    void SelectFont(int32_t n);
    int32_t GetCurrFontIndex() const;
    bool IsValidFont(int32_t n) const;

    // ---- blank characters
    static unichar_data_t MakeBlankChar(uint16_t code, int32_t width, int32_t height, int32_t bitsPerPixel);
    static unichar_data_t MakeBlankCharFor(const unifont_t &font, uint16_t code);

    // ---- header accessors
    bool GetCharRange(int32_t n, uint16_t &first, uint16_t &last) const;
    bool GetCurrCharRange(uint16_t &first, uint16_t &last) const;
    uint16_t GetCodePage(int32_t n) const;
    void SetCodePage(int32_t n, uint16_t codePage);
    static uint16_t GetHeightOf(const unifont_t &font);
    uint16_t GetHeight(int32_t n) const;
    void SetHeight(int32_t n, int32_t height);
    static uint16_t GetWidthOf(const unifont_t &font);
    uint16_t GetWidth(int32_t n) const;
    void SetWidth(int32_t n, int32_t width);
    QString GetFontName(int32_t n) const;
    bool SetFontName(int32_t n, const QString &name);
    bool IsProportional(int32_t n) const;
    bool IsCurrProportional() const;
    void SetProportional(int32_t n, bool proportional, bool adjustWidths = true);
    bool IsSymbol(int32_t n) const;
    void SetSymbol(int32_t n, bool symbol);
    bool GetSpacing(int32_t n, bool &symbol, int32_t &horizontal, int32_t &vertical) const;
    uint16_t GetHorzSpacing(int32_t n) const;
    void SetHorzSpacing(int32_t n, int32_t spacing);
    uint16_t GetVertSpacing(int32_t n) const;
    void SetVertSpacing(int32_t n, int32_t spacing);
    uint16_t GetCurrCharWidth(uint16_t code) const;
    void SetFirstChar(int32_t n, uint16_t code);
    void SetLastChar(int32_t n, uint16_t code);
    static int32_t GetBitsPerPixelOf(const unifont_t &font);
    // 1 for an index outside the font list.
    int32_t GetBitsPerPixel(int32_t n) const;

    // ---- character pixels
    uint16_t GetCharWidth(int32_t n, uint16_t code) const;
    void SetCharWidth(int32_t n, uint16_t code, int32_t width);
    void SetCurrCharWidth(uint16_t code, int32_t width);
    static void RepackCharRows(unichar_data_t &ch, int32_t newWidth, int32_t rows, int32_t bitsPerPixel);
    void EraseChar(uint16_t code);
    bool SetCharPixel(int32_t x, int32_t y, uint8_t value);
    void CharFromBitmap(uint16_t code, int32_t width);
    void SelectCharRange(uint16_t code, bool all);
    void SelectCurrCharRange(bool all);

    // ---- character transforms (a null record changes nothing)
    static void ShiftCharPixelsLeft(unichar_data_t *ch, int32_t n, int32_t rows, int32_t bitsPerPixel);
    static void ShiftCharPixelsRight(unichar_data_t *ch, int32_t n, int32_t rows, int32_t bitsPerPixel);
    static void ShiftCharRows(bool up, unichar_data_t *ch, int32_t n, int32_t bitsPerPixel);
    static void SetCharRowCount(unichar_data_t *ch, int32_t rows, int32_t bitsPerPixel);
    void SetCurrCharRowCount(uint16_t code, int32_t rows);

    // ---- ink bounds
    using ByteReader = uint8_t (TFontConvert::*)(int64_t) const;
    bool GetCharInkBox(const unichar_data_t *ch, int32_t &left, int32_t &right, int32_t &top, int32_t &bottom,
                       int32_t &width, int32_t rows, int32_t bitsPerPixel, bool exactRows);
    // A rendered character: 1-bit rows of (width + 7) / 8 bytes with black
    // as 0 (sourceBits 1), or 32-bit pixels, 4 bytes each (any other value).
    bool GetBitmapInkBox(const uint8_t *source, size_t sourceSize, int32_t &left, int32_t &right, int32_t &top,
                         int32_t &bottom, int32_t &width, int32_t rows, int32_t sourceWidth, bool exactRows,
                         int32_t sourceBits);
    bool GetPackedInkBox(ByteReader reader, int32_t &left, int32_t &right, int32_t &top, int32_t &bottom,
                         int32_t &width, int32_t rows, int32_t sourceWidth, int32_t bitsPerPixel, bool exactRows);
    bool GetInkBox32(const uint8_t *pixels, size_t size, int32_t &left, int32_t &right, int32_t &top,
                     int32_t &bottom, int32_t &width, int32_t rows, int32_t sourceWidth, bool exactRows);
    uint8_t ReadCharByte(int64_t i) const;
    uint8_t ReadInvertedBitmapByte(int64_t i) const;

    // ---- shift, centre and auto width
    void ShiftCharUp(uint16_t code, bool all, int32_t n);
    void ShiftCharDown(uint16_t code, bool all, int32_t n);
    void ShiftCharLeft(uint16_t code, bool all, int32_t n);
    void ShiftCharRight(uint16_t code, bool all, int32_t n);
    void CenterChar(uint16_t code, bool all);
    void AutoWidth(uint16_t code, bool all);
    void CenterAllChars();
    void CenterOneChar(uint16_t code);
    void CenterCharOf(unichar_data_t *ch, int32_t height, int32_t bitsPerPixel);
    int32_t AlignCharLeftOf(unichar_data_t *ch, int32_t height, int32_t bitsPerPixel);
    int32_t AlignCharLeft(uint16_t code);
    int32_t FitCharWidthOf(unichar_data_t *ch, int32_t maxWidth, int32_t height, int32_t bitsPerPixel);
    void AutoWidthAllChars();
    void AutoWidthOneChar(uint16_t code);
    void AutoWidthOf(unichar_data_t *ch, int32_t cellWidth, int32_t height, int32_t bitsPerPixel);

    // ---- restore from the backup set
    bool RestoreChar(uint16_t code, QString &message);

    // ---- state the font page reads and writes
    uint16_t CurrCharCode = 0;
    uint16_t RangeFirstCode = 0;
    uint16_t RangeLastCode = 0;
    int32_t CurrCharIndex = -1;
    int32_t RangeFirstIndex = -1;
    int32_t RangeLastIndex = -1;
    int32_t MaxCharWidth = 255;
    int32_t MaxCharHeight = 255;
    // Per-code flags of the font being converted and of its filters.
    std::vector<uint8_t> GlyphTable;
    std::vector<uint8_t> FilterTable;

private:
    unifont_t &FontAt(int32_t n);
    const unifont_t &FontAt(int32_t n) const;
    unifont_t &CurrFont() { return FontAt(FCurrFontIndex); }
    const unifont_t &CurrFont() const { return FontAt(FCurrFontIndex); }
    template <class Primitive>
    void ShiftRange(uint16_t code, bool all, Primitive primitive);

    std::vector<unifont_t> &FFonts;
    std::vector<unifont_t> &FBackup;
    TDraw &FDraw;
    int32_t FCurrFontIndex = 0;
    const int32_t *FLeadingTable = nullptr;
    const int32_t *FTrailingTable = nullptr;
    const unichar_data_t *FMeasuredChar = nullptr;
    const uint8_t *FBitmapSource = nullptr;
    size_t FBitmapSourceSize = 0;
};
