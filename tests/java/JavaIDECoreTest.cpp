/*
 * Tests the Java IDE core around the App: the Java section written into and read back from an
 * image, the per-run build folder with how runs claim, lock and reclaim it, when a build is
 * needed, and the question asked before a project write. TestBuilder stands in for the compiler.
 * It finishes later on the event loop, writes a .bin, loads it into binary 0 and stores the file
 * timestamps, so callers spin the loop until IsBuilding turns false. Build folders live under a
 * parent set through SetBuildFolderParent. The folder tests fork processes, kept in step by pipes,
 * so that several runs take folders at once or die while holding them.
 */
#include "java/model/JavaIDECore.h"

#include "JavaTestSupport.h"
#include "foundation/Error.h"
#include "java/model/JavaBuilder.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace javatest;

namespace {

// Writes a prepared .bin into the build folder and ends through the seam,
// later on the event loop, as a real build does.
class TestBuilder : public IJavaBuilder {
public:
    explicit TestBuilder(TJavaIDECore &core) : core_(core) {}
    // The second flag is ignored. succeed is read when the timer fires, not when the build starts,
    // so a test may still change it after calling Build.
    void BuildProject(bool withDebugInfo, bool, std::function<void(bool)> finished) override
    {
        ++builds;
        building_ = true;
        QTimer::singleShot(10, [this, withDebugInfo, finished] {
            building_ = false;
            // Copied at completion, so LastBuildSucceeded reports the build that just ended.
            succeeded_ = succeed;
            if (succeed) {
                TJavaProject &app = core_.Project();
                WriteFile(app.GetBinaryFileName(), QByteArray(200, 'b'));
                core_.Binaries().At(0).LoadBytecodeFile(app.GetBinaryFileName(), withDebugInfo);
                // Same order as a finished build: the .bin exists and is loaded into binary 0
                // before the timestamps are stored.
                app.StoreFileTimestamps();
            }
            if (finished)
                finished(succeed);
        });
    }
    bool IsBuilding() const override { return building_; }
    bool LastBuildSucceeded() const override { return succeeded_; }
    bool succeed = true;
    int builds = 0;

private:
    TJavaIDECore &core_;
    bool building_ = false;
    bool succeeded_ = false;
};

// The build folder parent points at scratch before anything asks for a temp folder, and Java is
// always reported available. The destructor clears the parent so later tests start from none.
struct CoreFixture {
    TJavaIDECore core;
    RecordingView view;
    vylatest::AnsweringUserInteraction user;
    TestBuilder builder{core};
    QString folder = vylatest::MakeScratchDir("java-core");
    CoreFixture()
    {
        TJavaProject::SetBuildFolderParent(vylatest::MakeScratchDir("java-build"));
        core.SetJavaAvailableQuery([] { return true; });
        core.Project().SetView(&view);
        core.Project().SetBuilder(&builder);
        view.projectFile = folder + "/P.vylp-flash";
    }
    ~CoreFixture() { TJavaProject::SetBuildFolderParent(QString()); }
    // An App with Main.java as its file and main class; the source's path is returned.
    QString MakeApp()
    {
        const QString main = WriteFile(folder + "/Main.java", "class Main {}");
        core.Project().CreateJavaApp("App", true);
        core.Project().AddFile(main, true);
        core.Project().SetMainClass(main);
        return main;
    }
    // built.bin lives in the fixture's folder, not the build folder, and is loaded into binary 0
    // with debug info.
    void LoadBytecode(size_t size)
    {
        const std::vector<uint8_t> code = Bytecode(size);
        const QString path = WriteFile(folder + "/built.bin", QByteArray(reinterpret_cast<const char *>(code.data()), qsizetype(size)));
        ASSERT_TRUE(core.Binaries().At(0).LoadBytecodeFile(path, true));
    }
};

} // namespace

