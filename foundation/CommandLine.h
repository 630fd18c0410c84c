#pragma once
// Command-line switches of the programs ("/debug=usb", "/update_url=...",
// "/nrs", "/tb", "/quiet", "/showsuccess") and the debug areas they switch
// on.
//
// Absolute paths begin with "/" here, so an argument is a switch only when
// the name after the "/" (up to an "=") is one of the known switch names;
// every other argument is a file name. "--" ends the switches: everything
// after it is a file name, whatever it looks like.
#include <QString>
#include <QStringList>

class TCommandLine {
public:
    // arguments: without the program itself. Switch names compare without
    // regard to case; knownSwitches defaults to the system's switches.
    explicit TCommandLine(const QStringList &arguments, const QStringList &knownSwitches = DefaultSwitches());

    static QStringList DefaultSwitches();

    // The values of every "/name=value", in command-line order.
    QStringList SwitchValues(const QString &name) const;
    // The arguments that are no switches, in order.
    const QStringList &Files() const { return files_; }

private:
    struct Switch {
        QString name;
        QString value;
        bool hasValue;
    };
    QList<Switch> switches_;
    QStringList files_;
};

// The areas of the debug log, one bit each.
enum TDebugArea : unsigned {
    dbg_usb = 0x01,
    dbg_serial = 0x02,
    dbg_serial_rx = 0x04,
    dbg_serial_tx = 0x08,
    dbg_cmd_rx = 0x10,
    dbg_cmd_tx = 0x20,
    dbg_eth = 0x40,
    dbg_readback = 0x80,
};

// The area of a "/debug=" name ("usb", "serial", "serial-rx", "serial-tx",
// "cmd-rx", "cmd-tx", "eth", "readback"); 0 for an unknown name.
unsigned DebugAreaOf(const QString &name);
// The areas that the "/debug=" switches of a command line name.
unsigned DebugAreasOf(const TCommandLine &commandLine);

// The areas switched on for this run (none until set).
unsigned GetDebugAreas();
void SetDebugAreas(unsigned areas);
bool IsDebugOn(unsigned area);
// Sets the areas from the program's arguments (the program name first, as
// QCoreApplication::arguments() gives them).
void InitDebugAreas(const QStringList &programArguments);
