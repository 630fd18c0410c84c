/*
 * Drives TSharedMailslot through real sockets and peer processes: each fixture test opens a
 * listener named TestLoader, starts TSlotPeer processes that join a per-test group and reply to
 * that listener, and checks what arrives and what the group's shared table holds. The table is
 * read raw as little-endian 32-bit words, with the owner slot at offset 0 and the id for slot n at
 * offset 4 × (n + 1). Other tests send hand-built datagrams straight to the listener's socket and
 * check which socket folders, names and runtime folders are refused.
 */
#include "platform/SharedMailslot.h"
#include "tests/platform/SlotPeerProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class SharedMailslotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once before any test, so every mailslot in this process sees the same scope; the
        // pid in the value makes it differ from one test process to the next.
        qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("pt") + QByteArray::number(::getpid()));
    }
    void SetUp() override
    {
        // counter_ only grows, so each test uses its own group name: G1, G2 and so on.
        group_ = QStringLiteral("G%1").arg(++counter_);
        ASSERT_TRUE(loader_.Open(true, QStringLiteral("TestLoader")));
    }
    void TearDown() override
    {
        loader_.Close();
        TSharedMailslot::RemoveGroupTable(group_);
    }

    // The tick comes back as the value in each of that peer's replies, which is how the tests tell
    // members apart; ticks 101 and 102 give the map {101:1, 102:1}.
    QStringList PeerArgs(uint32_t tick) const
    {
        return {"--group", group_, "--reply-to", "TestLoader", "--tick", QString::number(tick)};
    }

    // Collects the records that reach the test's listener within ms.
    std::vector<slot_message_t> Collect(int ms)
    {
        std::vector<slot_message_t> got;
        // Unsigned subtraction keeps the elapsed time right even if the tick wraps between
        // readings.
        const uint32_t start = TSharedMailslot::MonotonicTick();
        while (TSharedMailslot::MonotonicTick() - start < static_cast<uint32_t>(ms)) {
            // Waits at most 20 ms for data, so the loop neither spins nor overruns the window by
            // much.
            pollfd p{loader_.SocketDescriptor(), POLLIN, 0};
            ::poll(&p, 1, 20);
            const slot_message_t *m = nullptr;
            int remaining = 0;
            // Keeps reading while a call succeeds and reports a record or a nonzero remaining
            // count; a null record with something remaining is skipped, not taken as the end.
            while (loader_.ReadSlotMessage(m, remaining) && (m || remaining)) {
                if (m)
                    got.push_back(*m);
            }
        }
        return got;
    }

    // Counts replies per value, so a member answering twice would show up as 2.
    std::map<uint32_t, int> RepliesByValue(int ms)
    {
        std::map<uint32_t, int> byValue;
        for (const auto &m : Collect(ms))
            ++byValue[m.value];
        return byValue;
    }

    // A fresh sender for each query; target 0 reaches every member and a pid only that member, as
    // the first test checks.
    bool Query(uint32_t target = 0)
    {
        TSharedMailslot sender;
        return sender.SendSlotMessage(sm_query, target, 0, QString(), group_);
    }

    static int counter_;
    QString group_;
    TSharedMailslot loader_;
};
int SharedMailslotTest::counter_ = 0;