TEST(JavaSection, WrittenIntoAnImageAndReadBack)
{
    CoreFixture f;
    // With nothing loaded there are no binaries to count and no section size.
    EXPECT_EQ(f.core.CountJavaBinaries(), 0u);
    EXPECT_EQ(f.core.GetJavaBinariesSize(), 0u);
    EXPECT_FALSE(f.core.HasJavaBytecode());
    f.LoadBytecode(1000);
    EXPECT_EQ(f.core.GetJavaBinariesSize(), 1263u);
    EXPECT_EQ(f.core.CountJavaBinaries(), 1u);

    // The section starts at 0x2000 and is written for that base. The bytecode offset is 0x2000 +
    // 0x100 = 0x2100, and the trailing signature sits 1000 (0x3E8) bytes later, at 0x24E8.
    std::vector<uint8_t> image(0x2000 + 1263, 0);
    std::span<uint8_t> section = std::span<uint8_t>(image).subspan(0x2000);
    ASSERT_TRUE(f.core.WriteJavaSection(section, 0x2000));
    EXPECT_EQ(U32(image.data() + 0x2000 + 16), 0x2100u);
    EXPECT_EQ(std::memcmp(image.data() + 0x24E8, "lpvy", 4), 0);
    // Header bytes at the section start, plus the 1000 bytecode bytes and four more: the sum must
    // be 0xFF.
    uint8_t sum = uint8_t(TJavaBinary::ByteSum(image.data() + 0x2000, 101) + TJavaBinary::ByteSum(image.data() + 0x2100, 1004));
    EXPECT_EQ(sum, 0xFF);

    TJavaIDECore other;
    ASSERT_TRUE(other.ReadJavaBinariesFromImage(section, 1, 256));
    EXPECT_TRUE(other.HasJavaBytecode());
    EXPECT_EQ(std::memcmp(other.Binaries().At(0).GetHeader().data(), image.data() + 0x2000, 101), 0);
    // Zero slots are refused, yet the one binary entry stays, now without bytecode: the earlier
    // read is not kept.
    EXPECT_FALSE(other.ReadJavaBinariesFromImage(section, 0, 256));
    EXPECT_EQ(other.Binaries().Count(), 1);
    EXPECT_FALSE(other.HasJavaBytecode());

    // A slot count that points past the section, and a negative index.
    EXPECT_FALSE(other.ReadJavaBinariesFromImage(section, 100, 256));
    // Bytes 96 to 99 were 0 for index 0. Setting all four to 0xFF makes the index -1 as a signed
    // 32-bit value.
    std::vector<uint8_t> negative(image.begin() + 0x2000, image.end());
    for (int i = 96; i < 100; ++i)
        negative[size_t(i)] = 0xFF;
    // The sum rose by 4 × 0xFF, so the checksum drops by as much, and only the negative index is
    // left to refuse the image.
    negative[74] = uint8_t(negative[74] - 4 * 0xFF);
    EXPECT_FALSE(other.ReadJavaBinariesFromImage(negative, 1, 256));
    EXPECT_FALSE(other.HasJavaBytecode());

    // The stand-alone download.
    std::vector<uint8_t> download(f.core.GetMainBinarySize());
    // Written as if at base 0, so the bytecode offset is 256.
    ASSERT_TRUE(f.core.WriteMainBinary(download));
    EXPECT_EQ(U32(download.data() + 16), 256u);

    // No room: the section is refused with the box, never written past.
    std::vector<uint8_t> small(300, 0);
    EXPECT_FALSE(f.core.WriteJavaSection(small, 0));
    EXPECT_TRUE(f.user.texts.last().startsWith("Error creating java binary\f"));

    // With Java reported unavailable the section is refused even with room for it.
    f.core.SetJavaAvailableQuery([] { return false; });
    EXPECT_FALSE(f.core.WriteJavaSection(section, 0x2000));
}

TEST(JavaBuildFolder, TakesOnlyAFolderItMakesItself)
{
    const QString parent = vylatest::MakeScratchDir("java-folders");
    TJavaProject::SetBuildFolderParent(parent);
    // JavaProject already exists, made outside any run, and JavaProject_ is a link to another
    // folder. The core takes neither and makes JavaProject__.
    QDir().mkpath(parent + "/JavaProject");
    const QString target = vylatest::MakeScratchDir("java-link-target");
    WriteFile(target + "/keep.txt", "keep");
    QFile::link(target, parent + "/JavaProject_");
    {
        TJavaIDECore core;
        EXPECT_EQ(core.Project().GetTempFolder(), parent + "/JavaProject__/");
        EXPECT_TRUE(QDir(parent + "/JavaProject__").isEmpty());
    }
    // When the core ends it removes the folder it made, but leaves the link's target and the
    // existing JavaProject alone.
    EXPECT_FALSE(QFileInfo::exists(parent + "/JavaProject__")) << "made by this process: removed at the end";
    EXPECT_TRUE(QFileInfo::exists(target + "/keep.txt"));
    EXPECT_TRUE(QFileInfo::exists(parent + "/JavaProject"));

    // Eleven names, from none to ten underscores, all exist as recent folders of no run, so no
    // free build folder remains.
    QString name = parent + "/JavaProject";
    for (int i = 0; i <= 10; ++i, name += '_')
        QDir().mkpath(name);
    TJavaIDECore full;
    try {
        full.Project().GetTempFolder();
        FAIL() << "no exception";
    } catch (const EVylaError &e) {
        EXPECT_EQ(e.Text(), QString("TJavaProject::GetTempFolder() - no free build folder"));
    }
    TJavaProject::SetBuildFolderParent(QString());
}

