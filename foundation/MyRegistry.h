#pragma once
// The settings store that every program of the system shares: the INI file
// "Config.ini" in the settings folder $XDG_CONFIG_HOME/Talvener/Vyla/
// (default ~/.config/Talvener/Vyla/). Further instances work on other INI
// files: the device list "Devices.dat" beside it, and the catalogue files
// below the program folder by their full path.
//
// Every read and write opens the file and closes it again, so that the
// main program, the loader and the USB installer see each other's values at
// once; every write is one locked read-modify-write (see platform/IniProfile.h).
//
// Section names may be given registry-style ("\Simulator\Window"); the file
// form is made by SectionToIniName ("Simulator_Window").
#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>

#include <memory>

// The root key argument of the classic constructor; the INI form of the
// store ignores it, as it ignores the key path.
enum class TRegistryRoot { CurrentUser, LocalMachine };

class TMyRegistry {
public:
    // The store of every program: key path "Software\Talvener\Vyla", root
    // CurrentUser, ini mode true and an empty file name ("Config.ini").
    // A given file name is placed in the settings folder. Creates the folder
    // with its parents (mode 0700); a failure is not reported here.
    TMyRegistry(const QString &keyPath = QStringLiteral("Software\\Talvener\\Vyla"),
                TRegistryRoot root = TRegistryRoot::CurrentUser, bool iniMode = true,
                const QString &fileName = QString());
    // A store on a given file. With fullPath false the name is taken
    // relative to the program folder.
    TMyRegistry(const QString &file, bool fullPath);
    ~TMyRegistry();
    TMyRegistry(const TMyRegistry &) = delete;
    TMyRegistry &operator=(const TMyRegistry &) = delete;

    // Folder of the file, ending in "/".
    const QString &Folder() const { return folder_; }
    const QString &FileName() const { return fileName_; }
    const QString &FilePath() const { return filePath_; }

    // Arguments in the order key, default or value, section.
    // A missing file, section or key gives the default; at most 2047
    // characters come back.
    QString ReadString(const QString &key, const QString &defaultValue, const QString &section) const;
    // Decimal, or hexadecimal after "$" or "0x"; anything else gives the default.
    int ReadInteger(const QString &key, int defaultValue, const QString &section) const;
    // Both write the value, creating the file and the section when missing,
    // and return true. A refused write throws EVylaError "Unable to write to <file>".
    bool WriteString(const QString &key, const QString &value, const QString &section);
    bool WriteInteger(const QString &key, int value, const QString &section);
    // The last folders of the file dialogs, section "FilePath".
    QString ReadFilePath(const QString &key, const QString &defaultValue) const;
    bool WriteFilePath(const QString &key, const QString &value);
    // Removes a key; reports nothing.
    bool DeleteKey(const QString &key, const QString &section);
    void EraseSection(const QString &section);
    // All keys and values of a section in file order, from one reading
    // (empty when the section or the file is missing).
    QList<QPair<QString, QString>> ReadSectionValues(const QString &section) const;
    // Puts exactly these keys and values into the section, in one locked
    // read-modify-write; an empty list leaves an empty section. A refused
    // write throws EVylaError "Unable to write to <file>".
    void ReplaceSection(const QString &section, const QList<QPair<QString, QString>> &values);
    // Fills the list with the names of the sections that begin with the
    // prefix (case-sensitive), sorted without regard to case; returns the count.
    int GetSections(const QString &prefix, QStringList &list) const;

    // "\A\B" -> "A_B": drops one leading backslash, the others become "_".
    // An empty section name throws EVylaError.
    static QString SectionToIniName(const QString &section);

    // Off: the file is read once, at the first read, and later reads answer
    // from that reading (for files read whole, such as the catalogues); a
    // write through this object drops it. On (the default): every read
    // opens the file.
    void SetOpenPerAccess(bool on);

    // The settings folder ($XDG_CONFIG_HOME/Talvener/Vyla/, ending in "/").
    static QString SettingsFolder();
    // Parses an integer as the store reads it; false for anything else.
    static bool ParseInteger(const QString &text, int &value);

    // Test window: lets the tests look inside; the program does not call these.
    // Whether the section holds the key.
    bool ValueExists(const QString &key, const QString &section) const;

private:
    QString folder_;
    QString fileName_;
    QString filePath_;
    bool openPerAccess_ = true;
    // The reading kept while openPerAccess_ is off.
    struct TCache;
    mutable std::shared_ptr<const TCache> cache_;
    const TCache &Cache() const;
    // The stored text from the kept reading; false when absent.
    bool CachedValue(const QString &section, const QString &key, QString &value) const;
};

// The program-wide store: made by the main form (or by a companion
// program's start-up) before anything else and freed near the end. Null
// while none exists.
TMyRegistry *GetMyRegistry();
// Installs the program-wide store (null removes it); the caller keeps ownership.
void SetMyRegistry(TMyRegistry *registry);
