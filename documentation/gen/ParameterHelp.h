#pragma once
// What the command help pages and the command references say of each
// parameter of a command: its name, its type as the command hint writes it,
// and the values it takes, all read from the vocabulary tables (the range
// with the texts of the controller's and the project's bounds and their
// units, the named values and bits, the bytes a text or a list takes).
// Pure functions over the constant tables: any thread may call them.
#include <QString>
#include <QStringList>

#include <vector>

struct TParameterHelp {
    QString name;   // "thickness"
    QString type;   // "byte"
    QString values; // "1 ... 64"
};

// The help rows of one parameter key, one per form in which the command
// takes it (a graphic by its index, its name or its file name); empty for
// a key the table lacks. previous: the name of the parameter before it in
// the command, which counts a list's values.
std::vector<TParameterHelp> ParameterHelp(char16_t key, const QString &previous = QString());

// The help rows of every parameter of a command code (letters, then an
// optional selector key, then the parameter keys).
std::vector<TParameterHelp> CommandParameterHelp(const QString &code);
