// A help topic shown in the help window (page address, containment check,
// window and page), against QTextBrowser::setSource of the same file in the
// same run. Aim: within 1.5 times the peer.
// Run: build/bench/bench_help_topic
#include "ui/help/Help.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>

namespace {

// A help folder with contents and one topic page of a realistic size.
struct THelpFolder {
    QTemporaryDir dir;
    QString root;
    QString page;
    THelpFolder()
    {
        root = dir.path() + "/Help";
        QDir().mkpath(root);
        QFile index(root + "/index.htm");
        index.open(QIODevice::WriteOnly);
        index.write("<html><head><title>Contents</title></head><body><h1>Contents</h1></body></html>");
        QByteArray body = "<html><head><title>Graphics</title></head><body><h1>Graphics</h1>";
        for (int i = 0; i < 60; ++i)
            body += "<p>The Graphics page holds the project's pictures; <a href=\"index.htm\">contents</a>.</p>";
        body += "</body></html>";
        page = root + "/HlpGraphics.htm";
        QFile file(page);
        file.open(QIODevice::WriteOnly);
        file.write(body);
    }
};

THelpFolder &Folder()
{
    static THelpFolder folder;
    return folder;
}

void ShowTopicToPageShown(benchmark::State &state)
{
    THelp help(Folder().root);
    bool flip = false;
    for (auto _ : state) {
        // Alternating topics, so that every round loads a page.
        flip = !flip;
        help.ShowTopic(flip ? 1 : 0, flip ? QStringLiteral("Graphics") : QStringLiteral("index"), false);
        benchmark::DoNotOptimize(help.Window()->Browser()->document());
    }
}
BENCHMARK(ShowTopicToPageShown)->Unit(benchmark::kMicrosecond)->UseRealTime();

void PeerSetSourceOfTheSameFile(benchmark::State &state)
{
    QTextBrowser browser;
    browser.show();
    const QUrl page = QUrl::fromLocalFile(Folder().page);
    const QUrl index = QUrl::fromLocalFile(Folder().root + "/index.htm");
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        browser.setSource(flip ? page : index);
        benchmark::DoNotOptimize(browser.document());
    }
}
BENCHMARK(PeerSetSourceOfTheSameFile)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
