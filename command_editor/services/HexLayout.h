#pragma once
// The text of the hex views: b bytes per line, each as two upper-case hex
// digits and a separator, then the ASCII column; the caption above the
// columns, the gutter's offsets, the merge of a new dump into the old text,
// the map from a hex view position to its byte, and the break points of the
// word-wrapped response view.
#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

// The dump of size bytes, lines ending with CR LF. A partial last line has
// its hex part padded to 3b + 1 characters. bytesPerLine below 1 counts as
// 1. When abort becomes true the lines completed so far are returned and
// completed is false.
QString FormatHexLines(const uint8_t *bytes, size_t size, int bytesPerLine, const std::atomic<bool> *abort = nullptr,
                       bool *completed = nullptr);

// "00 01 02 ... (b-1)  ASCII".
QString HexCaption(int bytesPerLine);

// The gutter text of line n: the full decimal offset n·b, at least four
// digits wide.
QString HexGutterText(int line, int bytesPerLine);

// How to turn oldText into newText without rewriting the lines before the
// first difference: keep the first keep characters of the old text and
// append newText from keep on.
struct THexMerge {
    int keep = 0;
    QString append;
    bool unchanged = false;
};
THexMerge MergeHexText(const QString &oldText, const QString &newText);

// What a position (column x of line y) of a hex view stands for.
struct THexCell {
    // The byte index, or -1 for a separator or a place beyond the cells.
    qint64 byte = -1;
    // The characters the byte's text covers (2 in the hex part, 1 in the
    // ASCII part).
    int run = 0;
    // The column where the next cell begins (ask next here), on line y; -1:
    // the next line's start.
    int nextColumn = -1;
};
THexCell HexCellAt(int x, int y, int bytesPerLine);

// The break points of one response line: pieces of at most k + 1
// characters; a break never falls inside "[...]" (it moves before the
// "[") nor inside a character beyond 16 bits, and every piece holds at
// least one character. The result lists the start of every piece after
// the first; empty when the line fits.
std::vector<int> ReplyWrapPoints(const QString &line, int k);
