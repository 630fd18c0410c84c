/*
 * Implements the INI-backed settings store. Each object names one file. Reads either open that
 * file per call through TIniProfile or, with openPerAccess_ off, answer from a whole-file reading
 * that Cache builds on first use and that every write through the object drops. Section names pass
 * through SectionToIniName before reaching the file, and integers through ParseInteger.
 */
#include "foundation/MyRegistry.h"

#include "foundation/Error.h"
#include "platform/IniProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr int kMaxTextLength = 2047;

std::atomic<TMyRegistry *> g_registry{nullptr};

void MakeFolder(const QString &folder)
{
    if (QFileInfo::exists(folder))
        return;
    // The parents (~/.config) keep the usual mode; only our own folders are private.
    QString talvener = QDir::cleanPath(folder + QStringLiteral("/.."));
    // Only the folder and, when mkpath had to create it, its direct parent get 0700; a failure is
    // silent.
    bool madeTalvener = !QFileInfo::exists(talvener);
    if (!QDir().mkpath(folder))
        return;
    ::chmod(folder.toLocal8Bit().constData(), 0700);
    if (madeTalvener)
        ::chmod(talvener.toLocal8Bit().constData(), 0700);
}

QString Cut(const QString &text)
{
    return text.size() > kMaxTextLength ? text.left(kMaxTextLength) : text;
}

} // namespace

QString TMyRegistry::SettingsFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, and cleanPath keeps a trailing slash in the variable
    // from doubling up.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/Talvener/Vyla")) + QLatin1Char('/');
}

// The key path, root and mode arguments are ignored; only the file name matters.
TMyRegistry::TMyRegistry(const QString &, TRegistryRoot, bool, const QString &fileName)
{
    folder_ = SettingsFolder();
    fileName_ = fileName.isEmpty() ? QStringLiteral("Config.ini") : fileName;
    filePath_ = folder_ + fileName_;
    MakeFolder(folder_);
}

TMyRegistry::TMyRegistry(const QString &file, bool fullPath)
{
    QString path = file;
    // A relative name is taken from the program folder, not the working directory.
    if (!fullPath)
        path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + file;
    QFileInfo info(path);
    folder_ = info.absolutePath() + QLatin1Char('/');
    fileName_ = info.fileName();
    filePath_ = folder_ + fileName_;
}

TMyRegistry::~TMyRegistry() = default;

QString TMyRegistry::SectionToIniName(const QString &section)
{
    if (section.isEmpty())
        ThrowError(QStringLiteral("TMyRegistry::SectionToIniName()"), QStringLiteral("empty section name"));
    // "\Simulator\Window" -> "Simulator_Window"; with two leading backslashes only one is dropped,
    // so "\\A" gives "_A".
    QString name = section.startsWith(u'\\') ? section.mid(1) : section;
    name.replace(u'\\', u'_');
    return name;
}

bool TMyRegistry::ParseInteger(const QString &stored, int &value)
{
    QString text = stored;
    // "0x10" becomes "$10", which is 16. The rewrite needs a digit after the prefix, so "0x"
    // fails. A sign must come before "$": "-0x10" fails while "-$10" gives -16.
    if (text.size() > 2 && (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))))
        text = QLatin1Char('$') + text.mid(2);
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && text[i] == u'$') {
        hex = true;
        ++i;
    }
    // Empty text, or only a sign or "$", is refused; spaces anywhere fail as non-digits.
    if (i >= text.size())
        return false;
    quint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        int digit = -1;
        char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return false;
        magnitude = magnitude * (hex ? 16 : 10) + quint64(digit);
        // Checked after each digit, so the magnitude never overflows: decimal may reach 2147483648
        // for the negative case, hex any 32-bit value.
        if (magnitude > (hex ? 0xFFFFFFFFull : 0x80000000ull))
            return false;
    }
    if (hex) {
        // Eight hex digits fill the 32 bits: $FFFFFFFF is -1.
        quint32 bits = quint32(magnitude);
        // "-$FFFFFFFF" gives 0 - 0xFFFFFFFF, which wraps to 1.
        value = qint32(negative ? 0u - bits : bits);
        return true;
    }
    // "-2147483648" is accepted as the int minimum, while "2147483648" fails.
    if (!negative && magnitude > 0x7FFFFFFFull)
        return false;
    value = negative ? int(-qint64(magnitude)) : int(magnitude);
    return true;
}

