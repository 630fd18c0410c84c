// Commands written back as escape notation: the documented cases, the
// mended ones, and every command of the table with random values parsed
// back by the real codec.
#include "command_reference/vocabulary/ParamLookup.h"

#include "command_editor/codec/InterpretCommand.h"
#include "tests/command_editor/CodecRoundTrip.h"
#include "tests/command_reference/RandomCommand.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

// The first plain parameter row of a kind.
const param_desc_t *RowOfKind(int kind, int form = 0)
{
    // Scans every row but the last for the given kind in the low byte and the form in the next
    // byte, taking only rows whose key has no second character. It returns the first match, or
    // nullptr when none fits.
    for (int i = 0; i < ParamTableRows - 1; ++i) {
        const param_desc_t &p = ParamTable[i];
        if (int(p.type & 0xFF) == kind && int((p.type >> 8) & 0xFF) == form && p.key[1] == 0)
            return &p;
    }
    return nullptr;
}

// One parameter for Render: value serves scalar kinds, and string holds the raw bytes of
// string-like ones.
struct TParam {
    int kind;
    int form;
    int32_t value;
    Bytes string; // for string-like parameters
};

// Fills a lookup for a command named Xy with one table row per parameter, as the parameter editor
// would. Scalars go into successive ScalarValues slots. All string-like parameters share the
// single StringBytes buffer, so the cases give at most one string each.
QString Render(const std::vector<TParam> &params, int codePage = 1252)
{
    TParamLookup lookup;
    lookup.CodePage = codePage;
    lookup.CommandName = QStringLiteral("Xy");
    lookup.ParamCount = int(params.size());
    for (size_t j = 0; j < params.size(); ++j) {
        const TParam &p = params[j];
        lookup.ParamRows[j] = RowOfKind(p.kind, p.form);
        // A kind with no plain row fails the test here, and the rendering below then sees a null
        // row.
        EXPECT_NE(lookup.ParamRows[j], nullptr) << p.kind;
        // Forms above 0 and kinds 9, 12, 15, 16, 17 and 21 take bytes instead of a number.
        const bool stringLike = p.form > 0 || p.kind == 9 || p.kind == 12 || p.kind == 15 || p.kind == 16 ||
                                p.kind == 17 || p.kind == 21;
        if (stringLike) {
            lookup.StringBytes = p.string;
            lookup.ParamValues[j] = &lookup.StringBytes;
        } else {
            lookup.ScalarValues[lookup.ScalarCount] = p.value;
            lookup.ParamValues[j] = &lookup.ScalarValues[lookup.ScalarCount++];
        }
    }
    lookup.RenderCommand();
    return lookup.ResultText;
}

