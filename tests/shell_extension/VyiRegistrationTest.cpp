// The desktop learns the image and data file types and the thumbnailer
// from files in the user's data folder: registered by the program's command
// line and by the main program's start, read back by the desktop's own
// tools (gio) and used the way a thumbnail factory uses them. Every run
// has data folders of its own; the real home is never touched.
#include "tests/shell_extension/VyiFixtures.h"

#include "platform/DesktopLauncher.h"
#include "platform/SharedMailslot.h"
#include "platform/vyi_registration/VyiRegistration.h"
#include "tests/support/WaitUntil.h"

#include <QDateTime>
#include <QDirIterator>
#include <QImageReader>
#include <QStandardPaths>
#include <csignal>

using namespace vylatest;

namespace {

// Every file below the folder with its bytes and time of change.
QMap<QString, QPair<QByteArray, QDateTime>> Snapshot(const QString &root)
{
    // A QMap keyed by full path, so two snapshots are equal only when the same files hold the same
    // bytes with the same modification times; a file rewritten with identical bytes still differs
    // through its newer time.
    QMap<QString, QPair<QByteArray, QDateTime>> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, {ReadAll(path), it.fileInfo().fileTime(QFileDevice::FileModificationTime)});
    }
    return files;
}

// The value of a key of the thumbnailer entry.
QString EntryValue(const QByteArray &entry, const QString &key)
{
    // Returns the text after the first "key=" that starts a line, or an empty string when none
    // does. For "TryExec=/usr/bin/VyiPreview" and key "TryExec", mid(8) gives
    // "/usr/bin/VyiPreview"; key "Exec" does not match that line because the match is anchored at
    // the line's start.
    for (const QString &line : QString::fromUtf8(entry).split('\n'))
        if (line.startsWith(key + "="))
            return line.mid(key.size() + 1);
    return QString();
}

// Each test gets its own scratch data home from the member initializer and a copy of the system
// environment that SetUp points at it; the programs these tests start are given this environment.
class VyiRegistration : public ::testing::Test {
protected:
    QString dataHome = MakeScratchDir("data-home");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    void SetUp() override
    {
        ASSERT_FALSE(QStandardPaths::findExecutable("gio").isEmpty()) << "gio (libglib2.0-bin) is needed";
        ASSERT_FALSE(QStandardPaths::findExecutable("update-mime-database").isEmpty()) << "shared-mime-info is needed";
        // Registrations land in the scratch home, while /usr/share stays the only system data
        // folder so types such as text/plain are still known.
        env.insert("XDG_DATA_HOME", dataHome);
        env.insert("XDG_DATA_DIRS", "/usr/share");
        // gio asks no daemon of the session.
        env.insert("GIO_USE_VFS", "local");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
    }

    QString ContentType(const QString &path)
    {
        // Takes the text after the last colon of the attribute's line, so "
        // standard::content-type: image/x-vyla-vyi" gives "image/x-vyla-vyi"; an empty string
        // means gio printed no such line.
        const TRun run = RunProgram("gio", {"info", "-a", "standard::content-type", path}, env);
        for (const QString &line : QString::fromUtf8(run.out).split('\n'))
            if (line.trimmed().startsWith("standard::content-type:"))
                return line.section(':', -1).trimmed();
        return QString();
    }
};

