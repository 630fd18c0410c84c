#pragma once
// TSchemeLexer: colours an editor with one syntax scheme. It asks the scheme
// engine for the lines that changed: restyling starts at the changed line
// (or earlier, where a token runs across line ends) and stops at the first
// line end whose open ranges equal those stored for it before.
#include "command_editor/schemes/SchemeEngine.h"

#include <Qsci/qscilexercustom.h>

#include <QFont>
#include <map>
#include <utility>
#include <vector>

class TSchemeLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    TSchemeLexer(const TSyntaxScheme &scheme, const QFont &font, QObject *parent = nullptr);

    const char *language() const override;
    QString description(int style) const override;
    void styleText(int start, int end) override;
    void setEditor(QsciScintilla *editor) override;

    const TSyntaxScheme &Scheme() const { return engine_.Scheme(); }
    // The editor style id of a scheme style, inside or outside a styled range.
    int StyleId(int schemeStyle, bool inRange) const;
    // The scheme style's name behind an editor style id; empty for none.
    QString StyleName(int styleId) const;

    // Ranges [from, to) of UTF-16 positions drawn in twin styles: styles
    // that look the same as the ones they stand for but differ from them, so
    // that the editor sees a style change where a range begins and ends (a
    // word-wrapped editor breaks its lines at style changes). Sorted, not
    // overlapping. Restyles what a change of them touches, and has a
    // wrapping editor wrap its lines anew.
    void SetTwinRanges(std::vector<std::pair<int, int>> ranges);

    // Test window: the tests look inside through these; the program does not call them.
    // Lines styled by the last styling call.
    int LastRestyledLines() const { return restyled_; }

private:
    int Intern(const TSchemeEngine::TState &state);
    // The editor's whole text, copied out again only after it changed: a
    // check that styles item after item would otherwise copy the entire
    // text once per item.
    const QString &EditorText();
    void SetUpStyles(const QFont &font);

    TSchemeEngine engine_;
    std::vector<TSchemeEngine::TState> states_;
    std::map<TSchemeEngine::TState, int> stateIds_;
    QByteArray language_;
    int restyled_ = 0;
    QString text_;
    long textBytes_ = -1;
    bool textValid_ = false;
    QMetaObject::Connection textChanges_;
    std::vector<std::pair<int, int>> twins_;
    // Set while the lines behind a change of the twin ranges are restyled:
    // equal states at a line end do not end the styling then.
    bool styleToEnd_ = false;
};
