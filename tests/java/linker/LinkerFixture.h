/*
 * Gives each test a temporary folder in which JavaApp writes Java sources, compiles them with
 * javac against the class library folder, writes a control file and runs the linker in-process.
 * Link gathers the linker's exit code, printed text, binary image and map into a LinkOutcome.
 * Compile must run before Link, because the link class path points at the bin folder that javac
 * fills. Every file name is taken relative to the one QTemporaryDir, which is removed along with
 * the JavaApp, so tests that share an app see each other's files.
 */
#pragma once
// Small Java Apps compiled by the test with the installed javac against the
// built class library, then linked in-process into a temporary build folder.
#include "java/linker/Linker.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace linktest {

inline QString LibFolder()
{
    // An unset variable yields an empty string, so the path becomes /JavaLib/Lib/ at the file
    // system root.
    const QString program = qEnvironmentVariable("VYLA_PROGRAM_DIR");
    return QDir::cleanPath(program) + "/JavaLib/Lib/";
}

// Link always sets every field; image and map stay empty when the linker wrote no .bin or .map.
struct LinkOutcome {
    int exitCode = -1;
    std::string output;
    std::vector<uint8_t> image;
    std::string map;
};

class JavaApp {
public:
    JavaApp() { QDir(dir.path()).mkpath("bin"); }

    QString Folder() const { return dir.path() + "/"; }

    // Writes and compiles the sources; the javac output lands in `javacOutput`.
    bool Compile(const std::map<QString, QString> &sources, const QStringList &extra = {})
    {
        // Sources and classes are Java 8. The -bootclasspath option replaces the JDK classes with
        // the library's java.jar, and -Xlint:-options silences the warning that this pairing
        // gives. The ':' separators assume a Unix-style host.
        QStringList args = {"-g", "-encoding", "UTF-8", "-d", Folder() + "bin", "-source", "8", "-target", "8",
                            "-Xlint:-options", "-proc:none", "-classpath", LibFolder() + ":" + LibFolder() + "vyla.jar:" + Folder() + "bin",
                            "-bootclasspath", LibFolder() + "java.jar"};
        args += extra;
        for (const auto &[name, text] : sources) {
            QFile file(Folder() + name);
            file.open(QIODevice::WriteOnly);
            file.write(text.toUtf8());
            file.close();
            args << Folder() + name;
        }
        QProcess javac;
        javac.setProcessChannelMode(QProcess::MergedChannels);
        javac.start(QStringLiteral("javac"), args);
        // Waits at most 300000 ms, that is five minutes.
        javac.waitForFinished(300000);
        javacOutput = QString::fromUtf8(javac.readAll());
        return javac.exitStatus() == QProcess::NormalExit && javac.exitCode() == 0;
    }

    std::string ControlFile(const std::string &main, const std::map<std::string, std::string> &changes = {}) const
    {
        const std::string lib = LibFolder().toStdString();
        // The keys are kept in an ordered list rather than a map, so they always come out in this
        // fixed order whatever changes holds.
        std::vector<std::pair<std::string, std::string>> lines = {
            {"LinkClassPath", Folder().toStdString() + ";" + lib + ";" + Folder().toStdString() + "bin/;" + lib + "java.jar;"},
            {"DebugFile", "N"}, {"MapFile", "Y"}, {"MapFileHtml", "Y"}, {"ListFile", ""}, {"ListFileHtml", "Y"},
            {"QuietMode", "N"}, {"NativeLookupFile", ""}, {"MemoryModel", "LINEAR_16M"}, {"AppID", "DemoDbg"},
            {"AppDesc", main}, {"OutputFormat", "Intel,hex"}, {"BaseAddr", "JAVA_BASE"}, {"ByteOrdering", "LSB"}};
        std::string text;
        for (auto &[key, value] : lines) {
            auto it = changes.find(key);
            // A change whose value is <drop> leaves its key out entirely. Keys in changes that are
            // not in this list are never looked up, so they are ignored.
            if (it != changes.end() && it->second == "<drop>")
                continue;
            // Each line ends in CRLF, for example AppID=DemoDbg\r\n.
            text += key + "=" + (it != changes.end() ? it->second : value) + "\r\n";
        }
        return text;
    }

    LinkOutcome Link(const std::string &main, const std::vector<std::string> &args = {"-d", "-f"},
                     const std::map<std::string, std::string> &changes = {})
    {
        WriteText(main + ".control", ControlFile(main, changes));
        std::vector<std::string> all = args;
        // The main class name goes after the flags, as the last argument.
        all.push_back(main);
        std::ostringstream out;
        LinkOutcome outcome;
        outcome.exitCode = vylalink::RunLinker(all, dir.path().toStdString(), out);
        outcome.output = out.str();
        // Reading a file the linker did not write gives an empty vector, so a refused link shows
        // up as an empty image.
        outcome.image = ReadBytes(main + ".bin");
        const std::vector<uint8_t> map = ReadBytes(main + ".map");
        outcome.map.assign(map.begin(), map.end());
        return outcome;
    }

    void WriteText(const std::string &name, const std::string &text) const
    {
        std::ofstream out(Folder().toStdString() + name, std::ios::binary);
        out << text;
    }

    std::vector<uint8_t> ReadBytes(const std::string &name) const
    {
        std::ifstream in(Folder().toStdString() + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    bool Exists(const std::string &name) const { return QFile::exists(Folder() + QString::fromStdString(name)); }

    QTemporaryDir dir;
    QString javacOutput;
};

// The last line of a linker output.
inline std::string LastLine(const std::string &text)
{
    std::string t = text;
    // Trailing newlines are stripped first, so "a\nb\n\n" gives "b" rather than an empty line.
    while (!t.empty() && t.back() == '\n')
        t.pop_back();
    const size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

} // namespace linktest
