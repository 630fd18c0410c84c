#pragma once
// Colours the conversion dialog's two memos by character class: the model
// answers with runs of equal class, the lexer hands them to the editor. The
// six styles give colours only; the font is the memo's.
#include <Qsci/qscilexercustom.h>

#include <functional>

class TFontFormModel;
class TSyntaxMemo;

class TCharClassLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    TCharClassLexer(TFontFormModel &model, TSyntaxMemo &memo, bool charsetMemo);

    const char *language() const override { return "CharClass"; }
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QColor defaultPaper(int style) const override;
    void styleText(int start, int end) override;
    // The memo's font for every style.
    void SetMemoFont(const QFont &font);
    // Restyles the whole text.
    void Restyle();

private:
    TFontFormModel &model_;
    TSyntaxMemo &memo_;
    bool charsetMemo_;
};
