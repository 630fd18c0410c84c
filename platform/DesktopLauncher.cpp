/*
 * Manages the per-user desktop entry: finds its path, converts Exec values between their stored
 * form and argument lists, and rewrites the entry's Exec so that it starts the loader beside the
 * program. Reading an Exec value first undoes the string escapes and then the quoting; writing
 * quotes first and then doubles backslashes, so each undoes the other's steps in reverse order.
 */
#include "platform/DesktopLauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

QString UserLauncherPath()
{
    // An unset or empty variable falls back to the default data home.
    QString dataHome = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return dataHome + QStringLiteral("/applications/") + QLatin1String(kDesktopFileId) + QStringLiteral(".desktop");
}

namespace {

// The string-level escapes of a desktop entry value.
QString UnescapeValue(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A trailing lone backslash is kept; an unknown escape such as \x keeps both characters.
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value[++i];
            switch (n.unicode()) {
            case 's': out += QLatin1Char(' '); break;
            case 'n': out += QLatin1Char('\n'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case '\\': out += QLatin1Char('\\'); break;
            default: out += QLatin1Char('\\'); out += n; break;
            }
        } else {
            out += c;
        }
    }
    return out;
}

bool IsFieldCode(const QString &arg)
{
    // For example "%F" counts as a field code and stays bare, while "%x" or "a%F" do not.
    return arg.size() == 2 && arg[0] == QLatin1Char('%') && QStringLiteral("fFuUick").contains(arg[1]);
}

// Any of these characters forces an argument into quotes.
const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

} // namespace

bool SplitDesktopExec(const QString &value, QStringList &arguments)
{
    arguments.clear();
    const QString line = UnescapeValue(value);
    QString current;
    bool inArg = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('"')) {
            // Set before the scan so that "" still yields an empty argument.
            inArg = true;
            // A missing closing quote fails the split. Inside quotes a backslash escapes only ",
            // `, $ and itself; any other backslash is kept as it is.
            for (++i;; ++i) {
                if (i >= line.size())
                    return false;
                const QChar q = line[i];
                if (q == QLatin1Char('"'))
                    break;
                if (q == QLatin1Char('\\') && i + 1 < line.size()
                    && QStringLiteral("\"`$\\").contains(line[i + 1])) {
                    current += line[++i];
                    continue;
                }
                current += q;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArg) {
                arguments.append(current);
                current.clear();
                inArg = false;
            }
        } else {
            inArg = true;
            current += c;
        }
    }
    if (inArg)
        arguments.append(current);
    return true;
}

QString JoinDesktopExec(const QStringList &arguments)
{
    QStringList parts;
    for (const QString &arg : arguments) {
        // An empty argument must be quoted to survive as "". A percent sign forces quoting unless
        // the whole argument is a field code.
        bool plain = !arg.isEmpty() && (IsFieldCode(arg) || !std::any_of(arg.begin(), arg.end(), [](QChar c) {
                                             return kReserved.contains(c) || c == QLatin1Char('%');
                                         }));
        if (plain) {
            parts.append(arg);
            continue;
        }
        QString quoted = QStringLiteral("\"");
        for (QChar c : arg) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            // A literal percent sign is doubled.
            if (c == QLatin1Char('%'))
                quoted += QLatin1Char('%');
            quoted += c;
        }
        quoted += QLatin1Char('"');
        parts.append(quoted);
    }
    // The string-level escape comes last: every backslash is doubled.
    QString value = parts.join(QLatin1Char(' '));
    // For example, the argument a"b is quoted as "a\"b" and stored as "a\\"b"; SplitDesktopExec
    // reads that back to a"b.
    value.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    return value;
}

bool RepairPinnedShortcut(const QString &launcherPath)
{
    if (launcherPath.isEmpty())
        return false;
    QFile file(launcherPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString content = QString::fromUtf8(file.readAll());
    file.close();
    // Split on newline only, so a carriage return stays in its line, and the join puts the lines
    // back as they were.
    QStringList lines = content.split(QLatin1Char('\n'));
    bool inEntry = false;
    for (QString &line : lines) {
        const QString trimmed = line.trimmed();
        // A group header switches groups; only keys in the [Desktop Entry] group are looked at.
        if (trimmed.startsWith(QLatin1Char('['))) {
            inEntry = trimmed == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || !trimmed.startsWith(QLatin1String("Exec")))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The prefix test also matches keys such as Exec[de]; comparing the whole key skips them.
        if (eq < 0 || line.left(eq).trimmed() != QLatin1String("Exec"))
            continue;
        QStringList arguments;
        // The first Exec key decides: every later branch returns, so no other Exec line is tried.
        if (!SplitDesktopExec(line.mid(eq + 1).trimmed(), arguments) || arguments.isEmpty())
            return false;
        const QFileInfo program(arguments.first());
        // Only a launcher whose program has exactly this file name is repaired.
        if (program.fileName() != QLatin1String("VylaStudio"))
            return false;
        // The loader has to be an executable regular file in the program's folder.
        const QFileInfo loader(program.absolutePath() + QStringLiteral("/VylaLoader"));
        if (!loader.isFile() || !loader.isExecutable())
            return false;
        arguments[0] = loader.absoluteFilePath();
        // The line is rebuilt with the loader first and the other arguments rejoined; its old
        // spacing around "=" is not kept.
        line = QStringLiteral("Exec=") + JoinDesktopExec(arguments);
        // QSaveFile writes to a temporary file and replaces the launcher only on commit, so a
        // failed write leaves the old file.
        QSaveFile out(launcherPath);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        out.write(lines.join(QLatin1Char('\n')).toUtf8());
        return out.commit();
    }
    return false;
}

void RepairPinnedShortcuts() { RepairPinnedShortcut(UserLauncherPath()); }