// Eleven runs were killed and left their build folders behind: the next
// run reclaims the first whose owner is gone, never one whose owner lives.
TEST(JavaBuildFolder, ReclaimsFoldersOfRunsThatAreGone)
{
    const QString parent = vylatest::MakeScratchDir("java-stale-folders");
    TJavaProject::SetBuildFolderParent(parent);
    // folder(i) is JavaProject followed by i underscores, with a trailing slash as GetTempFolder
    // returns it.
    const auto folder = [&](int i) { return parent + "/JavaProject" + QString(i, '_') + "/"; };
    // Each run takes a folder, leaves a file in it and dies without
    // cleaning up, all at the same time so that none reuses another's.
    int ready[2], go[2];
    // Children report the letter of the folder they took through ready. They then block on go
    // until the parent closes its end, so all eleven hold their folders at once.
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> runs;
    for (int i = 0; i <= 10; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child closes its copy of go's write end. Otherwise its read would never see
        // end-of-file when the parent closes go.
        if (pid == 0) {
            ::close(go[1]);
            char taken = 'x';
            TJavaIDECore run;
            try {
                const QString mine = run.Project().GetTempFolder();
                WriteFile(mine + "Old.bin", "left behind");
                // 'a' plus the number of extra underscores, so folder(0) gives 'a'; 'x' stays if
                // taking a folder raised.
                taken = char('a' + (mine.size() - folder(0).size()));
            } catch (...) {
            }
            (void)!::write(ready[1], &taken, 1);
            // After go closes, _exit skips every destructor, so the folder and its lock remain as
            // a killed run would leave them.
            char nothing;
            (void)!::read(go[0], &nothing, 1);
            ::_exit(0); // killed: nothing is cleaned up
        }
        runs.push_back(pid);
    }
    ::close(go[0]);
    ::close(ready[1]);
    std::string taken;
    char c;
    // One byte per child; a read that fails or hits end-of-file stops early.
    while (taken.size() < runs.size() && ::read(ready[0], &c, 1) == 1)
        taken += c;
    ::close(ready[0]);
    {
        // While they run, every name is taken.
        TJavaIDECore twelfth;
        // All eleven names are held by live runs.
        EXPECT_THROW(twelfth.Project().GetTempFolder(), EVylaError);
    }
    ::close(go[1]);
    for (pid_t pid : runs)
        ::waitpid(pid, nullptr, 0);
    std::sort(taken.begin(), taken.end());
    // Eleven distinct letters: no two runs shared a folder.
    EXPECT_EQ(taken, "abcdefghijk");
    for (int i = 0; i <= 10; ++i)
        EXPECT_TRUE(QFileInfo::exists(folder(i) + "Old.bin")) << i;

    {
        // folder(0)'s owner is gone, so it is reclaimed and emptied first. second skips it because
        // first now owns it, and takes folder(1).
        TJavaIDECore first;
        EXPECT_EQ(first.Project().GetTempFolder(), folder(0));
        EXPECT_FALSE(QFileInfo::exists(folder(0) + "Old.bin")) << "the dead run's files go";
        TJavaIDECore second;
        EXPECT_EQ(second.Project().GetTempFolder(), folder(1)) << "the first one's owner lives";
    }
    // Both reclaimed folders go with the cores that took them, while folder(2), reclaimed by
    // nobody, keeps the dead run's file.
    EXPECT_FALSE(QFileInfo::exists(folder(0)));
    EXPECT_FALSE(QFileInfo::exists(folder(1)));
    EXPECT_TRUE(QFileInfo::exists(folder(2) + "Old.bin"));
    TJavaProject::SetBuildFolderParent(QString());
}

