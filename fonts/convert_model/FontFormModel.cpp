/*
 * Holds the font dialog's state without widgets. Rows is the grid as raw pointers to objects owned
 * elsewhere: the built-in script filters, the text-message and macro-string holders, the fixed
 * surrogate and glyph filters, and the owning vectors of user-range and text-file filters. Rows
 * are inserted and swapped only above FirstFixedRow, and an object is freed only when no row
 * refers to it any longer. Row changes emit RowsChanged or RowDataChanged for the grid model.
 * FiltersChanged rebuilds the class table and the included counts and then emits FiltersUpdated.
 * The glyph table is rebuilt only when the font face changes.
 */
#include "fonts/convert_model/FontFormModel.h"

#include "fonts/convert_model/FilterEditing.h"
#include "fonts/engine/FontConvert.h"
#include "fonts/filters/UnicodeScriptTable.h"
#include "foundation/Characters.h"
#include "foundation/UserInteraction.h"
#include "project/char_filters/CharFilterFields.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <set>

int CheckedBitsPerPixelSetting(int stored)
{
    // Stored values outside 1..4, for example 0 or 8, fall back to 4.
    return stored >= 1 && stored <= 4 ? stored : 4;
}

int CheckedAntiAliasModeSetting(int stored)
{
    // Stored values outside 0..2 fall back to 0.
    return stored >= 0 && stored <= 2 ? stored : 0;
}

int ClampPanelSize(int stored, int minimum, int maximum)
{
    // The inner max keeps the range non-empty when maximum < minimum. For example, stored 50 with
    // min 100 and max 80 gives min(50, 100) = 50 and then max(100, 50) = 100.
    return std::max(minimum, std::min(stored, std::max(minimum, maximum)));
}

TFontFormModel::TFontFormModel(QObject *parent)
    : QObject(parent), TextMessagesFilter(std::make_unique<TCharFilterObject>("Vyla text messages")),
      MacroStringsFilter(std::make_unique<TCharFilterObject>("Vyla macro strings")),
      GlyphFilter(std::make_unique<TCharFilterObject>("Characters without Glyphs")),
      SurrogateFilter(std::make_unique<TCharFilterObject>("Surrogate Excludes")), GlyphTable(CharTableSize, 0),
      ClassTable(CharTableSize, 0)
{
    // Scripts are built first; the surrogate and glyph filters then get their kinds and fixed
    // flags.
    BuildScriptFilters();
    InitSurrogateFilter();
}

TFontFormModel::~TFontFormModel() = default;

// ---------------------------------------------------------------- rows

TCharFilterObject *TFontFormModel::FilterAtRow(int row) const
{
    return row >= 0 && row < RowCount() ? Rows[size_t(row)] : nullptr;
}

int TFontFormModel::RowOfFilter(const TCharFilterObject *filter) const
{
    for (int i = 0; i < RowCount(); ++i)
        if (Rows[size_t(i)] == filter)
            return i;
    return -1;
}

void TFontFormModel::SetCurrentRow(int row)
{
    // An out-of-range row is clamped into the grid, or set to -1 when the grid is empty. For
    // example, row 7 with 3 rows gives 2, and row -1 gives 0.
    CurrentRow = row >= 0 && row < RowCount() ? row : (RowCount() > 0 ? std::clamp(row, 0, RowCount() - 1) : -1);
}

bool TFontFormModel::IsScriptListed(const TCharFilterObject *filter) const
{
    // Filters are compared by Id, not by object, so a different object with the same Id also
    // counts as listed.
    if (!filter)
        return false;
    for (const TCharFilterObject *f : Rows)
        if (f && f->Id() == filter->Id())
            return true;
    return false;
}

void TFontFormModel::InsertRow(int row, TCharFilterObject *filter)
{
    const int limit = std::max(0, FirstFixedRow());
    // For example, if FirstFixedRow is 2, a request for row 9 inserts at row 2, just above the
    // fixed rows.
    row = std::clamp(row, 0, limit);
    Rows.insert(Rows.begin() + row, filter);
    emit RowsChanged();
}

