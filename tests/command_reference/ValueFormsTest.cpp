// The parameter editor's pure parts: control kinds and slots, option and bit
// rows, range texts, value texts (with the round trip through the codec's
// parameter reader, the renderer and the codec), list sizing and the queue
// of keys typed into the list.
#include "command_reference/values/ParamValueForms.h"
#include "command_reference/values/ItemList.h"
#include "command_reference/values/PopupList.h"
#include "command_reference/vocabulary/ParamLookup.h"

#include "command_editor/codec/InterpretCommand.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

int RowOfKey(char16_t key, int form = 0) { return TParamLookup::FindParamRow(key, form); }

// Returns the first row before the table's last whose name equals name and whose key is a single
// character, or -1.
int RowNamed(const char16_t *name)
{
    for (int i = 0; i < ParamTableRows - 1; ++i)
        if (QString::fromUtf16(ParamTable[i].name) == QString::fromUtf16(name) && ParamTable[i].key[1] == 0)
            return i;
    return -1;
}

// Returns the first command row before the table's last with exactly this description, or -1; the
// round-trip tests assert that it is found.
int CommandRow(const char16_t *description)
{
    for (int i = 0; i < CommandTableRows - 1; ++i)
        if (QString::fromUtf16(CommandTable[i].description) == QString::fromUtf16(description))
            return i;
    return -1;
}

} // namespace

// Each case builds a bare parameter row and checks the range text together with the numeric bounds
// GetRangeText writes. Cases with a maximum from 0x70000000 up expect worded texts, and their
// expected bounds fix what GetRangeText gives for each, e.g. 0 ... 1280 with the display width.
TEST(ValueForms, RangeTexts)
{
    struct Case {
        int32_t minimum;
        uint32_t maximum;
        uint32_t type;
        const char *text;
        int64_t low, high;
    };
    const Case cases[] = {
        {0, 0x70000000u, 0, "0 ... display width", 0, 1280},
        {0x70000018, 0x70000016u, 14, "-1 = current / touch field index (max. 63)", -1, 63},
        {0, 65535, 4, "0x0000 ... 0xFFFF", 0, 65535},
        {0, 255, 1, "0x00 ... 0xFF", 0, 255},
        {-100, 100, 0, "-100 ... 100", -100, 100},
        {0, 0x70000024u, 3, "0 ... 9999 (units of 0.01%)", 0, 9999},
        {0, 0x70000035u, 3, "0 ... EEPROM size - 1", 0, 4015},
    };
    for (const Case &c : cases) {
        const param_desc_t row{u"\u0091", u"x", c.type, c.minimum, c.maximum};
        // Both bounds start at 7, so a bound that GetRangeText leaves unwritten fails unless the
        // case expects 7.
        int64_t low = 7, high = 7;
        EXPECT_EQ(GetRangeText(row, low, high).toStdString(), c.text);
        EXPECT_EQ(low, c.low) << c.text;
        EXPECT_EQ(high, c.high) << c.text;
    }
}

