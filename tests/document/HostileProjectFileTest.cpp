// Hostile project files through the whole document: the image reader's
// truncation and field sweeps, packed into project files and opened, saved
// and exported with the program's own reader and compiler. Every refusal
// reaches the user in the program's words, the change event after a
// refused open works, and what opens can be saved again.
#include "document/Project.h"

#include "command_editor/codec/InterpretCommand.h"
#include "image_compiler/FlashLayout.h"
#include "java/model/JavaIDECore.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/image_compiler/ReaderSupport.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <exception>
#include <functional>

using namespace imagetest;
using namespace flashlayout;

namespace {

// Words of the standard library's own exception texts.
bool IsLibraryText(const QString &text)
{
    for (const char *word : {"subscript", "vector", "_M_", "std::", "bad_alloc", "basic_string", "out_of_range"})
        if (text.contains(QLatin1String(word)))
            return true;
    return false;
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

void PutU32At(QByteArray &b, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(uint8_t(v >> (8 * i)));
}

struct TOutcome {
    int opened = 0;
    int refused = 0;
};

struct HostileProjectFileTest : ::testing::Test {
    vylatest::AnsweringUserInteraction user;
    TInterpretCommand codec;
    TDevice device;
    TEEProm eeprom{device, true};
    TProject project{eeprom};
    // Every save ends with a sync to disk: on a memory file system, where
    // there is one, the thousands of saves cost no disk waits.
    QTemporaryDir memoryDir{QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/vyla-hostile-XXXXXX")
                                                                      : QDir::tempPath() + "/vyla-hostile-XXXXXX"};
    QString dir = memoryDir.path();
    QByteArray header;   // the project file's 32 bytes
    QByteArray image;    // the file-form image
    QByteArray info;     // the file-information block after it

    void SetUp() override
    {
        codec.InstallCommandTextCodec();
        device.SetProjectModel(38);
        project.is_open = true;
    }
    QString Path(const char *name) const { return dir + u'/' + QLatin1String(name); }

    // A small project with a bit of every section, saved by the program.
    void SaveSmallProject()
    {
        graphic_qkt52xx_t anim = MakeGraphic("anim", 0, 9, 8, 2, 1, 1);
        anim.frames[1].set_width(3);
        anim.frames[1].set_height(4);
        anim.bitmaps[1].assign(3, 0x0F);
        eeprom.graphics = {MakeGraphic("still", 0, 5, 3, 1, 1, 3), anim, MakeGraphic("colour", 1, 2, 2, 2, 2, 2),
                           MakeGraphic("rgb", 2, 2, 1)};
        eeprom.GraphicCount = int32_t(eeprom.graphics.size());
        eeprom.ResizeGraphicFileInfos(eeprom.graphics.size());
        eeprom.fonts = {MakePlainFont("plain", 0x41, 2, 3, 4),
                        MakeFont("prop", FONT_PROPORTIONAL | FONT_NONCONTIGUOUS, 1, 3, {{0x30, 2}, {0x40, 5}})};
        eeprom.FontCount = 2;
        eeprom.macros = {CodecItem(device, "m", QStringLiteral("\\iDL"), 0, 1252)};
        eeprom.messages = {CodecItem(device, "n", QStringLiteral("Hi"), 1, 1252)};
        ASSERT_TRUE(project.Save(Path("small.vylp-flash"))) << user.texts.join(u'|').toStdString();
        const QByteArray file = ReadAll(Path("small.vylp-flash"));
        header = file.left(32);
        const uint32_t length = uint32_t(uint8_t(file[20])) | uint32_t(uint8_t(file[21])) << 8
                                | uint32_t(uint8_t(file[22])) << 16 | uint32_t(uint8_t(file[23])) << 24;
        image = file.mid(32, length);
        info = file.mid(32 + length);
        ASSERT_EQ(qsizetype(length), image.size());
    }

    // Opens a file as the program would, then saves and exports what opened.
    void OpenSaveExport(const QByteArray &bytes, TOutcome &outcome, const QString &what)
    {
        WriteAll(Path("case.vylp-flash"), bytes);
        TDevice d;
        d.SetProjectModel(38);
        TEEProm e(d, true);
        TProject p(e);
        user.texts.clear();
        bool opened = false;
        try {
            opened = p.Open(Path("case.vylp-flash"), TProject::KIND_FILE);
        } catch (const std::exception &ex) {
            ADD_FAILURE() << "Open raised " << ex.what() << ": " << what.toStdString();
        }
        (opened ? outcome.opened : outcome.refused) += 1;
        EXPECT_EQ(size_t(e.GraphicCount), e.graphics.size()) << what.toStdString();
        EXPECT_EQ(e.graphic_file_infos.size(), e.graphics.size()) << what.toStdString();
        EXPECT_EQ(size_t(e.FontCount), e.fonts.size()) << what.toStdString();
        try {
            e.DataChanged();
        } catch (const std::exception &ex) {
            ADD_FAILURE() << "DataChanged raised " << ex.what() << ": " << what.toStdString();
        }
        if (opened) {
            try {
                p.Save(Path("saved.vylp-flash"));
                if (outcome.opened % 8 == 1)
                    p.ExportAs(Path("exported.vylp-rflash"), TProject::SAVE_RAW_FLASH);
            } catch (const std::exception &ex) {
                ADD_FAILURE() << "Save raised " << ex.what() << ": " << what.toStdString();
            }
        }
        for (const QString &text : user.texts)
            EXPECT_FALSE(IsLibraryText(text)) << text.toStdString() << ": " << what.toStdString();
    }

    QByteArray FileWith(const QByteArray &changedImage, bool withInfo = true) const
    {
        QByteArray h = header;
        PutU32At(h, 20, uint32_t(changedImage.size()));
        return h + changedImage + (withInfo ? info : QByteArray());
    }

    QByteArray Repaired(const QByteArray &changed) const
    {
        TImage i;
        i.bytes.assign(changed.begin(), changed.end());
        FixChecksum(i);
        return QByteArray(reinterpret_cast<const char *>(i.bytes.data()), qsizetype(i.bytes.size()));
    }
};

} // namespace

// A refused graphic: one box that names the file and the graphic, and the
// container the open was asked of stays as it was.
TEST_F(HostileProjectFileTest, RefusedGraphicGivesOneBoxNamingTheFileAndChangesNothing)
{
    SaveSmallProject();
    const uint32_t table = GetDirectoryEntry(reinterpret_cast<const uint8_t *>(image.constData()), TImageForm::File,
                                             SlotGraphics)
                               .pointer;
    QByteArray changed = image;
    PutU32At(changed, table + 55 + 34, uint32_t(image.size() + 100));
    WriteAll(Path("bad.vylp-flash"), FileWith(Repaired(changed)));

    TDevice d;
    d.SetProjectModel(38);
    TEEProm e(d, true);
    TProject p(e);
    user.texts.clear();
    EXPECT_FALSE(p.Open(Path("bad.vylp-flash"), TProject::KIND_SAMPLE));
    EXPECT_EQ(user.texts, QStringList{QStringLiteral("Failed to read data from project file\fFile: '%1'\n\nGraphic 1 "
                                                     "is damaged.")
                                          .arg(Path("bad.vylp-flash"))});
    EXPECT_FALSE(p.is_open);
    EXPECT_TRUE(p.short_name.isEmpty());
    EXPECT_EQ(e.GraphicCount, 0);
    EXPECT_EQ(size_t(e.GraphicCount), e.graphics.size());
    EXPECT_NO_THROW(e.DataChanged());
}

// A project is open; files that cannot be opened come one after the other.
// Each gets one box naming the file and the reason, and the open project
// keeps every item, its names, its target and its modified mark.
TEST_F(HostileProjectFileTest, AFileThatCannotBeOpenedLeavesTheOpenProjectAsItWas)
{
    SaveSmallProject();
    const QByteArray good = header + image + info;
    TDevice d;
    TEEProm e(d, true);
    TProject p(e);
    ASSERT_TRUE(p.Open(Path("small.vylp-flash"), TProject::KIND_FILE)) << user.texts.join(u'|').toStdString();
    ASSERT_EQ(e.GraphicCount, 4);
    e.graphics[0].bitmaps[0][0] ^= 0xFF;
    e.SetModified(true);
    const std::vector<graphic_qkt52xx_t> before = e.graphics;
    const int model = d.project_model;
    const uint32_t table = GetDirectoryEntry(reinterpret_cast<const uint8_t *>(image.constData()), TImageForm::File,
                                             SlotGraphics)
                               .pointer;
    QByteArray badGraphic = image;
    PutU32At(badGraphic, table + 2 * 55 + 34, uint32_t(image.size() + 100));
    QByteArray noise(5000, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    const struct {
        const char *name;
        QByteArray bytes;
        QString reason;
    } cases[] = {
        {"cut.vylp-flash", good.left(32 + image.size() / 2),
         QStringLiteral("The file ends early at byte %1.").arg(32 + image.size() / 2)},
        {"cut-in-header.vylp-flash", good.left(20), QStringLiteral("The file ends early at byte 20.")},
        {"noise.vylp-flash", noise, QStringLiteral("This is not a project file.")},
        {"empty.vylp-flash", QByteArray(), QStringLiteral("This is not a project file.")},
        {"graphic.vylp-flash", FileWith(Repaired(badGraphic)), QStringLiteral("Graphic 2 is damaged.")},
        // Any damage the reader finds first: the box still names the file.
        {"changed.vylp-flash", FileWith(QByteArray(image).replace(40, 1, "\x7f")), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(Path(c.name), c.bytes);
        user.texts.clear();
        EXPECT_FALSE(p.Open(Path(c.name), TProject::KIND_FILE));
        ASSERT_EQ(user.texts.size(), 1);
        const QString head = QStringLiteral("Failed to read data from project file\fFile: '%1'\n\n").arg(Path(c.name));
        if (c.reason.isEmpty())
            EXPECT_TRUE(user.texts[0].startsWith(head) && user.texts[0].size() > head.size()) << user.texts[0].toStdString();
        else
            EXPECT_EQ(user.texts[0], head + c.reason);
        EXPECT_TRUE(p.is_open);
        EXPECT_EQ(p.short_name, QStringLiteral("small"));
        EXPECT_EQ(p.file_name, Path("small.vylp-flash"));
        EXPECT_EQ(e.GraphicCount, 4);
        EXPECT_TRUE(e.graphics == before);
        EXPECT_EQ(e.FontCount, 2);
        EXPECT_TRUE(e.modified);
        EXPECT_EQ(d.project_model, model);
        EXPECT_TRUE(e.flash_buffer != nullptr);
    }
    // What stayed open still saves and opens again.
    ASSERT_TRUE(p.Save(Path("again.vylp-flash"))) << user.texts.join(u'|').toStdString();
    TDevice d2;
    TEEProm e2(d2, true);
    TProject p2(e2);
    ASSERT_TRUE(p2.Open(Path("again.vylp-flash"), TProject::KIND_FILE));
    EXPECT_TRUE(e2.graphics == before);
    EXPECT_EQ(d2.project_model, model);
}

// The reader's sweeps through Open, Save and Export.
TEST_F(HostileProjectFileTest, SweepsThroughOpenSaveAndExport)
{
    SaveSmallProject();
    TOutcome sound;
    OpenSaveExport(FileWith(image), sound, QStringLiteral("sound"));
    ASSERT_EQ(sound.opened, 1) << user.texts.join(u'|').toStdString();

    // Each case runs the reader's and the compiler's jobs on a worker: the
    // sweeps take a sample of what the reader's own sweeps cover in full.
    TOutcome cut;
    for (qsizetype length = 0; length < image.size(); length += 37)
        OpenSaveExport(FileWith(image.left(length), false), cut, QStringLiteral("length %1").arg(length));
    EXPECT_EQ(cut.opened, 0);

    // Fields from the graphics table on: the header's checks have their own
    // tests, the sections are where a record can come out broken.
    const uint32_t from = GetDirectoryEntry(reinterpret_cast<const uint8_t *>(image.constData()), TImageForm::File,
                                            SlotGraphics)
                              .pointer;
    TOutcome fields;
    for (qsizetype at = from; at < image.size(); at += 3)
        for (int width : {2, 4}) {
            if (at + width > image.size())
                continue;
            for (uint32_t value : {0u, uint32_t(image.size()), 0xFFFFFFFFu}) {
                QByteArray changed = image;
                for (int k = 0; k < width; ++k)
                    changed[at + k] = char(uint8_t(value >> (8 * k)));
                OpenSaveExport(FileWith(Repaired(changed)), fields,
                               QStringLiteral("field at %1 width %2 value %3").arg(at).arg(width).arg(value));
            }
        }
    RecordProperty("field_sweep", QStringLiteral("%1 opened, %2 refused").arg(fields.opened).arg(fields.refused)
                                      .toStdString());
    EXPECT_GT(fields.opened, 30);
    EXPECT_GT(fields.refused, 30);
}

// A project with a Java App: the App's block closes the file-information
// block and its binary sits in the image. Cut or changed, the block gives a
// project without the App, or one whose files all exist; a changed binary
// is dropped with the reader's box. Never a crash, never a library text.
TEST_F(HostileProjectFileTest, JavaBlockAndBinary)
{
    TJavaIDECore java;
    java.SetJavaAvailableQuery([] { return true; });
    IJavaAppProvider *const previous = SetJavaAppProvider(&java);
    struct Restore {
        IJavaAppProvider *previous;
        ~Restore() { SetJavaAppProvider(previous); }
    } restore{previous};
    TJavaProject::SetBuildFolderParent(dir + "/build");
    QDir().mkpath(dir + "/build");

    const QString source = Path("Main.java");
    WriteAll(source, "class Main {}");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    }
    WriteAll(Path("App.bin"), QByteArray(300, '\x5A'));
    ASSERT_TRUE(java.Project().CreateJavaApp("Clock", true));
    java.Project().AddFile(source, true);
    ASSERT_TRUE(java.Binaries().At(0).LoadBytecodeFile(Path("App.bin"), true));
    SaveSmallProject();
    const QByteArray file = header + image + info;
    const qsizetype block = file.size() - qsizetype(java.GetProjectFileDataSize());
    ASSERT_EQ(java.GetProjectFileDataSize(), 20000u);

    // Opens one file as the program would after a Close; checks the App.
    TOutcome outcome;
    auto open = [&](const QByteArray &bytes, const QString &what) {
        java.RemoveJavaApp();
        OpenSaveExport(bytes, outcome, what);
        for (const auto &f : java.Project().Files())
            EXPECT_TRUE(QFileInfo(f->FFullName).isFile()) << f->FFullName.toStdString() << ": " << what.toStdString();
        if (java.HasJavaBytecode()) {
            EXPECT_EQ(java.Binaries().At(0).Bytecode(), std::vector<uint8_t>(300, 0x5A)) << what.toStdString();
        }
    };
    open(file, QStringLiteral("sound"));
    ASSERT_EQ(outcome.opened, 1) << user.texts.join(u'|').toStdString();
    ASSERT_TRUE(java.HasJavaApp());
    ASSERT_TRUE(java.HasJavaBytecode());

    // Cut inside the block: the block is not there as a whole, so no App.
    std::vector<qsizetype> lengths;
    for (qsizetype length = block; length < block + 1100; length += 13)
        lengths.push_back(length);
    for (qsizetype length = block + 1100; length < file.size(); length += 211)
        lengths.push_back(length);
    for (qsizetype length : lengths) {
        open(file.left(length), QStringLiteral("length %1").arg(length));
        EXPECT_FALSE(java.HasJavaApp()) << length;
    }

    // Fields of the block's head and of its record: the text fields in
    // steps, the numbers and flags at every byte.
    std::vector<qsizetype> fields;
    for (qsizetype at = 0; at < 1024; at += 61)
        fields.push_back(at);
    for (qsizetype at = 1024; at < 1048; ++at)
        fields.push_back(at);
    for (qsizetype at = 10000; at < 10000 + 1040; at += 67)
        fields.push_back(at);
    for (qsizetype at = 10000 + 1036; at < 10000 + 1048; ++at)
        fields.push_back(at);
    const int before = outcome.opened;
    int apps = 0;
    for (qsizetype at : fields)
        for (uint32_t value : {0u, 1u, 10000u, 0xFFFFFFFFu}) {
            QByteArray changed = file;
            PutU32At(changed, block + at, value);
            open(changed, QStringLiteral("block field at %1 value %2").arg(at).arg(value));
            apps += java.HasJavaApp() ? 1 : 0;
        }
    EXPECT_EQ(outcome.opened - before, int(fields.size()) * 4) << "the project itself always opens";
    EXPECT_GT(apps, 0);
    EXPECT_LT(apps, int(fields.size()) * 4);

    // A changed byte of the binary: the project opens without it.
    const TDirectoryEntry slot =
        GetDirectoryEntry(reinterpret_cast<const uint8_t *>(image.constData()), TImageForm::File, SlotJava);
    ASSERT_EQ(slot.count, 1u);
    QByteArray changed = image;
    changed[qsizetype(slot.pointer) + 256 + 10] = 0x00;
    open(FileWith(Repaired(changed)), QStringLiteral("bytecode"));
    EXPECT_TRUE(user.texts.contains(QStringLiteral("Java Binary could not be loaded\fBinary data cannot be read.")))
        << user.texts.join(u'|').toStdString();
    EXPECT_FALSE(java.HasJavaBytecode());
    EXPECT_TRUE(java.HasJavaApp());
    TJavaProject::SetBuildFolderParent(QString());
}