namespace {

// Gives a folder and everything beneath it a modification time of `when`
// (seconds since the epoch), deepest first, so that the folder keeps it.
void SetTreeTime(const QString &folder, int64_t when)
{
    const struct timespec times[2] = {{time_t(when), 0}, {time_t(when), 0}};
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.prepend(it.next());
    paths.append(folder);
    // AT_SYMLINK_NOFOLLOW sets a link's own time and leaves its target alone.
    for (const QString &path : paths)
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
            << path.toStdString();
}

// The machine's start time in seconds since the epoch, from the btime line of /proc/stat; 0 when
// it cannot be read.
int64_t MachineStart()
{
    QFile stat("/proc/stat");
    if (stat.open(QIODevice::ReadOnly))
        for (const QByteArray &line : stat.readAll().split('\n'))
            if (line.startsWith("btime "))
                return line.mid(6).trimmed().toLongLong();
    return 0;
}

// A process that lives until the returned pipe end is closed.
pid_t LivingProcess(int &release)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    // Returns -1 when the pipe fails. The child closes its copy of the write end, so closing
    // release is enough to end it.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[1]);
        char c;
        (void)!::read(fds[0], &c, 1);
        ::_exit(0);
    }
    ::close(fds[0]);
    release = fds[1];
    return pid;
}

// The id of a process that has ended.
pid_t EndedProcess()
{
    // The parent reaps the child before returning, so the id names a process that is no longer
    // running.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Paths below folder, each with a leading "/", hidden entries included, sorted, so contents can be
// compared before and after.
QStringList FolderEntries(const QString &folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << it.next().mid(folder.size());
    names.sort();
    return names;
}

} // namespace