TEST_F(VyiRegistration, TheDesktopKnowsTheTypesAndMakesThumbnailsThroughTheEntry)
{
    TVyiFiles files(QStringLiteral("registered"));
    const QString image = files.Write("a.vyi", Rgb565Graphic(49, 49));
    const QByteArray imageBytes = ReadAll(image);
    const QString data = files.folder + "/b.vyd";
    const byte_v_t bytes = Pattern(64, 1);
    ASSERT_TRUE(ExportRawData(files.eeprom, data, QStringLiteral("Demo"), bytes.data(), 64));
    // The image's bytes under a foreign extension must be recognised by content, while a text file
    // that only begins alike must fall back to text/plain.
    const QString byMagic = files.folder + "/c.bin";
    ASSERT_TRUE(WriteAll(byMagic, imageBytes));
    const QString notOurs = files.folder + "/d.bin";
    ASSERT_TRUE(WriteAll(notOurs, QByteArray("vylp-vyi but a text")));

    const TRun run = RunPreview({"--register"}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());

    struct Case {
        QString file;
        const char *type;
    };
    const Case cases[] = {
        {image, "image/x-vyla-vyi"},
        {data, "application/x-vyla-vyd"},
        {byMagic, "image/x-vyla-vyi"},
        {notOurs, "text/plain"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ContentType(c.file), c.type) << QFileInfo(c.file).fileName().toStdString();

    // The thumbnail factory's way: split Exec, put in size, input and output.
    const QByteArray entry = ReadAll(VyiThumbnailerPath(dataHome));
    EXPECT_EQ(EntryValue(entry, "MimeType"), "image/x-vyla-vyi;");
    // Paths are compared after canonicalFilePath, which resolves links, so an entry naming the
    // program through an equivalent path still passes.
    const QString program = QFileInfo(PreviewProgram()).canonicalFilePath();
    EXPECT_EQ(QFileInfo(EntryValue(entry, "TryExec")).canonicalFilePath(), program);
    QStringList arguments;
    ASSERT_TRUE(SplitDesktopExec(EntryValue(entry, "Exec"), arguments));
    // Five parts: the program, "-s" and the three placeholders, as the entry in
    // OnlyWhatDiffersIsRewritten shows.
    ASSERT_EQ(arguments.size(), 5) << arguments.join('|').toStdString();
    EXPECT_EQ(QFileInfo(arguments[0]).canonicalFilePath(), program);
    const QString output = files.folder + "/thumb.png";
    for (QString &argument : arguments) {
        if (argument == "%s")
            argument = "32";
        else if (argument == "%i")
            argument = image;
        else if (argument == "%o")
            argument = output;
    }
    const QString factoryProgram = arguments.takeFirst();
    EXPECT_EQ(RunProgram(factoryProgram, arguments, env).exitCode, 0);
    // The same 31 x 31 the thumbnail suite expects from this 49 x 49 picture at size 32, so the
    // entry's arguments reached the program in the right order.
    EXPECT_EQ(QImageReader(output, "png").read().size(), QSize(31, 31));
}

TEST_F(VyiRegistration, ASecondRegistrationChangesNoByteAndUnregistrationRemovesBoth)
{
    ASSERT_EQ(RunPreview({"--register"}, env).exitCode, 0);
    const QString package = VyiMimePackagePath(dataHome), entry = VyiThumbnailerPath(dataHome);
    ASSERT_TRUE(QFileInfo::exists(package));
    ASSERT_TRUE(QFileInfo::exists(entry));
    // The comparison below includes modification times, so the second run fails the test even if
    // it rewrites a file with unchanged bytes.
    const auto before = Snapshot(dataHome);

    ASSERT_EQ(RunPreview({"--register"}, env).exitCode, 0);
    EXPECT_EQ(Snapshot(dataHome), before);

    TVyiFiles files(QStringLiteral("unregistered"));
    const QString image = files.Write("a.vyi", Rgb565Graphic(4, 4));
    EXPECT_EQ(ContentType(image), "image/x-vyla-vyi");
    ASSERT_EQ(RunPreview({"--unregister"}, env).exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(package));
    EXPECT_FALSE(QFileInfo::exists(entry));
    // Removing the package must take the type away from gio too, not only delete the files.
    EXPECT_NE(ContentType(image), "image/x-vyla-vyi");
    // Nothing there: still a success.
    EXPECT_EQ(RunPreview({"--unregister"}, env).exitCode, 0);
}

// An entry mended by hand or left by an older program folder is brought up
// to date; a path that cannot stand in an entry registers nothing.
TEST_F(VyiRegistration, OnlyWhatDiffersIsRewritten)
{
    const QString entry = VyiThumbnailerPath(dataHome);
    // A path with a space: TryExec keeps it raw, while Exec must quote it so splitting gives it
    // back as one argument.
    ASSERT_TRUE(RegisterVyiPreview("/opt/old place/VyiPreview", dataHome));
    const QByteArray old = ReadAll(entry);
    EXPECT_EQ(EntryValue(old, "TryExec"), "/opt/old place/VyiPreview");
    QStringList arguments;
    ASSERT_TRUE(SplitDesktopExec(EntryValue(old, "Exec"), arguments));
    EXPECT_EQ(arguments, (QStringList{"/opt/old place/VyiPreview", "-s", "%s", "%i", "%o"}));

    // Kept to show that moving the program rewrites only the entry; the package does not depend on
    // the path and keeps its time.
    const QDateTime packageTime = QFileInfo(VyiMimePackagePath(dataHome)).lastModified();
    ASSERT_TRUE(RegisterVyiPreview("/usr/bin/VyiPreview", dataHome));
    EXPECT_EQ(EntryValue(ReadAll(entry), "TryExec"), "/usr/bin/VyiPreview");
    EXPECT_EQ(QFileInfo(VyiMimePackagePath(dataHome)).lastModified(), packageTime);

    for (const QString &bad : {QString("VyiPreview"), QString("/opt/a\nb/VyiPreview")}) {
        // Each refused path gets a fresh data home, so an existing entry cannot hide one that
        // should not have been written.
        const QString other = MakeScratchDir("refused-home");
        EXPECT_FALSE(RegisterVyiPreview(bad, other));
        EXPECT_FALSE(QFileInfo::exists(VyiThumbnailerPath(other)));
    }
}

// The real main program, started once, leaves the same two files: whoever
// starts it gets thumbnails.
TEST_F(VyiRegistration, TheMainProgramRegistersAtItsStart)
{
    const QString studio = ProgramDir() + "/VylaStudio";
    ASSERT_TRUE(QFileInfo(studio).isExecutable()) << studio.toStdString();
    const QString config = MakeScratchDir("studio-config");
    // The scope carries this test process's id, so the mailslot table the started program uses
    // belongs to this run and can be removed afterwards.
    const QByteArray scope = QByteArray("thumbs") + QByteArray::number(QCoreApplication::applicationPid());
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VYLA_MAILSLOT_SCOPE", QString::fromLatin1(scope));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.start(studio, {});
    ASSERT_TRUE(program.waitForStarted());
    const QString package = VyiMimePackagePath(dataHome), entry = VyiThumbnailerPath(dataHome);
    // Both files must appear while the program is still running, showing registration happens at
    // start rather than on exit; the wait allows up to 240 seconds.
    const bool registered = WaitUntil(
        [&] { return QFileInfo::exists(package) && QFileInfo::exists(entry) && program.state() == QProcess::Running; },
        240000);
    ::kill(pid_t(program.processId()), SIGTERM);
    program.waitForFinished(60000);
    const QByteArray previous = qgetenv("VYLA_MAILSLOT_SCOPE");
    qputenv("VYLA_MAILSLOT_SCOPE", scope);
    TSharedMailslot::RemoveGroupTable("VylaStudio");
    qputenv("VYLA_MAILSLOT_SCOPE", previous);
    ASSERT_TRUE(registered);

    // Start-up must write exactly VyiMimePackage's bytes and exactly the entry VyiThumbnailerEntry
    // builds for the TryExec it names, the same files the command line writes.
    EXPECT_EQ(ReadAll(package), VyiMimePackage());
    const QByteArray written = ReadAll(entry);
    EXPECT_EQ(QFileInfo(EntryValue(written, "TryExec")).canonicalFilePath(),
              QFileInfo(PreviewProgram()).canonicalFilePath());
    EXPECT_EQ(written, VyiThumbnailerEntry(EntryValue(written, "TryExec")));
}

} // namespace
