#pragma once
// The class list and the documentation pages of a Java class library,
// made from its sources at build time: one class-list line per package,
// type, constructor, method and field of the public API, and one page per
// entry at the place the completion's documentation lookup computes.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

struct TJavaLibraryIndex {
    QStringList lines;
    // (path below the documentation root, e.g.
    // "JavaDocumentation/vyla/Display/class-summary.htm", page text)
    std::vector<std::pair<QString, QString>> pages;
};

// Every ".java" file below the folder, in path order; symbolic links are
// not followed. A file that cannot be read or is too large is skipped.
TJavaLibraryIndex BuildJavaLibraryIndex(const QString &sourceFolder);

// Writes "ClassList.txt" (CR LF lines) and the pages below `helpFolder`;
// false with a message when a file cannot be written.
bool WriteJavaLibraryIndex(const TJavaLibraryIndex &index, const QString &classListFile, const QString &helpFolder,
                           QString &error);
