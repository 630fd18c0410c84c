#pragma once
// Command bytes back into escape-notation text: macros (mode 0) as commands
// laid out in lines, messages (mode 1) as plain text with a few escapes.
#include <QByteArray>
#include <QString>
#include <functional>
#include <string>

// Rewrites the text of one formatted command: (text to replace, the
// command's bytes, code page) -> whether it replaced the text.
using TFormatCommandHook = std::function<bool(QString &, const QByteArray &, int)>;

class TNotationFormatter {
public:
    TNotationFormatter(int codePage, const TFormatCommandHook *hook);

    QString FormatMacro(const uint8_t *data, qsizetype n);
    QString FormatMessage(const uint8_t *data, qsizetype n);

    // The row of the string-command table that the command bytes match, when
    // no string is open yet; opens the string. Returns whether one is open.
    bool MatchStringCommand();

private:
    void StartCommand();
    void WriteOutside(uint8_t b);
    void WriteInside8(uint8_t b);
    void WriteInside16(uint16_t unit);
    void CloseString();
    void Flush(bool endsInOpenString);
    static void AppendHex2(QString &text, uint8_t b);
    static void AppendHex2(std::u16string &text, uint8_t b);
    // The character that stands for the byte in the code page and converts
    // back to it, or 0.
    char16_t RoundTripChar(uint8_t b);

    const int CodePage;
    const TFormatCommandHook *Hook;

    QString Output;
    // The command being formatted and its bytes: plain strings, appended to
    // character by character without the shared-data checks of QString.
    std::u16string Command;
    std::string CommandBytes;
    int LineLength = 0;
    bool PreviousEndedInString = false;
    bool StringOpen = false;
    bool StringWide = false;
    int LetterCount = -1;

    // RoundTripChar per byte: -1 not looked up yet.
    int32_t ByteChars[256];
};
