// The four syntax schemes and the user styles, kept as their tables give
// them. Patterns stay in the compact notation; the mnemonic lists become one
// alternation per rule, longer mnemonics first.
#include "command_editor/schemes/Scheme.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace {

// One style as a table writes it; Build passes these fields positionally into a TSchemeStyle, so
// both must keep the order name, fore, back, bold, italic, kind, enabled.
struct StyleRow {
    const char *name;
    int64_t fore, back;
    bool bold, italic;
    int kind;
    bool enabled;
};

// One token rule as a table writes it: style and range are names that Build turns into indices (a
// name found nowhere gives -1), and pattern is either a compact pattern or an "@" key that
// CommandListPattern expands.
struct TokenRow {
    const char *name;
    int type;
    const char *style;
    const char *range; // required range rule, "" for none
    const char *pattern;
};

// One range rule as a table writes it; partner and style are names that Build resolves only once
// every row of the table is in place, because a start rule usually names an end rule further down.
struct RangeRow {
    const char *name;
    bool isStart;
    std::vector<int> types;
    QStringList texts;
    const char *partner;
    const char *style;
    bool selfClosing;
    bool enabled;
};

// The negative colour codes that TSchemeStyle's fore and back take besides 0xRRGGBB values.
constexpr int64_t kNone = -1, kSelection = -2, kWindowText = -3, kButtonFace = -4;

// Space-separated mnemonic lists, one per command kind; CommandListPattern picks a list by its "@"
// key and MnemonicPattern turns it into one case-sensitive alternation.
const char *const kStringCommands = "DT DU C?T C?U SF SG SK SM XPF XPG XPO XPT XSF XSG XSO XST";
const char *const kArgStringCommands = "SA Sw";
const char *const kArgModeCommands = "SO";
const char *const kArgCharCommands = "TA Sr";
const char *const kArgStreamCommands = "SW";
const char *const kArgScreenCommands = "MA";
const char *const kScreenCommands = "MV MD MSS MSC MSP MSI MSU MSD MSL MSR CVC";
const char *const kSignedCommands = "AAB AAC AAH AAS AHS Cc Ck Cr TB TM TT";
// This list holds short mnemonics that begin longer ones, such as "O" and "OD" or "?" and "?C",
// which is why MnemonicPattern puts longer words first.
const char *const kGeneralCommands =
    "! # $ ' ? ?C ?E ?H ?I ?J ?M ?N ?P ?Q ?S ?TM ?TP ?V ?m "
    "AAA AAG AB ACB ACF ACR ACS AF AHR AI ALC ALM ALS ALT APC APG APT AS AT AU AY Au "
    "C?B C?D C?G C?I C?K C?M C?N C?X C?i C?t CA CB CC CD CEC CEF CEG CER CF CG= CGA CI CK CL CM CN CO CR CS CT "
    "CVD CVS CW CX Cb Ci Co "
    "DA DC DD DE DF DGF DI DL DNA DNR DNW DNr DNw DP DR DSD DSL DSR DSU DW DY Da Dc Dd De Df Di Dp Dr Dt Dw "
    "E? EE= EPD ER EW G "
    "gA gB gBA gBC gBF gBG gBN gBS gE gF gK gL gM gR gS gbC gbF gbG gbN gbS ge gk gr gs "
    "I?A I?C I?D I?I I?T IA IB IC? ICD ID IE IK? IKE IKR ILF ILS ILs IP IR IT Ir "
    "M?D M?V MCC MCS MS? MSH MSW "
    "O OD OE OJ OK OS OT OV OVA OVS Oe "
    "P!= P? PN PS PU= PUC PW Pu= Pw "
    "S? SC SN SP SR SS ST SU Sf= "
    "T? TC TD TEA TEB TEC TEM TG TH TI TK TO TP TQ TR TSM TSN TV TW Tc Tv "
    "XOF XOG XOO XOT";

