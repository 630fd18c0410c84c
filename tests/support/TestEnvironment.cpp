#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QtGlobal>
#include <gtest/gtest.h>
#include <memory>

namespace vylatest {

namespace {
// The scratch folder is removed only by the process that made it, so that
// tests which fork helper processes do not lose it when a child exits.
struct ScratchFolder {
    QTemporaryDir dir{QDir::tempPath() + "/vyla-test-XXXXXX"};
    qint64 owner = QCoreApplication::applicationPid();
    ScratchFolder() { dir.setAutoRemove(false); }
    ~ScratchFolder()
    {
        if (QCoreApplication::applicationPid() == owner)
            QDir(dir.path()).removeRecursively();
    }
};

QTemporaryDir &Scratch()
{
    static ScratchFolder folder;
    return folder.dir;
}
} // namespace

QString ConfigHome() { return Scratch().path() + "/config"; }
QString RuntimeDir() { return Scratch().path() + "/runtime"; }
QString DataHome() { return Scratch().path() + "/data"; }

QString MakeScratchDir(const QString &name)
{
    static int counter = 0;
    QString path = Scratch().path() + "/scratch/" + name + "-" + QString::number(++counter);
    QDir().mkpath(path);
    return path;
}

QString ProgramDir()
{
    QByteArray dir = qgetenv("VYLA_PROGRAM_DIR");
    if (!dir.isEmpty())
        return QString::fromLocal8Bit(dir);
    return QCoreApplication::applicationDirPath() + "/../bin";
}

namespace {
// Counts the tests started, repeats of one test included: a test's copy of
// the samples is made by the first ask after its start.
int testsStarted = 0;
class TestStarts : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { ++testsStarted; }
};
} // namespace

QString CopyOfSample(const QString &name)
{
    static int copiedFor = -1;
    static QString copy;
    if (copiedFor != testsStarted) {
        const QString shipped = ProgramDir() + "/Data/Projects/Info";
        copy = MakeScratchDir("samples");
        QDirIterator it(shipped, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = copy + '/' + QDir(shipped).relativeFilePath(file);
            QDir().mkpath(QFileInfo(target).path());
            if (!QFile::copy(file, target))
                ADD_FAILURE() << "cannot copy " << file.toStdString() << " to " << target.toStdString();
        }
        copiedFor = testsStarted;
    }
    return copy + '/' + name;
}

void WatchTestStarts() { ::testing::UnitTest::GetInstance()->listeners().Append(new TestStarts); }

// Called from the test main before anything else runs.
void PrepareEnvironment()
{
    QDir().mkpath(ConfigHome());
    QDir().mkpath(RuntimeDir());
    QFile::setPermissions(RuntimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_CONFIG_HOME", ConfigHome().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", RuntimeDir().toLocal8Bit());
    // The desktop's files (file types, launchers, recent files) of a test
    // land here, never in the user's own data folder.
    QDir().mkpath(DataHome());
    qputenv("XDG_DATA_HOME", DataHome().toLocal8Bit());
    // The loader group's member table is a machine-wide shared-memory name:
    // a scope of this process keeps a second copy of the suite (and the
    // other test programs running beside this one) out of it. Programs this
    // test starts inherit the scope, so they still find each other.
    qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("test") + QByteArray::number(QCoreApplication::applicationPid()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace vylatest
