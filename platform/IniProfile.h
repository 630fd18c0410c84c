#pragma once
// Profile (INI) files as the settings store, the device list and the
// catalogue files use them: "[section]" lines and "key=value" lines,
// section and key names compared without regard to case, the first
// matching section and key winning, surrounding blanks and one pair of
// matching quotes around a value dropped on reading.
//
// The file is opened for every single call and closed again, so that
// several programs sharing it see each other's values at once. Each change
// is one read-modify-write under an exclusive lock on "<file>.lock" beside
// the file; the new content goes to a temporary file in the same folder
// that is then renamed over the old one, so a failed write leaves the old
// file as it was and readers never see half a file.
//
// Files are UTF-8; a file that begins with a UTF-16 byte-order mark is read
// and written back as UTF-16, and a UTF-8 byte-order mark is kept. The line
// ends of an existing file (CRLF or LF) are kept; new files get LF.
#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>
#include <stdexcept>

// A change that could not be written: "Unable to write to <file>".
class EIniFileError : public std::runtime_error {
public:
    explicit EIniFileError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// One section as ReadAll returns it: keys and values in file order.
struct TIniSection {
    QString name;
    QList<QPair<QString, QString>> values;
};

class TIniProfile {
public:
    explicit TIniProfile(const QString &filePath);

    const QString &FilePath() const { return path_; }

    // The stored text, or the default when the file, the section or the key
    // is missing or the file cannot be read.
    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    // The names of all sections in file order.
    QStringList ReadSections() const;
    // Every section with its keys and values, in file order, from one
    // reading of the file; empty when it cannot be read.
    QList<TIniSection> ReadAll() const;
    // The keys and values of the first section of that name, in file order,
    // from one reading of the file; empty when it or the file is missing.
    QList<QPair<QString, QString>> ReadSectionValues(const QString &section) const;

    // Writes a value; creates the file and the section when missing. A line
    // break in a name or value ends it there, so that no text can add lines
    // of its own to the file. Throws EIniFileError when the file cannot be
    // written (folder missing or not writable, file unreadable).
    void WriteString(const QString &section, const QString &key, const QString &value);
    // Removes the first matching key of the section; no change when absent.
    void DeleteKey(const QString &section, const QString &key);
    // Removes the section with all its keys; no change when absent.
    void EraseSection(const QString &section);
    // Replaces the section's keys with the given ones, in that order, in one
    // read-modify-write; the section is created at the end when missing and
    // keeps its place otherwise. Later sections of the same name are left
    // alone. Throws EIniFileError as WriteString does.
    void ReplaceSection(const QString &section, const QList<QPair<QString, QString>> &values);

    // Test window: the tests look inside through these; the program does not call them.
    // The key names of a section in file order.
    QStringList ReadKeys(const QString &section) const;
    // Whether the section holds the key.
    bool ValueExists(const QString &section, const QString &key) const;

private:
    QString path_;
};