// Builds "(?-i)(?:...)" from a list: words sorted longest first, ties kept in list order by the
// stable sort, each escaped. "SA Sw" gives "(?-i)(?:SA|Sw)". The order matters because an
// alternation takes the first alternative that fits: with "O" ahead of "OD", the text "OD" would
// match only as "O".
QString MnemonicPattern(const char *list)
{
    QStringList words = QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::stable_sort(words.begin(), words.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QStringList escaped;
    // Escaping keeps symbols literal: the "?" in "C?T" becomes "\?", so it matches a question mark
    // instead of making the C optional.
    for (const QString &w : words)
        escaped << QRegularExpression::escape(w);
    return QStringLiteral("(?-i)(?:") + escaped.join(QLatin1Char('|')) + QLatin1Char(')');
}

// The device scheme's token rules; the macro scheme edits a copy.
std::vector<TokenRow> DeviceTokenRows()
{
    // Rules in priority order. A row that names a range applies only inside that start range; for
    // example, "String char" applies only within "String Start". "Comment" takes a "{" lazily up
    // to the next "}" or the end of the text, across line ends, so an unclosed "{abc" runs to the
    // end. "Unknown" comes last, after every more specific rule, and matches any one character but
    // a line feed.
    return {
        {"Comment char", 0, "Comment", "Comment Start", "."},
        {"<CID>", 2, "<CID>", "", R"((?-i)\\i)"},
        {"Stream char", 0, "Stream", "Argstream Start Stream", "."},
        {"Argstring arg", 18, "Arg dec (byte)", "ArgString Start Arg", R"((?-i)\\(d?\d{1,3}|x\h{1,2}))"},
        {"Argstream arg", 29, "Arg dec (byte)", "Argstream Start Arg",
         R"((?-i)\\[dx]?[0-3]((\\d?\d{1,3}|\\x\h{1,2}){2}|\\D\d{1,5}|\\X\h{1,4}))"},
        {"Argscreen arg", 22, "Arg dec (word)", "Argscreen Start Arg",
         R"((?-i)((\\d?\d{1,3}|\\x\h{1,2}){2}|\\D\d{1,5}|\\X\h{1,4}){2})"},
        {"Argscreen screen", 23, "Arg dec (byte)", "Argscreen Start Screen", R"((?-i)(M|\\[dh]?[0-7]))"},
        {"Argmode arg", 26, "Arg dec (word)", "Argmode Sart Arg", R"((?-i)\\(d?\d{1,3}|x\h{1,2}))"},
        {"Argmode mode", 27, "Arg dec (word)", "Argmode Start Mode", R"((?-i)[RWA])"},
        {"Argchar arg", 32, "Arg dec (word)", "Argchar Start Arg", R"((?-i)\\(d?\d{1,3}|x\h{1,2}))"},
        {"Argchar char", 33, "Arg (string)", "Argchar Start Char", R"((?-i)(\\d?\d{1,3}|\\x\h{1,2}|\\\{|\\\\|.))"},
        {"String Terminator", 30, "Arg dec (byte)", "ArgString Start String", R"(\\0)"},
        {"Arg (signed)", 7, "Arg dec (byte)", "Signed Start", R"((?-i)\\D-?\d{1,4})"},
        {"Arg (file)", 10, "Arg dec (byte)", "", R"((?-i)(\\f|\\D-1|\\XFFFF|(\\xFF){2}))"},
        {"Arg (name)", 11, "Arg dec (byte)", "", R"((?-i)(\\m|\\D-2|\\XFFFE|\\xFF\\xFE))"},
        {"Arg (screen)", 24, "Arg dec (byte)", "Screen Start", R"((?-i)(M|\\[dx]?\d{1}))"},
        {"Arg hex (byte)", 4, "Arg dec (byte)", "", R"((?-i)\\x\h{1,2})"},
        {"Arg dec (byte)", 5, "Arg dec (byte)", "", R"((?-i)\\d?-?\d{1,3})"},
        {"Arg hex (word)", 6, "Arg dec (word)", "", R"((?-i)\\X\h{1,4})"},
        {"Arg dec (word)", 7, "Arg dec (word)", "", R"((?-i)\\D-?\d{1,5})"},
        {"Arg (long)", 9, "Arg dec (byte)", "", R"((?-i)\\L-?\d{1,10})"},
        {"Arg (color)", 5, "Arg (color)", "", R"(\\\#\h{1,6})"},
        {"<ESC> Standard", 16, "<ESC>", "String Start",
         R"((?-i)\\e\[(0m|1m|4m|7m|2J|0K|6n|\d{1,4}[AB]|\d{1,4}[CD]|\d{1,4};\d{1,4}[Hf]|[HKfmsu]|\d{1}[su]))"},
        {"<ESC> Private", 16, "<ESC>", "String Start",
         R"((?-i)\\e\{([Hfsu]|6n|!eNd|![Ma]|\d{1,4};\d{1,4}[Hf]|\d{1,5}[FG]|\d{1}[su]))"},
        {"<ESC> String", 16, "<ESC>", "String Start", R"((?-i)\\[bnrts])"},
        {"Command (argchar)", 31, "Command", "Command Start", "@argchar"},
        {"Command (argstring)", 17, "Command", "Command Start", "@argstring"},
        {"Command (string)", 15, "Command", "Command Start", "@string"},
        {"Command (argscreen)", 21, "Command", "Command Start", "@argscreen"},
        {"Command (screen)", 20, "Command", "Command Start", "@screen"},
        {"Command (argmode)", 25, "Command", "Command Start", "@argmode"},
        {"Command (argstream)", 28, "Command", "Command Start", "@argstream"},
        {"Command (signed)", 8, "Command", "Command Start", "@signed"},
        {"Command", 14, "Command", "Command Start", "@general"},
        {"String char", 0, "Arg (string)", "String Start", "."},
        {"Argstring char", 0, "Arg (string)", "ArgString Start String", "."},
        {"Comment", 1, "Comment", "", R"((?s)\{.*?(\}|\Z))"},
        {"Name char", 0, "Arg (name)", "Name Start", "."},
        {"Path char", 0, "Arg (file)", "Path Start", "."},
        {"Comment Start (quoted)", 0, "Unknown", "", R"(\\\{)"},
        {"Comment Start", 1, "Comment", "", R"(\{)"},
        {"Unknown", 0, "Unknown", "", "."},
    };
}

// Token texts that close the String, Path and Name ranges, shared so that all three close on the
// same texts.
const QStringList kStringEndTexts{QStringLiteral("#macro_end"), QStringLiteral("\\0"), QStringLiteral("\\i")};

std::vector<RangeRow> DeviceRangeRows()
{
    // Start rules list the token types that open them, end rules the types or texts that close
    // them, and each rule names its partner. The numbers are the token rows' types: a "Command
    // (string)" token (type 15) meets the condition of "String Start", inside which the "String
    // char" row applies, and a text from kStringEndTexts meets "String End". A row with an empty
    // partner, such as "Arguments Start", resolves to -1.
    return {
        {"String Start", true, {15}, {}, "String End", "String", false, true},
        {"String End", false, {}, kStringEndTexts, "String Start", "", false, true},
        {"Command Start", true, {2}, {}, "Command End", "", true, true},
        {"Command End", false, {0, 8, 14, 15, 17, 20, 21, 25, 28}, {}, "Command Start", "", false, true},
        {"Path Start", true, {10}, {}, "Path End", "Path", false, true},
        {"Path End", false, {}, kStringEndTexts, "Path Start", "Arguments Block", false, true},
        {"Name Start", true, {11}, {}, "Name End", "Name", false, true},
        {"Name End", false, {}, kStringEndTexts, "Name Start", "", false, true},
        {"Arguments Start", true, {3, 4, 5, 6, 7, 10, 11}, {}, "", "Arguments Block", false, false},
        {"Comment Start", true, {1}, {}, "Comment End", "", false, false},
        {"Comment End", false, {13}, {}, "Comment Start", "", false, false},
        {"Comment End 2", false, {}, {QStringLiteral("}")}, "Comment Start", "", false, false},
        {"ArgString Start Arg", true, {17}, {}, "ArgString End Arg", "", false, true},
        {"ArgString End Arg", false, {2, 18}, {}, "ArgString Start Arg", "", false, true},
        {"ArgString Start String", true, {18, 27}, {}, "ArgString End String", "", false, true},
        {"ArgString End String", false, {30}, {}, "ArgString Start String", "", false, true},
        {"Argscreen Start Arg", true, {21}, {}, "Argscreen End Arg", "", false, true},
        {"Argscreen End Arg", false, {2, 22}, {}, "Argscreen Start Arg", "", false, true},
        {"Argscreen Start Screen", true, {22}, {}, "Argscreen End Screen", "", false, true},
        {"Argscreen End Screen", false, {2, 23}, {}, "Argscreen Start Screen", "", false, true},
        {"Screen Start", true, {20}, {}, "Screen End", "", false, true},
        {"Screen End", false, {24}, {}, "Screen Start", "", false, true},
        {"Argmode Sart Arg", true, {25}, {}, "Argmode End Arg", "", false, true},
        {"Argmode End Arg", false, {2, 26}, {}, "Argmode Sart Arg", "", false, true},
        {"Argmode Start Mode", true, {26}, {}, "Argmode End Mode", "", false, true},
        {"Argmode End Mode", false, {2, 27}, {}, "Argmode Start Mode", "", false, true},
        {"Argstream Start Arg", true, {28}, {}, "Argstream End Arg", "", false, true},
        {"Argstream End Arg", false, {2, 29}, {}, "Argstream Start Arg", "", false, true},
        {"Argstream Start Stream", true, {29}, {}, "Argstream End Stream", "", false, true},
        {"Argstream End Stream", false, {}, {QStringLiteral("#macro_end"), QStringLiteral("\\i")},
         "Argstream Start Stream", "", false, true},
        {"Signed Start", true, {8}, {}, "Signed End", "", false, true},
        {"Signed End", false, {7}, {}, "Signed Start", "", false, true},
        {"Argchar Start Arg", true, {31}, {}, "Argchar End Arg", "", false, true},
        {"Argchar End Arg", false, {2, 32}, {}, "Argchar Start Arg", "", false, true},
        {"Argchar Start Char", true, {32}, {}, "", "", true, true},
        {"Argchar End Char", false, {2, 33}, {}, "Argchar Start Char", "", false, true},
    };
}

std::vector<StyleRow> DeviceStyleRows()
{
    // Build keeps this order, so a style's index is its position here; MacroScheme inserts "Macro
    // Block" after "Comment Block", which moves every later style up by one.
    return {
        {"<CID>", 0xFF0000, kNone, true, false, sk_full, true},
        {"Command", 0x800000, kNone, true, false, sk_full, true},
        {"Comment", 0x761C8C, kNone, false, true, sk_full, true},
        {"Arg dec (byte)", 0x0000FF, kNone, false, false, sk_full, true},
        {"Arg hex (byte)", 0x0000FF, kNone, false, false, sk_full, false},
        {"Arg dec (word)", 0x0000FF, kNone, false, false, sk_full, true},
        {"Arg hex (word)", 0x0000FF, kNone, false, false, sk_full, false},
        {"Arg (color)", 0x0000FF, kNone, false, false, sk_full, true},
        {"Arg (string)", 0x008000, kNone, true, false, sk_full, true},
        {"Arg (file)", 0x008000, kNone, false, false, sk_full, true},
        {"Arg (name)", 0x008000, kNone, false, false, sk_full, true},
        {"Macro", 0x000000, kNone, false, false, sk_full, true},
        {"Marked block", kSelection, kSelection, false, false, sk_colours, true},
        {"String", 0x008000, kNone, false, false, sk_full, false},
        {"Command Block", kWindowText, 0xFFFF00, false, false, sk_full, false},
        {"Arguments Block", kWindowText, 0x00FFFF, false, false, sk_full, false},
        {"Comment Block", kWindowText, kButtonFace, false, false, sk_full, false},
        {"Name", 0x008000, kNone, false, false, sk_full, false},
        {"Path", 0x008000, kNone, false, false, sk_full, false},
        {"<ESC>", 0x00FF00, kNone, false, false, sk_full, true},
        {"Unknown", 0xA0A0A4, kNone, false, false, sk_full, true},
        {"Stream", 0xFF00FF, kNone, false, false, sk_full, true},
        {"Default", kNone, kNone, false, false, sk_full, true},
    };
}

QString CommandListPattern(const QString &key)
{
    // Built on the first call. A key missing from the map comes back unchanged, and that covers
    // every ordinary pattern: "." stays ".".
    static const std::map<QString, const char *> lists{
        {QStringLiteral("@argchar"), kArgCharCommands},     {QStringLiteral("@argstring"), kArgStringCommands},
        {QStringLiteral("@string"), kStringCommands},       {QStringLiteral("@argscreen"), kArgScreenCommands},
        {QStringLiteral("@screen"), kScreenCommands},       {QStringLiteral("@argmode"), kArgModeCommands},
        {QStringLiteral("@argstream"), kArgStreamCommands}, {QStringLiteral("@signed"), kSignedCommands},
        {QStringLiteral("@general"), kGeneralCommands},
    };
    auto it = lists.find(key);
    return it == lists.end() ? key : MnemonicPattern(it->second);
}

// The one character a match must begin with, read from the compact pattern. Only a leading escaped
// backslash, "{", "#" or "[" is taken, since such an escape stands for itself under either case
// option. "(?-i)\\x\h{1,2}" is stripped to "\\x\h{1,2}", whose second character is a backslash, so
// the result is a backslash; "\{" gives "{". Any other start, including a plain letter, gives 0.
char16_t FirstCharOf(const QString &pattern)
{
    QString p = pattern;
    // Each flag is checked once, in this order: "(?-i)(?s)" loses both, but "(?s)(?-i)" loses only
    // "(?s)" and then starts with "(", which gives 0.
    for (const char *flag : {"(?-i)", "(?s)"}) {
        if (p.startsWith(QLatin1String(flag)))
            p = p.mid(int(qstrlen(flag)));
    }
    if (p.size() >= 2 && p[0] == QLatin1Char('\\')) {
        const QChar c = p[1];
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('#') || c == QLatin1Char('['))
            return c.unicode();
    }
    return 0;
}

