/*
 * Tests the pure rules the settings pages use: rounding and clamping of numbers, I2C addresses and
 * how key codes are shown, typed, filtered and refused. They also cover key-grid paging, IP text
 * reformatting, startup ports and controller lists per model, page order and category masks, and
 * the pin-change message. No widget is built; each test calls the rule functions with chosen
 * inputs and compares the results. Key texts depend on the ANSI code page, so those tests set it
 * through TAnsiCodePageScope.
 */
#include "settings/core/SettingsFrameRules.h"
#include "settings/core/SetupFields.h"
#include "tests/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

using namespace vylatest;

// Each case is value, minimum, maximum, step and the expected result. With step 20, 330 sits
// halfway between 320 and 340 and rounds up to 340, while 329 goes to 320. 5200 is clamped to 5100
// and 10 to 20. With step 100, 150 rounds up to 200.
TEST(SettingsFrameRules, RoundToStepRoundsHalvesUpAndClamps)
{
    struct Case {
        int value, minimum, maximum, step, expected;
    };
    const Case cases[] = {
        {330, 20, 5100, 20, 340}, {329, 20, 5100, 20, 320},   {5200, 20, 5100, 20, 5100}, {10, 20, 5100, 20, 20},
        {150, 100, 25500, 100, 200}, {149, 100, 25500, 100, 100}, {35, 20, 250, 10, 40},  {200, 20, 5100, 20, 200},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RoundToStep(c.value, c.minimum, c.maximum, c.step), c.expected) << c.value;
}

// An odd address loses its low bit, then the result is held within 0x02..0xFE. 0x87 becomes 0x86;
// 0x01 becomes 0, then 0x02; 0x100 is clamped to 0xFE; the even 0x88 is kept.
TEST(SettingsFrameRules, I2CAddressIsEvenAndInRange)
{
    const std::pair<int, int> cases[] = {{0x87, 0x86}, {0x01, 0x02}, {0xFF, 0xFE}, {0x00, 0x02}, {0x100, 0xFE},
                                         {0x88, 0x88}};
    for (auto [in, out] : cases)
        EXPECT_EQ(CheckI2CAddress(in), out) << in;
}

TEST(SettingsFrameRules, KeyTextsAndCodes)
{
    // The default page scope. Under it the euro sign reads as byte 0x80 further down.
    TAnsiCodePageScope ansi;
    EXPECT_EQ(KeyCellText(0), QStringLiteral("Disabled"));
    // A cell shows the character, its decimal value in round brackets and two-digit hex in square
    // brackets. Code 0 shows as "Disabled" instead.
    EXPECT_EQ(KeyCellText(65), QStringLiteral("A (65) [41]"));
    EXPECT_EQ(KeyCellText(0x61), QStringLiteral("a (97) [61]"));
    // The decimal editor pads to three places ("  7"). The hex editor uses two upper-case digits.
    // Code 0 in ASCII shows KeyBlankMark.
    EXPECT_EQ(KeyEditorText(TKeyFormat::Decimal, 7), QStringLiteral("Decimal:   7"));
    EXPECT_EQ(KeyEditorText(TKeyFormat::Hex, 10), QStringLiteral("Hex: 0A"));
    EXPECT_EQ(KeyEditorText(TKeyFormat::Ascii, 0), QStringLiteral("ASCII: ") + QChar(KeyBlankMark));
    // Control codes go by their names, which no font is needed for.
    EXPECT_EQ(KeyCellText(27), QStringLiteral("ESC (27) [1B]"));
    EXPECT_EQ(KeyCellText(127), QStringLiteral("DEL (127) [7F]"));
    EXPECT_EQ(KeyEditorText(TKeyFormat::Ascii, 1), QStringLiteral("ASCII: SOH"));
    EXPECT_EQ(KeyCellText(32), QStringLiteral("  (32) [20]"));
    // What a user may type in ASCII format beyond one character. Hex needs "0x" or "0X" and at
    // most 0xFF. Decimal stops at 255, and leading zeros are allowed. Control names are read
    // without case ("us" is 31). A single letter is its character code. Anything else gives no
    // code.
    const struct {
        const char *value;
        int code; // -1: none
    } typed[] = {{"0x7F", 0x7F}, {"0Xa", 0x0A}, {"255", 255}, {"007", 7}, {"256", -1}, {"999", -1}, {"0x", -1},
                 {"0x100", -1},  {"us", 31},    {"DEL", 127}, {"ab", -1}, {"-1", -1}, {"B", 66}};
    for (const auto &t : typed) {
        const std::optional<uint8_t> code =
            KeyCodeOfEditedText(TKeyFormat::Ascii, QStringLiteral("ASCII: ") + QString::fromLatin1(t.value));
        EXPECT_EQ(code ? int(*code) : -1, t.code) << t.value;
    }
    // The other formats read as they always did.
    EXPECT_EQ(KeyCodeOfEditedText(TKeyFormat::Decimal, QStringLiteral("Decimal: 999")), std::optional<uint8_t>(255));

    struct Case {
        TKeyFormat format;
        QString text;
        int code;
    };
    // KeyCodeFromText always gives a number. Decimal drops the blanks ("1 5" is 15) and an empty
    // value is 0. In hex a trailing blank counts as a zero digit ("A " is 0xA0). In ASCII a blank
    // is 32, while the blank mark or nothing is 0.
    const Case cases[] = {
        {TKeyFormat::Decimal, QStringLiteral("Decimal: 300"), 255},
        {TKeyFormat::Decimal, QStringLiteral("Decimal: 7  "), 7},
        {TKeyFormat::Decimal, QStringLiteral("Decimal:   7"), 7},
        {TKeyFormat::Decimal, QStringLiteral("Decimal:    "), 0},
        {TKeyFormat::Decimal, QStringLiteral("Decimal: 1 5"), 15},
        {TKeyFormat::Hex, QStringLiteral("Hex: A "), 0xA0},
        {TKeyFormat::Hex, QStringLiteral("Hex: 41"), 0x41},
        {TKeyFormat::Hex, QStringLiteral("Hex:   "), 0},
        {TKeyFormat::Ascii, QStringLiteral("ASCII:  "), 32},
        {TKeyFormat::Ascii, QStringLiteral("ASCII: A"), 65},
        {TKeyFormat::Ascii, QStringLiteral("ASCII: ") + QChar(KeyBlankMark), 0},
        {TKeyFormat::Ascii, QStringLiteral("ASCII: "), 0},
        {TKeyFormat::Ascii, QStringLiteral("ASCII: ") + QChar(0x20AC), 0x80},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeyCodeFromText(c.format, c.text), c.code) << c.text.toStdString();
}

