/*
 * Turns text sources into character filters. Text is marked character by character into a
 * TCharFlagTable, and SetRangesFromFlags then replaces the filter's ranges with the set found.
 * MakeTextFileFilter checks the path length and looks for duplicate paths before any reading, and
 * gives the new filter an Id and a name only after the file was read. RefreshTextFileFilter reads
 * an existing filter's file again, and UpdateTextSourceFilter collects text from an enumerator.
 * Failures show a message box and return false or null.
 */
#include "fonts/convert_model/FilterTextFile.h"

#include "foundation/FileNames.h"
#include "foundation/UserInteraction.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Message boxes render mark-up, so names, paths and reasons go in escaped.
QString Escaped(const QString &text) { return text.toHtmlEscaped(); }

void ShowLoadError(const QString &nativePath, const QString &error)
{
    ShowMsgBox(QStringLiteral("Unable to load sample text file\fFile name: '") + Escaped(nativePath) +
                   QStringLiteral("'\n\nError: ") + Escaped(error),
               MB_ICONHAND);
}

} // namespace

bool ReadSampleTextFlags(const QString &nativePath, TCharFlagTable &table)
{
    const TSampleTextRead read = ReadSampleTextFile(nativePath);
    // The result is checked before the table is touched, so on failure the caller's table is left
    // as it was.
    if (!read.Ok()) {
        ShowLoadError(nativePath, read.Error);
        return false;
    }
    // Only a completely read and decoded text becomes a table.
    table = NewCharFlagTable();
    MarkTextChars(table, read.Text);
    return true;
}

int32_t NextTextFileFilterId(const std::vector<const TCharFilterObject *> &textFileFilters)
{
    // Only Ids at or above FirstTextFileFilterId can block a candidate, so lower ones are not
    // collected.
    std::vector<int32_t> taken;
    taken.reserve(textFileFilters.size());
    for (const TCharFilterObject *f : textFileFilters)
        if (f && f->Id() >= FirstTextFileFilterId)
            taken.push_back(f->Id());
    std::sort(taken.begin(), taken.end());
    // The counter is 64-bit, so incrementing it cannot overflow while the list is walked.
    int64_t id = FirstTextFileFilterId;
    // The sorted walk stops at the first gap. For example, {100000, 100001, 100003} gives 100002,
    // and a duplicate such as {100000, 100000} is skipped because the second entry is already
    // below id.
    for (int32_t t : taken) {
        if (t == id)
            ++id;
        else if (t > id)
            break;
    }
    // The list is far shorter than the Ids above 100000, so this never passes 2^31-1.
    return static_cast<int32_t>(id);
}

QString TextFileFilterName(const QString &storedPath)
{
    const QString fileName = QFileInfo(StoredPathToNative(storedPath)).fileName();
    // The 80-unit cut applies to the whole string, so a long file name also loses the closing
    // quote.
    return (QStringLiteral("Text File '") + fileName + QLatin1Char('\'')).left(80);
}

std::unique_ptr<TCharFilterObject> NewTextFileFilter(const TCharFlagTable &table,
                                                     const std::vector<const TCharFilterObject *> &textFileFilters)
{
    auto filter = std::make_unique<TCharFilterObject>();
    SetRangesFromFlags(*filter, table);
    // The Id is unique only among the filters passed in, so the caller must pass every existing
    // text-file filter.
    filter->SetId(NextTextFileFilterId(textFileFilters));
    filter->SetKind(cfk_text_file);
    return filter;
}

std::unique_ptr<TCharFilterObject> MakeTextFileFilter(const QString &nativePath,
                                                      const std::vector<const TCharFilterObject *> &textFileFilters)
{
    if (nativePath.isEmpty())
        return nullptr;
    // Paths are converted to the stored form first, so the length check and the duplicate check
    // both see the text that the filter will keep.
    const QString stored = NativePathToStored(nativePath);
    // A cut path would later open another file or none.
    if (stored.size() > FilterTextFilePathUnits) {
        ShowMsgBox(QStringLiteral("Unable to add character filter\fThe path of the selected text file is longer than "
                                  "260 characters."),
                   MB_ICONHAND);
        return nullptr;
    }
    for (const TCharFilterObject *f : textFileFilters) {
        if (f && f->Path() == stored) {
            ShowMsgBox(QStringLiteral("Unable to add character filter\fThe selected text file is already in use by "
                                      "filter entry \"") +
                           Escaped(f->Name()) + QLatin1Char('"'),
                       MB_ICONHAND);
            return nullptr;
        }
    }
    TCharFlagTable table;
    // The file is read through the stored path converted back, so this read opens the same file
    // that later refreshes will open.
    if (!ReadSampleTextFlags(StoredPathToNative(stored), table))
        return nullptr;
    auto filter = NewTextFileFilter(table, textFileFilters);
    filter->SetPath(stored);
    filter->SetName(TextFileFilterName(stored));
    return filter;
}

bool RefreshTextFileFilter(TCharFilterObject &filter)
{
    if (filter.Kind() != cfk_text_file)
        return false;
    const QString native = StoredPathToNative(filter.Path());
    // Existence is checked first only to give this specific message; the read itself would also
    // fail.
    if (!QFileInfo::exists(native)) {
        ShowMsgBox(QStringLiteral("Unable to update character filter\fFile does not exist anymore: \n\n") +
                       Escaped(filter.Path()),
                   MB_ICONHAND);
        return false;
    }
    TCharFlagTable table;
    if (!ReadSampleTextFlags(native, table))
        return false;
    // Only the ranges are replaced; the name, Id, path and enabled state stay as they were.
    SetRangesFromFlags(filter, table);
    return true;
}

bool UpdateTextSourceFilter(TCharFilterObject &filter, int32_t kind, const TTextEnumerator &texts)
{
    QString name;
    // The kind is checked before anything else, so a wrong kind never changes the filter.
    if (kind == cfk_text_messages)
        name = QStringLiteral("Vyla text messages");
    else if (kind == cfk_macro_strings)
        name = QStringLiteral("Vyla macro strings");
    else
        return false;
    if (!texts)
        return false;
    TCharFlagTable table = NewCharFlagTable();
    int index = 0;
    // The first call passes restart as true and later calls pass false; the first empty string
    // ends the walk.
    for (bool restart = true;; restart = false) {
        const QString text = texts(restart, index);
        if (text.isEmpty())
            break;
        MarkTextChars(table, text);
    }
    // The table is complete before the filter is touched, so the filter is rebuilt in one step.
    SetRangesFromFlags(filter, table);
    filter.SetName(name);
    filter.SetKind(kind);
    return true;
}
