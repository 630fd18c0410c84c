/*
 * Runs a syntax scheme over a text. At each position the token rules are tried in order, and the
 * first that matches gives the token's length, type and style. The matched token then opens or
 * closes range rules on a stack of open ranges. The constructor indexes the enabled range rules by
 * token type, so each token checks only the rules that can apply to it. Run reports every token as
 * a run, with the innermost styled open range, and offers the stack at every line start it passes
 * to a callback that may stop it.
 */
#include "command_editor/schemes/SchemeEngine.h"

#include <algorithm>

TSchemeEngine::TSchemeEngine(const TSyntaxScheme &scheme) : scheme_(scheme)
{
    // The table needs one list per type up to the largest type that any rule names; for example,
    // types {0, 3} give four lists.
    int types = 0;
    for (const TRangeRule &rule : scheme_.ranges)
        for (int t : rule.types)
            types = std::max(types, t + 1);
    rangesByType_.resize(size_t(types));
    for (size_t i = 0; i < scheme_.ranges.size(); ++i) {
        const TRangeRule &rule = scheme_.ranges[i];
        if (!rule.enabled)
            continue;
        // A rule with texts may match a token of any type, so it goes into every type's list and
        // also into textRanges_, which serves tokens whose type has no list.
        if (!rule.texts.isEmpty()) {
            textRanges_.push_back(int(i));
            for (auto &list : rangesByType_)
                list.push_back(int(i));
            continue;
        }
        // Negative types are skipped, and the back() check keeps a rule that names a type twice
        // from being listed twice.
        for (int t : rule.types)
            if (t >= 0 && (rangesByType_[size_t(t)].empty() || rangesByType_[size_t(t)].back() != int(i)))
                rangesByType_[size_t(t)].push_back(int(i));
    }
}

bool TSchemeEngine::IsOpen(const TState &state, int rule) const
{
    return std::find(state.begin(), state.end(), rule) != state.end();
}

int TSchemeEngine::InnermostStyle(const TState &state) const
{
    // Walks from the top of the stack, so the innermost open range with an enabled style wins; -1
    // when no open range has one.
    for (auto it = state.rbegin(); it != state.rend(); ++it) {
        const int style = scheme_.ranges[size_t(*it)].style;
        if (style >= 0 && scheme_.styles[size_t(style)].enabled)
            return style;
    }
    return -1;
}

void TSchemeEngine::ApplyRanges(TState &state, int tokenType, QStringView tokenText) const
{
    // An end line token carries the white space behind it; its text
    // condition is the marker itself.
    const QStringView text = tokenText.trimmed();
    // Tokens of a type without a list, -1 included, see only the rules that ask for a text.
    const std::vector<int> &candidates =
        tokenType >= 0 && size_t(tokenType) < rangesByType_.size() ? rangesByType_[size_t(tokenType)] : textRanges_;
    for (const int index : candidates) {
        const size_t i = size_t(index);
        const TRangeRule &rule = scheme_.ranges[i];
        if (!rule.texts.isEmpty() && !rule.texts.contains(text))
            continue;
        // A self-closing start first removes its innermost open instance, so reopening it does not
        // put it on the stack twice.
        if (rule.isStart) {
            if (rule.selfClosing) {
                auto it = std::find(state.rbegin(), state.rend(), int(i));
                if (it != state.rend())
                    state.erase(std::next(it).base());
            }
            state.push_back(int(i));
        } else if (rule.partner >= 0) {
            auto it = std::find(state.rbegin(), state.rend(), rule.partner);
            if (it != state.rend())
                state.erase(std::next(it).base());
        }
    }
}