// Turns row tables into a scheme. Styles and ranges are added before the tokens because token rows
// refer to both by name. Every name goes through StyleIndex or RangeIndex, so a name that matches
// nothing gives -1, and among duplicate names the first wins.
TSyntaxScheme Build(const QString &name, const std::vector<StyleRow> &styles, const std::vector<TokenRow> &tokens,
                     const std::vector<RangeRow> &ranges, const char *defaultStyle)
{
    TSyntaxScheme s;
    s.name = name;
    for (const StyleRow &r : styles)
        s.styles.push_back({QString::fromLatin1(r.name), r.fore, r.back, r.bold, r.italic, r.kind, r.enabled});
    for (const RangeRow &r : ranges) {
        TRangeRule rule;
        rule.name = QString::fromLatin1(r.name);
        rule.isStart = r.isStart;
        rule.types = r.types;
        rule.texts = r.texts;
        rule.selfClosing = r.selfClosing;
        rule.enabled = r.enabled;
        s.ranges.push_back(rule);
    }
    // Second pass, run once all of s.ranges exists at the same indices as the rows, because a
    // partner may name a rule further down the table.
    for (size_t i = 0; i < ranges.size(); ++i) {
        s.ranges[i].partner = s.RangeIndex(QString::fromLatin1(ranges[i].partner));
        s.ranges[i].style = s.StyleIndex(QString::fromLatin1(ranges[i].style));
    }
    for (const TokenRow &r : tokens) {
        TTokenRule rule;
        rule.name = QString::fromLatin1(r.name);
        rule.type = r.type;
        rule.style = s.StyleIndex(QString::fromLatin1(r.style));
        rule.requiredRange = s.RangeIndex(QString::fromLatin1(r.range));
        // An "@" key is expanded here, so regex, firstChar, firstAscii and multiLine all work from
        // the full alternation.
        rule.pattern = CommandListPattern(QString::fromLatin1(r.pattern));
        rule.regex = TranslatePattern(rule.pattern);
        // firstChar reads the compact pattern, while firstAscii reads the translated one; letter
        // cases are folded only when TranslatePattern set CaseInsensitiveOption.
        rule.firstChar = FirstCharOf(rule.pattern);
        rule.firstAscii = FirstCharacters(rule.regex.pattern(),
                                          rule.regex.patternOptions().testFlag(QRegularExpression::CaseInsensitiveOption));
        rule.anyChar = rule.pattern == QLatin1String(".");
        // Plain substring tests on the compact pattern: "Macro End" with "\#macro_end\s*" counts
        // as multi-line because "\s" also matches a line feed, and "Comment" counts because of its
        // "(?s)".
        rule.multiLine = rule.pattern.contains(QLatin1String("(?s)")) || rule.pattern.contains(QLatin1String("\\s")) ||
                         rule.pattern.contains(QLatin1String("\\Z"));
        s.tokens.push_back(std::move(rule));
    }
    // The response scheme passes a default name that no style of its own carries, so its
    // defaultStyle is -1. All four style tables hold "Marked block", so selectionStyle resolves in
    // each.
    s.defaultStyle = s.StyleIndex(QString::fromLatin1(defaultStyle));
    s.selectionStyle = s.StyleIndex(QStringLiteral("Marked block"));
    return s;
}

