#pragma once
// THexLexer: colours the hex views cell by cell. Each line of a dump holds
// bytes-per-line cells "XX " and, after one more blank, one character per
// byte; both take the colour their owner gives for that byte (the colour of
// the text that produced it), asked only for the lines that are styled.
#include <Qsci/qscilexercustom.h>

#include <QColor>
#include <QFont>

#include <functional>
#include <map>

class THexLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    explicit THexLexer(const QFont &font, QObject *parent = nullptr);

    const char *language() const override;
    QString description(int style) const override;
    void styleText(int start, int end) override;

    // The colour of byte n of the dump; invalid: the default colour.
    std::function<QColor(int byteIndex)> StyleEntry;
    // The bytes shown per line now.
    std::function<int()> BytesPerLine;
    // The style that carries a colour (made on first use; 0 when the
    // styles ran out or the colour is invalid).
    int StyleOf(const QColor &colour);

private:
    std::map<QRgb, int> styles_;
    int next_ = 1;
};
