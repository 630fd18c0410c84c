/*
 * Looks for the rules file by name in each udev rules folder below a root, in order. opendir only
 * tests whether a folder can be read: a missing folder is skipped, while any other failure makes
 * the answer unknown unless the file turns up in a later folder. The first regular file found,
 * with links followed by stat, gives 1.
 */
#include "usb_setup/UsbRules.h"

#include <QDir>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

QString UsbRulesFileName() { return QStringLiteral("70-vyla-controllers.rules"); }

QStringList UsbRulesFolders(const QString &root)
{
    const QDir base(root.isEmpty() ? QStringLiteral("/") : root);
    QStringList folders;
    for (const char *f : {"etc/udev/rules.d", "run/udev/rules.d", "usr/lib/udev/rules.d", "lib/udev/rules.d"})
        folders << base.filePath(QString::fromLatin1(f));
    return folders;
}

int FindUsbRules(const QString &root)
{
    bool unreadable = false;
    for (const QString &folder : UsbRulesFolders(root)) {
        const QByteArray path = QFile::encodeName(folder);
        DIR *dir = opendir(path.constData());
        if (!dir) {
            if (errno != ENOENT && errno != ENOTDIR)
                unreadable = true;
            continue;
        }
        closedir(dir);
        // A rules file udev can use is a regular file (or a link to one).
        struct stat st {};
        const QByteArray file = QFile::encodeName(QDir(folder).filePath(UsbRulesFileName()));
        if (stat(file.constData(), &st) == 0 && S_ISREG(st.st_mode))
            return 1;
    }
    return unreadable ? -1 : 0;
}
