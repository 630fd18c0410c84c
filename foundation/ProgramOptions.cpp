/*
 * Keeps one table of the "ProgramOptions" keys with their defaults and reads and writes those keys
 * through the settings store. Entry is the gate: an unknown key throws before any read or write.
 * WithStore supplies the program's store, or a temporary one if the program has none yet. A second
 * small table does the same for the "JavaOptions" section.
 */
#include "foundation/ProgramOptions.h"

#include "foundation/Error.h"
#include "foundation/FileNames.h"
#include "foundation/MyRegistry.h"

#include <utility>

namespace {

const QString kSection = QStringLiteral("ProgramOptions");
// The one text key whose default is computed in ProgramOptionTextDefault rather than taken from
// the table.
const char *const kTempGraphPath = "TempGraphPath";

// Runs the call on the program's store, or on a temporary one before the
// program has made its own.
template <typename F> auto WithStore(F &&call)
{
    // Both branches must return the same type, because the return type is deduced.
    if (TMyRegistry *registry = GetMyRegistry())
        return call(*registry);
    TMyRegistry temporary;
    return call(temporary);
}

const TProgramOptionKey &Entry(const QString &key)
{
    const TProgramOptionKey *entry = FindProgramOptionKey(key);
    // For example, a misspelled key used by a reader fails here rather than silently reading 0.
    if (!entry)
        throw EVylaError(QStringLiteral("Internal error: the program option \"%1\" has no default.").arg(key));
    return *entry;
}

} // namespace

const std::vector<TProgramOptionKey> &ProgramOptionKeys()
{
    // "CmdHintWindow_" is a prefix entry. Every key that starts with it and is longer shares the
    // default 1.
    static const std::vector<TProgramOptionKey> keys = {
        // The options dialog's values.
        {"RecentProjects", 20, nullptr},
        {"RecentPlaces", 20, nullptr},
        {"AutoCheckUpdate", 0, nullptr},
        {"AutoInstallUpdate", 0, nullptr},
        {"AutoLoadProject", 1, nullptr},
        {"Color8Bit", 1, nullptr},
        {"Dither8Bit", 0, nullptr},
        {"Color16Bit", 2, nullptr},
        {"Dither16Bit", 0, nullptr},
        {"TempGraphFiles", 0, nullptr},
        {kTempGraphPath, 0, ""},
        // Values other parts of the program keep in the same section.
        {"AnsiCodePage", 1252, nullptr},
        {"ExtraSerialPorts", 0, ""},
        {"HideUSBConnectionLost", 0, nullptr},
        {"AutoParmShow", 1, nullptr},
        {"AutoHelpShow", 1, nullptr},
        {"ShowThreadProcessTime", 0, nullptr},
        {"CmdHintWindow_", 1, nullptr},
    };
    return keys;
}

const TProgramOptionKey *FindProgramOptionKey(const QString &key)
{
    for (const TProgramOptionKey &entry : ProgramOptionKeys()) {
        const QLatin1String name(entry.key);
        const bool prefix = name.endsWith(u'_');
        // First match wins. "CmdHintWindow_Main" matches the prefix, but "CmdHintWindow_" alone
        // does not, since the key must be longer than the prefix.
        if (prefix ? key.startsWith(name) && key.size() > name.size() : key == name)
            return &entry;
    }
    return nullptr;
}

int ProgramOptionDefault(const QString &key) { return Entry(key).number; }

QString ProgramOptionTextDefault(const QString &key)
{
    const TProgramOptionKey &entry = Entry(key);
    // The table's empty text for this key is ignored in favour of a folder under the user's
    // documents.
    if (key == QLatin1String(kTempGraphPath))
        return GetUserDocumentsFolder() + QStringLiteral("Temporary Graphics/");
    // A numeric key gives its number as text, so "AnsiCodePage" yields "1252".
    return entry.text ? QString::fromUtf8(entry.text) : QString::number(entry.number);
}

int ReadProgramOptionInt(const TMyRegistry &registry, const QString &key)
{
    return registry.ReadInteger(key, ProgramOptionDefault(key), kSection);
}

int ReadProgramOptionInt(const QString &key)
{
    return WithStore([&](const TMyRegistry &registry) { return ReadProgramOptionInt(registry, key); });
}

bool ReadProgramOptionBool(const QString &key) { return ReadProgramOptionInt(key) != 0; }

QString ReadProgramOption(const TMyRegistry &registry, const QString &key)
{
    return registry.ReadString(key, ProgramOptionTextDefault(key), kSection);
}

QString ReadProgramOption(const QString &key)
{
    return WithStore([&](const TMyRegistry &registry) { return ReadProgramOption(registry, key); });
}

void WriteProgramOptionInt(const QString &key, int value)
{
    // Called only for its check: an unknown key throws before anything is written.
    Entry(key);
    WithStore([&](TMyRegistry &registry) { return registry.WriteInteger(key, value, kSection); });
}

void WriteProgramOption(const QString &key, const QString &value)
{
    Entry(key);
    WithStore([&](TMyRegistry &registry) { return registry.WriteString(key, value, kSection); });
}

namespace {

const QString kJavaSection = QStringLiteral("JavaOptions");

} // namespace

int JavaOptionDefault(const QString &key)
{
    static const std::pair<const char *, int> keys[] = {
        {"AutoLoadFilesOnGetFocus", 1},
        {"AutoSaveFilesOnLooseFocus", 1},
        {"AutoSaveFilesOnExit", 0},
    };
    // An exact, linear match over the three Java keys, with no prefix entries.
    for (const auto &[name, number] : keys)
        if (key == QLatin1String(name))
            return number;
    throw EVylaError(QStringLiteral("Internal error: the Java option \"%1\" has no default.").arg(key));
}

bool ReadJavaOption(const TMyRegistry &registry, const QString &key)
{
    return registry.ReadInteger(key, JavaOptionDefault(key), kJavaSection) != 0;
}

bool ReadJavaOption(const QString &key)
{
    return WithStore([&](const TMyRegistry &registry) { return ReadJavaOption(registry, key); });
}
