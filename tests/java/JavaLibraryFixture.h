#pragma once
// A small class library for completion tests: three packages, classes
// with methods of two typed parameters, fields, a constructor and a
// "vyla" class, each with doc comments. Written into a folder; the class
// list and pages are made from it as the build makes the real ones.
#include "java/editor/text/JavaLibraryIndex.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace javatest {

inline void WriteFixtureFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
}

inline void WriteFixtureLibrary(const QString &folder)
{
    WriteFixtureFile(folder + "/vyla/Display.java",
                     "package vyla;\n"
                     "/** The panel's display. */\n"
                     "public final class Display {\n"
                     "    /** Width in pixels. */\n"
                     "    public static final int WIDTH = 320;\n"
                     "    private int mode;\n"
                     "    /** Makes a display in a mode. */\n"
                     "    public Display(int mode) { this.mode = mode; }\n"
                     "    /** Reads one pixel. */\n"
                     "    public static final int getPixel(int x, int y) { return 0; }\n"
                     "    /** Writes one pixel. */\n"
                     "    public void setPixel(int x, int y) {}\n"
                     "}\n");
    WriteFixtureFile(folder + "/vyla/io/Port.java",
                     "package vyla.io;\n"
                     "/** A port of the controller. */\n"
                     "public class Port {\n"
                     "    /** Reads from an address. */\n"
                     "    public int read(int address, int count) { return 0; }\n"
                     "}\n");
    WriteFixtureFile(folder + "/hw/Led.java",
                     "package hw;\n"
                     "/** A light. */\n"
                     "public class Led {\n"
                     "    public static int count;\n"
                     "    public void on(int index, boolean bright) {}\n"
                     "}\n"
                     "class Hidden { public void no() {} }\n");
}

// Makes the library, its class list and pages below `folder`: sources in
// "src", the list in "JavaLib/ClassList.txt", pages below "Help".
inline TJavaLibraryIndex MakeFixtureClassList(const QString &folder)
{
    WriteFixtureLibrary(folder + "/src");
    TJavaLibraryIndex index = BuildJavaLibraryIndex(folder + "/src");
    QString error;
    WriteJavaLibraryIndex(index, folder + "/JavaLib/ClassList.txt", folder + "/Help", error);
    return index;
}

} // namespace javatest
