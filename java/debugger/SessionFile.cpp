/*
 * Reads and writes a debug session in an ini profile: the parameters and breakpoints under the
 * Main section and, while the session is debugging, the watches through the loadWatches and
 * saveWatches callbacks. The breakpoints are one value: records joined by "|", fields by "*"
 * (path, line, pass count, thread). Paths are escaped so that these separators and the escape
 * character itself survive the round trip.
 */
#include "java/debugger/SessionFile.h"

#include "foundation/Error.h"
#include "java/debugger/Breakpoints.h"
#include "java/debugger/Ini.h"
#include "java/model/JavaProject.h"
#include "platform/IniProfile.h"

#include <memory>

namespace {

const QString kMain = QStringLiteral("Main");
const QString kParams = QStringLiteral("Params");
const QString kBreakpoints = QStringLiteral("Breakpoints");

struct TEscape {
    QChar plain;
    QLatin1StringView coded;
};
// "%" first: it is the escape character itself.
const TEscape kEscapes[] = {{'%', QLatin1StringView("%25")}, {'|', QLatin1StringView("%7C")},
                            {'*', QLatin1StringView("%2A")}};

} // namespace

QString TDebugSessionFile::EncodePath(const QString &path)
{
    QString text;
    text.reserve(path.size());
    // Each of '%', '|' and '*' becomes its code, so "a|b%c" becomes "a%7Cb%25c"; a path with none
    // of them stays as it is.
    for (const QChar c : path) {
        bool coded = false;
        for (const TEscape &e : kEscapes)
            if (c == e.plain) {
                text += e.coded;
                coded = true;
            }
        if (!coded)
            text += c;
    }
    return text;
}

QString TDebugSessionFile::DecodePath(const QString &text)
{
    QString path;
    path.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        bool decoded = false;
        for (const TEscape &e : kEscapes)
            if (!decoded && QStringView(text).sliced(i).startsWith(e.coded)) {
                path += e.plain;
                // Skips the rest of the code; the loop's own step passes its last character.
                i += e.coded.size() - 1;
                decoded = true;
            }
        if (!decoded)
            path += text[i];
    }
    return path;
}

QString TDebugSessionFile::BreakpointsText(const std::vector<TBreakpointData> &breakpoints)
{
    QStringList fields;
    for (const TBreakpointData &b : breakpoints) {
        // Paths that are empty or hold a line break are left out, since the whole list must stay
        // one value on one line.
        if (b.file.isEmpty() || b.file.contains(QLatin1Char('\n')) || b.file.contains(QLatin1Char('\r')))
            continue;
        // Put together piece by piece: a chained arg() would take a "%2" of
        // the coded path for a place marker.
        fields << EncodePath(b.file) + u'*' + QString::number(b.line) + u'*' + QString::number(b.passCount) + u'*' +
                      QString::number(b.thread);
    }
    // An empty list gives an empty value.
    return fields.join(QLatin1Char('|'));
}

void TDebugSessionFile::LoadSession(const QString &fileName, bool skipBreakpoints)
{
    // An empty name means the project's own session file; without a project nothing is loaded.
    if (!fileName.isEmpty()) {
        TIniProfile file(fileName);
        LoadFrom(file, skipBreakpoints);
    } else if (TIniProfile *file = app_ ? app_->GetSessionIniFile() : nullptr) {
        LoadFrom(*file, skipBreakpoints);
    }
}

void TDebugSessionFile::LoadFrom(TIniProfile &file, bool skipBreakpoints)
{
    params_ = file.ReadString(kMain, kParams, QString());
    if (!skipBreakpoints) {
        // An empty value splits into one empty field, which the size check below skips.
        const QStringList fields = file.ReadString(kMain, kBreakpoints, QString()).split(QLatin1Char('|'));
        for (const QString &field : fields) {
            const QStringList parts = field.split(QLatin1Char('*'));
            if (parts.size() < 4)
                continue;
            const QString path = DecodePath(parts[0]);
            // Breakpoints in files outside the current project are dropped, as is every one when
            // there is no project.
            if (!app_ || !app_->IsProjectFile(path))
                continue;
            // The stored line is passed on less one: a stored 12 is added as 11.
            const int line = StrToInt(parts[1]);
            const int passCount = StrToInt(parts[2]);
            const int thread = StrToInt(parts[3]);
            // At the limit the list has said so once; the rest would only repeat it.
            if (!breakpoints_.AddBreakpoint(path, line - 1, passCount, thread))
                break;
        }
    }
    // Watches are read only while debugging and only when a callback is set.
    if (breakpoints_.Session().IsDebugging() && loadWatches)
        loadWatches(file);
}

void TDebugSessionFile::SaveSession(const QString &fileName)
{
    // Saving runs when the Java page is left or the session closes; a file
    // that cannot be written must not stop either.
    try {
        if (!fileName.isEmpty()) {
            TIniProfile file(fileName);
            SaveTo(file);
        } else if (TIniProfile *file = app_ ? app_->GetSessionIniFile() : nullptr) {
            SaveTo(*file);
        }
    } catch (...) {
    }
}

void TDebugSessionFile::SaveTo(TIniProfile &file)
{
    // The value is written even when empty, so an empty list replaces the one saved before; the
    // parameters are not written here.
    file.WriteString(kMain, kBreakpoints, BreakpointsText(breakpoints_.Items()));
    if (breakpoints_.Session().IsDebugging() && saveWatches)
        saveWatches(file);
}