// After \x the digits run only as long as needed, unless the next character is itself a hex digit:
// 01 41 gives \x01A, but 01 47 gives \x1G.
TEST(ValueForms, ValueTexts)
{
    struct Case {
        Bytes bytes;
        int type;
        int codePage;
        std::u16string text;
    };
    // Type 17 keeps a zero and writes a space as \s, while type 9 stops at the zero. Type 21 reads
    // big-endian 16-bit units, writing 4E 00 as \X4e00 but 00 E9 as the character itself.
    const Case cases[] = {
        {B({1, 65}), 9, 1252, u"\\x01A"},
        {B({1, 71}), 9, 1252, u"\\x1G"},
        {B({' ', 0}), 17, 1252, u"\\s\\x0"},
        {B({' ', 0}), 9, 1252, u" "},
        {B({0x4E, 0x00}), 21, 1252, u"\\X4e00"},
        {B({0x00, 0xE9}), 21, 1252, u"\u00e9"},
        {B({'a', 0xAA, 'b'}), 9, 1252, u"a\\xAAb"},
        {B({10, 13, 27}), 9, 1252, u"\\n\\r\\e"},
        {B({}), 9, 1252, u""},
        // A backslash would start an escape; braces outside a string a comment.
        {B({'A', '\\', 'n', 'e', 'w', '.', 't', 'x', 't'}), 15, 1252, u"A\\\\new.txt"},
        {B({'{', '}'}), 17, 1252, u"\\x7B\\x7D"},
        {B({'{', '}'}), 9, 1252, u"\\x7B\\x7D"},
        {B({0, '{', 0, '}'}), 21, 1252, u"{}"},
        // A byte the page has no character for keeps its value.
        {B({0x81}), 9, 1252, u"\\x81"},
        {B({0x81, 'A'}), 9, 1252, u"\\x81A"},
        {B({0xC0}), 9, 1251, u"\u0410"},
        {B({0xC0}), 9, 1252, u"\u00c0"},
        // A lone half of a surrogate pair.
        {B({0xD8, 0x41}), 21, 1252, u"\\Xd841"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatValueText(c.bytes, c.type, c.codePage), QString::fromStdU16String(c.text))
            << QByteArray(reinterpret_cast<const char *>(c.bytes.data()), qsizetype(c.bytes.size())).toHex().toStdString();
    // FormatWords writes big-endian 16-bit words without leading zeros, so 00 07 becomes \X7; the
    // odd final 00 byte adds nothing, and no bytes give an empty text.
    EXPECT_EQ(FormatWords(B({0x12, 0x34, 0x00})).toStdString(), "\\X1234");
    EXPECT_EQ(FormatWords(B({0x00, 0x07, 0xF8, 0x00})).toStdString(), "\\X7\\XF800");
    EXPECT_EQ(FormatWords({}).toStdString(), "");
    // RemoveWhiteSpace drops spaces, tabs, CR and LF anywhere, joining \X1 2 3 into \X123.
    EXPECT_EQ(RemoveWhiteSpace(QStringLiteral(" \\X1 2\r\n\t3")).toStdString(), "\\X123");
}

// A value holding every byte goes through the editor's text, the codec's
// parameter reader, the renderer and the codec's parser unchanged.
TEST(ValueForms, EveryByteComesBackThroughTheEditorsText)
{
    TInterpretCommand codec;
    struct Case {
        const char16_t *command;
        int type;
        int codePage;
    };
    // A file name of "Delete File" (a string the codec does not open), the
    // text of a string command, and the data bytes of "Write File".
    for (int codePage : {1252, 1251}) {
        // Type 9 is zero-terminated here, so its value holds bytes 1 to 255. Type 17 is counted,
        // so a zero is inserted at index 5 to carry that byte too.
        for (int type : {9, 17}) {
            const int row = CommandRow(type == 9 ? u"Delete File" : u"Write File");
            ASSERT_GE(row, 0);
            Bytes value;
            for (int b = 1; b < 256; ++b)
                value.push_back(uint8_t(b));
            if (type == 17)
                value.insert(value.begin() + 5, 0);
            // The command's bytes with the value as the last parameter.
            int count = 0;
            // GetCommandName returns the name, and count is an output the test ignores. Each name
            // character then goes in as one byte after the 0xAA lead byte.
            const QString name = TParamLookup::GetCommandName(row, count);
            Bytes command{0xAA};
            for (QChar c : name)
                command.push_back(uint8_t(c.unicode()));
            const auto push = [&](uint8_t b) {
                command.push_back(b);
                if (b == 0xAA)
                    command.push_back(0xAA);
            };
            if (type == 17) {
                // Write File: handle, then a word count of bytes.
                push(1);
                // The count is big-endian: 255 bytes plus the inserted zero make 256, sent as 01
                // 00.
                push(uint8_t(value.size() >> 8));
                push(uint8_t(value.size()));
                for (uint8_t b : value)
                    push(b);
            } else {
                for (uint8_t b : value)
                    push(b);
                // The terminator is appended directly, so it is not doubled.
                command.push_back(0);
            }
            TParamLookup lookup;
            int found = -1, form = 0;
            // Confirms that the hand-built bytes decode to the intended command row before the
            // value is rendered.
            ASSERT_TRUE(lookup.FindCommandRow(&command, found, form)) << type;
            ASSERT_EQ(found, row);
            lookup.CodePage = codePage;
            lookup.CommandName = name;
            const QString text = FormatValueText(value, type, codePage);
            QByteArray notation;
            const int n = codec.ParseParamText(text, notation, type == 17, type != 17, false, codePage);
            // The expected count is the value's size, plus one for type 9.
            EXPECT_EQ(n, int(value.size()) + (type == 17 ? 0 : 1)) << type;
            // The parser's notation, not the raw bytes, becomes the rendered string value;
            // StringIsNotation marks it as notation.
            lookup.StringBytes.assign(notation.begin(), notation.end());
            lookup.StringIsNotation = true;
            lookup.RenderCommand();
            // The rendered text is parsed back with the same code page and must equal the
            // hand-built command byte for byte, 0xAA doubling included.
            const QByteArray back = codec.Parse(lookup.ResultText, 1, codePage).Bytes;
            EXPECT_EQ(Bytes(back.begin(), back.end()), command)
                << codePage << " " << type << "\n" << lookup.ResultText.toStdString();
        }
    }
}

TEST(ValueForms, SixteenBitTextComesBackThroughTheEditorsText)
{
    TInterpretCommand codec;
    Bytes value;
    // The units mix escape and brace characters, blanks, a CJK ideograph, accented, Cyrillic and
    // currency characters, a control code and 0x00AA, whose low byte exercises doubling.
    for (char16_t u : {u'A', u'\\', u'{', u' ', u'\t', char16_t(0x4E00), char16_t(0x00E9), char16_t(0x0410),
                       char16_t(0x00AA), char16_t(7), char16_t(0x20AC), u'0'}) {
        value.push_back(uint8_t(u >> 8));
        value.push_back(uint8_t(u));
    }
    const QString text = FormatValueText(value, 21, 65001);
    QByteArray notation;
    codec.ParseParamText(text, notation, true, true, true, 65001);
    // In the command stream a data byte 0xAA goes doubled.
    Bytes expected;
    for (uint8_t b : value) {
        expected.push_back(b);
        if (b == 0xAA)
            expected.push_back(0xAA);
    }
    expected.push_back(0);
    expected.push_back(0);
    // The notation, written into a 16-bit text command, parses to the units.
    TParamLookup lookup;
    int row = -1;
    // Picks the first command whose last code character is a kind 21 parameter key.
    for (int i = 0; i < CommandTableRows - 1 && row < 0; ++i) {
        const char16_t *c = CommandTable[i].code;
        for (; *c; ++c) {
            const int r = TParamLookup::FindParamRow(*c, 0);
            if (r >= 0 && (ParamTable[r].type & 0xFF) == 21 && c[1] == 0)
                row = i;
        }
    }
    ASSERT_GE(row, 0);
    int count = 0;
    lookup.CommandName = TParamLookup::GetCommandName(row, count);
    lookup.CodePage = 65001;
    lookup.ParamCount = 1;
    // The first code character that FindParamRow recognises gives the only parameter row, with
    // StringBytes as its value.
    for (const char16_t *c = CommandTable[row].code; *c; ++c) {
        const int r = TParamLookup::FindParamRow(*c, 0);
        if (r >= 0) {
            lookup.ParamRows[0] = &ParamTable[r];
            break;
        }
    }
    lookup.ParamValues[0] = &lookup.StringBytes;
    lookup.StringBytes.assign(notation.begin(), notation.end());
    lookup.StringIsNotation = true;
    lookup.RenderCommand();
    const QByteArray back = codec.Parse(lookup.ResultText, 1, 65001).Bytes;
    // Only the tail is compared, since the command name comes before the text.
    const QByteArray tail = back.right(qsizetype(expected.size()));
    EXPECT_EQ(Bytes(tail.begin(), tail.end()), expected) << lookup.ResultText.toStdString();
}

TEST(ValueForms, ControlKindsAndSlots)
{
    struct Case {
        uint32_t type;
        char16_t key;
        int kind;
        bool byName, animatedOnly;
    };
    // The low byte of the type picks the control kind, and bits 8 and 9 pick a variant: for kind
    // 5, the values 0 to 3 give items, items by name, text and none. Key 0xF9 marks an item list
    // as animated only.
    const Case cases[] = {
        {0, 0x91, ck_Number, false, false},  {1, 0x91, ck_Number, false, false},
        {2, 0x91, ck_Options, false, false}, {4, 0x91, ck_Number, false, false},
        {5, 0xC4, ck_Items, false, false},   {0x105, 0xC4, ck_Items, true, false},
        {0x205, 0xC4, ck_Text, false, false}, {0x305, 0xC4, ck_None, false, false},
        {5, 0xF9, ck_Items, false, true},    {0x105, 0xF9, ck_Items, true, true},
        {6, 0x93, ck_Items, false, false},   {0x106, 0x93, ck_Items, true, false},
        {0x206, 0x93, ck_None, false, false}, {7, 0x91, ck_Color, false, false},
        {8, 0x91, ck_Number, false, false},  {9, 0x91, ck_Memo, false, false},
        {10, 0x91, ck_Check, false, false},  {11, 0x91, ck_Check, false, false},
        {12, 0x91, ck_Scanline, false, false}, {13, 0x91, ck_None, false, false},
        {15, 0x91, ck_AnyText, false, false}, {16, 0x91, ck_AnyText, false, false},
        {17, 0x91, ck_Memo, false, false},   {18, 0x91, ck_Char, false, false},
        {20, 0x91, ck_Items, false, false},  {0x114, 0x91, ck_Items, true, false},
        {21, 0x91, ck_Memo, false, false},   {22, 0x91, ck_None, false, false},
    };
    for (const Case &c : cases) {
        const char16_t key[] = {c.key, 0};
        const param_desc_t row{key, u"x", c.type, 0, 10};
        bool byName = false, animated = false;
        EXPECT_EQ(GetControlKind(row, byName, animated), c.kind) << std::hex << c.type;
        // byName and animated are checked only where the kind is ck_Items.
        if (c.kind == ck_Items) {
            EXPECT_EQ(byName, c.byName) << std::hex << c.type;
            EXPECT_EQ(animated, c.animatedOnly) << std::hex << c.type;
        }
    }
    // The one text slot answers a request for any text, then none.
    std::vector<TSlotUse> pool = {{ck_Number, false}, {ck_Name, false}, {ck_Text, false}, {ck_Number, false}};
    // FindFreeSlot returns the first unused slot of the requested kind. The ck_Text slot also
    // serves ck_AnyText, while the ck_Name slot before it serves neither.
    EXPECT_EQ(FindFreeSlot(pool, ck_AnyText), 2);
    pool[2].inUse = true;
    EXPECT_EQ(FindFreeSlot(pool, ck_AnyText), -1);
    EXPECT_EQ(FindFreeSlot(pool, ck_Text), -1);
    EXPECT_EQ(FindFreeSlot(pool, ck_Number), 0);
    pool[0].inUse = true;
    // With slot 0 taken, the next ck_Number slot, 3, answers.
    EXPECT_EQ(FindFreeSlot(pool, ck_Number), 3);
}

TEST(ValueForms, OptionAndBitRows)
{
    // The bits of the write options are 0, 1 and 7 only.
    int bits = -1;
    // Searches single-key type 10 rows for one whose sub rows, walked from the row's minimum,
    // number exactly 0, 1 and 7.
    for (int i = 0; i < ParamTableRows - 1 && bits < 0; ++i)
        if ((ParamTable[i].type & 0xFF) == 10 && ParamTable[i].key[1] == 0) {
            std::vector<int> found;
            // NextSubRow moves n onto the next existing sub row number, so the loop collects
            // numbers rather than steps.
            for (int n = ParamTable[i].minimum; NextSubRow(i, n) >= 0; ++n)
                found.push_back(n);
            if (found == std::vector<int>{0, 1, 7})
                bits = i;
        }
    ASSERT_GE(bits, 0) << "a bits parameter with rows 0, 1 and 7";
    int n = 2;
    // From n = 2 the next sub row is 7, and its key is the parent key followed by .7.
    const int seven = NextSubRow(bits, n);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(QString::fromUtf16(ParamTable[seven].key), QString(QChar(ParamTable[bits].key[0])) + QStringLiteral(".7"));
    n = 8;
    // Past the last sub row, NextSubRow returns -1 and sets n to -1 too.
    EXPECT_EQ(NextSubRow(bits, n), -1);
    EXPECT_EQ(n, -1);
    // The screen options: "Main" then "#0" ... "#7".
    const int screen = RowOfKey(0xB9);
    ASSERT_GE(screen, 0);
    ASSERT_GE(FindSubRow(screen, 0), 0);
    EXPECT_EQ(QString::fromUtf16(ParamTable[FindSubRow(screen, 0)].name).toStdString(), "Main");
    // Sub row 8 is the ninth entry, #7, after Main at 0; 9 has no row, and a parent of -1 gives
    // -1.
    EXPECT_EQ(QString::fromUtf16(ParamTable[FindSubRow(screen, 8)].name).toStdString(), "#7");
    EXPECT_EQ(FindSubRow(screen, 9), -1);
    EXPECT_EQ(FindSubRow(-1, 0), -1);
    EXPECT_GE(RowNamed(u"font_index"), 0);
}

TEST(ValueForms, SpinEditLengthsAndShownValues)
{
    // A frequency of seven digits can be typed.
    EXPECT_EQ(SpinMaxLength(0, 1000000, false), 7);
    // With range -100 to 100, a length of 4 fits a sign and three digits; with the flag set, 0 ...
    // 65535 allows 6 characters.
    EXPECT_EQ(SpinMaxLength(-100, 100, false), 4);
    EXPECT_EQ(SpinMaxLength(0, 65535, true), 6);
    EXPECT_EQ(SpinMaxLength(-1279, 1279, false), 5);
    // ShownSpinValue reads a raw value as signed at the width its range needs when the minimum is
    // negative. 0x9C is 156 - 256 = -100, and 0xFFFE is -2 for a 16-bit range; with minimum 0, 200
    // stays 200 even above the maximum.
    EXPECT_EQ(ShownSpinValue(0x9C, -100, 100), -100);
    EXPECT_EQ(ShownSpinValue(0xFF, -100, 100), -1);
    EXPECT_EQ(ShownSpinValue(0xFFFE, -1279, 1279), -2);
    EXPECT_EQ(ShownSpinValue(50, -100, 100), 50);
    EXPECT_EQ(ShownSpinValue(200, 0, 100), 200);
    // 1251 passes through, while 932 maps to the same page as 0.
    EXPECT_EQ(CharControlCodePage(1251), 1251);
    EXPECT_EQ(CharControlCodePage(932), CharControlCodePage(0));
}

TEST(ValueForms, ListSizing)
{
    struct Case {
        int rows;
        bool marker;
        int commandWidth, descriptionWidth;
        int visible, width, column, spacing;
    };
    const int bar = 17;
    // Width is command width + 3 + description width + spacing 4 + 8, e.g. 100 + 3 + 200 + 4 + 8 =
    // 315, plus the scroll bar once rows pass 17. The narrow cases get 140 + 8 = 148, and the
    // marker column is command width + 3 + 4, here 107.
    const Case cases[] = {
        {17, true, 100, 200, 17, 100 + 3 + 200 + 4 + 8, 107, 4},
        {18, true, 100, 200, 17, 100 + 3 + 200 + 4 + 8 + bar, 107, 4},
        {3, false, 50, 0, 3, 140 + 8, 0, 0},
        {2, true, 20, 30, 2, 140 + 8, 27, 4},
    };
    for (const Case &c : cases) {
        TPopupListBuilder list;
        list.ScrollBarWidth = bar;
        list.RowMarker = QStringLiteral("<ind x=\"###\">");
        list.MarkerPlaceholder = QStringLiteral("###");
        // The fake measure gives the description width for a part starting with the marker tag,
        // and the command width otherwise.
        list.Measure = [&](const QString &part) {
            return part.startsWith(QLatin1String("<ind")) ? c.descriptionWidth : c.commandWidth;
        };
        list.BeginList();
        list.ClearList();
        for (int i = 0; i < c.rows; ++i)
            list.AddRow(c.marker ? QStringLiteral("cmd<ind x=\"###\">desc") : QStringLiteral("cmd"));
        list.AddRow(QString()); // an empty row is no row
        list.EndList();
        EXPECT_EQ(list.Rows.size(), c.rows);
        EXPECT_EQ(list.VisibleRows, c.visible);
        EXPECT_EQ(list.Width, c.width) << c.rows;
        // Each visible row is 18 high, plus 8.
        EXPECT_EQ(list.Height, 8 + 18 * c.visible);
        EXPECT_EQ(list.ColumnPosition, c.column);
        EXPECT_EQ(list.Spacing, c.spacing);
        if (c.marker) {
            // The placeholder in each row is replaced by the column position.
            EXPECT_EQ(list.Rows[0].toStdString(), "cmd<ind x=\"" + std::to_string(c.column) + "\">desc");
        }
        EXPECT_FALSE(list.Building);
    }
    // Rows added outside a build are dropped.
    TPopupListBuilder idle;
    idle.AddRow(QStringLiteral("x"));
    EXPECT_TRUE(idle.Rows.isEmpty());
}

TEST(ValueForms, KeysTypedWhileTheListReopensArriveInOrder)
{
    // Keys typed with false wait, and each AfterShow(true) delivers one waiting key. A key typed
    // with true goes straight out when nothing waits; otherwise the oldest waiting key goes out
    // and the new key waits.
    TListKeyQueue queue;
    std::u16string delivered;
    queue.KeyTyped(u'A', true); // nobody listens: dropped
    queue.Deliver = [&](char16_t k) { delivered += k; };
    queue.KeyTyped(u'D', false);
    queue.KeyTyped(u'T', false);
    EXPECT_TRUE(delivered.empty());
    queue.AfterShow(true);
    EXPECT_EQ(delivered, u"D");
    queue.KeyTyped(u'H', true); // the waiting T goes first
    EXPECT_EQ(delivered, u"DT");
    queue.AfterShow(true);
    EXPECT_EQ(delivered, u"DTH");
    queue.KeyTyped(u'x', true);
    EXPECT_EQ(delivered, u"DTHx");
    queue.KeyTyped(u'y', false);
    queue.AfterShow(false); // the editor drops what waits
    EXPECT_EQ(queue.Size(), 0u);
    queue.KeyTyped(u'z', false);
    // Clear also empties the queue, so the following AfterShow(true) delivers nothing.
    queue.Clear();
    queue.AfterShow(true);
    EXPECT_EQ(delivered, u"DTHx");
}

namespace {

std::vector<TItemEntry> Items(std::initializer_list<std::pair<int, const char *>> items)
{
    std::vector<TItemEntry> out;
    for (const auto &[number, name] : items) {
        TItemEntry e;
        e.number = number;
        e.name = QString::fromUtf8(name);
        out.push_back(e);
    }
    return out;
}

std::vector<int> Numbers(const std::vector<TItemEntry> &entries)
{
    std::vector<int> out;
    for (const TItemEntry &e : entries)
        out.push_back(e.number);
    return out;
}

} // namespace

TEST(ItemList, SortingMatchingAndFiltering)
{
    auto entries = Items({{-1, "[No Macro]"}, {3, ""}, {1, "beta"}, {0, "Alpha"}, {2, ""}, {4, "alpha"}});
    // Sorting by name ignores case, keeps -1 first and puts unnamed items last by number: -1,
    // Alpha, alpha, beta, 2, 3.
    SortItems(entries, true, true);
    EXPECT_EQ(Numbers(entries), (std::vector<int>{-1, 0, 4, 1, 2, 3}));
    SortItems(entries, false, true);
    EXPECT_EQ(Numbers(entries), (std::vector<int>{-1, 0, 1, 2, 3, 4}));

    auto numbered = Items({{5, "a"}, {7, "0012"}, {12, ""}, {70, "x"}});
    // Matching by number ignores leading zeros, so 007 finds 7. 0012 finds item 12 by number, but
    // by name it finds the item named 0012.
    EXPECT_EQ(FindItem(numbered, QStringLiteral("007"), 0, false), 1);
    EXPECT_EQ(FindItem(numbered, QStringLiteral("0012"), 0, false), 2);
    EXPECT_EQ(FindItem(numbered, QStringLiteral("0012"), 0, true), 1);
    EXPECT_EQ(FindItem(numbered, QStringLiteral("7"), 1, false), 1);
    EXPECT_EQ(FindItem(numbered, QStringLiteral("0"), 2, false), 3);
    numbered[1].enabled = false;
    // A disabled item is skipped, so 7 searched from index 1 now lands on 70.
    EXPECT_EQ(FindItem(numbered, QStringLiteral("7"), 1, false), 3);
    EXPECT_EQ(FindItem(numbered, QStringLiteral(""), 1, true), 0) << "unnamed items take no part";

    int count = 0;
    auto named = Items({{0, "Logo"}, {1, ""}, {2, "Blue Logo"}, {3, "Arrow"}});
    EXPECT_EQ(FilterItems(named, QStringLiteral("logo"), false, count), 0);
    EXPECT_FALSE(named[3].hidden) << "a probe hides nothing";
    // Matching is case-insensitive within the name: logo keeps Logo and Blue Logo, hides Arrow and
    // the unnamed item, and count reports the 2 shown.
    EXPECT_EQ(FilterItems(named, QStringLiteral("logo"), true, count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(named[1].hidden);
    EXPECT_TRUE(named[3].hidden);
    // An empty filter shows every item again.
    EXPECT_EQ(FilterItems(named, QString(), true, count), 0);
    EXPECT_EQ(count, 4);
    EXPECT_FALSE(named[1].hidden);
}

TEST(ItemList, TypedFilterRefusesWhatMatchesNothing)
{
    auto entries = Items({{0, "Logo"}, {1, "Blue Logo"}, {2, "Arrow"}});
    TItemFilter filter;
    // Typed letters are lowercased into the filter. A key that would leave no match is refused,
    // and the filter and hidden flags stay as they were.
    EXPECT_FALSE(filter.KeyTyped(entries, 8)) << "Backspace on an empty filter";
    EXPECT_TRUE(filter.KeyTyped(entries, u'L'));
    EXPECT_TRUE(filter.KeyTyped(entries, u'o'));
    EXPECT_EQ(filter.Filter.toStdString(), "lo");
    EXPECT_TRUE(entries[2].hidden);
    EXPECT_FALSE(filter.KeyTyped(entries, u'z'));
    EXPECT_EQ(filter.Filter.toStdString(), "lo");
    EXPECT_TRUE(entries[2].hidden);
    // Each Backspace (8) removes one character, and the emptied filter unhides Arrow.
    EXPECT_TRUE(filter.KeyTyped(entries, 8));
    EXPECT_TRUE(filter.KeyTyped(entries, 8));
    EXPECT_TRUE(filter.Filter.isEmpty());
    EXPECT_FALSE(entries[2].hidden);
    // The 32nd character is refused.
    auto longName = Items({{0, QString(40, u'a').toUtf8().constData()}});
    TItemFilter full;
    for (int i = 0; i < 31; ++i)
        ASSERT_TRUE(full.KeyTyped(longName, u'a'));
    EXPECT_FALSE(full.KeyTyped(longName, u'a'));
    EXPECT_EQ(full.Filter.size(), 31);
}

TEST(ItemList, GridNavigationAndIndexBounds)
{
    // Seven items in rows of three: 0 1 2 / 3 4 5 / 6.
    std::vector<TItemEntry> grid = Items({{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}, {4, "e"}, {5, "f"}, {6, "g"}});
    struct Case {
        int from, key, to;
    };
    const Case cases[] = {
        {0, Qt::Key_Left, 6},   {6, Qt::Key_Right, 0},    {1, Qt::Key_Down, 4},  {6, Qt::Key_Down, 0},
        {0, Qt::Key_Up, 6},     {2, Qt::Key_Up, 6},       {5, Qt::Key_Down, 6},  {6, Qt::Key_PageDown, 6},
        {1, Qt::Key_PageUp, 1}, {4, Qt::Key_PageDown, 6}, {4, Qt::Key_Home, 0},  {1, Qt::Key_End, 6},
        {-1, Qt::Key_Down, 0},
    };
    // With three items per row, moves wrap: Left from 0 and Up from 0 reach 6, Down from 6 reaches
    // 0, and Down from 5, with nothing below it, lands on the last item, 6.
    for (const Case &c : cases)
        EXPECT_EQ(MoveItemFocus(grid, c.from, c.key, 3, 5), c.to) << c.from << " " << c.key;
    grid[6].hidden = true;
    // A hidden item is skipped, so Right from 5 wraps to 0.
    EXPECT_EQ(MoveItemFocus(grid, 5, Qt::Key_Right, 3, 5), 0);
    // An empty list has no focus, -1.
    EXPECT_EQ(MoveItemFocus({}, 0, Qt::Key_Down, 3, 5), -1);

    // With the flag true the range runs from -1 up to the given maximum; otherwise it runs from 0.
    EXPECT_EQ(ClampItemIndex(-7, true, 65519), -1);
    EXPECT_EQ(ClampItemIndex(70000, true, 65519), 65519);
    EXPECT_EQ(ClampItemIndex(-3, false, 65519), 0);
    EXPECT_EQ(ClampItemIndex(12, false, 65519), 12);
}