bool TFontFormModel::AddScriptFilter(TCharFilterObject *filter, bool gridFocused)
{
    // Glyph and surrogate filters are the built-in fixed rows and are never added a second time.
    if (!filter || filter->Kind() == FILTER_KIND_GLYPHS || filter->Kind() == FILTER_KIND_SURROGATES)
        return false;
    // Only script filters are checked for being listed already.
    if (filter->Kind() == FILTER_KIND_SCRIPT && IsScriptListed(filter)) {
        ShowMsgBox(ScriptAlreadyListedText(), MB_ICONHAND);
        return false;
    }
    filter->SetShown(false);
    // With the grid focused, the filter goes below the current row (row 0 when CurrentRow is -1);
    // otherwise it goes at the end, clamped to just above the fixed rows.
    int r = gridFocused ? CurrentRow + 1 : RowCount();
    r = std::clamp(r, 0, std::max(0, FirstFixedRow()));
    InsertRow(r, filter);
    // r is already clamped exactly as InsertRow clamps it, so it is the row that was inserted.
    CurrentRow = r;
    // Runs after the insert, so the rebuilt class table includes the new filter.
    FiltersChanged();
    return true;
}

bool TFontFormModel::RowFreesFilter(const TCharFilterObject *filter) const
{
    // Only objects in these two owning vectors can be freed here. Script filters, the holders and
    // the fixed filters belong to their own members and are never freed by row deletion.
    for (const auto &p : UserRangeFilters)
        if (p.get() == filter)
            return true;
    for (const auto &p : TextFileFilters)
        if (p.get() == filter)
            return true;
    return false;
}

void TFontFormModel::FreeOwnedFilter(const TCharFilterObject *filter)
{
    auto drop = [filter](std::vector<std::unique_ptr<TCharFilterObject>> &list) {
        list.erase(std::remove_if(list.begin(), list.end(), [filter](const auto &p) { return p.get() == filter; }),
                   list.end());
    };
    drop(UserRangeFilters);
    drop(TextFileFilters);
}

bool TFontFormModel::DeleteFilterRow(int row)
{
    TCharFilterObject *filter = FilterAtRow(row);
    // Rows at or below FirstFixedRow, and any row marked Fixed, are refused.
    if (row < 0 || row >= FirstFixedRow() || (filter && filter->Fixed()))
        return false;
    Rows.erase(Rows.begin() + row);
    // A row that still shows the object elsewhere would point at freed
    // memory: free only when no other row holds it.
    if (filter && RowFreesFilter(filter) && RowOfFilter(filter) < 0)
        FreeOwnedFilter(filter);
    // Deleting the last row moves the cursor up by one; an emptied grid leaves it at -1.
    if (CurrentRow >= RowCount())
        CurrentRow = RowCount() - 1;
    emit RowsChanged();
    return true;
}

void TFontFormModel::DeleteAllFilterRows()
{
    std::vector<TCharFilterObject *> keep;
    std::vector<TCharFilterObject *> dropped;
    const int firstFixed = FirstFixedRow();
    for (int i = 0; i < RowCount(); ++i) {
        TCharFilterObject *f = Rows[size_t(i)];
        // Fixed rows survive wherever they stand, and so does every row from FirstFixedRow on.
        if (i >= firstFixed || (f && f->Fixed()))
            keep.push_back(f);
        else
            dropped.push_back(f);
    }
    // Rows is replaced before anything is freed, so RowOfFilter checks the new list.
    Rows = keep;
    for (TCharFilterObject *f : dropped)
        if (f && RowFreesFilter(f) && RowOfFilter(f) < 0)
            FreeOwnedFilter(f);
    CurrentRow = RowCount() > 0 ? 0 : -1;
    emit RowsChanged();
}

bool TFontFormModel::SwapRows(int a, int b)
{
    const int firstFixed = FirstFixedRow();
    // Both rows must lie above the fixed rows; swapping a row with itself is allowed.
    if (a < 0 || b < 0 || a >= firstFixed || b >= firstFixed)
        return false;
    std::swap(Rows[size_t(a)], Rows[size_t(b)]);
    emit RowsChanged();
    return true;
}

