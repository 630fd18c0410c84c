#pragma once
// TParamLookup: the command editor's working knowledge of the command
// language. It walks the vocabulary tables with two cursors, tells which
// command a run of command bytes forms and decodes that command's
// parameters. One per command editor page, used on the GUI thread; the
// tables it reads are constant.
#include "command_reference/vocabulary/VocabularyTables.h"

#include <QString>

#include <cstdint>
#include <vector>

// A cursor over the command table or the category table.
struct table_cursor_t {
    int32_t count = 0;    // rows the cursor may visit, the terminator included
    int32_t current = 0;  // the next row to examine; -1 after a scan ran out
    bool is_category = false;
};

class TParamLookup {
public:
    TParamLookup();

    // Up to ten parameters per command: the tables need at most six.
    static constexpr int MaxParams = 10;

    // ---- the command under examination
    // The caller's bytes; they must outlive the examination.
    const std::vector<uint8_t> *CommandBytes = nullptr;
    int32_t ScalarValues[MaxParams] = {};
    int32_t ScalarCount = 0;
    // String and array parameters, appended in the order read, terminators
    // included.
    std::vector<uint8_t> StringBytes;
    int32_t ParamCount = 0;
    // The parameter row of each parameter found, and where its value lies:
    // a slot of ScalarValues, or StringBytes.
    const param_desc_t *ParamRows[MaxParams] = {};
    const void *ParamValues[MaxParams] = {};
    // The last byte asked for lay inside CommandBytes.
    bool InRange = false;

    table_cursor_t CommandCursor;
    table_cursor_t CategoryCursor;

    // ---- scans: a series of calls on one cursor, the first with restart set
    bool CheckCursor(table_cursor_t &cursor, bool &restart);
    int NextSingleLetterRow(table_cursor_t &cursor, bool &restart);
    int NextRowWithPrefix(table_cursor_t &cursor, bool &restart, const QString &prefix, bool exactCase);
    // How many of the first three characters begin a command: 0 to 3.
    int KnownPrefixLength(const QString &text, bool exactCase);
    // The first parameter row of the key in the form (0 or less: the plain
    // row), or -1.
    static int FindParamRow(char16_t key, int form);

    // Whether the bytes (introducer first) are exactly one complete command;
    // row: its command row, form: 0, a selector key, or the form of its
    // name-capable parameter (1 by name, 2 by file name).
    bool FindCommandRow(const std::vector<uint8_t> *bytes, int &row, int &form);
    // The byte at position (a doubled 0xAA is one byte); 0 and not ok past
    // the end.
    uint8_t ReadByte(int64_t &position, bool &ok);
    // Reads one parameter value; the slot of ScalarValues, StringBytes, or
    // null when nothing was stored (kind 13, or no slot left).
    const void *ReadParamValue(int kind, int form, int64_t &position);

private:
    const char16_t *RowCode(const table_cursor_t &cursor, int index) const;
    const void *StoreScalar(int32_t value);
    bool overflow_ = false;
};
