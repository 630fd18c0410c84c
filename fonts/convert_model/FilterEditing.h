#pragma once
// The rules of editing the conversion dialog's filter list that need no
// widget: numbering new user ranges, the range a new user range starts
// with, which row actions are available, and the refresh of the variable
// filters (text messages, macro strings, sample text files).
#include "fonts/filters/CharFilterObject.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// ---- User ranges ----

// Id and name number of the next user range filter. The Id is one above the
// highest Id of the list (1000 for an empty list), shared by includes and
// excludes; when that would pass 2^31-1, the lowest Id from 1000 that no
// user range carries. The number is one above the highest number among the
// filters of the same kind whose name still starts with the prefix, at
// least 1; both are worked out in 64 bits.
struct TUserRangeNumbering {
    int32_t Id = 1000;
    int64_t Number = 1;
};
TUserRangeNumbering NextUserRangeNumbering(const std::vector<const TCharFilterObject *> &userRangeFilters,
                                           bool include);

// "User Include #" or "User Exclude #".
QString UserRangePrefix(bool include);

// A user include (kind 5) or exclude (kind 6) with one range.
std::unique_ptr<TCharFilterObject> MakeUserRangeFilter(const TUserRangeNumbering &numbering, bool include,
                                                       int32_t from, int32_t to);

// Where the text panels stand when a user range is added.
struct TTextPanelState {
    bool CharsetFocused = false;  // the Character Set panel has the input focus
    int CharsetSelStart = 0;
    int CharsetSelLength = 0;
    int CharsetCaret = 0;
    bool PreviewFocused = false;  // the Font Preview panel has the input focus
    int PreviewCaret = 0;
};

// The first range of a new user range, and whether the Character Set
// panel's selection is to be removed. 8000-8000 when the panels give none.
struct TUserRangePick {
    int32_t From = 0x8000;
    int32_t To = 0x8000;
    bool ClearCharsetSelection = false;
};
// charAt(charset, position): the printable character at a 0-based position
// of the Character Set (true) or Font Preview (false) panel, or 0.
TUserRangePick PickUserRange(const TTextPanelState &panels, const std::function<int(bool charset, int pos)> &charAt);

// ---- Row actions ----

// What the five row actions are decided from. Rows count as the grid's rows:
// header rows first, the fixed rows last.
struct TFilterActionInput {
    const TCharFilterObject *RowFilter = nullptr; // filter of the current row
    bool GridFocused = false;                     // the grid has the focus or its editor is open
    bool DisableChecked = false;                  // the Disable action's check mark
    int CurrentRow = 0;
    int RowCount = 0;
    int HeaderRows = 1;
    int FixedBottomRows = 2;
};

struct TFilterActionStates {
    bool Delete = false;
    bool Disable = false;
    bool Show = false;
    bool MoveUp = false;
    bool MoveDn = false;
    bool operator==(const TFilterActionStates &) const = default;
};

// Without the grid's focus there is no selected filter and nothing is
// available; a fixed filter refuses everything; Show needs the filter
// enabled; the moves stop at the first filter row and above the fixed rows.
TFilterActionStates FilterActionStates(const TFilterActionInput &in);

// ---- Variable filters ----

// True when one of the filters (the grid's rows, top to bottom; null for a
// row without a filter) has the kind.
bool HasFilterOfKind(const std::vector<const TCharFilterObject *> &rowFilters, int32_t kind);

// Counts of a refresh: every variable filter that was refreshed or tried,
// and the text-file filters among them that could not be read.
struct TRefreshTally {
    int Counted = 0;
    int Failed = 0;
};

// Refreshes every variable filter of the rows, disabled ones too: text-file
// filters through refreshFile (false when the file could not be read),
// text-message and macro-string filters through updateSource.
TRefreshTally RefreshVariableFilters(const std::vector<TCharFilterObject *> &rowFilters,
                                     const std::function<bool(TCharFilterObject &)> &refreshFile,
                                     const std::function<void(int32_t kind)> &updateSource);

// Tells the user how a refresh went (unless silent) and answers whether
// every counted filter was refreshed. A failure has shown its own box, so
// neither summary follows it: "done" would be a failure reported as success.
bool ReportRefresh(const TRefreshTally &tally, bool silent);

// ---- Message texts shared by the dialog ----
QString ScriptAlreadyListedText();
QString EmptyTextSourceFilterText(int32_t kind); // kind 2 or 8
QString TextSourceFilterExistsText(int32_t kind); // kind 2 or 8
QString NothingToSaveText();
QString SetFiltersToDefaultText();
QString LoadFiltersText();