// Every code, in every ANSI page and edit format, opens in an editor whose
// text reads back as that code, and its cell shows no stand-in that reads
// as another code: bytes a page leaves undefined (0x81, 0x8D, 0x8F, 0x90
// and 0x9D in page 1252) and characters that cannot be seen go by number.
TEST(SettingsFrameRules, EveryKeyCodeReadsBackFromItsEditorText)
{
    // All 256 codes in five ANSI pages and all three formats. The editor's text must read back as
    // the same code. Apart from '?' itself, no cell may start with '?', which would read as code
    // 63.
    for (int page : {1252, 1250, 1253, 1255, 874}) {
        SCOPED_TRACE(page);
        TAnsiCodePageScope ansi(page);
        for (int code = 0; code < 256; ++code) {
            SCOPED_TRACE(code);
            for (TKeyFormat format : {TKeyFormat::Ascii, TKeyFormat::Decimal, TKeyFormat::Hex}) {
                const std::optional<uint8_t> back = KeyCodeOfEditedText(format, KeyEditorText(format, uint8_t(code)));
                EXPECT_EQ(back ? int(*back) : -1, code) << KeyEditorText(format, uint8_t(code)).toStdString();
            }
            const QString cell = KeyCellText(uint8_t(code));
            if (code != '?') {
                EXPECT_FALSE(cell.startsWith(QLatin1Char('?'))) << cell.toStdString();
            }
        }
    }
    // Under the default page, the five bytes the comment above names show as "0x" plus hex, both
    // in the editor and as the cell's character.
    TAnsiCodePageScope ansi;
    for (int code : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        const QString hex = QStringLiteral("%1").arg(code, 2, 16).toUpper();
        EXPECT_EQ(KeyEditorText(TKeyFormat::Ascii, uint8_t(code)), QStringLiteral("ASCII: 0x") + hex);
        EXPECT_EQ(KeyCellText(uint8_t(code)), QStringLiteral("0x%1 (%2) [%1]").arg(hex).arg(code));
    }
    EXPECT_EQ(KeyCellText(0xAD), QStringLiteral("0xAD (173) [AD]")); // the soft hyphen
    EXPECT_EQ(KeyCellText(0x80), QStringLiteral("\u20AC (128) [80]"));
    EXPECT_EQ(KeyCellText('?'), QStringLiteral("? (63) [3F]"));
}