void TFontFormModel::FillDefaultFilterRows()
{
    // Sorting first makes the two default rows the scripts with the lowest starting codes; with
    // fewer scripts, fewer rows are added.
    SortScriptFilters();
    Rows.clear();
    for (size_t i = 0; i < 2 && i < ScriptFilters.size(); ++i) {
        ScriptFilters[i]->SetEnabled(true);
        ScriptFilters[i]->SetShown(false);
        Rows.push_back(ScriptFilters[i].get());
    }
    // The surrogate row and then the glyph row stay at the bottom as the two fixed rows.
    FixedBottomRows = 2;
    Rows.push_back(SurrogateFilter.get());
    Rows.push_back(GlyphFilter.get());
    CurrentRow = 0;
    emit RowsChanged();
}

// ---------------------------------------------------------------- lists

TVCharFilterList TFontFormModel::GetGridCharFilters() const
{
    TVCharFilterList list;
    for (const TCharFilterObject *f : Rows) {
        // Fixed rows and null entries are not exported.
        if (!f || f->Fixed())
            continue;
        TCharFilter record;
        f->AssignTo(record);
        list.push_back(std::move(record));
    }
    return list;
}

TVCharFilterList TFontFormModel::GetCharFilters() const
{
    // In code-page mode, which is when UnicodeMode is false, no filters are returned.
    return UnicodeMode ? GetGridCharFilters() : TVCharFilterList();
}

int TFontFormModel::NextUserRangeId(const std::vector<int> &taken) const
{
    if (taken.empty())
        return FirstUserRangeId;
    const int highest = *std::max_element(taken.begin(), taken.end());
    // Returns one above the highest Id, so gaps are not reused; at INT_MAX - 1 or above it starts
    // again at FirstUserRangeId.
    return highest >= INT_MAX - 1 ? FirstUserRangeId : highest + 1;
}

void TFontFormModel::SetCharFilters(TVCharFilterList list)
{
    // Clears the non-fixed rows first, which frees the owned user-range and text-file objects.
    DeleteAllFilterRows();
    bool messagesTaken = false;
    bool macrosTaken = false;
    std::set<int> textFileIds;
    std::vector<int> userIds;

    for (const TCharFilter &record : list) {
        TCharFilterObject *inserted = nullptr;
        const int32_t kind = CharFilterKind(record);
        switch (kind) {
        case FILTER_KIND_TEXT_MESSAGES:
        case FILTER_KIND_MACRO_STRINGS: {
            bool &taken = kind == FILTER_KIND_TEXT_MESSAGES ? messagesTaken : macrosTaken;
            if (taken)
                break; // one object of each kind: later records are skipped
            taken = true;
            TCharFilterObject *holder =
                kind == FILTER_KIND_TEXT_MESSAGES ? TextMessagesFilter.get() : MacroStringsFilter.get();
            // Reset before Assign, so nothing from an earlier list survives in the shared holder.
            holder->Reset();
            holder->Assign(record);
            inserted = holder;
            break;
        }
        case FILTER_KIND_TEXT_FILE: {
            auto object = std::make_unique<TCharFilterObject>();
            object->Assign(record);
            // A repeated Id is replaced by the lowest unused Id counting from FirstTextFileId; the
            // first record keeps its own.
            if (textFileIds.count(object->Id())) {
                int id = FirstTextFileId;
                while (textFileIds.count(id))
                    ++id;
                object->SetId(id);
            }
            textFileIds.insert(object->Id());
            inserted = object.get();
            TextFileFilters.push_back(std::move(object));
            break;
        }
        case FILTER_KIND_SCRIPT: {
            TCharFilterObject *script = nullptr;
            // A record whose Id matches no built-in script is dropped without a message.
            for (const auto &s : ScriptFilters)
                if (s->Id() == CharFilterId(record)) {
                    script = s.get();
                    break;
                }
            if (!script)
                break;
            // A script already in the rows shows a message for each repeated record and is not
            // inserted.
            if (IsScriptListed(script)) {
                ShowMsgBox("Unable to add character filter\fThe selected language filter script is already included "
                           "in the filter list.",
                           MB_ICONHAND);
                break;
            }
            inserted = script;
            break;
        }
        case FILTER_KIND_USER_INCLUDE:
        case FILTER_KIND_USER_EXCLUDE: {
            auto object = std::make_unique<TCharFilterObject>();
            object->Assign(record);
            const int id = object->Id();
            const bool repeated = std::find(userIds.begin(), userIds.end(), id) != userIds.end();
            // A repeated Id, an Id below FirstUserRangeId or one above INT_MAX - 1 is replaced by
            // the next Id after the highest taken so far.
            if (repeated || id < FirstUserRangeId || id > INT_MAX - 1)
                object->SetId(NextUserRangeId(userIds));
            userIds.push_back(object->Id());
            inserted = object.get();
            UserRangeFilters.push_back(std::move(object));
            break;
        }
        default:
            break;
        }
        if (inserted) {
            // Each insert goes just above the fixed rows, so the records keep their list order.
            Rows.insert(Rows.begin() + std::max(0, FirstFixedRow()), inserted);
            // The enabled and shown states come from the record for every inserted object,
            // including the shared holders and the script filters.
            inserted->SetEnabled(CharFilterEnabled(record));
            inserted->SetShown(CharFilterShown(record));
        }
    }
    CurrentRow = RowCount() > 0 ? 0 : -1;
    emit RowsChanged();
    // The table is rebuilt once, after all records have been added.
    FiltersChanged();
}

