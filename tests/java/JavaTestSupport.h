/*
 * Supplies helpers for Java App tests. RecordingView implements IJavaAppView with public fields
 * that tests set before a call and read after it. AppFixture ties a TJavaProject to its own binary
 * list, gives it that view, and adds scripted user answers. The free functions write files into
 * fresh folders, set modification times, build patterned byte buffers, and read little-endian
 * 32-bit and UTF-16 fields from raw bytes.
 */
#pragma once
// A recording view of the windows around the Java App, and small file helpers.
#include "java/model/JavaAppView.h"
#include "java/model/JavaBinary.h"
#include "java/model/JavaProject.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace javatest {

// An App of one class that prints a line and ends.
inline constexpr const char *kHelloSource = "public class Hello {\n"
                                            "    public static void main(String[] args) {\n"
                                            "        System.out.println(\"Hello from the App\");\n"
                                            "    }\n"
                                            "}\n";

class RecordingView : public IJavaAppView {
public:
    bool IsProjectOpen() const override { return projectOpen; }
    QString ProjectFileName() const override { return projectFile; }
    bool IsProjectModified() const override { return modified; }
    void SetProjectModified(bool on) override
    {
        modified = on;
        // Counts every call, including ones that leave `modified` unchanged, so tests can see how
        // often the flag was set.
        ++modifiedChanges;
    }
    bool IsFileOpenInTab(const QString &path) const override { return openTabs.contains(path); }
    bool IsTabModified(const QString &path) const override { return modifiedTabs.contains(path); }
    void OpenTab(const QString &path) override { openTabs.insert(path); }
    void CloseAllTabs() override { openTabs.clear(); }

    bool projectOpen = true;
    QString projectFile;
    bool modified = false;
    int modifiedChanges = 0;
    QSet<QString> openTabs;
    QSet<QString> modifiedTabs;
};

inline QString WriteFile(const QString &path, const QByteArray &bytes)
{
    // Creates the parent folder first so a path into a new folder can be written.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    // Returns the cleaned absolute path, so "a/../b.txt" comes back as the absolute form of
    // "b.txt".
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

inline void SetModificationTime(const QString &path, const QDateTime &time)
{
    QFile file(path);
    // Qt's setFileTime works only on an open file, so the file is opened, though nothing is
    // written.
    file.open(QIODevice::ReadWrite);
    file.setFileTime(time, QFileDevice::FileModificationTime);
}

inline std::vector<uint8_t> Bytecode(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    return bytes;
}

// Little-endian: bytes 01 02 03 04 read as 0x04030201.
inline uint32_t U32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

inline QString Utf16Field(const uint8_t *p, int units)
{
    QString text;
    for (int i = 0; i < units; ++i) {
        // Joins each pair of bytes low byte first; a zero unit ends the text before `units` is
        // reached.
        const char16_t u = char16_t(p[2 * i] | p[2 * i + 1] << 8);
        if (!u)
            break;
        text += QChar(u);
    }
    return text;
}

// An App on its own binary list, its view recording and the user's
// answers scripted.
struct AppFixture {
    TJavaBinariesVector binaries;
    // `binaries` is declared first, so it is built before `app` takes it.
    TJavaProject app{binaries, 0};
    RecordingView view;
    vylatest::AnsweringUserInteraction user;
    AppFixture() { app.SetView(&view); }
};

} // namespace javatest