// The base scheme; MacroScheme starts from the same three row functions and edits copies of them.
TSyntaxScheme DeviceScheme()
{
    return Build(QStringLiteral("Vyla Commands (Device)"), DeviceStyleRows(), DeviceTokenRows(), DeviceRangeRows(),
                 "Default");
}

TSyntaxScheme MacroScheme()
{
    // Dropping the multi-line "Comment" token leaves a "{" to the one-character "Comment Start"
    // token (type 1) and to the comment range rules enabled below.
    std::vector<TokenRow> tokens = DeviceTokenRows();
    tokens.erase(std::remove_if(tokens.begin(), tokens.end(),
                                [](const TokenRow &r) { return QLatin1String(r.name) == QLatin1String("Comment"); }),
                 tokens.end());
    // Here a signed word takes either a minus with up to four digits or no minus with up to five.
    // "\D12345" matches whole, while the device pattern, with its optional minus and at most four
    // digits, stops after "\D1234".
    for (TokenRow &r : tokens) {
        if (QLatin1String(r.name) == QLatin1String("Arg (signed)"))
            r.pattern = R"((?-i)\\D(-\d{1,4}|\d{1,5}))";
    }
    // Inserted at the front, so both rules come before every device rule. "Macro Start" is
    // case-sensitive and runs from "#macro_start(" to the last ")" on its line, since ".*" is
    // greedy and "." stops at a line feed. The "\s*" of "Macro End" can take line ends too.
    tokens.insert(tokens.begin(), {{"Macro Start", 12, "Macro", "", R"((?-i)\#macro_start\(.*\))"},
                                   {"Macro End", 13, "Macro", "", R"((?-i)\#macro_end\s*)"}});

    std::vector<RangeRow> ranges = DeviceRangeRows();
    for (RangeRow &r : ranges) {
        const QLatin1String n(r.name);
        // Disabled in the device scheme; enabled here so that comments go through ranges now that
        // the "Comment" token is gone.
        if (n == QLatin1String("Comment Start") || n == QLatin1String("Comment End") ||
            n == QLatin1String("Comment End 2"))
            r.enabled = true;
        // "Argchar End Char" already names this rule as its partner; here the link goes both ways,
        // whereas the device scheme gives this start rule no partner.
        if (n == QLatin1String("Argchar Start Char")) {
            r.partner = "Argchar End Char";
            r.selfClosing = false;
        }
    }
    // Inserted at index 2, after the String pair and before "Command Start". Partners and required
    // ranges are resolved by name, so shifting the later rows breaks no link.
    ranges.insert(ranges.begin() + 2, {{"Macro Start", true, {12}, {}, "Macro End", "Macro Block", false, true},
                                       {"Macro End", false, {13}, {}, "Macro Start", "", false, true}});

    std::vector<StyleRow> styles = DeviceStyleRows();
    for (StyleRow &r : styles) {
        if (QLatin1String(r.name) == QLatin1String("Arg (string)"))
            r.bold = false;
        if (QLatin1String(r.name) == QLatin1String("Default"))
            r.back = 0xF7F7F7;
    }
    // "Macro Block" goes directly after "Comment Block"; it is a background-only style, and the
    // "Macro Start" range names it as its range style.
    auto at = std::find_if(styles.begin(), styles.end(),
                           [](const StyleRow &r) { return QLatin1String(r.name) == QLatin1String("Comment Block"); });
    styles.insert(at + 1, {"Macro Block", kNone, 0xFFFFFF, false, false, sk_background, true});
    return Build(QStringLiteral("Vyla Commands (Macro)"), styles, tokens, ranges, "Default");
}