void TFontFormModel::FiltersChanged()
{
    // The table is rebuilt before the signal, so listeners read the new counts.
    UpdateFilterTable();
    emit FiltersUpdated();
}

// ---------------------------------------------------------------- built-ins

void TFontFormModel::BuildScriptFilters()
{
    ScriptFilters.clear();
    // The loop stops at UnicodeScriptCount or at the first entry without a name.
    for (int r = 0; r < UnicodeScriptCount && UnicodeScriptTable[r].Name; ++r) {
        const TUnicodeScript &s = UnicodeScriptTable[r];
        auto f = std::make_unique<TCharFilterObject>(QString::fromLatin1(s.Name));
        f->SetLowest(int32_t(s.From));
        f->SetHighest(int32_t(s.To));
        // The count includes both ends; for example, From 0x20 To 0x7E gives 95.
        f->SetCharCount(int32_t(s.To - s.From + 1));
        f->Ranges() = {TCharFilterItem{int32_t(s.From), int32_t(s.To)}};
        f->SetRangeCount(1);
        f->SetRegion(int32_t(s.Region));
        // Ids come from the table position, so they stay with each object when SortScriptFilters
        // later reorders the list.
        f->SetId(UnicodeScriptFirstId + r);
        f->SetKind(FILTER_KIND_SCRIPT);
        f->SetSingleRange(true);
        f->SetEnabled(true);
        ScriptFilters.push_back(std::move(f));
    }
}

void TFontFormModel::SortScriptFilters()
{
    // A stable sort keeps table order for scripts with the same Lowest.
    std::stable_sort(ScriptFilters.begin(), ScriptFilters.end(),
                     [](const auto &a, const auto &b) { return a->Lowest() < b->Lowest(); });
}

void TFontFormModel::InitSurrogateFilter()
{
    TCharFilterObject &f = *SurrogateFilter;
    f.SetKind(FILTER_KIND_SURROGATES);
    f.SetId(7);
    f.SetInclude(false);
    f.SetSingleRange(true);
    f.SetFixed(true);
    f.Ranges() = {TCharFilterItem{0xD800, 0xDFFF}};
    f.SetRangeCount(1);
    f.SetLowest(0xD800);
    f.SetHighest(0xDFFF);
    // 0xD800..0xDFFF, both ends included, is 2048 codes.
    f.SetCharCount(2048);
    GlyphFilter->SetKind(FILTER_KIND_GLYPHS);
    GlyphFilter->SetFixed(true);
    GlyphFilter->SetSingleRange(false);
}

void TFontFormModel::SetGlyphFilterStats(uint16_t lowest, uint16_t highest, int count)
{
    TCharFilterObject &f = *GlyphFilter;
    // The glyph filter keeps no ranges, only its statistics. Because SingleRange is false,
    // CellText passes 0 and its From and To cells show "N/A".
    f.ClearRanges();
    f.SetKind(FILTER_KIND_GLYPHS);
    f.SetLowest(lowest);
    f.SetHighest(highest);
    f.SetCharCount(count);
    f.SetEnabled(true);
    f.SetInclude(true);
    f.SetSingleRange(false);
    f.SetFixed(true);
    const int row = RowOfFilter(GlyphFilter.get());
    // Only a glyph filter that is listed in the grid is repainted.
    if (row >= 0)
        emit RowDataChanged(row);
}

