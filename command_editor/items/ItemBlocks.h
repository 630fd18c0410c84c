#pragma once
// One macro or message block as the entry editor shows it: a header line
// that the program owns, the item's text (its body) and an end line. The
// offsets of a block stay valid while only its body changes, because the
// header and end lines cannot be edited; the list and the editor both work
// from them.
#include "command_editor/codec/RawPosInfo.h"

#include <QString>

#include <cstdint>
#include <vector>

// The header and end lines of a block (without their line break).
// messages: the message page's words. A code page of 0 is written as the
// ANSI code page.
QString ItemHeaderLine(bool messages, int number, const QString &name, int codePage);
QString ItemEndLine(bool messages);

// Where one block lies when appended to a text of length L; see
// AppendItemBlockText.
struct TBlockPositions {
    int BlockStartPos = 0;
    int HeaderEndPos = 0;
    int EndLineStartPos = 0;
    int BlockEndPos = 0;
    // Header length + 2: from the block's start to the body's start.
    int BodyOffset = 0;
    // Negative: the body's last character is at the block's end (before the
    // end line's line break) plus this.
    int BodyEndOffset = 0;
};

// Appends header, CR LF, body, CR LF, end line, CR LF to text and tells
// where the block lies. An empty body is one empty line.
TBlockPositions AppendItemBlockText(QString &text, const QString &header, const QString &body, const QString &endLine);

// The span a header rewrite replaces, relative to the header's start:
// the characters between the two double quotes (the name), or the digits of
// the code page after the second quote and a comma. -1 when the header has
// no such part (the rewrite then leaves it as it is).
struct TTextSpan {
    int start = -1;
    int length = 0;
};
TTextSpan HeaderNameSpan(const QString &header);
TTextSpan HeaderCodePageSpan(const QString &header);

// What the controller shows of an item: the texts of its text commands (one
// line per run of text bytes, macros) or its whole bytes decoded as text
// (messages, two bytes per character high first for 65001). A byte without
// a position record counts as not displayed.
QString DecodeItemDisplayText(const std::vector<uint8_t> &bytes, const TVRawPosInfo &positions, int codePage,
                              bool messages);
