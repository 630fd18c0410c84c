#pragma once
// The marks of the syntax check: which parts of an erroneous command's text
// are underlined, which runs of a command's bytes stand for characters the
// code page cannot represent, the summary for the status bar and the target
// of "next error".
#include "command_editor/codec/RawPosInfo.h"

#include <QString>

#include <functional>
#include <vector>

// A marked span of the entry text, [start, end).
struct TTextMark {
    int start = 0;
    int end = 0;
    bool operator==(const TTextMark &) const = default;
};

// The spans of an erroneous command's text (start s, length n) that get the
// error line: line by line, without line breaks, and without its comments in
// braces and the blank space after them. isComment tells whether the
// character at a position was styled as a comment by the entry's scheme.
std::vector<TTextMark> ErrorCommandMarks(const QString &text, int s, int n, const std::function<bool(int)> &isComment);

// The runs of bytes [first, first + count) whose characters were replaced
// because the code page has none for them; on pages other than the message
// page only those inside string arguments. Offsets are shifted by base and
// checked against textLength.
std::vector<TTextMark> CodePageRuns(const TVRawPosInfo &records, int first, int count, int base, bool messagePage,
                                    int textLength);

// "Found 2 syntax errors", "Found 1 macro with 2 syntax errors", "Found 3
// macros with total 5 syntax errors"; empty for no errors.
QString SyntaxErrorSummaryText(int total, int itemsWithErrors);

// The start to go to from the caret: the smallest start after it, else the
// smallest of all; -1 without starts.
int NextErrorTarget(const std::vector<int> &starts, int caret);
