// Writes the default and sample project files the program ships:
//   MakeDefaultProjects <defaults folder> <samples folder>
#include "foundation/UserInteraction.h"
#include "document/DefaultProjects.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: MakeDefaultProjects <defaults folder> <samples folder>\n");
        return 2;
    }
    QString error;
    if (!WriteDefaultProjects(args[1], args[2], error)) {
        std::fprintf(stderr, "MakeDefaultProjects: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