TEST_F(SharedMailslotTest, QueryReachesEveryMemberOnceAndTheTableKeepsItsLayout)
{
    TSlotPeer a, b;
    ASSERT_TRUE(a.Start(PeerArgs(101)));
    ASSERT_TRUE(b.Start(PeerArgs(102)));
    // Slots are given in join order, starting at 1.
    EXPECT_EQ(a.slot, 1);
    EXPECT_EQ(b.slot, 2);

    const QByteArray table = TSharedMailslot::ReadGroupTable(group_);
    // The table is 256 bytes; the entry for slot n sits at offset 4 × (n + 1), so slot 2 is at 12.
    ASSERT_EQ(table.size(), 256);
    auto u32 = [&](int offset) { return qFromLittleEndian<uint32_t>(table.constData() + offset); };
    EXPECT_EQ(u32(0), 1u);      // owner slot
    EXPECT_EQ(u32(4), 0u);      // slot 0 is never used
    EXPECT_EQ(u32(8), a.pid);   // a single-threaded peer's thread id is its pid
    EXPECT_EQ(u32(12), b.pid);
    // There is no third member, so slot 3's word is zero.
    EXPECT_EQ(u32(16), 0u);

    ASSERT_TRUE(Query());
    const auto replies = RepliesByValue(400);
    // Each member answers exactly once.
    EXPECT_EQ(replies, (std::map<uint32_t, int>{{101, 1}, {102, 1}}));

    // Addressed to one member's pid: only that one answers.
    ASSERT_TRUE(Query(b.pid));
    EXPECT_EQ(RepliesByValue(300), (std::map<uint32_t, int>{{102, 1}}));
    // Addressed to nobody that exists: no answer.
    ASSERT_TRUE(Query(1));
    EXPECT_TRUE(RepliesByValue(200).empty());
}

TEST_F(SharedMailslotTest, RepliesCarryTheSendersPidFromTheKernel)
{
    TSlotPeer a;
    ASSERT_TRUE(a.Start(PeerArgs(7)));
    ASSERT_TRUE(Query());
    const auto got = Collect(300);
    ASSERT_EQ(got.size(), 1u);
    // The sender field equals the peer's pid, and the reply to a query has type sm_idle.
    EXPECT_EQ(got[0].sender, a.pid);
    EXPECT_EQ(got[0].type, sm_idle);
}

TEST_F(SharedMailslotTest, KilledMembersAreReclaimedAndTheOwnerPassesOn)
{
    TSlotPeer a, b, c;
    ASSERT_TRUE(a.Start(PeerArgs(1)));
    ASSERT_TRUE(b.Start(PeerArgs(2)));
    ASSERT_TRUE(c.Start(PeerArgs(3)));
    const QString dir = TSharedMailslot::SocketDirectory();
    const QString bSocket = dir + "/" + TSharedMailslot::MemberName(group_, b.pid);
    ASSERT_TRUE(QFile::exists(bSocket));
    b.Kill();
    EXPECT_TRUE(QFile::exists(bSocket)); // left behind

    // The next join reclaims slot 2.
    TSlotPeer d;
    // Slot 2 was freed by the killed b; d's join takes it and removes b's leftover socket file.
    ASSERT_TRUE(d.Start(PeerArgs(4)));
    EXPECT_EQ(d.slot, 2);
    EXPECT_FALSE(QFile::exists(bSocket));
    ASSERT_TRUE(Query());
    EXPECT_EQ(RepliesByValue(400), (std::map<uint32_t, int>{{1, 1}, {3, 1}, {4, 1}}));

    // The owner dies: the next send clears it and the owner field moves to
    // the lowest remaining slot.
    a.Kill();
    // This send finds slot 1's process gone, clears its entry and moves the owner field to slot 2,
    // now d's and the lowest still taken.
    ASSERT_TRUE(Query());
    EXPECT_EQ(RepliesByValue(400), (std::map<uint32_t, int>{{3, 1}, {4, 1}}));
    const QByteArray table = TSharedMailslot::ReadGroupTable(group_);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(table.constData()), 2u);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(table.constData() + 8), 0u);

    // An orderly leave passes the owner too.
    d.Stop();
    // d held slot 2, so c in slot 3 becomes owner.
    EXPECT_EQ(qFromLittleEndian<uint32_t>(TSharedMailslot::ReadGroupTable(group_).constData()), 3u);
}

