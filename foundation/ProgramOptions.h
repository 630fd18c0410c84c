#pragma once
// The settings section "ProgramOptions": every key the program reads, with
// the one default it has. The options dialog and every other reader take the
// default from this table, so that a key cannot mean one thing in the dialog
// and another where the program acts on it.
#include <QString>

#include <vector>

class TMyRegistry;

struct TProgramOptionKey {
    // A key, or a key prefix ending in "_" whose keys share one default.
    const char *key;
    int number;       // the default of a numeric key
    const char *text; // the default of a text key; null for numeric keys
};

// The whole table, in no particular order.
const std::vector<TProgramOptionKey> &ProgramOptionKeys();
// The entry of a key (or of its prefix); null for a key not in the table.
const TProgramOptionKey *FindProgramOptionKey(const QString &key);
// The default of a numeric key. A key not in the table is a programming
// error: it throws EVylaError rather than inventing a default.
int ProgramOptionDefault(const QString &key);
// The default of a text key ("TempGraphPath" is made from the user's
// documents folder).
QString ProgramOptionTextDefault(const QString &key);

// Reads through the given store, or the program's store, or a temporary one
// when none exists; the default comes from the table.
int ReadProgramOptionInt(const TMyRegistry &registry, const QString &key);
int ReadProgramOptionInt(const QString &key);
bool ReadProgramOptionBool(const QString &key);
// The stored text; the default is the text default, or a numeric key's
// number as text (for values whose parsing lives with the caller).
QString ReadProgramOption(const TMyRegistry &registry, const QString &key);
QString ReadProgramOption(const QString &key);
void WriteProgramOptionInt(const QString &key, int value);
// Test window: lets the tests look inside; the program does not call these.
void WriteProgramOption(const QString &key, const QString &value);

// The section "JavaOptions": the Java editor's file switches, with the one
// default each has for the options dialog and for the IDE that acts on
// them ("AutoLoadFilesOnGetFocus", "AutoSaveFilesOnLooseFocus",
// "AutoSaveFilesOnExit"). A key not in the table throws EVylaError.
int JavaOptionDefault(const QString &key);
bool ReadJavaOption(const TMyRegistry &registry, const QString &key);
bool ReadJavaOption(const QString &key);