TSyntaxScheme MessageScheme()
{
    // A separate, smaller style set; StyleIndex resolves the token and range rows against this
    // table alone.
    const std::vector<StyleRow> styles{
        {"Arg dec (byte)", 0x0000FF, kNone, false, false, sk_full, true},
        {"Message", 0x000000, kNone, false, false, sk_full, true},
        {"Marked block", kSelection, kSelection, false, false, sk_colours, true},
        {"Message Block", kNone, 0xFFFFFF, false, false, sk_background, true},
        {"<ESC>", 0x00FF00, kNone, false, false, sk_full, true},
        {"Arg (string)", 0x008000, kNone, false, false, sk_full, true},
        {"Unknown", 0xA0A0A4, kNone, false, false, sk_full, true},
        {"Default", 0xA0A0A4, 0xF6F6F6, false, false, sk_full, true},
    };
    // No row requires a range, so escapes and arguments are matched anywhere. "NULL" comes first:
    // "\0" also fits "Arg dec (byte)" (backslash, no d, no minus, one digit), and the earlier row
    // wins.
    const std::vector<TokenRow> tokens{
        {"NULL", 0, "Unknown", "", R"(\\0)"},
        {"Message Start", 12, "Message", "", R"((?-i)\#message_start\(.*\))"},
        {"Message End", 13, "Message", "", R"((?-i)\#message_end\s*)"},
        {"<ESC> Standard", 16, "<ESC>", "",
         R"((?-i)\\e\[(0m|1m|4m|7m|2J|0K|6n|\d{1,4}[AB]|\d{1,4}[CD]|\d{1,4};\d{1,4}[Hf]|[HKfmsu]|\d{1}[su]))"},
        {"<ESC> Private", 16, "<ESC>", "",
         R"((?-i)\\e\{([Hfsu]|6n|!eNd|![Ma]|\d{1,4};\d{1,4}[Hf]|\d{1,5}[FG]|\d{1}[su]))"},
        {"<ESC> String", 16, "<ESC>", "", R"((?-i)\\[bnrts])"},
        {"Arg hex (byte)", 4, "Arg dec (byte)", "", R"((?-i)\\x\h{1,2})"},
        {"Arg dec (byte)", 5, "Arg dec (byte)", "", R"((?-i)\\d?-?\d{1,3})"},
        {"String char", 0, "Arg (string)", "", "."},
    };
    // The message tokens (types 12 and 13) open and close the "Message Block" range.
    const std::vector<RangeRow> ranges{
        {"Message Start", true, {12}, {}, "Message End", "Message Block", false, true},
        {"Message End", false, {13}, {}, "Message Start", "", false, true},
    };
    return Build(QStringLiteral("Vyla Commands (Message)"), styles, tokens, ranges, "Default");
}

