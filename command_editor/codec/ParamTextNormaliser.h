#pragma once
// Turns what a user types into a string or data field of the parameter
// editor into the notation text the command carries, and counts the device
// characters or bytes it stands for.
#include <QByteArray>
#include <QString>

class TParamTextNormaliser {
public:
    // allowWide: "\X" and "\D" are numbers; textField: blanks and line breaks
    // count and the text ends with a zero; wideOutput: every character of the
    // result as two bytes, high byte first, else its byte in the code page.
    TParamTextNormaliser(int codePage, bool allowWide, bool textField, bool wideOutput);

    // Empties output first; returns the count.
    int Run(const QString &text, QByteArray &output);

private:
    void Write(QStringView piece);
    void WriteChar(char16_t c) { Write(QStringView(&c, 1)); }
    // Writes the number ended at index end (its last digit, or the character
    // that ended it; -1 at the end of the text). False when a text field ends.
    bool WriteNumber(const QString &text, qsizetype end);
    void WriteUnfinished(const QString &text, qsizetype upTo);
    void LineBreak();
    // State 0 for the character at j (which moves past a CR LF pair); returns
    // the next state.
    int PlainChar(const QString &text, qsizetype &j);

    const int CodePage;
    const bool AllowWide;
    const bool TextField;
    const bool WideOutput;

    QByteArray *Output = nullptr;
    int Count = 0;
    qsizetype EscapeStart = 0;
    bool Hex = false;
    int Width = 1;
    bool Negative = false;
    int Value = 0;
    int Digits = 0;
};