QString TFontFormModel::ScriptNameOf(uint16_t code) const
{
    // Returns the first script, in the current ScriptFilters order, whose range holds the code; an
    // empty string means none does.
    for (const auto &f : ScriptFilters)
        if (f->Lowest() <= code && code <= f->Highest())
            return f->Name();
    return QString();
}

// ---------------------------------------------------------------- cells

bool TFontFormModel::CanEditFilterCell(int row, int column) const
{
    const TCharFilterObject *f = FilterAtRow(row);
    // The picture column and any column outside the grid are never editable.
    if (!f || column <= FILTER_COL_IMAGE || column >= FILTER_COL_COUNT)
        return false;
    switch (f->Kind()) {
    case FILTER_KIND_TEXT_MESSAGES:
    case FILTER_KIND_TEXT_FILE:
    case FILTER_KIND_MACRO_STRINGS:
        return column == FILTER_COL_NAME;
    case FILTER_KIND_USER_INCLUDE:
    case FILTER_KIND_USER_EXCLUDE:
        return true;
    default:
        return false;
    }
}

QString TFontFormModel::FormatCode(int code) const
{
    // 0 is the "no single range" value that CellText passes in.
    if (code == 0)
        return QStringLiteral("N/A");
    if (HexBase)
        return QStringLiteral("0x%1").arg(uint32_t(code), 4, 16, QChar('0')).toUpper().replace("0X", "0x");
    return QString::number(code);
}

QString TFontFormModel::CellText(int row, int column) const
{
    const TCharFilterObject *f = FilterAtRow(row);
    if (!f)
        return QString();
    switch (column) {
    case FILTER_COL_NAME:
        return f->Name();
    case FILTER_COL_FROM:
        return FormatCode(f->SingleRange() ? f->Lowest() : 0);
    case FILTER_COL_TO:
        return FormatCode(f->SingleRange() ? f->Highest() : 0);
    default:
        return QString();
    }
}

static int ReadCodeText(const QString &text, bool hex)
{
    if (hex) {
        QString t = text;
        // Spaces become zeros before the trim. For example, "0x 1F" reads as 0x01F, and a leading
        // space also becomes a digit.
        t.replace(' ', '0');
        t = t.trimmed();
        if (t.startsWith("0x", Qt::CaseInsensitive))
            t = t.mid(2);
        qint64 v = 0;
        bool any = false;
        for (QChar c : t) {
            const int d = c.isDigit() ? c.unicode() - '0'
                          : (c.toLower() >= 'a' && c.toLower() <= 'f') ? c.toLower().unicode() - 'a' + 10
                                                                         : -1;
            // Reading stops at the first character that is not a hex digit, so "12G4" reads as
            // 0x12.
            if (d < 0)
                break;
            any = true;
            // The value is capped at 0x10000 on every step, so long input cannot overflow.
            v = std::min<qint64>(v * 16 + d, 0x10000);
        }
        // The hex result always lies in 1..0xFFFF: no digits or zero give 1, and anything larger
        // gives 0xFFFF.
        if (!any)
            return 1;
        if (v > 0xFFFF)
            v = 0xFFFF;
        return v == 0 ? 1 : int(v);
    }
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok) {
        // Longer than any integer still reads as too large, not as no number.
        const QString t = text.trimmed();
        static const QRegularExpression digits(QStringLiteral("^-?[0-9]+$"));
        // Only digit strings that toLongLong rejected reach this point, so they read as too large
        // and give 0xFFFF.
        if (!t.isEmpty() && digits.match(t).hasMatch())
            return 0xFFFF;
        return 1;
    }
    // Negative input also gives 0xFFFF; for example, "-5" gives 0xFFFF.
    if (v > 0xFFFF || v < 0)
        return 0xFFFF;
    return v == 0 ? 1 : int(v);
}