TSyntaxScheme ResponseScheme()
{
    const std::vector<StyleRow> styles{
        {"[ACK]", 0x00AE00, kNone, false, false, sk_full, true},
        {"[NACK]", 0xD50000, kNone, false, false, sk_full, true},
        {"[ERR/OVR]", 0xDA7E03, kNone, false, false, sk_full, true},
        {"[XON/XOFF]", 0xD200D2, kNone, false, false, sk_full, true},
        {"[hexval]", 0x0000FF, kNone, false, false, sk_full, true},
        {"Marked block", kSelection, kSelection, false, false, sk_colours, true},
    };
    // None of these patterns begins with "(?-i)", so all are matched without regard to case:
    // "[ack]" is an "[ACK]" token. "[hexval]" takes exactly two hex digits in brackets, such as
    // "[1F]".
    const std::vector<TokenRow> tokens{
        {"[ACK]", 0, "[ACK]", "", R"(\[(ACK|BLACK)\])"},
        {"[NACK]", 1, "[NACK]", "", R"(\[NACK\])"},
        {"[ERR/OVR]", 2, "[ERR/OVR]", "", R"(\[(EERR|CSERR|OVR)\])"},
        {"[XON/XOFF]", 3, "[XON/XOFF]", "", R"(\[(XON|XOFF)\])"},
        {"[hexval]", 4, "[hexval]", "", R"(\[\h{2}\])"},
    };
    return Build(QStringLiteral("Vyla Response"), styles, tokens, {}, "");
}

} // namespace

// Linear search by exact, case-sensitive name: the first match wins, and -1 means none, which is
// what Build stores for rows that name no style.
int TSyntaxScheme::StyleIndex(const QString &styleName) const
{
    for (size_t i = 0; i < styles.size(); ++i) {
        if (styles[i].name == styleName)
            return int(i);
    }
    return -1;
}

// The same search over the range rules; Build calls it only after every range row is in s.ranges,
// so a forward name still resolves.
int TSyntaxScheme::RangeIndex(const QString &ruleName) const
{
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (ranges[i].name == ruleName)
            return int(i);
    }
    return -1;
}

// Rewrites the compact notation in one left-to-right pass. A backslash always takes the next
// character with it, so in "\\h" the pair "\\" is copied and the h stays a letter, while
// "\\x\h{1,2}" becomes "\\x[0-9A-Fa-f]{1,2}". A lone backslash at the very end is copied as it is.
QRegularExpression TranslatePattern(const QString &pattern)
{
    QString out;
    out.reserve(pattern.size() + 16);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            const QChar n = pattern[i + 1];
            if (n == QLatin1Char('h'))
                out += QLatin1String("[0-9A-Fa-f]");
            else if (n == QLatin1Char('Z'))
                out += QLatin1String("\\z");
            else {
                // Any other escape, such as "\{" or "\d", is copied unchanged for
                // QRegularExpression to read.
                out += c;
                out += n;
            }
            ++i;
            continue;
        }
        out += c;
    }
    // The "(?-i)" also stays in the translated text, so such a pattern is case-sensitive both by
    // option and inline; every other pattern, the response ones for example, is matched without
    // regard to case.
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (!pattern.startsWith(QLatin1String("(?-i)")))
        options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression re(out, options);
    // Compiles the pattern now rather than at its first match, so each pattern is compiled once,
    // when FindSyntaxScheme builds the schemes.
    re.optimize();
    return re;
}

namespace {

// Reads the first item of each alternative; the items behind it are only
// stepped over to find where the alternative ends.
class FirstSetReader {
public:
    // Keeps a reference to the pattern, so a reader must not outlive it; FirstCharacters makes one
    // per call and reads it at once. caseless is only the starting mode, and a leading "(?-i)"
    // turns it off.
    FirstSetReader(const QString &p, bool caseless) : p_(p), caseless_(caseless) {}

