/*
 * Holds the widget-free rules of the filter list. NextUserRangeNumbering derives an Id and a name
 * number from the existing user ranges, and MakeUserRangeFilter builds the filter from that
 * result. PickUserRange reads the panels through the charAt callback. FilterActionStates decides
 * the row actions. RefreshVariableFilters passes each variable kind to a callback and tallies the
 * results; ReportRefresh turns that tally into a message box and a result. The remaining functions
 * return the dialog's message texts.
 */
#include "fonts/convert_model/FilterEditing.h"

#include "foundation/UserInteraction.h"

#include <algorithm>
#include <limits>

namespace {
constexpr int64_t FirstUserRangeId = 1000;
constexpr int64_t MaxId = std::numeric_limits<int32_t>::max();
} // namespace

QString UserRangePrefix(bool include)
{
    return include ? QStringLiteral("User Include #") : QStringLiteral("User Exclude #");
}

TUserRangeNumbering NextUserRangeNumbering(const std::vector<const TCharFilterObject *> &userRangeFilters,
                                           bool include)
{
    const QString prefix = UserRangePrefix(include);
    const int32_t kind = include ? cfk_user_include : cfk_user_exclude;
    // 64 bits: an Id or a number of 2^31-1 (from a loaded file or a
    // renamed filter) must not wrap when one is added.
    int64_t id = -1;
    int64_t highest = -1;
    for (const TCharFilterObject *f : userRangeFilters) {
        if (!f)
            continue;
        // Every filter's Id counts, whatever its kind. For example, Ids 1000 and 1003 give 1004.
        if (f->Id() >= id)
            id = int64_t(f->Id()) + 1;
        // "User Include #7" raises highest to 7, so the next number is 8. A tail that is not a
        // number, such as "#x", counts as 0 and raises nothing.
        if (f->Kind() == kind && f->Name().startsWith(prefix)) {
            bool ok = false;
            const int value = f->Name().mid(prefix.size()).toInt(&ok);
            highest = std::max<int64_t>(highest, ok ? value : 0);
        }
    }
    TUserRangeNumbering result;
    // With no matching name, highest stays -1, and the floor of 1 turns that into 1.
    result.Number = std::max<int64_t>(1, highest + 1);
    if (id < 0) {
        result.Id = static_cast<int32_t>(FirstUserRangeId);
    } else if (id <= MaxId) {
        result.Id = static_cast<int32_t>(id);
    } else {
        std::vector<int32_t> taken;
        for (const TCharFilterObject *f : userRangeFilters)
            if (f && f->Id() >= FirstUserRangeId)
                taken.push_back(f->Id());
        std::sort(taken.begin(), taken.end());
        int64_t free = FirstUserRangeId;
        for (int32_t t : taken) {
            if (t == free)
                ++free;
            else if (t > free)
                break;
        }
        result.Id = static_cast<int32_t>(std::min(free, MaxId));
    }
    return result;
}

std::unique_ptr<TCharFilterObject> MakeUserRangeFilter(const TUserRangeNumbering &numbering, bool include,
                                                       int32_t from, int32_t to)
{
    // The 64-bit Number goes into the name as it is, so numbers above 2^31-1 are kept.
    auto filter = std::make_unique<TCharFilterObject>(UserRangePrefix(include) + QString::number(numbering.Number));
    filter->SetKind(include ? cfk_user_include : cfk_user_exclude);
    filter->SetId(numbering.Id);
    filter->SetInclude(include);
    filter->Ranges().push_back({from, to});
    filter->SetRangeCount(1);
    filter->SetLowest(from);
    filter->SetHighest(to);
    // Both ends count: 0x41 to 0x5A gives 26.
    filter->SetCharCount(to - from + 1);
    return filter;
}

TUserRangePick PickUserRange(const TTextPanelState &panels, const std::function<int(bool charset, int pos)> &charAt)
{
    TUserRangePick pick;
    // With a selection, the first and last selected characters bound the range. The last one is
    // only asked for when the first is printable. If either is 0, the 0x8000 default stays, but
    // the selection is still marked for clearing.
    if (panels.CharsetFocused && panels.CharsetSelLength > 0) {
        const int a = charAt(true, panels.CharsetSelStart);
        const int b = a != 0 ? charAt(true, panels.CharsetSelStart + panels.CharsetSelLength - 1) : 0;
        if (a != 0 && b != 0) {
            pick.From = a;
            pick.To = b;
        }
        pick.ClearCharsetSelection = true;
    } else if (panels.CharsetFocused) {
        if (const int c = charAt(true, panels.CharsetCaret); c != 0)
            pick.From = pick.To = c;
    } else if (panels.PreviewFocused) {
        if (const int c = charAt(false, panels.PreviewCaret); c != 0)
            pick.From = pick.To = c;
    }
    return pick;
}