TEST_F(SharedMailslotTest, InProcessMemberOwnership)
{
    TSharedMailslot member;
    // A member inside the test process; being first, it takes slot 1 and owns the group.
    ASSERT_TRUE(member.Open(true, group_, ".", true));
    EXPECT_TRUE(member.IsGroupMember());
    EXPECT_TRUE(member.IsGroupOwner());
    EXPECT_EQ(member.OwnSlot(), 1);
    TSlotPeer other;
    ASSERT_TRUE(other.Start(PeerArgs(9)));
    EXPECT_EQ(other.slot, 2);
    // Closing clears slot 1's word at offset 8 and hands ownership to the peer in slot 2.
    ASSERT_TRUE(member.Close());
    EXPECT_FALSE(member.IsGroupMember());
    const QByteArray table = TSharedMailslot::ReadGroupTable(group_);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(table.constData()), 2u);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(table.constData() + 8), 0u);
}

TEST_F(SharedMailslotTest, WrongSizesAreDroppedAndTheNextRecordArrives)
{
    const QByteArray path = QFile::encodeName(loader_.SocketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path was zeroed by value-initialisation, so the copied path stays NUL-terminated as long
    // as it is shorter than the field.
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    struct Case { int size; };
    // Lengths other than a valid record's, including one far larger and an empty datagram; the
    // listener must drop each and keep reading.
    for (int size : {537, 535, 70000, 0}) {
        // One spare byte keeps data() pointing at memory even for the zero-length send.
        std::vector<char> bytes(static_cast<size_t>(size) + 1, 'x');
        ::sendto(fd, bytes.data(), static_cast<size_t>(size), 0, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    ::close(fd);
    TSharedMailslot sender;
    // Only this well-formed record should be collected, carrying 42 and its text.
    ASSERT_TRUE(sender.SendSlotMessage(sm_started, 0, 42, QStringLiteral("after"), "TestLoader"));
    const auto got = Collect(200);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].value, 42u);
    EXPECT_EQ(got[0].Text(), "after");
}

TEST_F(SharedMailslotTest, TextsOverTheLimitAreRefusedNotCut)
{
    TSharedMailslot sender;
    // Over-long texts make the send fail instead of being cut short.
    EXPECT_FALSE(sender.SendSlotMessage(sm_open_file, 0, 0, QString(300, 'a'), "TestLoader"));
    EXPECT_FALSE(sender.SendSlotMessage(sm_open_file, 0, 0, QString(260, 'a'), "TestLoader"));
    // 259 characters, the last outside ASCII, is accepted and arrives unchanged, while 260 is
    // refused above.
    const QString longest = QString(258, 'b') + QChar(0x00E9);
    ASSERT_TRUE(sender.SendSlotMessage(sm_open_file, 0, 0, longest, "TestLoader"));
    const auto got = Collect(200);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Text(), longest);
}