int TSchemeEngine::Run(const QString &text, int from, TState state,
                       const std::function<void(const TSchemeRun &)> &output,
                       const std::function<bool(int, const TState &, bool)> &lineStart) const
{
    const int size = int(text.size());
    int pos = std::clamp(from, 0, size);
    // The engine checks that its subject is well-formed UTF-16 on every
    // match, over the whole window: for a rule that may run to the end of
    // the text that made styling quadratic. One check of the whole text
    // stands for all of them, as long as a window does not begin inside a
    // surrogate pair (where the per-match check fails the match, as before).
    const bool wellFormed = text.isValidUtf16();
    // nextLine is the start of the line after pos, or size + 1 when no line end follows, so the
    // line-start loop below never fires past the text.
    int nextLine = int(text.indexOf(QLatin1Char('\n'), pos));
    nextLine = nextLine < 0 ? size + 1 : nextLine + 1;
    while (pos < size) {
        int length = 0;
        int style = scheme_.defaultStyle;
        int type = -1;
        const char16_t c = text[pos].unicode();
        for (const TTokenRule &rule : scheme_.tokens) {
            if (rule.firstChar && rule.firstChar != c)
                continue;
            // Most rules cannot begin at most characters: asking the
            // regular expression engine costs far more than this look-up.
            if (c < 128 && !rule.firstAscii.test(c))
                continue;
            if (rule.requiredRange >= 0 && !IsOpen(state, rule.requiredRange))
                continue;
            // An any-character rule takes one character without asking the regular expression
            // engine, but it never takes a line end.
            if (rule.anyChar) {
                if (c == u'\n')
                    continue;
                length = 1;
                type = rule.type;
                style = rule.style >= 0 && scheme_.styles[size_t(rule.style)].enabled ? rule.style : scheme_.defaultStyle;
                break;
            }
            // The engine checks the whole subject on every match: a short
            // one keeps styling linear.
            const qsizetype window = rule.multiLine ? size - pos : std::min<qsizetype>(nextLine, size) - pos;
            // The match is anchored at the window's start; a single-line window runs up to and
            // including the next line end.
            QRegularExpression::MatchOptions options = QRegularExpression::AnchorAtOffsetMatchOption;
            // A window that begins on a low surrogate starts inside a pair, so it keeps the
            // engine's own check.
            if (wellFormed && !QChar::isLowSurrogate(c))
                options |= QRegularExpression::DontCheckSubjectStringMatchOption;
            const QRegularExpressionMatch m =
                rule.regex.match(QStringView(text).mid(pos, window), 0, QRegularExpression::NormalMatch, options);
            // A zero-length match would not advance pos, so the next rule is tried instead.
            if (!m.hasMatch() || m.capturedLength() <= 0)
                continue;
            length = int(m.capturedLength());
            type = rule.type;
            style = rule.style >= 0 && scheme_.styles[size_t(rule.style)].enabled ? rule.style : scheme_.defaultStyle;
            break;
        }
        const bool matched = length > 0;
        // An unmatched character becomes a one-character run with the default style and type -1.
        if (!matched)
            length = 1;
        // The range style is taken before the token changes the stack. A closing token therefore
        // keeps the style of the range it closes, and an opening token takes the new range's style
        // only when no styled range was open before.
        int rangeStyle = InnermostStyle(state);
        if (matched) {
            ApplyRanges(state, type, QStringView(text).mid(pos, length));
            if (rangeStyle < 0)
                rangeStyle = InnermostStyle(state);
        }
        if (output)
            output({pos, length, style, rangeStyle, type});
        pos += length;
        // Reports every line start the token reached or ran past; clean tells whether the token
        // ended exactly there. For example, a token from 8 to 14 across a line end at 10 reports
        // line start 11 with clean false.
        while (nextLine <= pos && nextLine <= size) {
            const bool clean = nextLine == pos;
            // When the callback answers false, styling stops and Run returns pos, the end of the
            // last token.
            if (lineStart && !lineStart(nextLine, state, clean))
                return nextLine == pos ? pos : pos;
            int n = int(text.indexOf(QLatin1Char('\n'), nextLine));
            nextLine = n < 0 ? size + 1 : n + 1;
        }
    }
    return pos;
}

std::vector<int> TSchemeEngine::StyleText(const QString &text, std::vector<int> *rangeStyles) const
{
    // One entry per UTF-16 code unit, filled from the runs; with no lineStart callback, Run covers
    // the whole text from an empty stack.
    std::vector<int> styles(size_t(text.size()), -1);
    if (rangeStyles)
        rangeStyles->assign(size_t(text.size()), -1);
    Run(text, 0, {}, [&](const TSchemeRun &run) {
        for (int i = 0; i < run.length; ++i) {
            styles[size_t(run.start + i)] = run.style;
            if (rangeStyles)
                (*rangeStyles)[size_t(run.start + i)] = run.rangeStyle;
        }
    }, nullptr);
    return styles;
}

QString TSchemeEngine::StyleNameAt(const QString &text, int position) const
{
    // Positions outside the text give an empty name without styling anything.
    if (position < 0 || position >= text.size())
        return QString();
    // The whole text is styled from its start, because the range state at a position depends on
    // everything before it.
    const std::vector<int> styles = StyleText(text);
    const int s = styles[size_t(position)];
    return s >= 0 ? scheme_.styles[size_t(s)].name : QString();
}