// Build folders without a lock file, from before the lock files or from
// runs killed while they made theirs, beside folders of live runs: the
// next runs reclaim only those that no live run can own.
TEST(JavaBuildFolder, ReclaimsFoldersWithoutALockThatNoLiveRunCanOwn)
{
    const QString parent = vylatest::MakeScratchDir("java-unlocked-folders");
    TJavaProject::SetBuildFolderParent(parent);
    const auto folder = [&](int i) { return parent + "/JavaProject" + QString(i, '_'); };
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    const int64_t twoDaysAgo = now - 2 * 24 * 3600;
    // Test 7 needs a folder older than the machine's start, so the start time must be known.
    const int64_t machineStart = MachineStart();
    ASSERT_GT(machineStart, 0);
    int release = -1;
    const pid_t living = LivingProcess(release);
    ASSERT_GT(living, 0);
    // Used only for its deleter: when the test ends, even through a failed ASSERT, the living
    // process is released and reaped.
    const std::shared_ptr<void> ending(nullptr, [&](void *) {
        ::close(release);
        ::waitpid(living, nullptr, 0);
    });
    const pid_t ended = EndedProcess();
    // The name of a lock being made; its maker's process id follows it.
    const QString making = QStringLiteral(".owner.lock.new");

    // 0: a live run's folder with its lock.
    TJavaIDECore live;
    ASSERT_EQ(live.Project().GetTempFolder(), folder(0) + "/");
    WriteFile(folder(0) + "/Live.bin", "live");
    // Aged two days, yet kept, because the live core holds its lock.
    SetTreeTime(folder(0), twoDaysAgo);
    // 1: just made by a run that is about to lock it.
    QDir().mkpath(folder(1));
    // 2: its maker lives (stopped, say, for days) and is making its lock.
    QDir().mkpath(folder(2));
    // The maker named in the lock file is still running, so age does not free the folder.
    WriteFile(folder(2) + "/" + making + QString::number(living), "");
    SetTreeTime(folder(2), twoDaysAgo);
    // 3: its maker was killed while making its lock.
    QDir().mkpath(folder(3));
    // Not aged: a dead maker alone makes the folder free.
    WriteFile(folder(3) + "/" + making + QString::number(ended), "");
    // 4: made before the lock files and untouched for days, but for one
    // file written a moment ago deep inside.
    QDir().mkpath(folder(4) + "/app/sub");
    WriteFile(folder(4) + "/app/sub/Old.class", "old");
    SetTreeTime(folder(4), twoDaysAgo);
    // Written after the tree was aged: the newest entry anywhere below decides the age, so the
    // folder counts as recent.
    WriteFile(folder(4) + "/app/sub/Recent.class", "recent");
    // 5: made before the lock files, untouched for two days.
    QDir().mkpath(folder(5) + "/app");
    WriteFile(folder(5) + "/app/Old.class", "old");
    WriteFile(folder(5) + "/Old.bin", "old");
    SetTreeTime(folder(5), twoDaysAgo);
    // 6: a maker whose process is not to be seen (another process space)
    // but which holds the lock it makes.
    QDir().mkpath(folder(6));
    const QString heldPath = folder(6) + "/" + making + QString::number(ended);
    WriteFile(heldPath, "");
    // The lock names an ended process but is held with flock, and a held lock keeps the folder
    // whatever process it names.
    const int held = ::open(QFile::encodeName(heldPath).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const std::shared_ptr<void> unheld(nullptr, [held](void *) { ::close(held); });
    // 7: untouched since before the machine started.
    QDir().mkpath(folder(7));
    WriteFile(folder(7) + "/Older.bin", "older");
    // Older than the machine's start, so no run of this boot can own it.
    SetTreeTime(folder(7), machineStart - 60);
    // 8: a link to an old folder without a lock is no folder to take.
    const QString elsewhere = vylatest::MakeScratchDir("java-unlocked-elsewhere");
    WriteFile(elsewhere + "/keep.txt", "keep");
    SetTreeTime(elsewhere, twoDaysAgo);
    // A link is never reclaimed, however old its target.
    ASSERT_TRUE(QFile::link(elsewhere, folder(8)));
    // 9: a file of the lock's name that is no maker's leaves only the age.
    QDir().mkpath(folder(9));
    // A suffix that is no process id gives no maker to check; the folder was just made, so it
    // stays.
    WriteFile(folder(9) + "/" + making + "x", "");

    QMap<int, QStringList> before;
    for (int i : {1, 2, 4, 6, 9})
        before[i] = FolderEntries(folder(i));

    std::vector<std::unique_ptr<TJavaIDECore>> runs;
    QStringList taken;
    // Four runs take 3, 5 and 7 in name order. 8 is a link and the others are owned or recent, so
    // the fourth makes the new folder(10).
    for (int i = 0; i < 4; ++i) {
        runs.push_back(std::make_unique<TJavaIDECore>());
        taken << runs.back()->Project().GetTempFolder();
    }
    EXPECT_EQ(taken, (QStringList{folder(3) + "/", folder(5) + "/", folder(7) + "/", folder(10) + "/"}));
    // A reclaimed folder is emptied, and only the new owner's lock remains.
    for (int i : {3, 5, 7})
        EXPECT_EQ(FolderEntries(folder(i)), QStringList{"/.owner.lock"}) << "only the new owner's lock stays in " << i;
    for (int i : {1, 2, 4, 6, 9})
        EXPECT_EQ(FolderEntries(folder(i)), before[i]) << i;
    // The live run's folder keeps its lock and file.
    EXPECT_EQ(FolderEntries(folder(0)), (QStringList{"/.owner.lock", "/Live.bin"}));
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/keep.txt"));
    EXPECT_TRUE(QFileInfo(folder(8)).isSymLink());

    // The reclaimed folders were the runs' own: they go with them.
    runs.clear();
    // Runs that end remove the folders they took, reclaimed ones included.
    for (int i : {3, 5, 7, 10})
        EXPECT_FALSE(QFileInfo::exists(folder(i))) << i;
    TJavaProject::SetBuildFolderParent(QString());
}

// Eleven runs start at once among eleven folders that nobody owns: each
// takes a folder of its own, none shares one, and no lock in the making is
// left behind.
TEST(JavaBuildFolder, RunsReclaimingAtOnceTakeAFolderEach)
{
    const QString parent = vylatest::MakeScratchDir("java-reclaim-race");
    TJavaProject::SetBuildFolderParent(parent);
    const auto folder = [&](int i) { return parent + "/JavaProject" + QString(i, '_') + "/"; };
    const pid_t ended = EndedProcess();
    // Every folder is free to reclaim: odd ones through a lock in the making from an ended
    // process, even ones through two days of age.
    for (int i = 0; i <= 10; ++i) {
        QDir().mkpath(folder(i));
        WriteFile(folder(i) + "Old.bin", "left behind");
        if (i % 2)
            WriteFile(folder(i) + ".owner.lock.new" + QString::number(ended), "");
        else
            SetTreeTime(folder(i), QDateTime::currentSecsSinceEpoch() - 2 * 24 * 3600);
    }
    // ready carries an "r" from each child, then the letter of its folder. go starts all runs at
    // once, and done keeps them holding their folders until the parent has looked.
    int ready[2], go[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(done), 0);
    std::vector<pid_t> runs;
    for (int i = 0; i <= 10; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The core lives in its own scope, so each run ends normally and cleans up its folder
        // before _exit. Its .mine file names the process that took the folder.
        if (pid == 0) {
            ::close(go[1]);
            ::close(done[1]);
            char c;
            (void)!::write(ready[1], "r", 1);
            (void)!::read(go[0], &c, 1);
            char taken = 'x';
            {
                TJavaIDECore run;
                try {
                    const QString mine = run.Project().GetTempFolder();
                    WriteFile(mine + QString::number(::getpid()) + ".mine", "");
                    taken = char('a' + (mine.size() - folder(0).size()));
                } catch (...) {
                }
                (void)!::write(ready[1], &taken, 1);
                (void)!::read(done[0], &c, 1);
            }
            ::_exit(0);
        }
        runs.push_back(pid);
    }
    ::close(ready[1]);
    ::close(go[0]);
    ::close(done[0]);
    std::string readies, taken;
    char c;
    // No child writes a letter before go closes, so these first eleven bytes are all "r".
    while (readies.size() < runs.size() && ::read(ready[0], &c, 1) == 1)
        readies += c;
    ::close(go[1]); // all at once
    while (taken.size() < runs.size() && ::read(ready[0], &c, 1) == 1)
        taken += c;
    // While every run holds its folder, each holds what it took alone.
    for (int i = 0; i <= 10; ++i) {
        // Exactly the new lock and one .mine file per folder: no folder was shared, the old .bin
        // is gone and no lock in the making is left.
        const QStringList entries = FolderEntries(folder(i).chopped(1));
        ASSERT_EQ(entries.size(), 2) << i << ": " << entries.join(' ').toStdString();
        EXPECT_EQ(entries[0], "/.owner.lock");
        EXPECT_TRUE(entries[1].endsWith(".mine")) << entries[1].toStdString();
    }
    ::close(done[1]);
    ::close(ready[0]);
    for (pid_t pid : runs)
        ::waitpid(pid, nullptr, 0);
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, "abcdefghijk");
    // All eleven runs ended normally, so every folder is gone.
    for (int i = 0; i <= 10; ++i)
        EXPECT_FALSE(QFileInfo::exists(folder(i))) << i;
    TJavaProject::SetBuildFolderParent(QString());
}

