#pragma once
// The texts of the conversion dialog's preview pane: sample-text files read
// through one capped reader, the editable sample text kept between runs, and
// the project's texts joined into preview items.
#include <QString>

#include <functional>
#include <vector>

// Enumerates the project's texts (messages or macro strings): each call gives
// the next text that is not empty and its 0-based item index; restart begins
// again at the first item; an empty text means no more items.
using TTextEnumerator = std::function<QString(bool restart, int &index)>;

// Largest sample-text file read.
constexpr qint64 SampleTextMaxBytes = 16 * 1024 * 1024;

struct TSampleTextRead {
    QString Text;
    QString Error; // one plain sentence; empty when the file was read
    bool Ok() const { return Error.isEmpty(); }
};

// Reads a sample-text file: only a regular file of at most 16 MiB (folders,
// FIFOs and devices are refused before a byte is read). FF FE is UTF-16LE,
// FE FF UTF-16BE, EF BB BF UTF-8 (mark dropped); anything else is UTF-8 when
// valid, else the "AnsiCodePage" page. Content that breaks its marked
// encoding is refused.
TSampleTextRead ReadSampleTextFile(const QString &path);

// "FontSampleText.txt" in the settings folder.
QString SampleTextFilePath();
// Writes the text as UTF-16LE with FF FE, replacing the file as a whole;
// false when it could not be written (the old file stays).
bool WriteSampleTextFile(const QString &path, const QString &text);

constexpr const char *DefaultSampleText = "Type your own sample text here";

// One project text in the preview pane.
struct TPreviewItem {
    int32_t FirstLine = 0; // 0-based line where the text starts
    int32_t ItemIndex = 0; // index of the message or macro
    int32_t Start = 0;     // offsets in the pane's text; the range covers
    int32_t End = 0;       // the text and the line feed behind it
    bool operator==(const TPreviewItem &) const = default;
};

// Joins every text of the enumerator, each followed by a line feed, and
// records the items; false (text and items empty) when no text came or no
// enumerator is set.
bool BuildPreviewItems(const TTextEnumerator &texts, QString &text, std::vector<TPreviewItem> &items);

// Test window: lets the tests look inside; the program does not call these.
// The line-number text of a line: "#%d" on an item's first line, else "".
QString PreviewLineNumber(const std::vector<TPreviewItem> &items, int line);