// A value with a line feed (pasted) or another control character is no key
// code, whatever comes before it; so is a single character the ANSI page
// cannot hold.
TEST(SettingsFrameRules, PastedControlCharactersAreNoKeyCode)
{
    // Each refused text has a control character, or in ASCII format a character the page has no
    // byte for: U+0081 and omega. Any of these gives no code.
    TAnsiCodePageScope ansi;
    const struct {
        TKeyFormat format;
        QString text;
    } refused[] = {
        {TKeyFormat::Ascii, QStringLiteral("ASCII: 8\n")},    {TKeyFormat::Ascii, QStringLiteral("ASCII: A\n")},
        {TKeyFormat::Ascii, QStringLiteral("ASCII: \n")},     {TKeyFormat::Ascii, QStringLiteral("ASCII: 0x41\n")},
        {TKeyFormat::Ascii, QStringLiteral("ASCII: 255\r\n")}, {TKeyFormat::Ascii, QStringLiteral("ASCII: esc\n")},
        {TKeyFormat::Ascii, QStringLiteral("ASCII: \t")},     {TKeyFormat::Ascii, QStringLiteral("ASCII: ") + QChar(0x81)},
        {TKeyFormat::Ascii, QStringLiteral("ASCII: ") + QChar(0x03A9)},
        {TKeyFormat::Decimal, QStringLiteral("Decimal: 8\n")}, {TKeyFormat::Hex, QStringLiteral("Hex: 4\n")},
    };
    for (const auto &r : refused) {
        const std::optional<uint8_t> code = KeyCodeOfEditedText(r.format, r.text);
        EXPECT_FALSE(code.has_value()) << r.text.toStdString() << " read as " << (code ? int(*code) : -1);
    }
    // A single digit is that character ('8' is 56). Two digits are read as a decimal number (88).
    EXPECT_EQ(KeyCodeOfEditedText(TKeyFormat::Ascii, QStringLiteral("ASCII: 8")), std::optional<uint8_t>('8'));
    EXPECT_EQ(KeyCodeOfEditedText(TKeyFormat::Ascii, QStringLiteral("ASCII: 88")), std::optional<uint8_t>(88));
}

// The refusal of such a value shows it on one line, each control
// character by its name (in the box's mark-up).
TEST(SettingsFrameRules, ARefusedValueShowsItsControlCharactersOnOneLine)
{
    // Each value and how its refusal must show it. Control characters become escaped names such as
    // &lt;LF&gt;; those without a name (U+0085, U+2028) show their hex value. Mark-up is escaped,
    // and printable non-ASCII letters stay as they are.
    const struct {
        QString value;
        const char *shown;
    } cases[] = {
        {QStringLiteral("8\n"), "8&lt;LF&gt;"},
        {QStringLiteral("255\r\n"), "255&lt;CR&gt;&lt;LF&gt;"},
        {QStringLiteral("\tA\x1b"), "&lt;HT&gt;A&lt;ESC&gt;"},
        {QStringLiteral("x") + QChar(0x7F) + QChar(0x85) + QChar(0x2028), "x&lt;DEL&gt;&lt;0x85&gt;&lt;0x2028&gt;"},
        {QStringLiteral("<b>&"), "&lt;b&gt;&amp;"},
        {QStringLiteral("\u00e9 \u03a9"), "\u00e9 \u03a9"},
    };
    for (const auto &c : cases) {
        const QString refusal = KeyCodeRefusal(c.value);
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("Invalid key code\f\"") + QString::fromUtf8(c.shown) +
                                       QStringLiteral("\" is no key code. ")))
            << refusal.toStdString();
        // After the box's first '\f', no character of the refusal may be a control character or a
        // line separator, so the value shows on one line.
        for (const QChar ch : refusal.mid(refusal.indexOf(QLatin1Char('\f')) + 1))
            EXPECT_FALSE(ch.category() == QChar::Other_Control || ch.category() == QChar::Separator_Line)
                << c.shown << " holds " << int(ch.unicode());
    }
}

