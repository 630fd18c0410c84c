#pragma once
// What the programs do with a file handed over from outside (command line,
// the loader, a single dropped file) is decided by its extension alone.
#include <QString>
#include <QStringList>

enum TCmdLineFileKind : int {
    cf_unknown = 0,
    cf_graphic = 1, // .jpg .jpeg .bmp .gif .vyi .png
    cf_font = 2,    // .vylp-font
    cf_project = 3, // .vylp-flash
};

// The kind of a file name by its last extension, compared lower-cased. The
// file is not opened and need not exist.
int ClassifyCmdLineFile(const QString &path);

struct TCmdLineFile {
    QString path; // absolute, or empty
    int kind = cf_unknown;
};

// The first argument (the program itself not included) that is no switch
// and whose kind is known, made absolute against currentDir. Switches are
// only their known forms; after "--" every argument is a file.
TCmdLineFile GetFirstCmdLineFile(const QStringList &arguments, const QString &currentDir = QString());
