/*
 * Writes a 20-class Java App (Main and Part1 to Part19) into a folder, builds a javac argument
 * list against the class library's java.jar, runs javac, and measures the CPU time of child
 * processes. The benchmarks call WriteApp, then JavacArguments on its paths, then RunJavac,
 * wrapping RunJavac in ChildCpuMs when javac's time is wanted.
 */
#pragma once
// A 20-class Java App written into a temporary folder, and javac run on it
// against the built class library; shared by the Java benchmarks.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace javabench {

inline QString LibFolder()
{
    // Uses VYLA_PROGRAM_DIR if it is set, else the build-time VYLA_BIN_DIR; cleanPath drops any
    // trailing slash before "/JavaLib/Lib/" is added.
    const QString program = qEnvironmentVariable("VYLA_PROGRAM_DIR", QStringLiteral(VYLA_BIN_DIR));
    return QDir::cleanPath(program) + "/JavaLib/Lib/";
}

// Writes the sources; returns their paths.
inline QStringList WriteApp(const QString &folder)
{
    QStringList files;
    for (int i = 0; i < 20; ++i) {
        const QString name = i == 0 ? QStringLiteral("Main") : QString("Part%1").arg(i);
        QString body = "public class " + name + " {\n";
        body += QString("    static int counter = %1;\n    String label = \"part %1\";\n").arg(i);
        body += "    int step(int v) {\n        switch (v % 4) { case 0: return v + 1; case 1: return v * 3; case 2: return v - 7; default: return v; }\n    }\n";
        body += "    String describe(int v) {\n        StringBuilder b = new StringBuilder(label);\n        for (int k = 0; k < v; k++) b.append(k).append(',');\n        return b.toString();\n    }\n";
        // Only Main gets a main method, which calls step and describe on each of Part1 to Part19.
        if (i == 0) {
            body += "    public static void main(String[] args) {\n        int total = 0;\n";
            for (int k = 1; k < 20; ++k)
                body += QString("        total += new Part%1().step(total);\n        System.out.println(new Part%1().describe(3));\n").arg(k);
            body += "        System.out.println(\"total \" + total);\n    }\n";
        }
        body += "}\n";
        const QString path = folder + "/" + name + ".java";
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(body.toUtf8());
        files << path;
    }
    return files;
}

inline QStringList JavacArguments(const QString &binFolder, const QStringList &sources, bool verbose)
{
    // -g keeps debug info; -Xlint:-options silences the warnings about the options, such as
    // -source 8.
    QStringList args = {"-g", "-encoding", "UTF-8", "-d", binFolder, "-source", "8", "-target", "8", "-Xlint:-options",
                        "-proc:none", "-bootclasspath", LibFolder() + "java.jar"};
    if (verbose)
        args << "-verbose";
    return args + sources;
}

// Runs javac; its merged output.
inline QByteArray RunJavac(const QStringList &args)
{
    QProcess javac;
    javac.setProcessChannelMode(QProcess::MergedChannels);
    javac.start(QStringLiteral("javac"), args);
    // No time limit; the merged channels put javac's errors into the returned text as well.
    javac.waitForFinished(-1);
    return javac.readAll();
}

// The CPU time of the child processes that ended during f.
template <class F>
double ChildCpuMs(F &&f)
{
    rusage a{}, b{};
    // RUSAGE_CHILDREN counts only children that ended and were waited for, so f must wait for its
    // processes, as RunJavac does; user and system time are both summed.
    getrusage(RUSAGE_CHILDREN, &a);
    f();
    getrusage(RUSAGE_CHILDREN, &b);
    auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(b.ru_utime) - ms(a.ru_utime) + ms(b.ru_stime) - ms(a.ru_stime);
}

} // namespace javabench