TFilterActionStates FilterActionStates(const TFilterActionInput &in)
{
    TFilterActionStates s;
    // The row's filter only counts while the grid has the focus; otherwise every action stays off.
    const TCharFilterObject *f = in.GridFocused ? in.RowFilter : nullptr;
    if (!f || f->Fixed())
        return s;
    s.Delete = true;
    s.Disable = true;
    s.Show = !in.DisableChecked;
    // For example, with 1 header row, 10 rows and 2 fixed rows, the movable rows are 1 to 7. Row 1
    // cannot move up and row 7 cannot move down.
    s.MoveUp = in.CurrentRow > in.HeaderRows;
    s.MoveDn = in.CurrentRow < in.RowCount - in.FixedBottomRows - 1;
    return s;
}

bool HasFilterOfKind(const std::vector<const TCharFilterObject *> &rowFilters, int32_t kind)
{
    return std::any_of(rowFilters.begin(), rowFilters.end(),
                       [kind](const TCharFilterObject *f) { return f && f->Kind() == kind; });
}

TRefreshTally RefreshVariableFilters(const std::vector<TCharFilterObject *> &rowFilters,
                                     const std::function<bool(TCharFilterObject &)> &refreshFile,
                                     const std::function<void(int32_t kind)> &updateSource)
{
    TRefreshTally tally;
    for (TCharFilterObject *f : rowFilters) {
        if (!f)
            continue;
        // Only text-file, text-message and macro-string filters are counted; any other kind is
        // passed over.
        switch (f->Kind()) {
        case cfk_text_file:
            ++tally.Counted;
            // A file that cannot be read counts in both Counted and Failed.
            if (!refreshFile(*f))
                ++tally.Failed;
            break;
        case cfk_text_messages:
        case cfk_macro_strings:
            ++tally.Counted;
            updateSource(f->Kind());
            break;
        default:
            break;
        }
    }
    return tally;
}

bool ReportRefresh(const TRefreshTally &tally, bool silent)
{
    // Any failure returns false before either summary, even when not silent.
    if (tally.Failed > 0)
        return false;
    if (silent)
        return true;
    // Both summaries pass the same key, "NoFilterRefresh".
    if (tally.Counted > 0)
        ShowMsgBox(QStringLiteral("Refreshing filters done\fCharacters to be created are up-to-date now."),
                   MB_ICONASTERISK, QStringLiteral("NoFilterRefresh"));
    else
        ShowMsgBox(QStringLiteral("Existing filters do not need to be refreshed\fOnly filters with type 'Characters "
                                  "from Vyla Text Messages' and 'Characters from Sample Text File' need to be "
                                  "refreshed."),
                   MB_ICONASTERISK, QStringLiteral("NoFilterRefresh"));
    return true;
}

QString ScriptAlreadyListedText()
{
    return QStringLiteral("Unable to add character filter\fThe selected language filter script is already included in "
                          "the filter list.");
}

QString EmptyTextSourceFilterText(int32_t kind)
{
    // Any kind other than macro strings gets the text-message wording.
    if (kind == cfk_macro_strings)
        return QStringLiteral("Filter is empty\fEither no Vyla macros are defined or all Vyla macros do not contain any "
                              "text strings.\n\nNote: After updating Vyla macros on the main screen and pressing the "
                              "Refresh button on this screen the filter will be updated accordingly.");
    return QStringLiteral("Filter is empty\fEither no Vyla text messages are defined or all Vyla text messages are "
                          "empty.\n\nNote: After updating Vyla text messages on the main screen and pressing the "
                          "Refresh button on this screen the filter will be updated accordingly.");
}

QString TextSourceFilterExistsText(int32_t kind)
{
    if (kind == cfk_macro_strings)
        return QStringLiteral("Unable to add character filter\fThe Vyla macro strings filter already exists.");
    return QStringLiteral("Unable to add character filter\fThe Vyla text message's character filter already exists.");
}

QString NothingToSaveText()
{
    return QStringLiteral("Unable to save filter settings\fNo variable filters like language script filters or user "
                          "defined filters exist.");
}

QString SetFiltersToDefaultText()
{
    return QStringLiteral("Set Filters to Default\fSetting filters to default will delete all filters and insert "
                          "default filters.\n\nOK to proceed?");
}

QString LoadFiltersText()
{
    return QStringLiteral("Load filter settings\fLoading filters to will delete all existing filters first and add "
                          "filters from the file then.\n\nOK to proceed?");
}