TEST(SettingsFrameRules, KeyFilterKeepsToTheFormatAndTheAnsiPage)
{
    // Decimal takes digits only and hex takes hex digits of either case. ASCII takes any character
    // the page can hold, but not the blank mark.
    TAnsiCodePageScope ansi;
    struct Case {
        TKeyFormat format;
        QChar c;
        bool accepted;
    };
    const Case cases[] = {
        {TKeyFormat::Decimal, QLatin1Char('7'), true}, {TKeyFormat::Decimal, QLatin1Char('a'), false},
        {TKeyFormat::Hex, QLatin1Char('a'), true},     {TKeyFormat::Hex, QLatin1Char('F'), true},
        {TKeyFormat::Hex, QLatin1Char('g'), false},    {TKeyFormat::Ascii, QLatin1Char(' '), true},
        {TKeyFormat::Ascii, QChar(0x20AC), true},      // the euro sign is 0x80 in page 1252
        {TKeyFormat::Ascii, QChar(0x03A9), false},     // no omega in page 1252: never stored as "?"
        {TKeyFormat::Ascii, QChar(KeyBlankMark), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeyCharAccepted(c.format, c.c), c.accepted) << int(c.format) << " " << int(c.c.unicode());
    // The caret never rests in the prefix.
    EXPECT_EQ(KeyCaretStart(TKeyFormat::Decimal, 12, 3), 9);
    EXPECT_EQ(KeyCaretStart(TKeyFormat::Hex, 7, 0), 5);
    EXPECT_EQ(KeyCaretStart(TKeyFormat::Ascii, 8, 8), 8);
}

// Arguments: current left column, view width, the fixed column's width 40, key column width 75, 17
// columns in all, 1 fixed column, and the direction. At a width of 40 + 10·75, ten key columns
// show. Paging right from 1 would give 11, but the furthest left column that still shows column 16
// is 16 − 10 + 1 = 7. A view narrower than one column still moves by one, and never onto the fixed
// column 0.
TEST(SettingsFrameRules, KeyGridPagesByVisibleColumnsAndNeverBackwards)
{
    // 1 fixed column of 40 and 16 key columns of 75.
    struct Case {
        int left, width;
        bool right;
        int expected;
    };
    const Case cases[] = {
        {1, 40 + 10 * 75, true, 7},  // key column 6 becomes the leftmost
        {7, 40 + 10 * 75, true, 7},  // the last column is shown already
        {2, 40 + 10 * 75, false, 1}, // one column scrolled: back to the first
        {1, 40 + 10 * 75, false, 1},
        {1, 60, true, 2},  // narrower than one column: still one to the right
        {2, 60, false, 1}, // and back, never onto the fixed column
        {1, 10, false, 1},
        {16, 60, true, 16},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PagedKeyLeftColumn(c.left, c.width, 40, 75, 17, 1, c.right), c.expected)
            << c.left << " " << c.width << " " << c.right;
}

TEST(SettingsFrameRules, IpTextReformatMovesTheCaretBackByRemovedZeros)
{
    // Group "000" shrinks to "0" and "001" to "1", each padded back to its width. A caret before
    // the '1' (21) moves back by the two zeros removed from its group, to 19.
    const QString typed = QStringLiteral(" 192 . 168 . 000 . 001 ");
    TIpReformat r;
    ASSERT_TRUE(ReformatIpText(typed, 21, r));
    EXPECT_EQ(r.text, QStringLiteral(" 192 . 168 . 0   . 1   "));
    EXPECT_EQ(r.caret, 19);
    ASSERT_TRUE(ReformatIpText(typed, 15, r));
    // A caret at 15 in "000" goes back two to 13, where the kept zero is.
    EXPECT_EQ(r.caret, 13); // "000" keeps one zero
    // Text that is already formatted is not reformatted; the call returns false.
    EXPECT_FALSE(ReformatIpText(r.text, 3, r));
    bool ok = true;
    // A group above 255 is clamped to 255 and clears ok.
    EXPECT_EQ(FormatIpAddress(ParseIpAddress(QStringLiteral(" 300 . 1   . 2   . 3   "), ok)),
              QStringLiteral(" 255 . 1   . 2   . 3   "));
    EXPECT_FALSE(ok);
    // The caret lands on a digit.
    EXPECT_EQ(IpCaretPlace(QStringLiteral(" 192 . 168 . 0   . 1   "), 0), 1);
    EXPECT_EQ(IpCaretPlace(QStringLiteral(" 192 . 168 . 0   . 1   "), 23), 19);
}

TEST(SettingsFrameRules, StartupPortsPerModel)
{
    // The startup ports each model offers, in list order.
    const std::pair<int, QStringList> cases[] = {
        {38, {"Serial 0", "Serial 1", "I2C", "SPI", "Ethernet"}},
        {39, {"Serial 0", "Serial 1", "I2C", "SPI", "Ethernet"}},
        {55, {"Serial 0", "Serial 1", "I2C", "SPI", "Ethernet"}},
        {32, {"Serial 0", "Serial 1", "USB", "I2C", "SPI"}},
        {35, {"Serial 0", "Serial 1", "I2C", "SPI"}},
        {10, {"Serial 0", "Serial 1", "I2C", "SPI"}},
        {1, {"Serial 0", "Serial 1", "I2C"}},
    };
    for (const auto &[model, texts] : cases)
        EXPECT_EQ(StartupPortTexts(model), texts) << model;
    // A port's code comes from its text. An unknown text gives 0.
    EXPECT_EQ(StartupPortCode(QStringLiteral("Ethernet")), 5);
    EXPECT_EQ(StartupPortCode(QStringLiteral("nothing")), 0);
}

TEST(SettingsFrameRules, ControllerListMapsModelsAndIndices)
{
    // Models 1, 5 and 8 share list index 6; unknown models and 0 give -1.
    const std::pair<int, int> models[] = {{55, 0}, {39, 1}, {38, 2}, {35, 3}, {32, 4}, {10, 5},
                                          {1, 6},  {5, 6},  {8, 6},  {99, -1}, {0, -1}};
    for (auto [model, index] : models)
        EXPECT_EQ(ControllerIndexOfModel(model), index) << model;
    // Going back, index 6 gives model 8, and -1 gives 0.
    const int back[] = {55, 39, 38, 35, 32, 10, 8};
    for (int i = 0; i < ControllerItemCount; ++i)
        EXPECT_EQ(ControllerModelOfIndex(i), back[i]);
    EXPECT_EQ(ControllerModelOfIndex(-1), 0);
    EXPECT_EQ(ControllerCaption(0), QStringLiteral("QKM7550 Vyla Controller  (32 MByte memory)"));
    EXPECT_EQ(ControllerCaption(6), QStringLiteral("QKT4130 / QKT4150 Vyla Controller  (192 kByte memory)"));
}

TEST(SettingsFrameRules, PagesCategoriesAndMask)
{
    // Page numbers map to pager indices: 6 to 7 and 2 to 2. Page 8 and -1 have none.
    EXPECT_EQ(PagerIndexOfPageNumber(8), -1);
    EXPECT_EQ(PagerIndexOfPageNumber(-1), -1);
    EXPECT_EQ(PagerIndexOfPageNumber(6), 7);
    EXPECT_EQ(PagerIndexOfPageNumber(2), 2);
    // The pager indices in list order, checked through their captions.
    const auto order = PagesInListOrder();
    QStringList captions;
    for (int pager : order)
        captions << QString::fromLatin1(SettingsPages()[size_t(pager)].caption);
    EXPECT_EQ(captions, QStringList({"Project Settings", "Startup Values", "Display Settings", "Hardware Settings",
                                     "I/O Settings", "TCP/IP Settings", "Keyboard Settings", "PC Control",
                                     "Messages"}));
    // With nothing checked the mask is 0x0008. Pager index 1 gives bit 0 (0x0009). With all
    // checked the mask is 0x02FF, so bit 8 (0x0100) is never set.
    std::array<bool, SettingsPageCount> checked{};
    EXPECT_EQ(BuildCategoryMask(checked), 0x0008u);
    checked[1] = true;
    EXPECT_EQ(BuildCategoryMask(checked), 0x0009u);
    checked.fill(true);
    EXPECT_EQ(BuildCategoryMask(checked), 0x02FFu); // never bit 8
}

TEST(SettingsFrameRules, PinRuleMessageNamesTheRecommendation)
{
    // With the first argument true and only an option named, the message starts with the single
    // title and makes no recommendation. With false and a function named, it starts with two
    // bullet lines and recommends that function.
    const QString plain = PinRuleMessage(true, QStringLiteral("SPI"), QString());
    EXPECT_TRUE(plain.startsWith(QStringLiteral("Port pin assignment has been changed\fPlease note, that activating "
                                                "the 'SPI' option modified")));
    EXPECT_FALSE(plain.contains(QStringLiteral("recommended to enable")));
    EXPECT_TRUE(plain.contains(QStringLiteral("GoSettings:2")));
    const QString recommended = PinRuleMessage(false, QString(), QStringLiteral("ALERT"));
    EXPECT_TRUE(recommended.startsWith(
        QStringLiteral("• Port pin assignment has been changed\n• Additional port pin setting recommended\f")));
    EXPECT_TRUE(recommended.contains(QStringLiteral("changing this option modified the pin assignment.")));
    EXPECT_TRUE(recommended.contains(QStringLiteral("enable the function 'ALERT' on a pin")));
}