QString TFontFormModel::CommitFilterCell(int row, int column, const QString &text)
{
    TCharFilterObject *f = FilterAtRow(row);
    if (!f || !CanEditFilterCell(row, column))
        return text;
    QString keep = text;
    bool changed = false;
    if (column == FILTER_COL_FROM || column == FILTER_COL_TO) {
        int v = ReadCodeText(text, HexBase);
        if (column == FILTER_COL_FROM) {
            // Raising From above To moves To with it, so Lowest never exceeds Highest.
            if (f->Highest() < v) {
                f->SetHighest(v);
                changed = true;
            }
            if (f->Lowest() != v) {
                f->SetLowest(v);
                changed = true;
            }
        } else {
            // A To below From is raised to From.
            if (v < f->Lowest())
                v = f->Lowest();
            if (f->Highest() != v) {
                f->SetHighest(v);
                changed = true;
            }
        }
        // A user range always ends with exactly the one range it shows, also
        // when it came from a file without ranges.
        const TVCharFilterItems one{TCharFilterItem{f->Lowest(), f->Highest()}};
        if (f->Ranges() != one || f->RangeCount() != 1) {
            f->Ranges() = one;
            f->SetRangeCount(1);
            changed = true;
        }
        // For example, 0x41..0x5A gives 26 characters.
        const int32_t count = f->Highest() - f->Lowest() + 1;
        if (f->CharCount() != count) {
            f->SetCharCount(count);
            changed = true;
        }
        // The returned text is the value reformatted in the current base; for example, decimal
        // "070" comes back as "70".
        keep = FormatCode(v);
    } else if (column == FILTER_COL_NAME) {
        // Names are cut to FilterNameMaxLength before they are compared and stored.
        keep = text.left(FilterNameMaxLength);
        if (keep != f->Name()) {
            f->SetName(keep);
            changed = true;
        }
    }
    // Nothing is emitted when the commit changed nothing.
    if (changed) {
        emit RowDataChanged(row);
        FiltersChanged();
    }
    return keep;
}

// ---------------------------------------------------------------- mode

void TFontFormModel::ClampToCodePageRange()
{
    // Forces 1 <= StartChar <= EndChar <= 255. For example, Start 300 and End 400 become 255 and
    // 255.
    if (EndChar > 255)
        EndChar = 255;
    if (EndChar < 1)
        EndChar = 1;
    if (StartChar < 1)
        StartChar = 1;
    if (StartChar > EndChar)
        StartChar = EndChar;
}

// ---------------------------------------------------------------- tables

void TFontFormModel::UpdateFilterTable()
{
    // Only non-fixed rows feed the class table, as GetGridCharFilters leaves fixed rows out.
    BuildCharFilterTable(GetGridCharFilters(), ClassTable.data());
    IncludedWithGlyph = 0;
    IncludedWithoutGlyph = 0;
    for (int c = 0; c < CharTableSize; ++c) {
        const uint8_t g = GlyphTable[size_t(c)];
        // Rejected and surrogate positions are counted in neither total.
        if (g & (GLYPH_REJECTED | GLYPH_SURROGATE))
            continue;
        if (ClassTable[size_t(c)] & CLASS_INCLUDED) {
            if (g & GLYPH_PRESENT)
                ++IncludedWithGlyph;
            else
                ++IncludedWithoutGlyph;
        }
    }
}

bool TFontFormModel::UpdateGlyphTable()
{
    // The font's name, size, bold and italic make up the cache key; with no change the table is
    // not rebuilt and false is returned.
    if (glyphBuilt && glyphName == Font.Name && glyphSize == Font.Size && glyphBold == Font.Bold &&
        glyphItalic == Font.Italic)
        return false;
    uint16_t lowest = 0, highest = 0;
    int count = 0;
    ++glyphBuilds;
    // The glyph filter's statistics change only after a successful build; after a failure they
    // keep their previous values.
    if (BuildGlyphTable(Font, GlyphTable.data(), lowest, highest, count))
        SetGlyphFilterStats(lowest, highest, count);
    // Remembered also after a failure, so that the face is not read again
    // until it changes.
    glyphName = Font.Name;
    glyphSize = Font.Size;
    glyphBold = Font.Bold;
    glyphItalic = Font.Italic;
    glyphBuilt = true;
    return true;
}
