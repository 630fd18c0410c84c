// The 536-byte record's round trip between two processes over the loader
// messaging, beside a bare Unix-datagram ping-pong; and a query answered by
// three group members.
#include "platform/SharedMailslot.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Points the runtime folder and mailslot scope at this process alone; the static folder lives
// until exit, and forked children inherit both variables.
void Prepare()
{
    static QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("bench") + QByteArray::number(::getpid()));
}

// Reads a queued record first and polls only when none is there; false means the poll timed out or
// failed, and each poll restarts the full timeout.
bool WaitRecord(TSharedMailslot &listener, slot_message_t &out, int timeoutMs)
{
    for (;;) {
        const slot_message_t *m = nullptr;
        int remaining = 0;
        if (listener.ReadSlotMessage(m, remaining) && m) {
            out = *m;
            return true;
        }
        pollfd p{listener.SocketDescriptor(), POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
    }
}

// A child that answers every record on "name" by sending it back to "reply".
pid_t StartEcho(const QString &name, const QString &reply, bool group)
{
    // The parent returns the child's pid; the child never returns from here, exiting with 2 if it
    // cannot open its slot and otherwise looping until killed.
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    TSharedMailslot listener;
    if (!(group ? listener.Open(true, name, ".", true) : listener.Open(true, name)))
        ::_exit(2);
    TSharedMailslot sender;
    slot_message_t m;
    for (;;) {
        // A query is answered with sm_idle, every other record goes back with its own type and
        // value; a 10 s wait without a record simply loops.
        if (WaitRecord(listener, m, 10000))
            sender.SendSlotMessage(m.type == sm_query ? sm_idle : m.type, 0, m.value, QString(), reply);
    }
}

// SIGKILL, then waitpid reaps the child so none is left behind.
void Stop(pid_t pid)
{
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

void RecordRoundTrip(benchmark::State &state)
{
    Prepare();
    TSharedMailslot listener;
    // The listener is opened before the echo starts so the first reply has a slot to reach.
    listener.Open(true, "BenchMain");
    const pid_t echo = StartEcho("BenchEcho", "BenchMain", false);
    ::usleep(100000);
    TSharedMailslot sender;
    slot_message_t m;
    for (auto _ : state) {
        sender.SendSlotMessage(sm_to_front, 0, 1, QString(), "BenchEcho");
        if (!WaitRecord(listener, m, 1000))
            state.SkipWithError("no answer");
    }
    Stop(echo);
}
BENCHMARK(RecordRoundTrip)->UseRealTime();

void BareDatagramPingPong(benchmark::State &state)
{
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_DGRAM, 0, fds);
    const pid_t pid = ::fork();
    // The child echoes each datagram and exits when recv returns 0 or an error.
    if (pid == 0) {
        char buf[536];
        for (;;) {
            const ssize_t n = ::recv(fds[1], buf, sizeof buf, 0);
            if (n <= 0)
                ::_exit(0);
            ::send(fds[1], buf, static_cast<size_t>(n), 0);
        }
    }
    char buf[536] = {};
    for (auto _ : state) {
        ::send(fds[0], buf, sizeof buf, 0);
        ::recv(fds[0], buf, sizeof buf, 0);
    }
    Stop(pid);
    ::close(fds[0]);
    ::close(fds[1]);
}
BENCHMARK(BareDatagramPingPong)->UseRealTime();

void QueryAnsweredByThree(benchmark::State &state)
{
    Prepare();
    TSharedMailslot listener;
    listener.Open(true, "BenchLoader");
    pid_t members[3];
    for (pid_t &p : members)
        p = StartEcho("BenchGroup", "BenchLoader", true);
    ::usleep(200000);
    TSharedMailslot sender;
    slot_message_t m;
    for (auto _ : state) {
        sender.SendSlotMessage(sm_query, 0, 0, QString(), "BenchGroup");
        // One query must bring three replies, one per member, before the next query is sent.
        for (int i = 0; i < 3; ++i) {
            if (!WaitRecord(listener, m, 1000))
                state.SkipWithError("a member did not answer");
        }
    }
    for (pid_t p : members)
        Stop(p);
    // Removed only after every member has been killed.
    TSharedMailslot::RemoveGroupTable("BenchGroup");
}
BENCHMARK(QueryAnsweredByThree)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