    // Any failure, or a parse that stops short of the end (at a stray ")", say), sets all 128
    // bits, an answer that can never name too few. "(?-i)(?:SA|Sw)" gives only "S"; a caseless
    // "\[(ACK|BLACK)\]" gives only "[".
    std::bitset<128> Read()
    {
        // Leading flags: only "(?-i)" and "(?s)" are followed; "(?-i)"
        // makes the letters exact.
        for (;;) {
            // The loop takes the two flags in either order and any number of times; any other "(?"
            // is left for Item, where it fails.
            if (p_.mid(i_, 5) == QLatin1String("(?-i)")) {
                caseless_ = false;
                i_ += 5;
            } else if (p_.mid(i_, 4) == QLatin1String("(?s)")) {
                i_ += 4;
            } else {
                break;
            }
        }
        std::bitset<128> set = Alternation(true);
        if (!ok_ || i_ != p_.size())
            set.set();
        return set;
    }

private:
    bool AtEnd() const { return i_ >= p_.size(); }
    // Past the end this returns a null QChar, which matches none of the characters the callers
    // test for, so every loop stops there.
    QChar Peek() const { return AtEnd() ? QChar() : p_[i_]; }

    // counts: whether this part stands where a match begins; elsewhere
    // whatever it holds only has to be stepped over.
    std::bitset<128> Alternation(bool counts)
    {
        // The union of the first sets of all alternatives. When counts is false, the sets are
        // built anyway, but the Sequence that called for them ignores them.
        std::bitset<128> set = Sequence(counts);
        while (ok_ && Peek() == QLatin1Char('|')) {
            ++i_;
            set |= Sequence(counts);
        }
        return set;
    }

    // Only the first item decides; later items are read with counts false just to get past them. A
    // first item that may match nothing fails when counting, because the match could then begin
    // with the next item, so "a?b" gives all 128. An empty alternative, as in "a|", fails too.
    std::bitset<128> Sequence(bool counts)
    {
        std::bitset<128> first;
        bool any = false;
        while (ok_ && !AtEnd() && Peek() != QLatin1Char('|') && Peek() != QLatin1Char(')')) {
            std::bitset<128> item = Item(counts && !any);
            const bool mayBeEmpty = Quantifier();
            if (!any) {
                if (mayBeEmpty && counts)
                    ok_ = false;
                first = item;
                any = true;
            }
        }
        if (!any && counts)
            ok_ = false;
        return first;
    }

    // True when the quantifier behind an item lets it match nothing.
    bool Quantifier()
    {
        // Steps over "?", "*", "+" or braces. For braces, only the number before the comma is
        // read: "{1,3}" and "{2}" need at least one match, while "{0,4}" may be empty. An unclosed
        // brace or a missing number, as in "{,3}", fails and reports the item as possibly empty.
        bool mayBeEmpty = false;
        const QChar c = Peek();
        if (c == QLatin1Char('?') || c == QLatin1Char('*')) {
            mayBeEmpty = true;
            ++i_;
        } else if (c == QLatin1Char('+')) {
            ++i_;
        } else if (c == QLatin1Char('{')) {
            const qsizetype close = p_.indexOf(QLatin1Char('}'), i_);
            if (close < 0) {
                ok_ = false;
                return true;
            }
            bool number = false;
            const int least = p_.mid(i_ + 1, close - i_ - 1).section(QLatin1Char(','), 0, 0).toInt(&number);
            if (!number) {
                ok_ = false;
                return true;
            }
            mayBeEmpty = least == 0;
            i_ = close + 1;
        } else {
            return false;
        }
        // Lazy or possessive.
        if (Peek() == QLatin1Char('?') || Peek() == QLatin1Char('+'))
            ++i_;
        return mayBeEmpty;
    }

    // A letter read without regard to case adds both of its cases, so "a" sets "a" and "A". A
    // character at 128 or above is left out of the set, because such characters are always tried;
    // if cases are folded and the character counts, it fails, since its fold could be an ASCII
    // letter.
    void Add(std::bitset<128> &set, QChar c, bool counts)
    {
        const char16_t u = c.unicode();
        if (u >= 128) {
            // A caseless non-ASCII letter may fold to an ASCII one.
            if (caseless_ && counts)
                ok_ = false;
            return;
        }
        set.set(u);
        if (caseless_ && c.isLetter()) {
            set.set(c.toLower().unicode());
            set.set(c.toUpper().unicode());
        }
    }

    // Only the ten ASCII digits; any other digit lies at 128 or above, outside the set.
    void AddDigits(std::bitset<128> &set)
    {
        for (char d = '0'; d <= '9'; ++d)
            set.set(size_t(d));
    }

    // An escape behind a backslash: a symbol stands for itself, \d for a
    // digit; any other letter or digit is not followed.
    void Escape(std::bitset<128> &set, bool counts)
    {
        // A pattern or class that ends in a lone backslash fails.
        if (AtEnd()) {
            ok_ = false;
            return;
        }
        const QChar e = p_[i_++];
        // "\d" adds the digits. Any other letter or digit escape ("\D", "\x", "\e", "\z") fails
        // where a match begins and is merely skipped elsewhere. A symbol such as "\\", "\{", "\#"
        // or "\[" adds itself.
        if (e == QLatin1Char('d'))
            AddDigits(set);
        else if (e.isLetterOrNumber() || e.unicode() >= 128)
            ok_ = ok_ && !counts;
        else
            Add(set, e, counts);
    }

