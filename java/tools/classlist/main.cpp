// Makes the completion's class list and the Java documentation pages from
// the class library's sources:
//   VylaClassList <source folder> <ClassList.txt> <help folder>
#include "java/editor/text/JavaLibraryIndex.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: VylaClassList <source folder> <ClassList.txt> <help folder>\n");
        return 2;
    }
    const TJavaLibraryIndex index = BuildJavaLibraryIndex(args[1]);
    QString error;
    if (!WriteJavaLibraryIndex(index, args[2], args[3], error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%d entries, %d pages\n", int(index.lines.size()), int(index.pages.size()));
    return 0;
}
