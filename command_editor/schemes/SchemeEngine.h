#pragma once
// Applies a syntax scheme to a text: token rules in priority order, range
// rules with their stack of open ranges. Gives style runs and, at every line
// start it passes, the open ranges there, so that a lexer can restyle from a
// changed line and stop where the state matches what it stored before.
#include "command_editor/schemes/Scheme.h"

#include <QString>

#include <functional>
#include <vector>

struct TSchemeRun {
    int start = 0;
    int length = 0;
    int style = -1;      // the token's style; the default style where no rule matched
    int rangeStyle = -1; // the innermost styled open range, -1: none
    int tokenType = -1;  // -1 where no rule matched
};

class TSchemeEngine {
public:
    // The start rules of the open ranges, innermost last.
    using TState = std::vector<int>;

    explicit TSchemeEngine(const TSyntaxScheme &scheme);
    const TSyntaxScheme &Scheme() const { return scheme_; }

    // Styles text from `from` (a line start) with `state` open there. At
    // every line start passed, lineStart(position, state, clean) is asked
    // whether to go on; clean is false when a token runs across that line
    // end. Returns the position where styling stopped.
    int Run(const QString &text, int from, TState state, const std::function<void(const TSchemeRun &)> &output,
            const std::function<bool(int position, const TState &state, bool clean)> &lineStart) const;

    // Test window: the tests look inside through these; the program does not call them.
    // The whole text: one style index (or -1) per character.
    std::vector<int> StyleText(const QString &text, std::vector<int> *rangeStyles = nullptr) const;
    // Name of the style at a position ("Comment"); empty when none.
    QString StyleNameAt(const QString &text, int position) const;

private:
    bool IsOpen(const TState &state, int rule) const;
    int InnermostStyle(const TState &state) const;
    void ApplyRanges(TState &state, int tokenType, QStringView tokenText) const;

    const TSyntaxScheme &scheme_;
    // Per token type, the enabled range rules that may hold for it, in
    // rule order: those of that type and every rule that asks for a text.
    std::vector<std::vector<int>> rangesByType_;
    std::vector<int> textRanges_;
};
