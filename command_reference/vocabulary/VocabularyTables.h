#pragma once
// The controller's command vocabulary as constant tables: the commands with
// their letters, selector and parameter keys; the parameters with their
// names, value kinds and ranges (value rows follow their parent); and the
// command categories. The tables are made at build time from the files in
// data/, which keep the rows in the notation in which they are documented.
// Pure constant data: any thread may read it.
#include <cstdint>

struct cmd_desc_t {
    // The letters (0x21 to 0x7E), then a selector key (U+0080 to U+008F)
    // for the two commands that have one, then one key (U+0091 and above)
    // per parameter, in the order the parameters follow in the command.
    const char16_t *code;
    // The command's name as the user sees it; null ends the table.
    const char16_t *description;
};

struct param_desc_t {
    // A key character, or the key character, "." and a value or bit number
    // for a value row; null ends the table.
    const char16_t *key;
    const char16_t *name;
    // Bits 0-7 the value kind, bits 8-15 the form (0 plain or by index,
    // 1 by name, 2 by file name).
    uint32_t type;
    // Bounds, or symbolic codes 0x70000000 to 0x70000035 that stand for a
    // bound of the controller or the project.
    int32_t minimum;
    uint32_t maximum;
};

struct cmd_category_t {
    const char16_t *letter; // null ends the table
    const char16_t *menu_caption;
    const char16_t *title;
};

// Each table ends with its terminating row; the row counts include it.
extern const cmd_desc_t CommandTable[];
extern const int CommandTableRows;
extern const param_desc_t ParamTable[];
extern const int ParamTableRows;
extern const cmd_category_t CategoryTable[];
extern const int CategoryTableRows;

// The first symbolic bound code and the last one.
constexpr uint32_t kFirstSymbolicBound = 0x70000000u;
constexpr uint32_t kLastSymbolicBound = 0x70000035u;
