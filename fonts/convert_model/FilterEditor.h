#pragma once
// Editing the conversion dialog's filter list on its model: adding user
// ranges, text-file and text-source filters, the row actions, refreshing the
// variable filters and going back to the default rows. The dialog calls
// these from its menus, actions and buttons; they show their own message
// boxes and end with the model's FiltersChanged where the list changed.
#include "fonts/convert_model/FilterEditing.h"
#include "fonts/convert_model/FontFormModel.h"
#include "fonts/convert_model/ScriptMenus.h"

#include <QString>
#include <vector>

// The filters of the model's rows, top to bottom (null for a row without).
std::vector<TCharFilterObject *> RowFilters(const TFontFormModel &model);
std::vector<const TCharFilterObject *> ConstRowFilters(const TFontFormModel &model);
// The objects of one of the model's owned lists.
std::vector<const TCharFilterObject *> FilterViews(const std::vector<std::unique_ptr<TCharFilterObject>> &list);

// The add menu for the model's scripts; leaves the script list in Lowest order.
std::vector<TFilterMenuEntry> BuildScriptMenus(TFontFormModel &model);

// Inserts a filter as a grid row (the dialog's AddScriptFilter); true when
// it did. Empty: the model's insert at the end above the fixed rows.
using TInsertFilter = std::function<bool(TCharFilterObject *)>;

// A new user include or exclude with the picked range, appended to the
// user ranges and inserted as a row. Never null.
TCharFilterObject *AddUserRangeFilter(TFontFormModel &model, bool include, const TUserRangePick &range,
                                      const TInsertFilter &insert);

// The text-message (kind 2) or macro-string (kind 8) filter rebuilt from the
// project's texts, for adding it as a row; null after the box saying that a
// row of the kind is already there.
TCharFilterObject *TakeTextSourceFilter(TFontFormModel &model, int32_t kind);

// A new text-file filter for a file the user picked, appended to the
// text-file filters (not yet a row); null after the box that says why.
TCharFilterObject *AddTextFileFilter(TFontFormModel &model, const QString &nativePath);

// What adding from one menu entry needs besides the model.
struct TAddFilterContext {
    TInsertFilter Insert;
    TUserRangePick UserRange;              // for kinds 5 and 6
    std::function<QString()> PickTextFile; // for kind 3: the chosen file, empty when cancelled
    std::function<void()> FocusGrid;       // gives the grid the input focus
};
// Adds the filter of a menu entry's Tag (Kind = Tag mod 1000, Id = Tag div
// 1000), switches it on (Enabled 1, Shown 0) and gives the grid the focus,
// except after a refused second text-message or macro-string row, where
// the focus stays (false). An empty text-source filter is still added and
// then reported.
bool AddFilterByTag(TFontFormModel &model, int32_t tag, const TAddFilterContext &context);

// The state of the five row actions for the model's current row.
TFilterActionStates RowActionStates(const TFontFormModel &model, bool gridFocused, bool disableChecked);

// Moves the current movable row one up (-1) or down (+1) together with its
// object, makes the moved row current and refreshes; false when the move
// would leave the movable rows.
bool MoveCurrentFilterRow(TFontFormModel &model, int delta);

// Re-reads every variable filter of the rows. Unless silent it reports the
// outcome; boxes of failed files show even when silent. True when every
// counted filter was refreshed.
bool RefreshFilters(TFontFormModel &model, bool silent);

// Asks "Set Filters to Default" (key "SetFiltersToDefault") and, on OK or a
// remembered answer, leaves Basic Latin, Latin-1 Supplement and the two
// fixed rows with the first row current. False when the user cancelled.
bool SetFiltersToDefault(TFontFormModel &model);
