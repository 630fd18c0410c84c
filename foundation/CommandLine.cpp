/*
 * Splits program arguments into case-insensitive "/name[=value]" switches and file names, and maps
 * "/debug=" values to bits of a process-wide debug mask held in an atomic. InitDebugAreas drops
 * the program name and parses the rest with the default switch list. It then ORs the areas of
 * every "/debug=" value into the mask that IsDebugOn tests.
 */
#include "foundation/CommandLine.h"

#include <atomic>

namespace {

std::atomic<unsigned> g_debugAreas{0};

struct AreaName {
    const char *name;
    unsigned area;
};

// Searched in order by DebugAreaOf, and each name maps to one bit.
const AreaName kAreas[] = {
    {"usb", dbg_usb},       {"serial", dbg_serial}, {"serial-rx", dbg_serial_rx}, {"serial-tx", dbg_serial_tx},
    {"cmd-rx", dbg_cmd_rx}, {"cmd-tx", dbg_cmd_tx}, {"eth", dbg_eth},             {"readback", dbg_readback},
};

} // namespace

QStringList TCommandLine::DefaultSwitches()
{
    return {QStringLiteral("debug"), QStringLiteral("update_url"), QStringLiteral("nrs"),
            QStringLiteral("tb"),    QStringLiteral("quiet"),      QStringLiteral("showsuccess")};
}

TCommandLine::TCommandLine(const QStringList &arguments, const QStringList &knownSwitches)
{
    bool switchesEnded = false;
    for (const QString &arg : arguments) {
        if (switchesEnded) {
            files_.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            switchesEnded = true;
            continue;
        }
        // A lone "/" is a file name. The name runs from after "/" to the first "=", so
        // "/debug=usb" gives name "debug" and value "usb". An unknown name such as "/home/x" falls
        // through to the files.
        if (arg.size() > 1 && arg.front() == u'/') {
            qsizetype eq = arg.indexOf(u'=');
            QString name = eq < 0 ? arg.mid(1) : arg.mid(1, eq - 1);
            if (knownSwitches.contains(name, Qt::CaseInsensitive)) {
                switches_.append({name, eq < 0 ? QString() : arg.mid(eq + 1), eq >= 0});
                continue;
            }
        }
        files_.append(arg);
    }
}

QStringList TCommandLine::SwitchValues(const QString &name) const
{
    QStringList values;
    // Only switches written with "=" give values, empty ones included: "/debug=" gives "".
    for (const Switch &s : switches_)
        if (s.hasValue && s.name.compare(name, Qt::CaseInsensitive) == 0)
            values.append(s.value);
    return values;
}

unsigned DebugAreaOf(const QString &name)
{
    for (const AreaName &a : kAreas)
        if (name.compare(QLatin1String(a.name), Qt::CaseInsensitive) == 0)
            return a.area;
    return 0;
}

unsigned DebugAreasOf(const TCommandLine &commandLine)
{
    unsigned areas = 0;
    // Unknown names add 0, so "/debug=usb /debug=eth /debug=foo" gives 0x41.
    for (const QString &value : commandLine.SwitchValues(QStringLiteral("debug")))
        areas |= DebugAreaOf(value);
    return areas;
}

unsigned GetDebugAreas() { return g_debugAreas.load(); }

void SetDebugAreas(unsigned areas) { g_debugAreas.store(areas); }

bool IsDebugOn(unsigned area) { return (g_debugAreas.load() & area) != 0; }

void InitDebugAreas(const QStringList &programArguments)
{
    SetDebugAreas(DebugAreasOf(TCommandLine(programArguments.mid(1))));
}