// Reached through a pointer to const, so the memo fields that CachedValue updates are mutable.
struct TMyRegistry::TCache {
    QList<TIniSection> sections;
    QHash<QString, qsizetype> byName; // lower-case name -> first section of that name
    // The section asked for last and where it lies (-1: none): readers such
    // as the catalogue ask for many keys of one section in a row, and the
    // name need not be converted and hashed for each of them.
    mutable bool haveLast = false;
    mutable QString lastSection;
    mutable qsizetype lastIndex = -1;
};

void TMyRegistry::SetOpenPerAccess(bool on)
{
    // Switching either way drops the kept reading, so the next cached read sees the file as it is
    // then.
    openPerAccess_ = on;
    cache_.reset();
}

const TMyRegistry::TCache &TMyRegistry::Cache() const
{
    if (!cache_) {
        auto cache = std::make_shared<TCache>();
        try {
            cache->sections = TIniProfile(filePath_).ReadAll();
        } catch (const std::exception &) {
            // A failed reading leaves an empty cache until a write or SetOpenPerAccess drops it,
            // so reads meanwhile give defaults.
            cache->sections.clear();
        }
        // From the back, so that the first section of a name wins.
        for (qsizetype i = cache->sections.size() - 1; i >= 0; --i)
            cache->byName.insert(cache->sections[i].name.toLower(), i);
        cache_ = cache;
    }
    return *cache_;
}

bool TMyRegistry::CachedValue(const QString &section, const QString &key, QString &value) const
{
    const TCache &cache = Cache();
    // The memo compares the section as given, before conversion, so "\A" and "A" are looked up
    // separately but land on the same index.
    if (!cache.haveLast || section != cache.lastSection) {
        const auto it = cache.byName.constFind(SectionToIniName(section).toLower());
        cache.lastIndex = it == cache.byName.constEnd() ? -1 : *it;
        cache.lastSection = section;
        cache.haveLast = true;
    }
    if (cache.lastIndex < 0)
        return false;
    // Keys match without regard to case; the first one in file order wins.
    for (const auto &pair : cache.sections[cache.lastIndex].values)
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0) {
            value = pair.second;
            return true;
        }
    return false;
}

QString TMyRegistry::ReadString(const QString &key, const QString &defaultValue, const QString &section) const
{
    if (!openPerAccess_) {
        try {
            QString value;
            // Only a found value is cut to 2047 characters; the default comes back as given.
            return CachedValue(section, key, value) ? Cut(value) : defaultValue;
        } catch (const std::exception &) {
            return defaultValue;
        }
    }
    try {
        TIniProfile ini(filePath_);
        return Cut(ini.ReadString(SectionToIniName(section), key, defaultValue));
    } catch (const std::exception &) {
        return defaultValue;
    }
}

int TMyRegistry::ReadInteger(const QString &key, int defaultValue, const QString &section) const
{
    if (!openPerAccess_) {
        int value = 0;
        // The cached path goes through ReadString, so a missing value arrives empty, fails to
        // parse and gives the default.
        const QString text = ReadString(key, QString(), section);
        return ParseInteger(text, value) ? value : defaultValue;
    }
    try {
        TIniProfile ini(filePath_);
        int value = 0;
        if (ParseInteger(Cut(ini.ReadString(SectionToIniName(section), key, QString())), value))
            return value;
    } catch (const std::exception &) {
    }
    return defaultValue;
}

