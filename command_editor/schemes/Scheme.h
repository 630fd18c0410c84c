#pragma once
// A syntax scheme as data: styles, token rules in priority order and range
// rules. The tables keep the patterns in the compact form they are written
// in; TranslatePattern turns one into the engine's dialect when a scheme is
// loaded.
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <bitset>
#include <cstdint>
#include <vector>

enum TSchemeStyleKind { sk_full = 0, sk_colours = 1, sk_background = 2 };

struct TSchemeStyle {
    QString name;
    // 0xRRGGBB; -1: none (the text beneath keeps its colour). -2: the
    // system's selection colours, -3: window text, -4: button face.
    int64_t fore = -1;
    int64_t back = -1;
    bool bold = false;
    bool italic = false;
    int kind = sk_full;
    bool enabled = true;
};

struct TTokenRule {
    QString name;
    int type = 0;
    int style = -1;          // index into the scheme's styles
    int requiredRange = -1;  // index of a start range rule, -1: none
    QString pattern;         // as written
    QRegularExpression regex;
    // The one character every match begins with, or 0 when any may.
    char16_t firstChar = 0;
    // The ASCII characters a match may begin with (all where the pattern
    // is beyond FirstCharacters); a character from 128 up is always tried.
    std::bitset<128> firstAscii;
    // A match may run across line ends ("(?s)", "\s", "\Z"): it is tried
    // on the rest of the text, the others on the rest of their line.
    bool multiLine = false;
    // The pattern ".": any one character but a line feed.
    bool anyChar = false;
};

struct TRangeRule {
    QString name;
    bool isStart = true;
    std::vector<int> types;  // condition: token types...
    QStringList texts;       // ...or token texts
    int partner = -1;        // index of the partner rule
    int style = -1;          // range style, -1: none
    bool selfClosing = false;
    bool enabled = true;
};

struct TSyntaxScheme {
    QString name;
    std::vector<TSchemeStyle> styles;
    std::vector<TTokenRule> tokens;
    std::vector<TRangeRule> ranges;
    int defaultStyle = -1;
    int selectionStyle = -1;

    int StyleIndex(const QString &styleName) const;
    int RangeIndex(const QString &ruleName) const;
};

// The user styles of the entry editor's user ranges.
struct TUserStyle {
    QString name;
    int kind = sk_full;
    int64_t fore = -1;
    int64_t back = -1;
    // Underline: 0 none, 1 wavy, 2 solid line under the range.
    int underline = 0;
    int64_t underlineColor = -1;
    bool readOnly = false;
};

// The four schemes by name: "Vyla Commands (Device)", "Vyla Commands
// (Macro)", "Vyla Commands (Message)", "Vyla Response". Built once,
// patterns compiled; null for another name.
const TSyntaxScheme *FindSyntaxScheme(const QString &name);
const std::vector<TUserStyle> &UserStyles();
int FindUserStyle(const QString &name);

// "\h" -> a hex digit class, "\Z" -> "\z"; case-insensitive unless the
// pattern begins with "(?-i)".
QRegularExpression TranslatePattern(const QString &pattern);

// The ASCII characters a match of a translated pattern may begin with. It
// may name more than the engine would match, never fewer: whatever it does
// not follow (a first item that may be empty, ".", an anchor, a letter
// escape but \d) gives all 128.
std::bitset<128> FirstCharacters(const QString &translated, bool caseless);
