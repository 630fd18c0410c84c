// The tool runner with a real child process: output lines as they come,
// a line without its end passed on, marked partial, while the tool waits.
#include "WaitUntil.h"
#include "java/build/ToolRunner.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(ToolRunner, ALineWithoutItsEndIsPassedOnWhileTheToolWaits)
{
    const QString flag = vylatest::MakeScratchDir("tool-runner") + "/go";
    // Prints a prompt, waits for the test, then ends its line and prints a
    // last one without an end.
    const QString script = QStringLiteral("printf 'Working...'; while [ ! -e \"$0\" ]; do sleep 0.01; done; "
                                          "printf ' done\\nfirst\\nlast'");
    TToolRunner runner;
    QStringList seen;
    int exitCode = -1;
    // A partial line is marked "~", each for the next line to replace.
    runner.OnNewLine = [&](const QString &line, bool partial) { seen << (partial ? "~" + line : line); };
    runner.OnTerminated = [&](int code) { exitCode = code; };
    ASSERT_TRUE(runner.Execute("/bin/sh", {"-c", script, flag}, QString()));
    ASSERT_TRUE(vylatest::WaitUntil([&] { return !seen.isEmpty(); }, 30000));
    EXPECT_TRUE(runner.IsRunning()) << "shown before the tool ends";
    EXPECT_EQ(seen, QStringList{"~Working..."});
    EXPECT_TRUE(runner.Lines().isEmpty()) << "no whole line yet";

    QFile(flag).open(QIODevice::WriteOnly);
    ASSERT_TRUE(vylatest::WaitUntil([&] { return !runner.IsRunning(); }, 30000));
    EXPECT_EQ(exitCode, 0);
    // The whole line follows its partial form; the last line, without an
    // end, comes whole when the tool ends.
    EXPECT_EQ(seen, (QStringList{"~Working...", "Working... done", "first", "last"}));
    EXPECT_EQ(runner.Lines(), (QStringList{"Working... done", "first", "last"}));
}