bool TMyRegistry::WriteString(const QString &key, const QString &value, const QString &section)
{
    // Dropped before the write, so even after a failed write the next cached read rereads the
    // file.
    cache_.reset();
    const QString name = SectionToIniName(section);
    try {
        TIniProfile ini(filePath_);
        ini.WriteString(name, key, value);
    } catch (const EIniFileError &e) {
        // Only EIniFileError is turned into EVylaError; other exceptions pass out unchanged.
        throw EVylaError(QString::fromUtf8(e.what()));
    }
    return true;
}

bool TMyRegistry::WriteInteger(const QString &key, int value, const QString &section)
{
    return WriteString(key, QString::number(value), section);
}

QString TMyRegistry::ReadFilePath(const QString &key, const QString &defaultValue) const
{
    return ReadString(key, defaultValue, QStringLiteral("FilePath"));
}

bool TMyRegistry::WriteFilePath(const QString &key, const QString &value)
{
    return WriteString(key, value, QStringLiteral("FilePath"));
}

bool TMyRegistry::DeleteKey(const QString &key, const QString &section)
{
    cache_.reset();
    try {
        TIniProfile ini(filePath_);
        ini.DeleteKey(SectionToIniName(section), key);
    } catch (const std::exception &) {
    }
    return true;
}

void TMyRegistry::EraseSection(const QString &section)
{
    cache_.reset();
    const QString name = SectionToIniName(section);
    try {
        TIniProfile ini(filePath_);
        ini.EraseSection(name);
    } catch (const EIniFileError &e) {
        throw EVylaError(QString::fromUtf8(e.what()));
    }
}

QList<QPair<QString, QString>> TMyRegistry::ReadSectionValues(const QString &section) const
{
    const QString name = SectionToIniName(section);
    if (!openPerAccess_) {
        // Names compare without regard to case, and the first section of that name wins; its
        // values come back uncut.
        for (const TIniSection &s : Cache().sections)
            if (s.name.compare(name, Qt::CaseInsensitive) == 0)
                return s.values;
        return {};
    }
    try {
        return TIniProfile(filePath_).ReadSectionValues(name);
    } catch (const std::exception &) {
        return {};
    }
}

void TMyRegistry::ReplaceSection(const QString &section, const QList<QPair<QString, QString>> &values)
{
    cache_.reset();
    const QString name = SectionToIniName(section);
    try {
        TIniProfile ini(filePath_);
        ini.ReplaceSection(name, values);
    } catch (const EIniFileError &e) {
        throw EVylaError(QString::fromUtf8(e.what()));
    }
}

int TMyRegistry::GetSections(const QString &prefix, QStringList &list) const
{
    list.clear();
    if (!openPerAccess_) {
        for (const TIniSection &s : Cache().sections)
            list.append(s.name);
    } else {
        try {
            TIniProfile ini(filePath_);
            list = ini.ReadSections();
        } catch (const std::exception &) {
            list.clear();
        }
    }
    if (!prefix.isEmpty()) {
        // Filtered from the back, so removeAt does not shift entries still to be checked.
        for (qsizetype i = list.size() - 1; i >= 0; --i)
            if (!list[i].startsWith(prefix, Qt::CaseSensitive))
                list.removeAt(i);
    }
    // Stable, so names that differ only in case keep their order.
    std::stable_sort(list.begin(), list.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return int(list.size());
}

bool TMyRegistry::ValueExists(const QString &key, const QString &section) const
{
    try {
        // Always opens the file, even while a kept reading exists.
        TIniProfile ini(filePath_);
        return ini.ValueExists(SectionToIniName(section), key);
    } catch (const std::exception &) {
        return false;
    }
}

TMyRegistry *GetMyRegistry() { return g_registry.load(); }

void SetMyRegistry(TMyRegistry *registry) { g_registry.store(registry); }
