// From starting VylaStudio (offscreen) to its window being up and started:
// the first query it answers "idle" marks the end of its deferred start.
#include "platform/SharedMailslot.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <poll.h>
#include <unistd.h>

namespace {

QString ProgramFolder()
{
    const QByteArray dir = qgetenv("VYLA_PROGRAM_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() + "/../bin" : QString::fromLocal8Bit(dir);
}

void StartToStarted(benchmark::State &state)
{
    QTemporaryDir runtime, config;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("benchstart") + QByteArray::number(::getpid()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TSharedMailslot listener;
    listener.Open(true, "VylaLoader");
    TSharedMailslot sender;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess program;
        program.start(ProgramFolder() + "/VylaStudio", {});
        bool started = false;
        while (!started && timer.elapsed() < 20000) {
            sender.SendSlotMessage(sm_query, 0, 0, QString(), "VylaStudio");
            pollfd p{listener.SocketDescriptor(), POLLIN, 0};
            ::poll(&p, 1, 10);
            const slot_message_t *m = nullptr;
            int remaining = 0;
            while (listener.ReadSlotMessage(m, remaining) && (m || remaining)) {
                if (m && m->type == sm_idle)
                    started = true;
            }
        }
        state.SetIterationTime(timer.elapsed() / 1000.0);
        program.kill();
        program.waitForFinished(5000);
        if (!started)
            state.SkipWithError("the main program did not report started");
    }
    TSharedMailslot::RemoveGroupTable("VylaStudio");
}
BENCHMARK(StartToStarted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
