/*
 * Runs the built VylaVersion program with a chosen argv[0] and PATH and checks its output. It
 * prints "Vyla Version is " plus the build's version when it can find its own file from that name,
 * either directly or along PATH. Otherwise it prints "unknown.", and it exits 0 in both cases.
 * ReadFixedFileVersion must read the four version numbers back from the built file and fail for
 * /bin/sh or a null path.
 */
#include "version/VersionReporter.h"
#include "tests/support/TestEnvironment.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

QString Reporter() { return vylatest::ProgramDir() + "/VylaVersion"; }

// Runs the reporter through the shell with the given first argument and PATH.
QByteArray RunReporter(const QString &argv0, const QString &path, int &exitCode)
{
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", path);
    proc.setProcessEnvironment(env);
    // "run" becomes $0, argv0 becomes $1 and the program path becomes $2; exec -a starts $2 with
    // $1 as its argv[0], so the program sees the chosen name rather than its real path.
    proc.start("/bin/bash", {"-c", "exec -a \"$1\" \"$2\"", "run", argv0, Reporter()});
    EXPECT_TRUE(proc.waitForFinished(30000));
    exitCode = proc.exitCode();
    return proc.readAllStandardOutput();
}

} // namespace

TEST(VersionReporter, PrintsTheVersionTheBuildGaveIt)
{
    int exitCode = -1;
    QByteArray expected = QByteArray("Vyla Version is ") + VYLA_PRODUCT_VERSION;
    EXPECT_EQ(RunReporter(Reporter(), "/usr/bin:/bin", exitCode), expected);
    EXPECT_EQ(exitCode, 0);
    // A bare name is looked up along PATH.
    EXPECT_EQ(RunReporter("VylaVersion", "/usr/bin:" + vylatest::ProgramDir(), exitCode), expected);
    EXPECT_EQ(exitCode, 0);
}

TEST(VersionReporter, UnknownWhenItsOwnFileCannotBeFound)
{
    int exitCode = -1;
    // A bare name whose PATH lacks the program folder cannot be resolved, and neither can an
    // absolute path to no file.
    EXPECT_EQ(RunReporter("VylaVersion", "/usr/bin:/bin", exitCode), "Vyla Version is unknown.");
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(RunReporter("/no/such/VylaVersion", "/usr/bin:/bin", exitCode), "Vyla Version is unknown.");
    EXPECT_EQ(exitCode, 0);
}

TEST(VersionReporter, ReadsTheFixedNumbersOfAFile)
{
    int n[4] = {0, 0, 0, 0};
    ASSERT_TRUE(ReadFixedFileVersion(Reporter().toLocal8Bit().constData(), n[0], n[1], n[2], n[3]));
    // The four numbers joined with dots must equal the version string the build passed in.
    EXPECT_EQ(QString("%1.%2.%3.%4").arg(n[0]).arg(n[1]).arg(n[2]).arg(n[3]), VYLA_PRODUCT_VERSION);
    EXPECT_FALSE(ReadFixedFileVersion("/bin/sh", n[0], n[1], n[2], n[3]));
    EXPECT_FALSE(ReadFixedFileVersion(nullptr, n[0], n[1], n[2], n[3]));
}
