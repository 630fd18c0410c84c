/*
 * Applies the rules of FilterEditing to a TFontFormModel. It gathers the row filters and the
 * model's owned lists as pointer vectors for those rules. It adds filters by menu tag through the
 * user-range, text-file or text-source path. Each new filter goes in through the caller's insert
 * callback, or the model's AddScriptFilter when none is given, and is then switched on and its row
 * signalled. The row actions and moves read and change model.CurrentRow, and refresh and reset end
 * with FiltersChanged.
 */
#include "fonts/convert_model/FilterEditor.h"

#include "fonts/convert_model/FilterTextFile.h"
#include "foundation/UserInteraction.h"

std::vector<TCharFilterObject *> RowFilters(const TFontFormModel &model)
{
    std::vector<TCharFilterObject *> rows;
    // The max with 0 keeps a negative RowCount from reaching reserve as a huge size_t.
    rows.reserve(size_t(std::max(0, model.RowCount())));
    for (int r = 0; r < model.RowCount(); ++r)
        rows.push_back(model.FilterAtRow(r));
    return rows;
}

std::vector<const TCharFilterObject *> ConstRowFilters(const TFontFormModel &model)
{
    const std::vector<TCharFilterObject *> rows = RowFilters(model);
    return {rows.begin(), rows.end()};
}

std::vector<const TCharFilterObject *> FilterViews(const std::vector<std::unique_ptr<TCharFilterObject>> &list)
{
    std::vector<const TCharFilterObject *> out;
    out.reserve(list.size());
    for (const auto &f : list)
        out.push_back(f.get());
    return out;
}

std::vector<TFilterMenuEntry> BuildScriptMenus(TFontFormModel &model)
{
    // The menu is built from the list as it stands; the sort follows, so it does not reorder these
    // entries.
    std::vector<TFilterMenuEntry> menu = BuildScriptMenus(FilterViews(model.ScriptFilters));
    model.SortScriptFilters();
    return menu;
}

namespace {

bool Insert(TFontFormModel &model, const TInsertFilter &insert, TCharFilterObject *filter)
{
    return insert ? insert(filter) : model.AddScriptFilter(filter, false);
}

} // namespace

TCharFilterObject *AddUserRangeFilter(TFontFormModel &model, bool include, const TUserRangePick &range,
                                      const TInsertFilter &insert)
{
    const TUserRangeNumbering numbering = NextUserRangeNumbering(FilterViews(model.UserRangeFilters), include);
    // The filter joins the owned list before the insert. It is returned whether or not the insert
    // made it a row.
    model.UserRangeFilters.push_back(MakeUserRangeFilter(numbering, include, range.From, range.To));
    TCharFilterObject *filter = model.UserRangeFilters.back().get();
    Insert(model, insert, filter);
    return filter;
}

TCharFilterObject *TakeTextSourceFilter(TFontFormModel &model, int32_t kind)
{
    // Only the rows are checked, so the model's own filter of the kind blocks nothing until it is
    // a row.
    if (HasFilterOfKind(ConstRowFilters(model), kind)) {
        ShowMsgBox(TextSourceFilterExistsText(kind), MB_ICONHAND);
        return nullptr;
    }
    const bool messages = kind == cfk_text_messages;
    TCharFilterObject *filter = messages ? model.TextMessagesFilter.get() : model.MacroStringsFilter.get();
    // Without an enumerator the filter keeps what it has, but still
    // becomes a row of its kind.
    if (!UpdateTextSourceFilter(*filter, kind, messages ? model.MessageTexts : model.MacroTexts)) {
        filter->SetName(messages ? QStringLiteral("Vyla text messages") : QStringLiteral("Vyla macro strings"));
        filter->SetKind(kind);
    }
    return filter;
}

TCharFilterObject *AddTextFileFilter(TFontFormModel &model, const QString &nativePath)
{
    auto filter = MakeTextFileFilter(nativePath, FilterViews(model.TextFileFilters));
    if (!filter)
        return nullptr;
    model.TextFileFilters.push_back(std::move(filter));
    return model.TextFileFilters.back().get();
}