// The text starts as "unchanged", and a refused byte sequence returns "(no command)", so a refusal
// cannot be mistaken for an empty rendering.
QString Hooked(const Bytes &bytes, int codePage = 1252)
{
    TParamLookup lookup;
    QString text = QStringLiteral("unchanged");
    const QByteArray raw(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    if (!lookup.FormatCommandHook(text, raw, codePage))
        return QStringLiteral("(no command)");
    return text;
}

// Each value is cut to its low byte.
Bytes B(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

} // namespace

TEST(Notation, DocumentedCases)
{
    struct Case {
        const char *name;
        std::vector<TParam> params;
        const char16_t *text;
    } cases[] = {
        {"two bytes", {{0, 0, 5, {}}, {0, 0, 7, {}}}, u"\\iXy\\5\\7"},
        {"byte before a digit", {{0, 0, 5, {}}, {9, 0, 0, B({'1', 0})}}, u"\\iXy\\0051\\0"},
        {"hex before C", {{1, 0, 0x0A, {}}, {9, 0, 0, B({'C', 0})}}, u"\\iXy\\x0AC\\0"},
        {"hex before z", {{1, 0, 0x0A, {}}, {9, 0, 0, B({'z', 0})}}, u"\\iXy\\xAz\\0"},
        {"signed word", {{19, 0, 0xFFFE, {}}}, u"\\iXy\\D-2"},
        {"signed word, fixed", {{19, 0, 0xFFFE, {}}, {9, 0, 0, B({'1', 0})}}, u"\\iXy\\D-00021\\0"},
        {"colour", {{7, 0, 0x12 + 0x34 * 256 + 0x56 * 65536, {}}}, u"\\iXy\\#123456"},
        {"macro -1", {{20, 0, 0xFFFF, {}}, {9, 0, 0, B({'1', 0})}}, u"\\iXy\\D-11\\0"},
        {"control inside text", {{9, 0, 0, B({0x41, 7, 0x31})}}, u"\\iXyA\\x071"},
        {"control alone", {{9, 0, 0, B({7})}}, u"\\iXy\\x7"},
        {"terminator", {{9, 0, 0, B({0})}}, u"\\iXy\\0"},
        {"wide", {{21, 0, 0, B({0x00, 0x07, 0x00, 'B'})}}, u"\\iXy\\X0007B"},
        {"empty string", {{0, 0, 5, {}}, {9, 0, 0, {}}}, u"\\iXy\\5"},
        {"long", {{8, 0, 12, {}}, {9, 0, 0, B({'3', 0})}}, u"\\iXy\\L123\\0"},
        // Mended: escapes and comments cannot be smuggled in, and nothing
        // outside the code page's characters is lost.
        {"backslash in a file name", {{15, 0, 0, B({'C', ':', '\\', 'n', 'e', 'w', 0})}}, u"\\iXyC:\\\\new\\0"},
        {"brace key", {{18, 0, '{', {}}}, u"\\iXy\\{"},
        {"backslash key", {{18, 0, '\\', {}}}, u"\\iXy\\\\"},
        {"byte 0x81 in 1252", {{9, 0, 0, B({'a', 0x81, 'b', 0})}}, u"\\iXya\\x81b\\0"},
        {"byte 0x81 before a hex digit", {{9, 0, 0, B({0x81, 'F', 0})}}, u"\\iXy\\x81F\\0"},
        {"enumeration above 126", {{2, 0, 200, {}}}, u"\\iXy\\200"},
        {"enumeration brace", {{2, 0, '{', {}}}, u"\\iXy\\123"},
        {"lone surrogate", {{21, 0, 0, B({0xD8, 0x01, 0, 0})}}, u"\\iXy\\XD801\\0"},
    };
    // Names the case in any failure message.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString expected = QString::fromStdU16String(c.text);
        EXPECT_EQ(Render(c.params).toStdString(), expected.toStdString());
    }
}

TEST(Notation, CommandsThroughTheHook)
{
    // 0xAA opens a command. For IP, the bytes 0x13 0x88 form the word 0x1388, which is written as
    // \D5000.
    EXPECT_EQ(Hooked(B({0xAA, '!'})).toStdString(), "\\i!");
    EXPECT_EQ(Hooked(B({0xAA, 'I', 'P', 0x01, 0x13, 0x88})).toStdString(), "\\iIP\\1\\D5000");
    EXPECT_EQ(Hooked(B({0xAA, 'A', 'F', 0xFF, 0xFE, 'A', 'b', 0})).toStdString(), "\\iAF\\mAb\\0");
    // ZZx is not in the command table, so the hook refuses it.
    EXPECT_EQ(Hooked(B({0xAA, 'Z', 'x'})).toStdString(), "(no command)");
    // "SO" opens no string in the codec: a blank is written so that it stays.
    int name = 0;
    (void)name;
    const QString open = Hooked(B({0xAA, 'S', 'O', 0x01, 'w', 'm', 'y', ' ', 'f', 0}));
    EXPECT_TRUE(open.contains(QStringLiteral("my\\sf"))) << open.toStdString();
    // A Write File of no bytes is a command.
    EXPECT_EQ(Hooked(B({0xAA, 'S', 'W', 0x01, 0x00, 0x00})).toStdString(), "\\iSW\\1\\D0");
    // A Shift-JIS name keeps every byte.
    const Bytes sjis = B({0xAA, 'A', 'F', 0xFF, 0xFE, 0x93, 0xFA, 0x96, 0x7B, 0});
    const QString text = Hooked(sjis, 932);
    TInterpretCommand codec;
    // Parsing in mode 1 with code page 932 must restore every Shift-JIS byte of the name.
    const QByteArray back = codec.Parse(text, 1, 932).Bytes;
    EXPECT_EQ(Bytes(back.begin(), back.end()), sjis) << text.toStdString();
}