TEST_F(SharedMailslotTest, ForgedCredentialsOfAnotherUserAreDropped)
{
    // Only root may put a uid and gid other than its own into SCM_CREDENTIALS.
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can send another user's credentials";
    const QByteArray path = QFile::encodeName(loader_.SocketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    slot_message_t record{};
    record.type = sm_open_file;
    iovec iov{&record, sizeof record};
    // The control buffer is sized with CMSG_SPACE and aligned for cmsghdr, as the CMSG macros
    // require.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
    msghdr msg{};
    msg.msg_name = &address;
    msg.msg_namelen = sizeof address;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr *c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_CREDENTIALS;
    c->cmsg_len = CMSG_LEN(sizeof(ucred));
    // Own pid but uid and gid 12345, which differ from the listener's uid 0 since this branch only
    // runs as root.
    ucred forged{::getpid(), 12345, 12345};
    std::memcpy(CMSG_DATA(c), &forged, sizeof forged);
    ASSERT_EQ(::sendmsg(fd, &msg, 0), static_cast<ssize_t>(sizeof record));
    ::close(fd);
    // The forged record is dropped, and a normal send afterwards still arrives, so the listener
    // kept working.
    EXPECT_TRUE(Collect(150).empty());
    TSharedMailslot sender;
    ASSERT_TRUE(sender.SendSlotMessage(sm_started, 0, 0, QString(), "TestLoader"));
    EXPECT_EQ(Collect(150).size(), 1u);
}

TEST_F(SharedMailslotTest, UnsafeSocketFoldersAndLongPathsAreRefused)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // Restores the variable in its destructor, so the value comes back even when an ASSERT leaves
    // the test early.
    struct Restore {
        QByteArray value;
        ~Restore() { qputenv("XDG_RUNTIME_DIR", value); }
    } restore{saved};

    const QString open = vylatest::MakeScratchDir("runtime-open");
    // mkdir's mode is reduced by the umask, so chmod afterwards sets exactly 0755, a folder others
    // can read; opening must then fail and SocketDirectory must return nothing.
    ASSERT_EQ(::mkdir(QFile::encodeName(open + "/vyla").constData(), 0700), 0);
    ::chmod(QFile::encodeName(open + "/vyla").constData(), 0755);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open));
    TSharedMailslot a;
    EXPECT_FALSE(a.Open(true, "Somebody"));
    EXPECT_TRUE(TSharedMailslot::SocketDirectory().isEmpty());

    const QString linked = vylatest::MakeScratchDir("runtime-link");
    const QString real = vylatest::MakeScratchDir("runtime-real");
    ::chmod(QFile::encodeName(real).constData(), 0700);
    // Here vyla is a symbolic link to a private folder; the link itself is refused.
    ASSERT_TRUE(QFile::link(real, linked + "/vyla"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(linked));
    TSharedMailslot b;
    EXPECT_FALSE(b.Open(true, "Somebody"));

    qputenv("XDG_RUNTIME_DIR", saved);
    TSharedMailslot c;
    // A 200-character name makes a socket path longer than sun_path can hold; the open fails and
    // leaves the mailslot closed.
    EXPECT_FALSE(c.Open(true, QString(200, 'n')));
    EXPECT_FALSE(c.IsOpen());
    // A created folder is private.
    const QString fresh = vylatest::MakeScratchDir("runtime-fresh");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(fresh));
    // A vyla folder that does not exist yet is created with mode 0700.
    const QString dir = TSharedMailslot::SocketDirectory();
    ASSERT_FALSE(dir.isEmpty());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SharedMailslotTest, SecondListenerOfOneNameFailsAndAStaleSocketIsReplaced)
{
    TSharedMailslot second;
    // TestLoader is already bound by the fixture's listener.
    EXPECT_FALSE(second.Open(true, "TestLoader"));
    // A socket file whose owner has gone does not block the name.
    const QString dir = TSharedMailslot::SocketDirectory();
    const QByteArray stale = QFile::encodeName(dir + "/Stale");
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, stale.constData(), static_cast<size_t>(stale.size()));
    // Binding creates the socket file; closing leaves it behind with nobody listening.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    TSharedMailslot third;
    EXPECT_TRUE(third.Open(true, "Stale"));
    // A send to a name nobody listens to fails.
    TSharedMailslot sender;
    // With no socket of that name, the send reports failure.
    EXPECT_FALSE(sender.SendSlotMessage(sm_query, 0, 0, QString(), "Nobody"));
}

} // namespace

