/*
 * Stores a character-filter list as the one block SerializeCharFilters produces and reads it back.
 * Saving goes through QSaveFile, so a failed write leaves the old file. Loading reads a 56-byte
 * header, lets CheckCharFiltersData derive the block's total size from it, checks that size
 * against the file, then rewinds and reads the whole block, header included, for
 * DeserializeCharFilters. Every failure shows a "heading\fbody" message and ends in false or an
 * empty list.
 */
#include "fonts/filters/CharFilterFile.h"

#include "foundation/UserInteraction.h"
#include "project/char_filters/CharFilterBlock.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// A file shorter than this is invalid before any total is derived.
constexpr qint64 HeaderReadSize = 56;

void ShowError(const QString &text) { ShowMsgBox(text, MB_ICONHAND); }

} // namespace

bool SaveCharFilters(const TVCharFilterList &list, const QString &path)
{
    uint32_t size = 0;
    const QByteArray block = SerializeCharFilters(list, size);
    if (block.isEmpty())
        return false;
    // Written beside the old file and renamed over it, so a failed write
    // leaves the previous file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ShowError(QStringLiteral("Error on writing filter list\fCan not open file for write."));
        return false;
    }
    if (file.write(block) != block.size()) {
        const QString reason = file.errorString();
        // Discards the temporary file, so the target keeps its previous contents.
        file.cancelWriting();
        ShowError(QStringLiteral("Error on writing filter list\f") + reason);
        return false;
    }
    if (!file.commit()) {
        ShowError(QStringLiteral("Error on writing filter list\f") + file.errorString());
        return false;
    }
    return true;
}

TVCharFilterList LoadCharFilters(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        ShowError(QStringLiteral("Error on loading filter list\fFile does not exist."));
        return {};
    }
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        ShowError(QStringLiteral("Error on loading filter list\fCan not open file for read."));
        return {};
    }

    bool invalid = false;
    QByteArray block;
    uint32_t total = 0;
    const QByteArray header = file.read(HeaderReadSize);
    // A total of 0 from CheckCharFiltersData marks the header as unusable.
    if (header.size() < HeaderReadSize || (total = CheckCharFiltersData(header)) == 0) {
        invalid = true;
    } else if (qint64(total) > file.size()) {
        // The header's total is compared with the file before anything is
        // allocated for it.
        invalid = true;
    } else {
        // Rewinds because the block handed to DeserializeCharFilters starts with the header.
        if (!file.seek(0)) {
            ShowError(QStringLiteral("Error on reading filter list\f") + file.errorString());
            return {};
        }
        block = file.read(qint64(total));
        if (block.size() < qint64(total))
            invalid = true;
    }
    if (file.error() != QFileDevice::NoError) {
        // A failing device is no sign of bad data: say what went wrong.
        ShowError(QStringLiteral("Error on reading filter list\f") + file.errorString());
        return {};
    }
    file.close();

    TVCharFilterList list;
    if (!invalid) {
        list = DeserializeCharFilters(block, total);
        // A block that yields no filters counts as invalid data as well.
        invalid = list.empty();
    }
    if (invalid) {
        ShowError(QStringLiteral("Error on loading filter list\fFile contains invalid data."));
        return {};
    }
    return list;
}