TEST(JavaBuildState, WhenABuildIsRequired)
{
    CoreFixture f;
    TJavaProject &app = f.core.Project();
    // With no App no build is required, even with debug info asked for.
    EXPECT_FALSE(app.IsBuildRequired(true)) << "no App";
    const QString main = f.MakeApp();
    EXPECT_TRUE(app.IsBuildRequired(false)) << "no bytecode";
    // The builder finishes on the event loop, so the loop runs, waiting up to 50 ms at a time,
    // until IsBuilding turns false.
    app.Build(true, false, {});
    while (f.builder.IsBuilding())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_FALSE(app.IsBuildRequired(false));
    // The test builder writes no debug file, so only a build without debug info is up to date.
    EXPECT_TRUE(app.IsBuildRequired(true)) << "no debug file";
    WriteFile(app.GetDebugFileName(), "debug");
    EXPECT_FALSE(app.IsBuildRequired(true));

    f.view.openTabs.insert(main);
    f.view.modifiedTabs.insert(main);
    EXPECT_TRUE(app.IsBuildRequired(false)) << "a modified tab";
    f.view.modifiedTabs.clear();

    WriteFile(app.GetBinaryFileName(), "changed on disk");
    // The .bin is rewritten after the build and given the debug file's time, so it is not older
    // than the debug file, yet it still counts as changed.
    SetModificationTime(app.GetBinaryFileName(), QFileInfo(app.GetDebugFileName()).lastModified());
    EXPECT_TRUE(app.IsBuildRequired(true)) << ".bin changed on disk";

    // A source saved right after the build (same second) is newer.
    WriteFile(main, "class Main { int x; }");
    SetModificationTime(main, QFileInfo(app.GetBinaryFileName()).lastModified().addMSecs(300));
    EXPECT_TRUE(app.IsBuildRequired(false));

    // Without the build folder there is nothing to debug, and the user is told to compile.
    QDir(app.GetTempFolder()).removeRecursively();
    EXPECT_FALSE(app.IsReadyForDebugging());
    EXPECT_EQ(f.user.texts.last(), QString("Unable to load bytecode file\fPlease compile the Java App."));
}

