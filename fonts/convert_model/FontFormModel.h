#pragma once
// The state of the font conversion dialog and every operation on it that
// needs no widget: the filter objects and the grid's rows, the glyph and
// class tables with their counts, the character classes and the styles the
// two memos draw with, the status texts and the size estimate, and the text
// of the Character Set panel. The dialog (fonts/convert_dialog) owns one and
// shows what it holds; tests drive it directly.
//
// Rows are the filter rows of the grid from the top, without the header
// row: row 0 is the first filter, the last FixedBottomRows rows are the
// built-in "Surrogate Excludes" and "Characters without Glyphs". A row only
// points at its filter object; the objects belong to the holders below and
// are matched to rows by address, never by Id.
#include "fonts/convert_model/SampleText.h"
#include "fonts/filters/CharFilterObject.h"
#include "fonts/filters/CharFilterTables.h"
#include "platform/fonts/FontFace.h"
#include "project/CharFilter.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Kinds of character filters.
enum : int32_t {
    FILTER_KIND_GLYPHS = 1,
    FILTER_KIND_TEXT_MESSAGES = 2,
    FILTER_KIND_TEXT_FILE = 3,
    FILTER_KIND_SCRIPT = 4,
    FILTER_KIND_USER_INCLUDE = 5,
    FILTER_KIND_USER_EXCLUDE = 6,
    FILTER_KIND_SURROGATES = 7,
    FILTER_KIND_MACRO_STRINGS = 8,
};

// Grid columns.
enum : int { FILTER_COL_IMAGE = 0, FILTER_COL_NAME = 1, FILTER_COL_FROM = 2, FILTER_COL_TO = 3, FILTER_COL_COUNT = 4 };

// Class bits of a character beyond those of the two tables.
enum : uint8_t { CLASS_NOT_IN_CODEPAGE = 0x08 };

// The six styles of the memos (and none for unstyled text).
enum class TCharStyle {
    None = -1,
    Included = 0,
    ShowIncluded = 1,
    Excluded = 2,
    ShowExcluded = 3,
    NotInCharSet = 4,
    NotInGlyphSet = 5,
};

// One run of equally styled characters: [Start, End) in UTF-16 units.
struct TStyleRun {
    TCharStyle Style = TCharStyle::None;
    int Start = 0;
    int End = -1; // -1: nothing at the position
};

// Default code page selector ranges.
constexpr int FontSizeMin = 6;
constexpr int FontSizeMax = 200;
constexpr int FilterNameMaxLength = 80;
constexpr int FirstUserRangeId = 1000;
constexpr int FirstTextFileId = 100000;
constexpr int UnicodeCodePage = 65001;

// Settings defaults and checks: an out-of-range stored value reads as the
// default, so that a damaged settings file never keeps the dialog shut.
int CheckedBitsPerPixelSetting(int stored);   // 1..4, else 4
int CheckedAntiAliasModeSetting(int stored);  // 0..2, else 0
// Panel sizes between their minimum and what the dialog can hold.
int ClampPanelSize(int stored, int minimum, int maximum);

class TFontFormModel : public QObject {
    Q_OBJECT
public:
    explicit TFontFormModel(QObject *parent = nullptr);
    ~TFontFormModel() override;

    // ---- filter holders (the model owns every filter object) ----
    std::unique_ptr<TCharFilterObject> TextMessagesFilter; // kind 2 when used
    std::unique_ptr<TCharFilterObject> MacroStringsFilter; // kind 8 when used
    std::unique_ptr<TCharFilterObject> GlyphFilter;        // fixed row, kind 1
    std::unique_ptr<TCharFilterObject> SurrogateFilter;    // fixed row, kind 7
    std::vector<std::unique_ptr<TCharFilterObject>> ScriptFilters;    // one per script row
    std::vector<std::unique_ptr<TCharFilterObject>> UserRangeFilters; // kinds 5 and 6
    std::vector<std::unique_ptr<TCharFilterObject>> TextFileFilters;  // kind 3

