#include "foundation/ProgramOptions.h"

#include "foundation/MyRegistry.h"

namespace {
const char *const kSection = "ProgramOptions";
} // namespace

// Through the program-wide settings store, or a temporary one when none exists.
QString ReadProgramOption(const QString &key, const QString &defaultValue)
{
    if (TMyRegistry *registry = GetMyRegistry())
        return registry->ReadString(key, defaultValue, kSection);
    TMyRegistry temporary;
    return temporary.ReadString(key, defaultValue, kSection);
}

void WriteProgramOption(const QString &key, const QString &value)
{
    if (TMyRegistry *registry = GetMyRegistry()) {
        registry->WriteString(key, value, kSection);
        return;
    }
    TMyRegistry temporary;
    temporary.WriteString(key, value, kSection);
}