TEST(JavaBuildQuestion, AnswersAndCodes)
{
    // The answers feed the user in order, and code is what AskBuildBeforeProjectWrite returns.
    // binaryKept tells whether bytecode remains afterwards, and builds how many builds ran.
    struct Case {
        const char *what;
        std::deque<int> answers;
        bool succeed;
        bool withNote, quiet;
        int code;
        bool binaryKept;
        int builds;
    };
    // Built 2, failed 1, cancelled or a clicked link 5, and no 0. A failed build and a no from the
    // save both leave no bytecode. The answer 0 stands for a remembered yes.
    const Case cases[] = {
        {"yes builds", {IDYES}, true, false, false, 2, true, 1},
        {"remembered yes builds", {0}, true, false, false, 2, true, 1},
        {"failed build", {IDYES}, false, false, false, 1, false, 1},
        {"cancel", {IDCANCEL}, true, false, false, 5, true, 0},
        {"no from the write action", {IDNO}, true, false, false, 0, true, 0},
        {"no from the save", {IDNO}, true, true, true, 0, false, 0},
        {"a clicked link", {IDLINK}, true, false, false, 5, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CoreFixture f;
        f.MakeApp();
        f.LoadBytecode(100);
        // The source is dated a minute ahead, so it is newer than the loaded bytecode and a build
        // is needed.
        WriteFile(f.folder + "/Main.java", "class Main { /* newer */ }");
        SetModificationTime(f.folder + "/Main.java", QDateTime::currentDateTime().addSecs(60));
        f.builder.succeed = c.succeed;
        f.user.answers = c.answers;
        EXPECT_EQ(f.core.AskBuildBeforeProjectWrite(c.withNote, c.quiet), c.code);
        EXPECT_EQ(f.builder.builds, c.builds);
        EXPECT_EQ(f.core.HasJavaBytecode(), c.binaryKept);
        ASSERT_FALSE(f.user.keys.isEmpty());
        // Every case asks, or reads a remembered answer, under this one key.
        EXPECT_EQ(f.user.keys.first(), QString("AskForCompilationOnProjectWrite"));
        if (c.code == 1) {
            EXPECT_EQ(f.user.texts.last(), QString("Java Binary build failed\fThere were compile errors."));
        }
    }

    CoreFixture upToDate;
    EXPECT_EQ(upToDate.core.AskBuildBeforeProjectWrite(false, false), 4) << "no App";
    upToDate.MakeApp();
    upToDate.LoadBytecode(100);
    // built.bin is dated two minutes ahead and loaded again, so the bytecode is newer than the
    // source: 3, and nothing is asked.
    SetModificationTime(upToDate.folder + "/built.bin", QDateTime::currentDateTime().addSecs(120));
    upToDate.core.Binaries().At(0).LoadBytecodeFile(upToDate.folder + "/built.bin", true);
    EXPECT_EQ(upToDate.core.AskBuildBeforeProjectWrite(false, false), 3);
    EXPECT_TRUE(upToDate.user.texts.isEmpty());

    CoreFixture noCompiler;
    // With no builder a yes still fails, with code 1 and the build's own message.
    noCompiler.core.Project().SetBuilder(nullptr);
    noCompiler.MakeApp();
    noCompiler.user.answers = {IDYES};
    EXPECT_EQ(noCompiler.core.AskBuildBeforeProjectWrite(false, false), 1);
    EXPECT_EQ(noCompiler.user.texts.last(), QString("Java Binary build failed\fTJavaProject::Build() - no Java compiler"));
}