// The rule the rendering keeps: what it writes parses back, with the real
// codec in mode 1 and the same code page, to the bytes it was made from.
TEST(Notation, EveryCommandRoundTripsThroughTheCodec)
{
    // A fixed seed makes every run draw the same commands, so a failure repeats.
    std::mt19937 random(20261214);
    TInterpretCommand codec;
    TParamLookup hook;
    // The codec asks the hook to format commands, so MacroRoundTrips also goes through the hook.
    codec.OnFormatCommand = [&hook](QString &text, const QByteArray &bytes, int codePage) {
        return hook.FormatCommandHook(text, bytes, codePage);
    };
    int failures = 0;
    for (int codePage : {1252, 1251, 932}) {
        for (int round = 0; round < 20; ++round) {
            // One random command per table row, except the last row, for each of three code pages
            // and twenty rounds. Reporting stops after ten failures.
            for (int row = 0; row < CommandTableRows - 1 && failures < 10; ++row) {
                const Bytes bytes = cmdtest::RandomCommand(random, row);
                const QByteArray raw(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
                TParamLookup lookup;
                QString text;
                int found = -1, form = 0;
                // Random bytes for a row must be recognised as a command before they are rendered.
                if (!lookup.FindCommandRow(&bytes, found, form)) {
                    ADD_FAILURE() << "not a command: " << raw.toHex(' ').toStdString();
                    ++failures;
                    continue;
                }
                ASSERT_TRUE(lookup.FormatCommandHook(text, raw, codePage));
                const QByteArray back = codec.Parse(text, 1, codePage).Bytes;
                if (back != raw) {
                    ADD_FAILURE() << "code page " << codePage << "\n bytes  " << raw.toHex(' ').toStdString()
                                  << "\n text   " << text.toStdString() << "\n parsed "
                                  << back.toHex(' ').toStdString();
                    ++failures;
                    continue;
                }
                // The parsed bytes must find the same row and form as the originals did.
                int again = -1, againForm = 0;
                const Bytes backBytes(back.begin(), back.end());
                EXPECT_TRUE(lookup.FindCommandRow(&backBytes, again, againForm));
                EXPECT_EQ(again, found);
                EXPECT_EQ(againForm, form);
                EXPECT_TRUE(codectest::MacroRoundTrips(codec, raw, codePage));
            }
        }
    }
    EXPECT_TRUE(codectest::MacroRoundTripProperty(codec, 7, 200));
}

// A value the parameter editor keeps as notation text is written as it
// stands, not escaped a second time; examining new bytes forgets the mark.
TEST(Notation, ValuesThatAreNotationAlready)
{
    TParamLookup lookup;
    const std::vector<uint8_t> bytes = {0xAA, 'A', 'F', 0xFF, 0xFE, 'A', 'b', 0};
    int row = 0, form = 0;
    ASSERT_TRUE(lookup.FindCommandRow(&bytes, row, form));
    lookup.CodePage = 1252;
    int count = 0;
    lookup.CommandName = TParamLookup::GetCommandName(row, count);
    // Typed notation: \x41 and an escaped backslash.
    const QByteArray typed("my\\x41\\\\name");
    lookup.StringBytes.assign(typed.begin(), typed.end());
    // Marked as notation, the string is written as it stands. Unmarked, each backslash is doubled,
    // so \x41 becomes \\x41.
    lookup.StringIsNotation = true;
    lookup.RenderCommand();
    EXPECT_EQ(lookup.ResultText.toStdString(), "\\iAF\\mmy\\x41\\\\name");
    lookup.StringIsNotation = false;
    lookup.RenderCommand();
    EXPECT_EQ(lookup.ResultText.toStdString(), "\\iAF\\mmy\\\\x41\\\\\\\\name");
    lookup.StringIsNotation = true;
    // Examining the bytes again clears the mark, so a stale mark cannot carry over to the next
    // command.
    ASSERT_TRUE(lookup.FindCommandRow(&bytes, row, form));
    EXPECT_FALSE(lookup.StringIsNotation);
}
