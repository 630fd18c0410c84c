#pragma once
// The control-sequence templates that the hint panel inserts: "<" and ">"
// stand for literal braces, "[...]" goes in without its brackets and is the
// part to type over, "{...}" goes in with its braces and is that part.
#include <QString>

struct THintInsert {
    QString text;
    // The part to select, relative to the inserted text; -1 / 0: none.
    int selStart = -1;
    int selLength = 0;
};

// A later opening mark replaces an earlier one; a closing mark without an
// opening one marks nothing.
THintInsert BuildHintInsert(const QString &templateText);
