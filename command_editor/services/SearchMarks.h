#pragma once
// The search engine of the command editor's views: all occurrences of the
// find window's text under its options, and the stepping between them.
#include "command_editor/services/SyntaxMarks.h"

#include <QString>

#include <functional>
#include <vector>

struct TFindOptions {
    QString text;
    bool matchCase = false;
    bool wholeWord = false;
    bool regularExpression = false;
};

// Every occurrence, in text order, without overlaps. Whole words are bounded
// by characters that isWordChar rejects (or the text's ends). An invalid
// regular expression or an empty find text finds nothing; empty matches are
// skipped.
std::vector<TTextMark> FindOccurrences(const QString &text, const TFindOptions &options,
                                       const std::function<bool(QChar)> &isWordChar);

// The mark to go to from caret c: down, the first mark that starts at or
// after c; up, the nearest mark that starts before c. With wrap the search
// continues at the other end. -1 when none.
int StepSearchMark(const std::vector<TTextMark> &marks, int caret, bool up, bool wrap);
