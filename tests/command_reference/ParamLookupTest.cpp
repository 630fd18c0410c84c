// Which command a run of command bytes forms, and its decoded parameters.
#include "command_reference/vocabulary/ParamLookup.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

using Bytes = std::vector<uint8_t>;

// Each int is cast to uint8_t, so the case tables can mix letters and byte values; a value above
// 255 would keep only its low eight bits.
Bytes B(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

// A null table field becomes an empty QString rather than being read, so table text can be
// compared with plain literals.
QString Q(const char16_t *text)
{
    return text ? QString::fromUtf16(text) : QString();
}

} // namespace

TEST(ParamLookup, CommandsFromBytes)
{
    // One row per byte run: when description is set, the command must be found with that
    // description, that form, those decoded scalars in order and those collected string bytes. Two
    // rows show the 0xAA rule: 0x00 0xAA 0xAA decodes to the word 0x00AA because the doubled byte
    // stands for one 0xAA, while 0xAA 0x05 is read as plain data giving 0xAA05. A run with a byte
    // past a complete command, or one ending inside a parameter or a name, is no command.
    struct Case {
        const char *name;
        Bytes bytes;
        const char *description; // null: no command
        int form;
        std::vector<int32_t> scalars;
        Bytes strings;
    } cases[] = {
        {"font by index", B({0xAA, 'A', 'F', 0x00, 0x05}), "Set Font", 0, {5}, {}},
        {"one byte too many", B({0xAA, 'A', 'F', 0x00, 0x05, 0x00}), nullptr, 0, {}, {}},
        {"font by name", B({0xAA, 'A', 'F', 0xFF, 0xFE, 'A', 'b', 0x00}), "Set Font", 1, {}, B({'A', 'b', 0})},
        {"PWM 1", B({0xAA, 'I', 'P', 0x01, 0x13, 0x88}), "Set PWM #1", 0x80, {5000}, {}},
        {"no PWM 5", B({0xAA, 'I', 'P', 0x05}), nullptr, 0x80, {}, {}},
        {"erase display", B({0xAA, 'D', 'E'}), "Erase Display", 0, {}, {}},
        {"erase display and a byte", B({0xAA, 'D', 'E', 0x00}), nullptr, 0, {}, {}},
        {"doubled 0xAA is one byte", B({0xAA, 'A', 'F', 0x00, 0xAA, 0xAA}), "Set Font", 0, {0xAA}, {}},
        {"single 0xAA is a byte", B({0xAA, 'A', 'F', 0xAA, 0x05}), "Set Font", 0, {0xAA05}, {}},
        {"introducer alone", B({0xAA}), nullptr, 0, {}, {}},
        {"no introducer", B({'A', 'F', 0x00, 0x05}), nullptr, 0, {}, {}},
        {"nothing", Bytes(), nullptr, 0, {}, {}},
        {"unknown letters", B({0xAA, 'Z', 'x'}), nullptr, 0, {}, {}},
        {"ends inside a parameter", B({0xAA, 'A', 'F', 0x00}), nullptr, 0, {}, {}},
        {"name without its end", B({0xAA, 'A', 'F', 0xFF, 0xFE, 'A'}), nullptr, 1, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TParamLookup lookup;
        int row = -2, form = -2;
        const bool found = lookup.FindCommandRow(&c.bytes, row, form);
        EXPECT_EQ(found, c.description != nullptr);
        if (!found)
            continue;
        EXPECT_EQ(Q(CommandTable[row].description), QString::fromLatin1(c.description));
        EXPECT_EQ(form, c.form);
        // Only the first ScalarCount entries of ScalarValues belong to this command, so the vector
        // is cut there before the comparison.
        EXPECT_EQ(std::vector<int32_t>(lookup.ScalarValues, lookup.ScalarValues + lookup.ScalarCount), c.scalars);
        EXPECT_EQ(lookup.StringBytes, c.strings);
    }
    // A null byte pointer is answered with false.
    TParamLookup lookup;
    int row = 0, form = 0;
    EXPECT_FALSE(lookup.FindCommandRow(nullptr, row, form));
}

TEST(ParamLookup, PrefixesAndParameterRows)
{
    TParamLookup lookup;
    // The second argument turns case matching on: the result is the length of the known command
    // letters at the start, two for DT and three for CVD, and zero for unknown letters, for
    // lowercase letters while matching case, or for an empty text.
    EXPECT_EQ(lookup.KnownPrefixLength("DTHello", true), 2);
    EXPECT_EQ(lookup.KnownPrefixLength("CVD", true), 3);
    EXPECT_EQ(lookup.KnownPrefixLength("Zx", true), 0);
    EXPECT_EQ(lookup.KnownPrefixLength("dtHello", true), 0);
    EXPECT_EQ(lookup.KnownPrefixLength("dtHello", false), 2);
    EXPECT_EQ(lookup.KnownPrefixLength("", true), 0);

    // FindParamRow gives -1 when no row fits; form -1 finds the same row as form 0, key 0x93 has
    // rows for forms 0 and 1 only, and 0xC4 has one for form 2.
    const auto name = [](char16_t key, int form) {
        const int r = TParamLookup::FindParamRow(key, form);
        return r < 0 ? QString("none") : Q(ParamTable[r].name);
    };
    EXPECT_EQ(name(0x93, 0), "font_index");
    EXPECT_EQ(name(0x93, -1), "font_index");
    EXPECT_EQ(name(0x93, 1), "font_name");
    EXPECT_EQ(name(0x93, 2), "none");
    EXPECT_EQ(name(0xC4, 2), "graphic_filename");
    // Keys 0x80 and 0x81 have no parameter row; the whole-table test below writes keys 0x80 to
    // 0x8F as selector bytes instead.
    EXPECT_EQ(name(0x80, 0), "none");
    EXPECT_EQ(name(0x81, 0), "none");
}

TEST(ParamLookup, ScansRestartAndRunOut)
{
    TParamLookup lookup;
    bool restart = true;
    std::vector<QString> single;
    // Walks the command rows whose code starts with a single letter, keeping each code's first
    // character, until the cursor answers -1.
    for (int r = lookup.NextSingleLetterRow(lookup.CommandCursor, restart); r >= 0;
         r = lookup.NextSingleLetterRow(lookup.CommandCursor, restart))
        single.push_back(Q(CommandTable[r].code).left(1));
    EXPECT_EQ(single, (std::vector<QString>{"!", "$", "#", "'"}));
    // A cursor that ran out restarts once the caller asks again.
    EXPECT_EQ(lookup.CommandCursor.current, -1);
    // The call after the run-out one still returns -1, and leaves restart true.
    EXPECT_EQ(lookup.NextSingleLetterRow(lookup.CommandCursor, restart), -1);
    EXPECT_TRUE(restart);

    // restart is set again so the category cursor begins at its first row; it yields 13 rows
    // before running out.
    restart = true;
    int categories = 0;
    while (lookup.NextSingleLetterRow(lookup.CategoryCursor, restart) >= 0)
        ++categories;
    EXPECT_EQ(categories, 13);
}

// A Write File of no bytes is a command: a count of 0 reads no element, and
// a count is never taken from before the values.
TEST(ParamLookup, CountedArrays)
{
    TParamLookup lookup;
    int row = 0, form = 0;
    // "SW": handle (byte), count (word), data bytes.
    const Bytes none = B({0xAA, 'S', 'W', 0x01, 0x00, 0x00});
    // The count 0x00 0x00 is a big-endian zero, so no data byte follows and the command ends right
    // after it.
    ASSERT_TRUE(lookup.FindCommandRow(&none, row, form));
    EXPECT_EQ(Q(CommandTable[row].description), "Write File");
    EXPECT_TRUE(lookup.StringBytes.empty());
    // The count 0x00 0x02 asks for two data bytes: 0x20, then the pair 0xAA 0xAA, which is one
    // 0xAA.
    const Bytes two = B({0xAA, 'S', 'W', 0x01, 0x00, 0x02, 0x20, 0xAA, 0xAA});
    ASSERT_TRUE(lookup.FindCommandRow(&two, row, form));
    EXPECT_EQ(lookup.StringBytes, B({0x20, 0xAA}));
    // A count of three with only one data byte runs out inside the array, so no command is found.
    const Bytes shortData = B({0xAA, 'S', 'W', 0x01, 0x00, 0x03, 0x20});
    EXPECT_FALSE(lookup.FindCommandRow(&shortData, row, form));

    // A fresh lookup has read no count yet: reading kind 17 at position 0 returns its StringBytes,
    // consumes none of the three bytes and leaves position at 0.
    TParamLookup fresh;
    int64_t position = 0;
    const Bytes data = B({1, 2, 3});
    fresh.CommandBytes = &data;
    EXPECT_EQ(fresh.ReadParamValue(17, 0, position), &fresh.StringBytes);
    EXPECT_TRUE(fresh.StringBytes.empty());
    EXPECT_EQ(position, 0);
}

// Every command of the table, built from its parameter kinds with sample
// values in each form it has, is recognised as its own row.
TEST(ParamLookup, EveryCommandOfTheTable)
{
    // The last table row is left out here, as in the other loops over CommandTable in these tests.
    for (int i = 0; i < CommandTableRows - 1; ++i) {
        const QString code = Q(CommandTable[i].code);
        SCOPED_TRACE(Q(CommandTable[i].description).toStdString());
        qsizetype n = 0;
        // n counts the leading printable ASCII characters (0x21 to 0x7E) of the code; the
        // characters after them are selector or parameter keys.
        while (n < code.size() && code[n].unicode() >= 0x21 && code[n].unicode() <= 0x7E)
            ++n;
        // Each command is built once per form: form 0 is always tested, forms 1 and 2 only when a
        // name-capable parameter has a row of that form.
        for (int wanted : {0, 1, 2}) {
            Bytes bytes{0xAA};
            for (qsizetype k = 0; k < n; ++k)
                bytes.push_back(uint8_t(code[k].unicode()));
            int expectedForm = 0;
            bool formExists = wanted == 0;
            // last keeps the most recent scalar sample, which the array kinds 12 and 17 take as
            // their element count.
            int32_t last = 0;
            for (qsizetype k = n; k < code.size(); ++k) {
                const char16_t key = code[k].unicode();
                // Keys 0x80 to 0x8F are selectors: the byte written is the key minus 0x80, so key
                // 0x81 writes 1.
                if (key >= 0x80 && key <= 0x8F) {
                    bytes.push_back(uint8_t(key - 0x80));
                    // The form names the selector of the first row with
                    // these letters, whichever selector the bytes carry.
                    expectedForm = 0x80;
                    continue;
                }
                const int r = TParamLookup::FindParamRow(key, 0);
                ASSERT_GE(r, 0) << std::hex << unsigned(key);
                const int kind = int(ParamTable[r].type & 0xFF);
                // Kinds 5, 6 and 20 can be given by index or by name. Form 1 writes 0xFF 0xFE and
                // a zero-ended name, form 2 writes 0xFF 0xFF and is tried for kind 5 only; without
                // such a row the index 0x00 0x02 is written and the form is 0.
                if (kind == 5 || kind == 6 || kind == 20) {
                    if (wanted > 0 && TParamLookup::FindParamRow(key, wanted) >= 0 && (wanted == 1 || kind == 5)) {
                        formExists = true;
                        expectedForm = wanted;
                        bytes.insert(bytes.end(), {0xFF, uint8_t(wanted == 1 ? 0xFE : 0xFF), 'n', 0});
                    } else {
                        expectedForm = 0;
                        bytes.insert(bytes.end(), {0x00, 0x02});
                    }
                    break; // the name key after it is read with it
                }
                switch (kind) {
                // Samples per kind: one byte 1, a big-endian word 2, three bytes, a four-byte 2, a
                // zero-ended text, and arrays of last elements of two bytes (kind 12) or one byte
                // (kind 17).
                case 0: case 1: case 2: case 10: case 11: case 14: case 18:
                    bytes.push_back(1), last = 1;
                    break;
                case 3: case 4: case 19:
                    bytes.insert(bytes.end(), {0x00, 0x02}), last = 2;
                    break;
                case 7:
                    bytes.insert(bytes.end(), {1, 2, 3}), last = 0x030201;
                    break;
                case 8:
                    bytes.insert(bytes.end(), {0, 0, 0, 2}), last = 2;
                    break;
                case 9: case 15: case 16:
                    bytes.insert(bytes.end(), {'a', 'b', 0});
                    break;
                case 21:
                    bytes.insert(bytes.end(), {0, 'a', 0, 0});
                    break;
                case 12:
                    for (int32_t e = 0; e < last; ++e)
                        bytes.insert(bytes.end(), {0x12, 0x34});
                    break;
                case 17:
                    for (int32_t e = 0; e < last; ++e)
                        bytes.push_back(0x55);
                    break;
                default:
                    break;
                }
            }
            // Forms 1 and 2 are checked only where some parameter of the command had a row of that
            // form.
            if (!formExists)
                continue;
            TParamLookup lookup;
            int row = -1, form = -1;
            EXPECT_TRUE(lookup.FindCommandRow(&bytes, row, form)) << "form " << wanted;
            EXPECT_EQ(row, i) << "form " << wanted;
            EXPECT_EQ(form, expectedForm) << "form " << wanted;
            EXPECT_LE(lookup.ParamCount, 6);
        }
    }
}

// The parameter rows are found at once; the answer is the scan's: the
// first row of the key whose form fits.
TEST(ParamLookup, ParameterRowsAsTheScanFindsThem)
{
    // The reference: the first row in table order whose key starts with the character and whose
    // form, bits 8 to 15 of type, is 0 for a form of 0 or less and equal to the form otherwise;
    // the walk stops at a row with a null key or name.
    const auto scan = [](char16_t key, int form) {
        for (int i = 0; ParamTable[i].key != nullptr && ParamTable[i].name != nullptr; ++i) {
            const int rowForm = int((ParamTable[i].type >> 8) & 0xFF);
            if (ParamTable[i].key[0] == key && ((form <= 0 && rowForm == 0) || (form > 0 && rowForm == form)))
                return i;
        }
        return -1;
    };
    // Every key below 0x200 with forms -1 to 3 must give the scan's row, -1 included.
    for (char16_t key = 0; key < 0x200; ++key)
        for (int form : {-1, 0, 1, 2, 3})
            EXPECT_EQ(TParamLookup::FindParamRow(key, form), scan(key, form)) << std::hex << unsigned(key) << " " << form;
}
