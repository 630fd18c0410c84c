// Search in files over 1000 generated Java files (50 MB): the folder listed
// and each file read and searched for a word, with the result text, its
// references and marks made, against grep -rn run as a process over the
// same folder in the same run. Wall time on both sides (grep's time is not
// this process's). Aim: within 3 times.
#include "bench/support/PairedTiming.h"
#include "java/editor/text/SearchInFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>

namespace {

constexpr int kFiles = 1000;
constexpr int kFileBytes = 50 * 1024;

// Java-like lines; one line in 40 holds the word searched for.
void WriteFiles(const QString &folder)
{
    for (int f = 0; f < kFiles; ++f) {
        QByteArray text = "package app.gen;\n\npublic class Gen" + QByteArray::number(f) + " {\n";
        int line = 0;
        while (text.size() < kFileBytes) {
            if (++line % 40 == 0)
                text += "        int needle = value" + QByteArray::number(line) + " + counter;\n";
            else
                text += "        total = total + compute(" + QByteArray::number(line) + ", factor, offset);\n";
        }
        text += "}\n";
        QFile file(QStringLiteral("%1/sub%2/Gen%3.java").arg(folder).arg(f % 10).arg(f));
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }
}

template <class F>
double WallMs(F &&f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_SearchInFilesAgainstGrep(benchmark::State &state)
{
    QTemporaryDir dir;
    WriteFiles(dir.path());
    int matches = 0, grepLines = 0;
    auto search = [&] {
        QStringList files;
        ListJavaFolder(dir.path(), true, files);
        TFindOptions options;
        options.text = QStringLiteral("needle");
        options.matchCase = true;
        TSearchInFiles run(options);
        for (const QString &file : files)
            run.AddFile(file);
        run.Finish(false);
        matches = run.MatchCount();
    };
    auto grep = [&] {
        QProcess process;
        process.start(QStringLiteral("grep"), {QStringLiteral("-rn"), QStringLiteral("--include=*.java"),
                                              QStringLiteral("needle"), dir.path()});
        process.waitForFinished(600000);
        grepLines = int(process.readAllStandardOutput().count('\n'));
    };
    for (auto _ : state) {
        search();
        grep();
        std::vector<double> path, reference;
        for (int i = 0; i < 5; ++i) {
            path.push_back(WallMs(search));
            reference.push_back(WallMs(grep));
        }
        const vyla_bench::TPairedMedians m{vyla_bench::MedianOf(path), vyla_bench::MedianOf(reference)};
        vyla_bench::Report(state, m, "search");
        state.counters["matches"] = matches;
        state.counters["grep_lines"] = grepLines;
    }
    if (matches != grepLines)
        state.SkipWithError("the search and grep found different numbers of lines");
}

} // namespace

BENCHMARK(BM_SearchInFilesAgainstGrep)->Iterations(1)->Unit(benchmark::kMillisecond);