    std::bitset<128> Item(bool counts)
    {
        std::bitset<128> set;
        const QChar c = p_[i_++];
        // Only plain groups and "(?:" groups are followed; a lookaround, a named group or an
        // inline flag inside the pattern fails whether the part counts or not.
        if (c == QLatin1Char('(')) {
            if (Peek() == QLatin1Char('?')) {
                if (p_.mid(i_, 2) != QLatin1String("?:")) {
                    ok_ = false;
                    return set;
                }
                i_ += 2;
            }
            // A group's first set is that of its inner alternation, read with the same counts; a
            // group left without its ")" fails.
            set = Alternation(counts);
            if (Peek() != QLatin1Char(')'))
                ok_ = false;
            else
                ++i_;
        } else if (c == QLatin1Char('[')) {
            Class(set, counts);
        } else if (c == QLatin1Char('\\')) {
            Escape(set, counts);
        } else if (c == QLatin1Char('.') || c == QLatin1Char('^') || c == QLatin1Char('$')) {
            // A match may begin anywhere after "^" or "$", and with any character at ".", so none
            // of the three can be followed where a match begins.
            ok_ = ok_ && !counts;
        } else if (c == QLatin1Char('*') || c == QLatin1Char('+') || c == QLatin1Char('?') || c == QLatin1Char('{')) {
            // A quantifier with no item in front of it fails.
            ok_ = false;
        } else {
            Add(set, c, counts);
        }
        return set;
    }

    // Reads a bracket class just after its "[". An empty "[]" fails, and so does a negated class
    // where a match begins, since it may match almost any character.
    void Class(std::bitset<128> &set, bool counts)
    {
        if (Peek() == QLatin1Char(']')) {
            ok_ = false;
            return;
        }
        if (Peek() == QLatin1Char('^') && counts) {
            ok_ = false;
            return;
        }
        while (ok_ && !AtEnd() && Peek() != QLatin1Char(']')) {
            QChar c = p_[i_++];
            if (c == QLatin1Char('\\')) {
                Escape(set, counts);
                continue;
            }
            if (c == QLatin1Char('[')) {
                ok_ = false; // a named class
                return;
            }
            // A "-" between two characters makes a range: "A-F" adds A through F. A "-" right
            // before "]" is a literal. A range that ends in an escape or a non-ASCII character, or
            // that runs backwards, fails.
            if (Peek() == QLatin1Char('-') && i_ + 1 < p_.size() && p_[i_ + 1] != QLatin1Char(']')) {
                const QChar last = p_[i_ + 1];
                i_ += 2;
                if (last == QLatin1Char('\\') || last.unicode() >= 128 || c.unicode() > last.unicode()) {
                    ok_ = false;
                    return;
                }
                for (char16_t u = c.unicode(); u <= last.unicode(); ++u)
                    Add(set, QChar(u), counts);
                continue;
            }
            Add(set, c, counts);
        }
        if (Peek() != QLatin1Char(']'))
            ok_ = false;
        else
            ++i_;
    }

    // i_ only moves forward, and ok_ drops to false at the first construct the reader cannot
    // follow and never goes back to true.
    const QString &p_;
    qsizetype i_ = 0;
    bool caseless_;
    bool ok_ = true;
};

} // namespace

std::bitset<128> FirstCharacters(const QString &translated, bool caseless)
{
    return FirstSetReader(translated, caseless).Read();
}

// Builds all four schemes on the first call, exactly once even when several threads call at once.
// The vector never changes after that, so the returned pointers stay valid until the program
// exits. Lookup is by exact name, and any other name gives null.
const TSyntaxScheme *FindSyntaxScheme(const QString &name)
{
    static std::once_flag once;
    static std::vector<TSyntaxScheme> schemes;
    std::call_once(once, [] {
        schemes.push_back(DeviceScheme());
        schemes.push_back(MacroScheme());
        schemes.push_back(MessageScheme());
        schemes.push_back(ResponseScheme());
    });
    for (const TSyntaxScheme &s : schemes) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

const std::vector<TUserStyle> &UserStyles()
{
    // Order matters: FindUserStyle returns positions in this table. Fields follow TUserStyle
    // (name, kind, fore, back, underline, underline colour, read-only), so "ErrorStyle" is a
    // background-only style with a wavy underline (1).
    static const std::vector<TUserStyle> styles{
        {QStringLiteral("ErrorStyle"), sk_background, kNone, kNone, 1, 0xFF0000, false},
        {QStringLiteral("MacroStartStyle"), sk_colours, 0x000000, kNone, 0, kNone, true},
        {QStringLiteral("MacroEndStyle"), sk_colours, 0x000000, kNone, 2, 0xC0C0C0, true},
        {QStringLiteral("MacroStyle"), sk_background, kNone, kNone, 0, kNone, false},
        {QStringLiteral("TempStartStyle"), sk_full, 0x000000, kNone, 0, kNone, false},
        {QStringLiteral("MessageStartStyle"), sk_colours, 0x000000, kNone, 0, kNone, true},
        {QStringLiteral("MessageEndStyle"), sk_colours, 0x000000, kNone, 2, 0xC0C0C0, true},
        {QStringLiteral("MessageStyle"), sk_background, kNone, kNone, 0, kNone, false},
        {QStringLiteral("CodePageErrorStyle"), sk_background, kWindowText, kNone, 1, 0x9428FF, false},
    };
    return styles;
}

// Linear, case-sensitive name search over UserStyles; a name that is not there gives -1.
int FindUserStyle(const QString &name)
{
    const auto &styles = UserStyles();
    for (size_t i = 0; i < styles.size(); ++i) {
        if (styles[i].name == name)
            return int(i);
    }
    return -1;
}