    // ---- rows ----
    int RowCount() const { return int(Rows.size()); }
    // The row's filter, null outside the rows.
    TCharFilterObject *FilterAtRow(int row) const;
    // The row showing the object, -1 when none.
    int RowOfFilter(const TCharFilterObject *filter) const;
    int FixedBottomRows = 2;
    // Index of the first fixed bottom row (= number of movable rows).
    int FirstFixedRow() const { return RowCount() - FixedBottomRows; }
    // The grid's current row (-1 none); the dialog keeps it in step.
    int CurrentRow = -1;
    void SetCurrentRow(int row);

    // Inserts a row for a filter of any kind; the filter must be owned by a
    // holder. Below the current row when gridFocused, else at the end; never
    // below the fixed rows. Kinds 1 and 7: false. A script already listed:
    // the refusal message and false. Otherwise Shown cleared, the new row
    // current, FiltersChanged, true.
    bool AddScriptFilter(TCharFilterObject *filter, bool gridFocused);
    // Puts a row at the given place without checks or refresh (for moves
    // and loading); the place is limited to above the fixed rows.
    void InsertRow(int row, TCharFilterObject *filter);
    // Removes the row; a kind 3, 5 or 6 filter is freed with it (it belongs
    // to no one else), others stay with their holders. Fixed rows stay.
    // No refresh; returns false when nothing was removed.
    bool DeleteFilterRow(int row);
    // Every filter row except the fixed rows.
    void DeleteAllFilterRows();
    // Swaps two movable rows (no refresh); false when either is fixed or
    // outside.
    bool SwapRows(int a, int b);
    // The rows at creation: the two lowest scripts, then the fixed rows.
    void FillDefaultFilterRows();
    // True when a row shows a filter with the same Id.
    bool IsScriptListed(const TCharFilterObject *filter) const;

    // ---- filter lists ----
    // The non-fixed filters of the rows, top to bottom.
    TVCharFilterList GetGridCharFilters() const;
    // GetGridCharFilters in Unicode mode, else empty.
    TVCharFilterList GetCharFilters() const;
    // Replaces every non-fixed row by the list's filters. Only the first
    // kind-2 and kind-8 records are taken; their holders are refilled, never
    // freed. Ids of kinds 3, 5 and 6 that repeat one already taken in their
    // group (or, for 5 and 6, lie outside 1000..2^31-2) get the next free
    // one. Kinds 0, 1, 7 and unknown scripts are skipped.
    void SetCharFilters(TVCharFilterList list);
    // The refresh after every change of the filters: class table and counts
    // (panel text too when FilteredOnly), then the FiltersUpdated signal.
    void FiltersChanged();

    // ---- built-in filter objects ----
    void BuildScriptFilters();
    void InitSurrogateFilter();
    void SetGlyphFilterStats(uint16_t lowest, uint16_t highest, int count);
    // Name of the first script holding the code (in the list's current
    // order), empty when none.
    QString ScriptNameOf(uint16_t code) const;
    // Sorts the script list by Lowest (stable).
    void SortScriptFilters();

    // ---- grid cells ----
    bool CanEditFilterCell(int row, int column) const;
    // "N/A" for 0, "0x%04X" in hex mode, else decimal.
    QString FormatCode(int code) const;
    // The text of a cell (column 0 is empty: the picture is FilterImageIndex).
    QString CellText(int row, int column) const;
    // Validates an edited cell, stores it and returns the text to keep.
    QString CommitFilterCell(int row, int column, const QString &text);

