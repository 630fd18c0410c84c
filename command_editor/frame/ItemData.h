#pragma once
// One macro or message block of the entry editor, with its compile state.
// The block itself is a user range of the entry editor (BlockRange, an index
// into the editor's ranges), which the editor moves while text changes.
#include "command_editor/codec/RawPosInfo.h"

#include <QString>

#include <cstdint>
#include <vector>

struct TItemData {
    // The text changed since the bytes were last compiled.
    bool Changed = true;
    int CodePage = 0;
    TVRawPosInfo Positions;
    std::vector<uint8_t> Bytes;
    int ErrorCount = 0;
    int BlockRange = -1;
    // The header line with its line break, and the end line with the line
    // breaks around it: read-only ranges of the editor.
    int HeaderRange = -1;
    int EndRange = -1;
    // Where the block was appended (the ranges are the truth afterwards).
    int BlockStartPos = 0;
    int HeaderEndPos = 0;
    int EndLineStartPos = 0;
    int BlockEndPos = 0;
    // The body: from the range's start + BodyOffset to its end +
    // BodyEndOffset, both included.
    int BodyOffset = 0;
    int BodyEndOffset = 0;
    QString Name;
};
