#pragma once
// .debug archives made by the tests: written with libzip or with the zip
// command from class texts in the linker's ini notation.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace debuginfotest {

struct ArchiveEntry {
    QByteArray name; // "app/Main"
    QByteArray text;
};

enum class Packing { Stored, Deflated };

// Writes the entries in order with libzip; false when it cannot.
inline bool WriteZip(const QString &path, const std::vector<ArchiveEntry> &entries, Packing packing = Packing::Deflated)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const ArchiveEntry &e : entries) {
        zip_source_t *source = zip_source_buffer(archive, e.text.constData(), zip_uint64_t(e.text.size()), 0);
        const zip_int64_t index = source ? zip_file_add(archive, e.name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), packing == Packing::Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    return zip_close(archive) == 0;
}

// Writes the entries as files below a scratch folder and packs them with the
// zip command in the same order (no folder entries); false when it fails.
inline bool ZipWithCommand(const QString &path, const QString &scratch, const std::vector<ArchiveEntry> &entries,
                           Packing packing)
{
    QStringList names;
    for (const ArchiveEntry &e : entries) {
        const QString name = QString::fromUtf8(e.name);
        QDir(scratch).mkpath(QFileInfo(scratch + "/" + name).path());
        QFile file(scratch + "/" + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(e.text) != e.text.size())
            return false;
        names << name;
    }
    QProcess zip;
    zip.setWorkingDirectory(scratch);
    zip.setProcessChannelMode(QProcess::MergedChannels);
    zip.start("zip", QStringList{"-q", "-X", "-D", packing == Packing::Stored ? "-0" : "-9", path} + names);
    return zip.waitForFinished(120000) && zip.exitStatus() == QProcess::NormalExit && zip.exitCode() == 0;
}

// Every file and folder below `folder` with size and modification time, so
// that a listing taken later shows any file written, replaced or deleted.
inline QStringList Listing(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        out << QString("%1 %2 %3").arg(info.filePath()).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
    }
    out.sort();
    return out;
}

// The Main section of a class in the linker's notation.
struct MainSection {
    QByteArray source = "Main.java";
    int startOffs = 0, classLen = 0, minPc = 0, maxPc = 0;
    int hasDebugInfo = 1;
    QByteArray super;
    QByteArray byteOrder = "LSB";
    QByteArray lastModified = "5:2:2011:14:7:9";

    QByteArray Text() const
    {
        return "{Main}\nSource=" + source + "\nStartOffs=" + QByteArray::number(startOffs) + "\nClassLen="
               + QByteArray::number(classLen) + "\nMinPC=" + QByteArray::number(minPc) + "\nMaxPC=" + QByteArray::number(maxPc)
               + "\nHasDebugInfo=" + QByteArray::number(hasDebugInfo) + "\nSuper=" + super + "\nTargetByteOrder=" + byteOrder
               + "\nLastModified=" + lastModified + "\n";
    }
};

// A generated class of `methods` methods with `lines` lines and two locals
// each, laid out from `start` (the benchmark's archives).
inline QByteArray GeneratedClass(int start, int methods, int lines, const QByteArray &super)
{
    const int methodSize = 16 + 3 * lines;
    MainSection main;
    main.source = "Gen.java";
    main.startOffs = start;
    main.classLen = methods * methodSize + 16;
    main.minPc = start + 32;
    main.maxPc = start + 16 + methods * methodSize - 1;
    main.super = super;
    QByteArray text = main.Text() + "{Fields}\ncount.I=1 8\nname.Ljava/lang/String;=2 0\n{Methods}\n";
    QByteArray sections;
    for (int m = 0; m < methods; ++m) {
        const int extent = start + 16 + m * methodSize;
        const QByteArray key = "m" + QByteArray::number(m) + ".(I[Ljava/lang/String;)V";
        text += key + "=0 " + QByteArray::number(extent + 16) + " " + QByteArray::number(3 * lines) + " 3 4 2 "
                + QByteArray::number(extent) + " " + QByteArray::number(methodSize) + "\n";
        sections += "{" + key + "_LocalVar}\nthis.Lgen/Gen;=0 0 " + QByteArray::number(3 * lines) + "\ni.I=1 3 "
                    + QByteArray::number(3 * lines - 3) + "\n{" + key + "_LineNo}\n";
        for (int l = 0; l < lines; ++l)
            sections += QByteArray::number(3 * l) + "=" + QByteArray::number(10 + m * lines + l) + "\n";
    }
    return text + sections;
}

// Four classes: app/Main (super app/Base; methods run and Run whose names
// differ only in case), app/Base, app/Helper (in Main.java too, super
// app/Base) and app/Orphan (no debug information, most significant byte
// first, super app/Gone which the archive lacks). Addresses:
//   Main   block 100..299, code 116..250: main 116..155 (extent 100..159),
//          run 176..205 (extent 160..199), Run 216..250 (extent 200..259)
//   Base   block 300..349, code 316..330
//   Helper block 350..399, code 366..380
//   Orphan block 400..419
inline std::vector<ArchiveEntry> SampleEntries()
{
    MainSection main{"Main.java", 100, 200, 116, 250, 1, "app/Base", "lsb"};
    MainSection base{"Base.java", 300, 50, 316, 330, 1, "", "LSB", "1:0:2020:0:0:0"};
    MainSection helper{"Main.java", 350, 50, 366, 380, 1, "app/Base"};
    MainSection orphan{"Orphan.java", 400, 20, 416, 419, 0, "app/Gone", "MSB", "1:2:3:4:5"};
    return {
        {"app/Main", main.Text() + "{Fields}\ncount.I=3 8\nname.Ljava/lang/String;=1 0\n"
                                   "{Methods}\n"
                                   "main.([Ljava/lang/String;I)V=1 116 40 2 3 1 100 60\n"
                                   "run.()V=0 176 30 1 1 0 160 40\n"
                                   "Run.()V=0 216 35 1 1 0 200 60\n"
                                   "{main.([Ljava/lang/String;I)V_LocalVar}\n"
                                   "args.[Ljava/lang/String;=0 0 40\ni.I=1 4 10\ni.Z=3 6 4\nn.I=2 20 20\n"
                                   "{main.([Ljava/lang/String;I)V_LineNo}\n0=10\n4=11\n4=12\n20=13\n30=14\n"
                                   "{run.()V_LocalVar}\nx.I=1 0 30\n{run.()V_LineNo}\n0=20\n10=21\n"
                                   "{Run.()V_LocalVar}\nx.J=1 0 35\n{Run.()V_LineNo}\n0=30\n25=31\n"},
        {"app/Base", base.Text() + "{Fields}\ntotal.I=7 8\ncount.J=9 0\n{Methods}\nbase.()V=0 316 15 0 0 0 300 50\n"
                                   "{base.()V_LocalVar}\n{base.()V_LineNo}\n0=40\n"},
        {"app/Helper", helper.Text() + "{Fields}\n{Methods}\ntwice.(I)I=0 366 15 2 2 1 350 50\n"
                                       "{twice.(I)I_LocalVar}\nx.I=1 0 15\n{twice.(I)I_LineNo}\n0=50\n8=51\n"},
        {"app/Orphan", orphan.Text() + "{Fields}\nown.I=1 0\n{Methods}\n"},
    };
}

} // namespace debuginfotest
