// Writes the default and sample project files the program ships:
//   MakeDefaultProjects <defaults folder> <samples folder> [<TouchBox.java>]
// With the Java source named, the Java sample's project is written as well.
#include "foundation/UserInteraction.h"
#include "document/DefaultProjects.h"
#include "java/model/JavaAppView.h"
#include "java/model/JavaIDECore.h"
#include "java/model/JavaProject.h"
#include "project/JavaAppProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

// The App as the program would hold it with its source open in a tab, so
// that the sample opens on its source.
class TOpenSourceView : public IJavaAppView {
public:
    bool IsProjectOpen() const override { return true; }
    QString ProjectFileName() const override { return {}; }
    bool IsProjectModified() const override { return false; }
    void SetProjectModified(bool) override {}
    bool IsFileOpenInTab(const QString &) const override { return true; }
};

// The App's source is kept with the simulator tests that run it; the build
// puts it beside the project, so it is there only while the project is
// written (the App's block stores its path relative to the project).
bool WriteTouchSample(const QString &samplesFolder, const QString &source, QString &error)
{
    const QString placed = samplesFolder + u'/' + QLatin1String(TouchSample::kSource);
    const QString placedFolder = QFileInfo(placed).absolutePath();
    QDir().mkpath(placedFolder);
    QFile::remove(placed);
    if (!QFile::copy(source, placed)) {
        error = QStringLiteral("cannot copy %1").arg(source);
        return false;
    }
    bool ok = false;
    {
        TJavaIDECore java;
        IJavaAppProvider *previous = SetJavaAppProvider(&java);
        TOpenSourceView view;
        TJavaProject &app = java.Project();
        app.SetView(&view);
        const QString path = QFileInfo(placed).absoluteFilePath();
        if (app.CreateJavaApp(QLatin1String(TouchSample::kMainClass), true) && app.AddFile(path, true)) {
            app.SetMainClass(path);
            ok = WriteTouchSampleProject(samplesFolder, error);
        } else {
            error = QStringLiteral("cannot make the Java App of %1").arg(source);
        }
        SetJavaAppProvider(previous);
    }
    QDir(placedFolder).removeRecursively();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 && args.size() != 4) {
        std::fprintf(stderr, "usage: MakeDefaultProjects <defaults folder> <samples folder> [<TouchBox.java>]\n");
        return 2;
    }
    QString error;
    if (!WriteDefaultProjects(args[1], args[2], error) ||
        (args.size() == 4 && !WriteTouchSample(args[2], args[3], error))) {
        std::fprintf(stderr, "MakeDefaultProjects: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
