/*
 * Tests how command-line arguments become files to open: each name gets a kind from its last
 * extension (1 for the picture types, 2 for vylp-font, 3 for vylp-flash, 0 otherwise), and the
 * first argument of a non-zero kind is made absolute against a working folder.
 */
#include "mainwindow/cmdline/CmdLineFiles.h"

#include <gtest/gtest.h>

namespace {

// Case does not matter, only the file name's last extension counts ("archive.tar.png" is 1,
// "dir.png/README" is 0), and a trailing dot leaves an empty extension.
TEST(CmdLineFiles, KindsByTheLastExtension)
{
    struct Case {
        const char *name;
        int kind;
    };
    const Case cases[] = {
        {"picture.PNG", 1}, {"Picture.Png", 1}, {"a.jpg", 1}, {"a.JPEG", 1}, {"a.bmp", 1}, {"a.gif", 1},
        {"a.vyi", 1},       {"archive.tar.png", 1}, {"project.VYLP-FLASH", 3}, {"p.vylp-flash", 3},
        {"f.vylp-font", 2}, {"notes.txt", 0},   {"README", 0},      {"dir.png/README", 0},
        {"C:\\x.y\\noext", 0}, {"C:\\pics\\a.png", 1}, {".png", 1}, {"a.png.", 0}, {"", 0},
        {"a.p\u0130ng", 0}, // a dotted capital I is no "i"
    };
    for (const Case &c : cases)
        EXPECT_EQ(ClassifyCmdLineFile(QString::fromUtf8(c.name)), c.kind) << c.name;
}

TEST(CmdLineFiles, FirstFileOfAKnownKind)
{
    struct Case {
        QStringList arguments;
        QString path;
        int kind;
    };
    // Relative names join "/work" and are normalised, and an argument after "--" counts as a file
    // even when it looks like a switch.
    const Case cases[] = {
        {{"/debug=usb", "notes.txt", "f.vylp-font", "p.png"}, "/work/f.vylp-font", 2},
        {{"--", "/debug=x.png"}, "/debug=x.png", 1},
        {{"/debug=x.png"}, "", 0}, // a known switch, whatever its value
        {{"/home/u/pic.png"}, "/home/u/pic.png", 1}, // absolute paths are files
        {{"sub/../p.vylp-flash"}, "/work/p.vylp-flash", 3},
        {{"/nrs", "/tb", "x.txt"}, "", 0},
        {{}, "", 0},
    };
    for (const Case &c : cases) {
        const TCmdLineFile first = GetFirstCmdLineFile(c.arguments, "/work");
        EXPECT_EQ(first.path, c.path) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(first.kind, c.kind) << c.arguments.join(' ').toStdString();
    }
}

} // namespace
