#pragma once
// The ini notation of the .debug archive's class texts: sections in braces
// ("{Main}"), key=value entries, ";" comment lines. Read whole from memory
// and kept as trimmed lines; lookups scan them in order.
#include "foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// A number in the debug information that is not a decimal 32-bit integer.
class EConvertError : public EVylaError {
public:
    explicit EConvertError(const QString &text) : EVylaError(text) {}
};

// An optional sign and decimal digits within the 32-bit range; anything
// else (blanks, hex, an empty text) raises EConvertError with
// "\"<text>\" is not a valid integer value.".
int32_t StrToInt(const QString &text);

class TIni {
public:
    TIni() = default;
    explicit TIni(const QByteArray &text) { Load(text); }

    // Drops what was read and reads the text: pieces of at most 4095 bytes
    // up to and including a line feed, each decoded as UTF-8 (or, when it is
    // not valid UTF-8, in the "AnsiCodePage" setting's page), trimmed, and
    // kept when not empty and not starting with ';'.
    void Load(const QByteArray &text) { Load(text, QString()); }
    // As Load, but stops after the section that is exactly `section` (all
    // that a lookup of that section can see): the class list wants only
    // Main of every class.
    void Load(const QByteArray &text, const QString &section);

    // The key and value of every entry of the section, in file order: the
    // class readers take a section in one pass, never entry by entry.
    std::vector<std::pair<QString, QString>> ReadSection(const QString &section) const;

    const QStringList &Lines() const { return lines_; }

    // Test window: the tests look inside through these; the program does not call them.
    // The value of the first entry of the section whose key equals `key`
    // exactly; "" when the section or key is absent.
    QString ReadString(const QString &section, const QString &key) const;

private:
    struct Header {
        QString name; // between the braces
        int firstLine;
    };
    // Index of the first line after the section's header, -1 when absent. A
    // header that equals "{section}" exactly wins over one that differs
    // only in case, so that methods whose names differ in case keep their
    // own sections.
    int SectionStart(const QString &section) const;

    QStringList lines_;
    std::vector<Header> headers_; // every line that starts with '{', in order
};
