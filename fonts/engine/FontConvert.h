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
#include "platform/fonts/FontFace.h"
#include "project/Records.h"

#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

class TDraw;
class TEEProm;

// One preview page of a font: the codes from..to, inclusive.
struct TCharsFromTo {
    uint16_t from = 0;
    uint16_t to = 0;
    bool operator==(const TCharsFromTo &) const = default;
};

// Anti-aliasing modes of a conversion.
enum : int32_t {
    AA_MODE_MONO = 0,   // "AA1": 1-bit drawing, own anti-aliasing above 1 bit
    AA_MODE_SMOOTH = 1, // "AA3": anti-aliased, unhinted
    AA_MODE_HINTED = 2, // "AA2": anti-aliased, hinted
};

// "AA1", "AA3", "AA2" for the modes 0, 1, 2; empty for any other value.
QString GetAntiAliasModeName(int32_t mode);

// The glyph table of a face: its glyph ranges up to 0xFFFF marked, with the
// marks for NUL, TAB, LF, CR and the surrogates. False when the face's glyph
// set cannot be read; the table then holds only its marks and lowest =
// highest = 0.
bool BuildGlyphTable(const TFontSpec &font, uint8_t *table, uint16_t &lowest, uint16_t &highest, int &count);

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
    // Font N of the list, or null for an index outside it.
    unifont_t *GetFont(int32_t n);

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
    bool GetPackedInkBox(ByteReader reader, int32_t &left, int32_t &right, int32_t &top, int32_t &bottom,
                         int32_t &width, int32_t rows, int32_t sourceWidth, int32_t bitsPerPixel, bool exactRows);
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

    // ---- character set of a conversion
    bool IsCharInSet(uint16_t code) const;
    static void InitFontHeader(unifont_t &font, uint16_t n, uint16_t first, uint16_t last, uint16_t width,
                               uint16_t height, int32_t bitsPerPixel);
    static void CopyFontCodes(unifont_t &destination, const unifont_t &source);

    // ---- preview pages
    std::vector<TCharsFromTo> GetCharRanges(int32_t n, int32_t width, int32_t height);
    static void GetPageRange(const unifont_t &font, int32_t width, int32_t height, uint16_t &first, uint16_t &last);

    // ---- font queries
    int32_t GetCharCount(int32_t n) const;
    bool IsUnicode(int32_t n) const;
    bool SnapToExistingChar(uint16_t &code, bool previous) const;
    QString GetCharString(int32_t n);

    // ---- conversion of an installed font (code page 65001: Unicode)
    // Without a cell the conversion measures it in the same pass over the
    // glyphs and gives the font MeasureFontCell's cell would give; that
    // cell goes to `measured` when asked for (the font page's limits check).
    bool ConvertWindowsFont(int32_t n, const TFontSpec &font, uint32_t codePage, uint16_t first, uint16_t last,
                            const TVCharFilterList &filters, uint16_t &topOffset, int32_t bitsPerPixel,
                            const QRect *cell, int32_t &mode, QRect *measured = nullptr);
    bool ConvertFontChars(int32_t n, const TFontSpec &font, uint32_t codePage, uint16_t first, uint16_t last,
                          const TVCharFilterList &filters, int32_t &added, int32_t &deleted, uint16_t &topOffset,
                          int32_t &mode);
    bool RenderWindowsFont(int32_t n, const TFontSpec &font, uint32_t codePage, uint16_t first, uint16_t last,
                           const TVCharFilterList &filters, bool update, int32_t &added, int32_t &deleted,
                           uint16_t &topOffset, int32_t bitsPerPixel, const QRect *cell, int32_t &mode,
                           QRect *measured = nullptr);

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

    // Test window: the tests look inside through these; the program does not call them.
    bool IsSymbol(int32_t n) const;
    // The measurement and the ink boxes of drawn bitmaps on their own: the
    // program's conversion measures in its own pass and reads the ink from
    // the glyph coverage, and the tests hold both to these.
    // The largest cell over the characters to convert, (0, 0, w, h). A face
    // that is not installed raises an error before anything changes.
    QRect MeasureFontCell(const TFontSpec &font, uint32_t codePage, uint16_t &first, uint16_t &last,
                          const TVCharFilterList &filters, int32_t bitsPerPixel, int32_t &mode);
    // The glyph and filter tables of a Unicode conversion; false for other
    // code pages, which leave them as they were.
    bool BuildUnicodeTables(const TFontSpec &font, uint32_t codePage, const TVCharFilterList &filters,
                            uint16_t &first, uint16_t &last);
    // A rendered character: 1-bit rows of (width + 7) / 8 bytes with black
    // as 0 (sourceBits 1), or 32-bit pixels, 4 bytes each (any other value).
    bool GetBitmapInkBox(const uint8_t *source, size_t sourceSize, int32_t &left, int32_t &right, int32_t &top,
                         int32_t &bottom, int32_t &width, int32_t rows, int32_t sourceWidth, bool exactRows,
                         int32_t sourceBits);
    bool GetInkBox32(const uint8_t *pixels, size_t size, int32_t &left, int32_t &right, int32_t &top,
                     int32_t &bottom, int32_t &width, int32_t rows, int32_t sourceWidth, bool exactRows);

private:
    unifont_t &FontAt(int32_t n);
    const unifont_t &FontAt(int32_t n) const;
    unifont_t &CurrFont() { return FontAt(FCurrFontIndex); }
    const unifont_t &CurrFont() const { return FontAt(FCurrFontIndex); }
    void TrimNewFont(int32_t n, int32_t W, int32_t H, int32_t leftmost, int32_t widestInk, int32_t drawnRows,
                     int32_t bitsPerPixel, uint32_t codePage, uint16_t &topOffset);
    void FinishNewFont(int32_t n, uint32_t codePage);
    void FitUpdatedFont(int32_t n, int32_t W, int32_t H, const unifont_t &codes, const std::vector<uint16_t> &addedCodes,
                        int32_t drawnRows, int32_t bitsPerPixel, int32_t deleted, uint16_t &topOffset);
    template <class Primitive>
    void ShiftRange(uint16_t code, bool all, Primitive primitive);
    bool FitMonospacedWidth(int32_t n, int32_t width);
    // The steps FitMonospacedWidth takes per character (automatic width,
    // fitting, the new cell, centring) as one move of each row, for the
    // characters where that gives the same bytes; false, with the character
    // unchanged, for the others.
    bool RefitCharInOnePass(unichar_data_t *ch, int32_t newWidth, int32_t height, int32_t bitsPerPixel);
    // The ink box's columns alone (left, right, width and whether there is
    // ink), as GetCharInkBox gives them without exact rows: what centring,
    // aligning and fitting read.
    bool GetCharInkColumns(const unichar_data_t *ch, int32_t &left, int32_t &right, int32_t &width, int32_t rows,
                           int32_t bitsPerPixel);
    // The leading and trailing blank tables of a pixel depth.
    void SelectBlankTables(int32_t bitsPerPixel);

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