namespace {

bool TableExists(const QString &group)
{
    // The name is appended without a separator, so it carries its own leading slash, as POSIX
    // shared memory names do.
    return QFile::exists("/dev/shm" + TSharedMailslot::GroupTableName(group));
}

unsigned Mode(const QString &path)
{
    struct stat st;
    // lstat so a symbolic link reports its own mode; 0 on failure, which no expected mode equals.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

} // namespace

// The last member to leave removes the group's table and lock file; a
// member killed with -9 is counted out by the next one that leaves, and a
// new member makes both anew, private to the user.
TEST_F(SharedMailslotTest, TheLastMemberToLeaveRemovesTableAndLockFile)
{
    // The group's lock file sits beside the sockets, named after the group.
    const QString lock = TSharedMailslot::SocketDirectory() + "/" + group_ + ".lock";
    {
        TSharedMailslot member;
        ASSERT_TRUE(member.Open(true, group_, ".", true));
        TSlotPeer peer;
        ASSERT_TRUE(peer.Start(PeerArgs(1)));
        // Closing one member leaves table and lock file in place while the peer remains.
        EXPECT_TRUE(member.Close());
        EXPECT_TRUE(TableExists(group_));
        EXPECT_TRUE(QFile::exists(lock));
        peer.Stop();
        EXPECT_FALSE(TableExists(group_));
        EXPECT_FALSE(QFile::exists(lock));
    }
    TSlotPeer killed;
    ASSERT_TRUE(killed.Start(PeerArgs(2)));
    // Killed with no chance to leave, so its table stays.
    killed.Kill();
    EXPECT_TRUE(TableExists(group_));
    TSharedMailslot member;
    ASSERT_TRUE(member.Open(true, group_, ".", true));
    // The killed peer is counted out: the new member gets slot 1, not 2.
    EXPECT_EQ(member.OwnSlot(), 1);
    EXPECT_EQ(Mode("/dev/shm" + TSharedMailslot::GroupTableName(group_)), 0600u);
    EXPECT_EQ(Mode(lock), 0600u);
    EXPECT_TRUE(member.Close());
    EXPECT_FALSE(TableExists(group_));
    EXPECT_FALSE(QFile::exists(lock));
    // QDir::System is needed to list sockets; nothing named after the group may remain.
    EXPECT_EQ(QDir(TSharedMailslot::SocketDirectory()).entryList({group_ + "*"}, QDir::AllEntries | QDir::System),
              QStringList());
}

// Without XDG_RUNTIME_DIR the program takes the folder Qt would take, made
// private, so Qt finds it set and says nothing; a folder there that belongs
// to nobody's private use is not taken.
TEST(RuntimeDirectory, WithoutXdgRuntimeDirTheProgramAndQtShareOnePrivateFolder)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray tmp = qgetenv("TMPDIR");
    const QString scratch = vylatest::MakeScratchDir("runtime-parent");
    // TMPDIR points into a scratch folder so the chosen runtime folder lands there.
    qputenv("TMPDIR", QFile::encodeName(scratch));
    qunsetenv("XDG_RUNTIME_DIR");

    TSharedMailslot::PrepareRuntimeDirectory();
    const QString chosen = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    EXPECT_TRUE(chosen.startsWith(scratch + "/runtime-")) << chosen.toStdString();
    EXPECT_EQ(Mode(chosen), 0700u);
    EXPECT_EQ(TSharedMailslot::SocketDirectory(), chosen + "/vyla");
    // static because a lambda passed to qInstallMessageHandler must not capture; only a
    // captureless lambda converts to the required function pointer.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { warnings << text; });
    // Qt resolves its runtime location to the chosen folder, and the handler must catch no warning
    // while it does.
    EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), chosen);
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, QStringList());

    // A folder of the wrong mode is left alone and not taken.
    qunsetenv("XDG_RUNTIME_DIR");
    // With mode 0755 the folder is no longer private, so it is not taken, XDG_RUNTIME_DIR stays
    // unset, and SocketDirectory reports an error through its out-parameter.
    ASSERT_EQ(::chmod(QFile::encodeName(chosen).constData(), 0755), 0);
    TSharedMailslot::PrepareRuntimeDirectory();
    EXPECT_TRUE(qgetenv("XDG_RUNTIME_DIR").isEmpty());
    QString error;
    EXPECT_TRUE(TSharedMailslot::SocketDirectory(&error).isEmpty());
    EXPECT_FALSE(error.isEmpty());

    // Puts both variables back so later tests see the original environment.
    qputenv("XDG_RUNTIME_DIR", runtime);
    if (tmp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmp);
}