bool AddFilterByTag(TFontFormModel &model, int32_t tag, const TAddFilterContext &context)
{
    // By the tag rule, tag 7005 gives kind 5 (a user include) and Id 7.
    const int32_t kind = FilterTagKind(tag);
    const int32_t id = FilterTagId(tag);
    TCharFilterObject *added = nullptr;
    switch (kind) {
    case cfk_script:
        // An Id that matches no script leaves added null: nothing is switched on, yet the grid
        // gets the focus and true is returned.
        for (const auto &s : model.ScriptFilters) {
            if (s->Id() == id) {
                if (Insert(model, context.Insert, s.get()))
                    added = s.get();
                break;
            }
        }
        break;
    case cfk_user_include:
    case cfk_user_exclude:
        added = AddUserRangeFilter(model, kind == cfk_user_include, context.UserRange, context.Insert);
        break;
    case cfk_text_file:
        // With no picker, a cancelled pick or a refused file, added stays null.
        if (context.PickTextFile) {
            const QString path = context.PickTextFile();
            if (!path.isEmpty()) {
                added = AddTextFileFilter(model, path);
                if (added)
                    Insert(model, context.Insert, added);
            }
        }
        break;
    case cfk_text_messages:
    case cfk_macro_strings:
        // This path returns on its own, without the RowDataChanged signal below. The empty-filter
        // box comes after the focus change.
        added = TakeTextSourceFilter(model, kind);
        if (!added)
            return false;
        Insert(model, context.Insert, added);
        added->SetEnabled(true);
        added->SetShown(false);
        if (context.FocusGrid)
            context.FocusGrid();
        if (added->CharCount() == 0)
            ShowMsgBox(EmptyTextSourceFilterText(kind), MB_ICONASTERISK);
        return true;
    default:
        break;
    }
    if (added) {
        added->SetEnabled(true);
        added->SetShown(false);
        // RowOfFilter is negative when the filter did not become a row, and then no signal is
        // sent.
        const int row = model.RowOfFilter(added);
        if (row >= 0)
            emit model.RowDataChanged(row);
    }
    if (context.FocusGrid)
        context.FocusGrid();
    return true;
}

TFilterActionStates RowActionStates(const TFontFormModel &model, bool gridFocused, bool disableChecked)
{
    // The model's rows have no header row; the rules count the grid's.
    TFilterActionInput in;
    // FilterAtRow can be null for a row without a filter, which turns every action off.
    in.RowFilter = model.FilterAtRow(model.CurrentRow);
    in.GridFocused = gridFocused;
    in.DisableChecked = disableChecked;
    // For example, with 6 rows and 2 fixed rows, rows 0 to 3 are movable; MoveUp needs row 1 or
    // more and MoveDn row 2 or less.
    in.HeaderRows = 0;
    in.CurrentRow = model.CurrentRow;
    in.RowCount = model.RowCount();
    in.FixedBottomRows = model.FixedBottomRows;
    return FilterActionStates(in);
}

bool MoveCurrentFilterRow(TFontFormModel &model, int delta)
{
    const int from = model.CurrentRow;
    const int to = from + delta;
    const TCharFilterObject *f = model.FilterAtRow(from);
    // The target must stay within the movable rows: moving row 0 up (to -1) or onto FirstFixedRow
    // is refused.
    if (!f || f->Fixed() || to < 0 || to >= model.FirstFixedRow())
        return false;
    // CurrentRow only follows when the swap succeeded.
    if (!model.SwapRows(from, to))
        return false;
    model.CurrentRow = to;
    model.FiltersChanged();
    return true;
}

bool RefreshFilters(TFontFormModel &model, bool silent)
{
    const TRefreshTally tally = RefreshVariableFilters(
        RowFilters(model), [](TCharFilterObject &f) { return RefreshTextFileFilter(f); },
        [&model](int32_t kind) {
            // The text-source kinds rebuild the model's own filter, the object
            // TakeTextSourceFilter places in a row, rather than the row pointer passed in.
            if (kind == cfk_text_messages)
                UpdateTextSourceFilter(*model.TextMessagesFilter, kind, model.MessageTexts);
            else
                UpdateTextSourceFilter(*model.MacroStringsFilter, kind, model.MacroTexts);
        });
    // When nothing was counted, no change signal is sent.
    if (tally.Counted > 0) {
        model.FiltersChanged();
        emit model.RowsChanged();
    }
    return ReportRefresh(tally, silent);
}

bool SetFiltersToDefault(TFontFormModel &model)
{
    const int answer = ShowMsgBox(SetFiltersToDefaultText(), MB_OKCANCEL | MB_ICONQUESTION,
                                  QStringLiteral("SetFiltersToDefault"));
    // ID_NOTSHOWN is accepted like OK, so a remembered answer proceeds without the box.
    if (answer != IDOK && answer != ID_NOTSHOWN)
        return false;
    model.DeleteAllFilterRows();
    model.SortScriptFilters();
    // After the sort by Lowest, the first two scripts are added, or fewer when the list is
    // shorter.
    for (size_t i = 0; i < 2 && i < model.ScriptFilters.size(); ++i) {
        TCharFilterObject *script = model.ScriptFilters[i].get();
        model.CurrentRow = model.RowCount() - 1;
        model.AddScriptFilter(script, false);
        script->SetEnabled(true);
        script->SetShown(false);
    }
    model.SetCurrentRow(0);
    model.FiltersChanged();
    return true;
}