    // ---- mode and range ----
    bool UnicodeMode = false;
    int CodePage = 1252;
    bool GlyphLessShown = false;
    bool FilteredOnly = false;
    bool HexBase = true;
    uint16_t StartChar = 0x20;
    uint16_t EndChar = 0xFF;
    int Bpp = 1;
    int AntiAliasMode = 0;
    // The dialog's font (preview memo); Underline/StrikeOut always false.
    TFontSpec Font;
    // Entering code-page mode: EndChar at most 255, StartChar in 1..EndChar.
    void ClampToCodePageRange();

    // ---- tables ----
    std::vector<uint8_t> GlyphTable; // 65536
    std::vector<uint8_t> ClassTable; // 65536
    int32_t IncludedWithGlyph = 0;
    int32_t IncludedWithoutGlyph = 0;
    // Class table and the two counts from the grid's filters.
    void UpdateFilterTable();
    // Rebuilds the glyph table when name, size, bold or italic differ from
    // the last build (a style is its own face here); true when it rebuilt.
    bool UpdateGlyphTable();
    // Number of glyph-table builds so far (for tests).
    int GlyphTableBuilds() const { return glyphBuilds; }
    bool HasGlyph(uint16_t code) const { return GlyphTable[code] & GLYPH_PRESENT; }

    // ---- classes and styles ----
    uint8_t GetCharClass(uint16_t code) const;
    // One-byte code of the character in CodePage, 0 when none.
    uint8_t CodePageByte(uint16_t code) const;
    static TCharStyle StyleOfClass(uint8_t cls, bool charsetMemo);
    // The run starting at pos in the preview text; None/-1 when not ready
    // or at the end.
    TStyleRun SampleTextStyleRun(const QString &text, int pos) const;
    TStyleRun CharsetStyleRun(const QString &text, int pos) const;
    // The code at the caret: 0 beyond the text and for NUL, TAB, LF, CR and
    // surrogates; in the Character Set text a character followed by a
    // combining mark gives the mark.
    static uint16_t CharAtCaret(const QString &text, int pos, bool charsetMemo);
    bool Ready = false;

    // ---- status texts ----
    // Panel 3 as mini-HTML for the character (0: the glyph warning or "").
    QString CharStatusHtml(uint16_t code) const;
    // Panel 3 for a filter: the text and the kind's picture index (-1 none);
    // an empty text means the character status of 0 instead.
    QString FilterStatusText(const TCharFilterObject *filter, int &imageIndex) const;
    static int FilterImageIndex(const TCharFilterObject *filter);
    // Panel 0.
    QString CharCountText() const;
    int64_t IncludedCharCount() const;
    // Panel 1: "%d bpp" plus " (AAx)" above 1 bpp.
    QString FormatText() const;
    // Estimated bytes measured with the face at 96 dpi (64-bit, never
    // negative); 0 when the face cannot be opened.
    int64_t EstimatedBytes() const;
    // Panel 2: "Estimated size: %s".
    QString SizeEstimateText() const;

    // ---- Character Set panel ----
    // The panel's text. widthOf measures a piece of text in the panel's
    // font; lineLimit is the width a line may take (Unicode mode only).
    // Calls UpdateFilterTable in Unicode mode.
    QString BuildCharsetText(const std::function<double(const QString &)> &widthOf, double lineLimit);

    // ---- text sources ----
    TTextEnumerator MessageTexts;
    TTextEnumerator MacroTexts;

signals:
    // Rows were added, removed or moved (the grid model resets).
    void RowsChanged();
    // One row's cells changed.
    void RowDataChanged(int row);
    // The filters changed and the tables were rebuilt: panels, size
    // estimate and status follow.
    void FiltersUpdated();

private:
    std::vector<TCharFilterObject *> Rows;
    QString glyphName;
    int glyphSize = 0;
    bool glyphBold = false;
    bool glyphItalic = false;
    bool glyphBuilt = false;
    int glyphBuilds = 0;

    bool RowFreesFilter(const TCharFilterObject *filter) const;
    void FreeOwnedFilter(const TCharFilterObject *filter);
    int NextUserRangeId(const std::vector<int> &taken) const;
};
