#pragma once
// One shared-mime-info package of the program's own in a data folder
// ("<data>/mime/packages/<name>.xml"): the file types it declares, written
// only when its content changes and always replaced as a whole.
#include <QString>
#include <QStringList>
#include <vector>

struct TMimeTypeDecl {
    QString type;    // "application/x-vyla-flash"
    QString comment; // shown by file managers
    QStringList globs;
    QString magic;   // text at offset 0; empty: none
    QString icon;    // icon name; empty: the desktop derives one
};

enum class TFileWriteResult { Unchanged, Written, Failed };

// "<dataDir>/mime/packages/<name>.xml".
QString MimePackagePath(const QString &dataDir, const QString &name);
// The package's XML for the types.
QByteArray MimePackageXml(const std::vector<TMimeTypeDecl> &types);

// Writes the package when its bytes differ from those on disk; error gets
// the reason of a failure and errnoValue its system error (0 if none).
TFileWriteResult WriteMimePackage(const QString &dataDir, const QString &name,
                                  const std::vector<TMimeTypeDecl> &types, QString *error = nullptr,
                                  int *errnoValue = nullptr);

// Replaces path with data when it differs (folders made on the way),
// atomically; the shared write of the desktop files.
TFileWriteResult WriteFileIfChanged(const QString &path, const QByteArray &data, QString *error = nullptr,
                                    int *errnoValue = nullptr);

// $XDG_DATA_HOME (default ~/.local/share).
QString UserDataHome();
