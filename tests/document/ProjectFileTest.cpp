// The project file on real temporary files: open, save and export through
// the real image compiler on a real worker thread, hostile files, new
// projects from default files and the take-over of a read-back image.
#include "command_editor/codec/InterpretCommand.h"
#include "document/Project.h"

#include "foundation/Error.h"
#include "graphics/files/DataFileWriter.h"
#include "image_compiler/ImageCompiler.h"
#include "project/LinkState.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/JavaAppProvider.h"
#include "project/char_filters/CharFilterBlock.h"
#include "project/char_filters/CharFilterFields.h"
#include "project/ProjectGallery.h"
#include "document/DefaultProjects.h"
#include "document/FileInfoBlock.h"
#include "project/ProjectServices.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Opening failure yields an empty array instead of a failure, so a missing or unreadable file
// shows up as a size or content mismatch in the test that reads it.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate makes every write replace the whole file, so the loops that reuse one path never leave
// bytes of a longer earlier case behind.
void WriteAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // An ASSERT inside a void helper returns only from this helper; the calling test goes on and
    // fails later on the content it expected.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Reads four bytes little-endian; each byte goes through uint8_t first so a byte such as 0xFF is
// not sign-extended into the upper bits. For example, the bytes 22 00 00 00 give 34.
uint32_t U32(const QByteArray &b, qsizetype at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// Builds the 32-byte file header as the tests read it back: the magic zero-padded in bytes 0 to
// 15, then version, data length, header size and flags as little-endian words at 16, 20, 24 and
// 28. A magic longer than 16 characters is cut to 16.
QByteArray Header(const char *magic, uint32_t version, uint32_t length, uint32_t headerSize, uint32_t flags)
{
    QByteArray h(32, '\0');
    std::memcpy(h.data(), magic, std::min<size_t>(std::strlen(magic), 16));
    auto put = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = char(uint8_t(v >> (8 * i)));
    };
    put(16, version);
    put(20, length);
    put(24, headerSize);
    put(28, flags);
    return h;
}

// A 4×4 RGB565 graphic with one frame and one 32-byte bitmap (4 × 4 × 2 bytes), filled with the
// seed, so two graphics with different seeds differ both in name ("g1", "g2") and in pixels.
graphic_qkt52xx_t Graphic(uint8_t seed)
{
    graphic_qkt52xx_t g;
    g.entry.set_graphic_name(QByteArray("g") + QByteArray::number(seed));
    g.entry.set_colour_mode(COLOUR_MODE_RGB565);
    g.entry.set_width(4);
    g.entry.set_height(4);
    frame_qkt52xx_t f;
    f.set_colour_mode(COLOUR_MODE_RGB565);
    f.set_width(4);
    f.set_height(4);
    g.frames.push_back(f);
    g.bitmaps.push_back(byte_v_t(32, seed));
    return g;
}

// A two-character 8×8 font covering codes 65 and 66; first, last and count agree. Each character's
// 8 bytes are filled with its own code, so a mixed-up character shows in a comparison.
unifont_t Font(uint32_t properties)
{
    unifont_t f;
    f.header.set_font_name("f");
    f.header.set_properties(properties);
    f.header.set_height(8);
    f.header.set_width(8);
    f.header.set_first_char(65);
    f.header.set_last_char(66);
    f.header.set_no_of_chars(2);
    f.header.set_character_table(1); // the project's mark of a font with a character table
    for (uint16_t c = 65; c <= 66; ++c)
        f.chars.push_back(unichar_data_t{c, 8, byte_v_t(8, uint8_t(c))});
    return f;
}

// Stands in for the image reader: it checks that the image came back as it
// was written and gives the project the items it held.
class SnapshotReader : public IProjectImageReader {
public:
    // The constructor installs this reader and keeps the one it replaced; the destructor puts that
    // one back, so the swap lasts exactly as long as the object.
    SnapshotReader() { previous_ = SetProjectImageReader(this); }
    ~SnapshotReader() override { SetProjectImageReader(previous_); }
    bool InterpretFlashImage(TEEProm &project, bool fileForm, int version, bool sd, bool sim) override
    {
        // The call is recorded before any throw, so tests can count calls and see the thread even
        // for the cases that throw.
        calls.push_back({fileForm, version, sd, sim});
        workerThread = QThread::currentThread();
        if (throwStd)
            throw std::out_of_range("vector::_M_range_check");
        if (throwOther)
            throw 42;
        // An empty expected image skips the check, so tests that never set one accept any buffer;
        // otherwise a buffer of a different size or content makes this reader refuse.
        if (!image.isEmpty() && (project.buffer_size != uint32_t(image.size()) ||
                                 std::memcmp(project.flash_buffer.get(), image.constData(), size_t(image.size())) != 0))
            return false;
        project.graphics = graphics;
        project.fonts = fonts;
        project.GraphicCount = int32_t(graphics.size());
        project.FontCount = int32_t(fonts.size());
        // Keeps one graphic file info per graphic handed over, matching the counts set just above.
        project.ResizeGraphicFileInfos(uint16_t(graphics.size()));
        return answer;
    }
    struct Call {
        bool fileForm;
        int version;
        bool sd, sim;
    };
    std::vector<Call> calls;
    QByteArray image;
    std::vector<graphic_qkt52xx_t> graphics;
    std::vector<unifont_t> fonts;
    bool answer = true, throwStd = false, throwOther = false;
    QThread *workerThread = nullptr;

private:
    IProjectImageReader *previous_ = nullptr;
};

class JavaAnswers : public IJavaAppProvider {
public:
    JavaAnswers() { previous_ = SetJavaAppProvider(this); }
    ~JavaAnswers() override { SetJavaAppProvider(previous_); }
    // With files = 0 there is no App and no App data; each extra file adds 10000 bytes to the data
    // size, so files = 1 gives 20000 and files = 2 gives 30000.
    bool HasJavaApp() const override { return files > 0; }
    uint32_t GetJavaBinariesSize() const override { return 0; }
    // Hands back the preset answer unchanged; TitleTargetAndJavaAnswers shows how each value
    // decides the save: 5 stops it, 4 and 3 let it go on, and 1 brings the question box.
    int AskBuildBeforeProjectWrite(bool, bool) override { return answer; }
    uint32_t GetProjectFileDataSize() const override { return files ? (files + 1) * 10000 : 0; }
    bool CreateProjectFileData(std::span<uint8_t> d, const QString &) override
    {
        std::fill(d.begin(), d.end(), uint8_t(0x4A));
        return true;
    }
    bool LoadProjectFileData(std::span<const uint8_t> d, const QString &) override
    {
        // Only the size is kept; the tests compare it with the App data the file holds.
        loaded = d.size();
        return true;
    }
    int answer = 4;
    uint32_t files = 0;
    size_t loaded = 0;

private:
    IJavaAppProvider *previous_ = nullptr;
};

class DataFileRecorder : public IDataFileWriter {
public:
    DataFileRecorder() { previous_ = SetDataFileWriter(this); }
    ~DataFileRecorder() override { SetDataFileWriter(previous_); }
    // Keeps the file name, the description and a copy of the bytes the export hands over, and
    // always reports success.
    bool ExportRawData(TEEProm &, const QString &fileName, const QString &description, const uint8_t *data,
                       uint32_t length) override
    {
        name = fileName;
        name2 = description;
        bytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(length));
        return true;
    }
    QString name, name2;
    QByteArray bytes;

private:
    IDataFileWriter *previous_ = nullptr;
};

class PanelAnswer : public IPanelInfoSource {
public:
    PanelAnswer() { previous_ = SetPanelInfoSource(this); }
    ~PanelAnswer() override { SetPanelInfoSource(previous_); }
    // Reports a fixed 320×240 panel; `ok` alone decides whether the query succeeds, and
    // AfterReadTakesOverThePanel turns it off to see the display size fall back to 0×0.
    bool QueryPanelInfo(int &id, int &value, int &width, int &height) override
    {
        id = 1143;
        value = 0;
        width = 320;
        height = 240;
        return ok;
    }
    bool ok = true;

private:
    IPanelInfoSource *previous_ = nullptr;
};

// Members are built in declaration order and destroyed in reverse, so the reader is installed
// before the project exists and removed only after it is gone; eeprom must follow device and
// project must follow eeprom because each takes the one before it.
struct ProjectFileTest : ::testing::Test {
    vylatest::AnsweringUserInteraction user;
    SnapshotReader reader;
    TDevice device;
    TEEProm eeprom{device, true};
    TProject project{eeprom};
    QString dir = vylatest::MakeScratchDir(QStringLiteral("project-file"));

    void SetUp() override
    {
        // Every test starts from model 38 with the project marked open, since a closed project
        // refuses to save (see SaveFailuresKeepTheOldFileAndName).
        device.SetProjectModel(38);
        project.is_open = true;
    }
    QString Path(const QString &name) const { return dir + u'/' + name; }
    // A project with two graphics and two fonts, the second with filters.
    void Fill()
    {
        eeprom.graphics = {Graphic(1), Graphic(2)};
        eeprom.GraphicCount = 2;
        eeprom.ResizeGraphicFileInfos(2);
        // Only the second graphic gets a source file, so a round trip has to keep the file infos
        // per graphic and not just copy one to all.
        eeprom.graphic_file_infos[1].set_has_source_file(1);
        eeprom.graphic_file_infos[1].set_source_path(QStringLiteral("C:\\pics\\b.png"));
        eeprom.fonts = {Font(0), Font(FONT_NONCONTIGUOUS)};
        eeprom.FontCount = 2;
        // The first font gets a valid file info and the second gets filters, so each part of the
        // block behind the image is exercised by one font.
        eeprom.fonts[0].info.set_valid(1);
        TCharFilter f;
        SetCharFilterName(f, QStringLiteral("AB"));
        f.Ranges = {{65, 66}};
        SetCharFilterRangeCount(f, 1);
        eeprom.fonts[1].filters = {f};
        // The reader's copies carry no filters and empty file infos, so whatever filters and infos
        // an opened project ends up with must have come from the block behind the image and not
        // from the reader.
        reader.graphics = eeprom.graphics;
        reader.fonts = eeprom.fonts;
        for (auto &font : reader.fonts) {
            font.filters.clear();
            font.info = font_file_info_t();
        }
    }
};

} // namespace

TEST_F(ProjectFileTest, SaveWritesTheLayoutAndOpenReadsItBack)
{
    JavaAnswers java;
    java.files = 1;
    Fill();
    int beforeCompileOnGui = 0;
    // Counts only the calls made on the GUI thread; exactly one is expected per save.
    project.OnBeforeCompile = [&](TProject &) { beforeCompileOnGui += QThread::currentThread() == qApp->thread(); };
    const QString file = Path(QStringLiteral("Clock.vylp-flash"));
    // On failure the message boxes the save raised are printed, to show why it failed.
    ASSERT_TRUE(project.Save(file)) << user.texts.join(u'|').toStdString();
    EXPECT_EQ(beforeCompileOnGui, 1);
    EXPECT_EQ(project.file_name, file);
    EXPECT_EQ(project.short_name, QStringLiteral("Clock"));
    EXPECT_FALSE(project.IsModified());

    const QByteArray bytes = ReadAll(file);
    ASSERT_GT(bytes.size(), 32);
    // The 10-character magic is padded with six zero bytes to fill its 16-byte field.
    EXPECT_EQ(bytes.left(16), QByteArray("vylp-flash\0\0\0\0\0\0", 16));
    EXPECT_EQ(U32(bytes, 16), 34u);
    EXPECT_EQ(U32(bytes, 20), eeprom.buffer_size);
    // The header size is the 32 bytes that Header() builds, and the image follows straight after.
    EXPECT_EQ(U32(bytes, 24), 32u);
    EXPECT_EQ(U32(bytes, 28), 0x81000001u);
    // The block behind the image starts at 32 + buffer_size, since the data length in the header
    // is the whole buffer.
    const qsizetype block = 32 + qsizetype(eeprom.buffer_size);
    EXPECT_EQ(bytes.mid(block, 8), QByteArray("vylp-fi\0", 8));
    // The word 16 bytes into the block counts the body behind the block's 542-byte header, so the
    // file size is block + 542 + body.
    EXPECT_EQ(U32(bytes, block + 16), uint32_t(bytes.size() - block - 542));

    // Open it into a fresh project.
    reader.image = bytes.mid(32, qsizetype(eeprom.buffer_size));
    TDevice device2;
    TEEProm eeprom2(device2, true);
    TProject project2(eeprom2);
    project2.display_width = 1;
    ASSERT_TRUE(project2.Open(file, TProject::KIND_FILE));
    ASSERT_EQ(reader.calls.size(), 1u);
    EXPECT_TRUE(reader.calls[0].fileForm);
    EXPECT_EQ(reader.calls[0].version, 34);
    // The image is interpreted on a worker thread, not on the GUI thread.
    EXPECT_NE(reader.workerThread, qApp->thread());
    EXPECT_TRUE(project2.is_open);
    EXPECT_EQ(project2.short_name, QStringLiteral("Clock"));
    EXPECT_EQ(project2.saved_path, file);
    EXPECT_EQ(eeprom2.graphic_file_infos, eeprom.graphic_file_infos);
    EXPECT_EQ(eeprom2.fonts[0].info, eeprom.fonts[0].info);
    EXPECT_EQ(eeprom2.fonts[1].filters, eeprom.fonts[1].filters);
    // 20000 = (1 + 1) × 10000 from GetProjectFileDataSize with one file, so all of the App data
    // written was read back.
    EXPECT_EQ(java.loaded, 20000u);
    EXPECT_FALSE(eeprom2.modified);
    // A freshly opened project is not modified but still needs a rebuild.
    EXPECT_TRUE(eeprom2.rebuild_needed);
}

TEST_F(ProjectFileTest, HostileAndOddFiles)
{
    const QString file = Path(QStringLiteral("hostile.vylp-flash"));
    // Builds the full text of a read refusal for this file; every case's message is the same
    // heading and file line with a different reason.
    const auto box = [&file](const QString &reason) {
        return QStringLiteral("Failed to read data from project file\fFile: '%1'\n\n%2").arg(file, reason);
    };
    const QString notProject = box(QStringLiteral("This is not a project file."));
    const QString failed = QStringLiteral("Failed to read data from project file");
    // Every header below announces this 64-byte image, so an intact file ends at byte 32 + 64 =
    // 96.
    QByteArray image(64, '\x5A');
    struct Case {
        const char *what;
        QByteArray content;
        bool opens;
        QString message;
    } cases[] = {
        {"version 0", Header("vylp-flash", 0, 64, 32, 1) + image, false, notProject},
        {"version 35", Header("vylp-flash", 35, 64, 32, 1) + image, false,
         box(QStringLiteral("The file was written by a newer version of the program (data version 35)."))},
        {"header size 31", Header("vylp-flash", 34, 64, 31, 1) + image, false, notProject},
        {"huge data length", Header("vylp-flash", 34, 0xFFFFFFF0u, 32, 1) + image, false,
         box(QStringLiteral("The file ends early at byte 96."))},
        {"one byte short", Header("vylp-flash", 34, 65, 32, 1) + image, false,
         box(QStringLiteral("The file ends early at byte 96."))},
        {"wrong magic", Header("vylp-flasx", 34, 64, 32, 1) + image, false, notProject},
        {"older magic", Header("vylp-eeprom", 34, 64, 32, 0) + image, true, QString()},
        {"short bare image", QByteArray("lpvy") + QByteArray(100, '\0'), false,
         box(QStringLiteral("The file ends early at byte 104."))},
        // The signature counts in its own byte order only.
        {"bare image, signature swapped", QByteArray("yvpl") + QByteArray(0x8000 - 4, '\0'), false, notProject},
        {"empty file", QByteArray(), false, notProject},
        // Every save writes a block behind the image when the flags say so:
        // a file that stops right there was cut and has lost it. Files
        // without that flag never had one.
        {"exact length, block flagged", Header("vylp-flash", 34, 64, 32, 0x81000001u) + image, false,
         box(QStringLiteral("The file ends early at byte 96."))},
        {"exact length, file form without a block", Header("vylp-flash", 34, 64, 32, 1) + image, true, QString()},
        {"exact length, other upper flags", Header("vylp-flash", 34, 64, 32, 0x80000001u) + image, true, QString()},
        {"exact length, older version's device form", Header("vylp-flash", 20, 64, 32, 0) + image, true, QString()},
        // A block that the file cuts off would lose the Java App and the
        // sources without a word.
        {"body beyond the file",
         Header("vylp-flash", 34, 64, 32, 0x81000001u) + image + QByteArray("vylp-fi\0", 8) +
             QByteArray("\x02\0\0\0\x1e\x02\0\0\xff\xff\xff\x7f", 12) + QByteArray(530, '\0'),
         false, box(QStringLiteral("The file ends early at byte 646."))},
        {"cut inside the block's header",
         Header("vylp-flash", 34, 64, 32, 0x81000001u) + image + QByteArray("vylp-fi\0\x02", 9), false,
         box(QStringLiteral("The file ends early at byte 105."))},
        {"short bytes behind the image that are no block",
         Header("vylp-flash", 34, 64, 32, 0x81000001u) + image + QByteArray(100, '\x33'), true, QString()},
    };
    // One path is reused: each case overwrites the file and clears the recorded texts and calls
    // before opening it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(file, c.content);
        user.texts.clear();
        reader.calls.clear();
        // Width 5 marks the project before each open: a file that opens resets it to 0, while a
        // refused one must leave it at 5.
        project.display_width = 5;
        EXPECT_EQ(project.Open(file, TProject::KIND_FILE), c.opens);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(user.texts.isEmpty()) << user.texts.join(u'|').toStdString();
        } else {
            EXPECT_EQ(user.texts.value(0), c.message);
        }
        if (c.opens) {
            EXPECT_EQ(project.saved_path, file);
            EXPECT_EQ(project.display_width, 0);
        } else {
            EXPECT_EQ(project.display_width, 5); // a refused file changes nothing
        }
    }
    // A whole bare image: a device-form image of version 1 without a block.
    const QString bare = Path(QStringLiteral("bare.vylp-flash"));
    // A bare image starting with the signature is taken as 0x8000 bytes: the 10 bytes behind it
    // are not part of the image, so buffer_size stays 0x8000.
    WriteAll(bare, QByteArray("lpvy") + QByteArray(0x8000 - 4, '\x01') + QByteArray(10, '\x02'));
    reader.calls.clear();
    ASSERT_TRUE(project.Open(bare, TProject::KIND_FILE));
    EXPECT_FALSE(reader.calls[0].fileForm);
    EXPECT_EQ(reader.calls[0].version, 1);
    EXPECT_EQ(eeprom.buffer_size, 0x8000u);

    // Flags 0: device form; 1: file form without a block.
    for (uint32_t flags : {0u, 1u}) {
        // The 600 zero bytes behind the image carry no block magic, so neither flag value reads
        // them as a block; only the flag picks device form or file form.
        WriteAll(bare, Header("vylp-flash", 30, 64, 32, flags) + image + QByteArray(600, '\0'));
        reader.calls.clear();
        ASSERT_TRUE(project.Open(bare, TProject::KIND_FILE));
        EXPECT_EQ(reader.calls[0].fileForm, flags != 0);
        EXPECT_EQ(reader.calls[0].version, 30);
    }

    user.texts.clear();
    // A missing file is refused with its own heading, before any reading.
    EXPECT_FALSE(project.Open(Path(QStringLiteral("missing.vylp-flash")), TProject::KIND_FILE));
    EXPECT_TRUE(user.texts.value(0).startsWith(QStringLiteral("Unable to load project data\fSpecified project file does not exist.")));
    user.texts.clear();
    // A folder in place of a file gets the read-failure heading.
    EXPECT_FALSE(project.Open(dir, TProject::KIND_FILE)); // a folder
    EXPECT_TRUE(user.texts.value(0).startsWith(failed + u'\f'));
    // The one call is from the last flags round; neither the missing file nor the folder reached
    // the reader.
    EXPECT_EQ(reader.calls.size(), 1u);
}

TEST_F(ProjectFileTest, KindsAndNames)
{
    const QString file = Path(QStringLiteral("kinds.vylp-flash"));
    // A valid file-form file with a 64-byte zero image, opened under each kind below.
    WriteAll(file, Header("vylp-flash", 34, 64, 32, 1) + QByteArray(64, '\0'));
    struct {
        int kind;
        const char *shortName;
        bool keepsSize;
    } kinds[] = {{TProject::KIND_NEW, "New file", false},
                 {TProject::KIND_SAMPLE, "Sample file", false},
                 {TProject::KIND_DEMO, "Demo file", true}};
    // Each kind opens twice in a row, so the names are checked after an open that replaced a
    // project already open.
    for (auto k : kinds) {
        ASSERT_TRUE(project.Open(file, k.kind));
        project.display_width = 7;
        ASSERT_TRUE(project.Open(file, k.kind));
        EXPECT_EQ(project.short_name, QString::fromUtf8(k.shortName));
        // New, sample and demo projects have no file of their own, so a later save must ask for a
        // name.
        EXPECT_TRUE(project.file_name.isEmpty());
        EXPECT_TRUE(project.saved_path.isEmpty());
    }
    // Only the last extension is dropped: "demo.b.vylp-flash" gives "demo.b". A name that is
    // nothing but an extension keeps it, and a dot in a folder name is ignored.
    for (auto [path, name] : {std::pair{"/w/demo.b.vylp-flash", "demo.b"},
                              {"/w/.vylp-flash", ".vylp-flash"},
                              {"/w/plain", "plain"},
                              {"/w.x/name", "name"}}) {
        project.SetFileName(QString::fromUtf8(path));
        EXPECT_EQ(project.short_name, QString::fromUtf8(name)) << path;
    }
    // After Close, SetDisplaySize neither marks the project modified nor changes the width.
    project.Close();
    eeprom.SetModified(false);
    project.SetDisplaySize(10, 10);
    EXPECT_FALSE(project.IsModified());
    EXPECT_EQ(project.display_width, 0);
}

TEST_F(ProjectFileTest, SaveFailuresKeepTheOldFileAndName)
{
    Fill();
    const QString good = Path(QStringLiteral("good.vylp-flash"));
    ASSERT_TRUE(project.Save(good));
    const QByteArray before = ReadAll(good);
    // The modified flag is set so that each failed save below can be seen to leave it set.
    eeprom.SetModified(true);

    // A commit that cannot replace its target (a folder of that name) and
    // an output folder that does not exist.
    QDir(dir).mkdir(QStringLiteral("taken.vylp-flash"));
    for (const QString &target : {Path(QStringLiteral("taken.vylp-flash")), Path(QStringLiteral("no/such.vylp-flash"))}) {
        user.texts.clear();
        EXPECT_FALSE(project.Save(target));
        ASSERT_EQ(user.texts.size(), 1);
        EXPECT_TRUE(user.texts[0].startsWith(QStringLiteral("Failed to write data to the file\f"))) << user.texts[0].toStdString();
        EXPECT_EQ(project.file_name, good);
        EXPECT_EQ(project.short_name, QStringLiteral("good"));
        EXPECT_TRUE(project.IsModified());
    }
    EXPECT_EQ(ReadAll(good), before);
    // Only the good file remains in the folder: no temporary or partial file is left by the failed
    // saves.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("good.vylp-flash")});

    user.texts.clear();
    // An empty name is refused with its own message, before any write.
    EXPECT_FALSE(project.Save(QString()));
    EXPECT_EQ(user.texts.value(0), QStringLiteral("Unable to save project file\fNo file name specified."));
    project.Close();
    // A closed project refuses to save even to a path that worked before.
    EXPECT_FALSE(project.Save(good));
}

// A save or export that cannot write its file names the file, says why,
// that nothing was lost, and where to go instead. The places fail for root
// as well: a folder of the kernel's own file system nobody may write in,
// a "folder" that is a plain file, a folder that does not exist.
TEST_F(ProjectFileTest, AFailedWriteNamesTheFileAndTheWayOut)
{
    Fill();
    const QString good = Path(QStringLiteral("good.vylp-flash"));
    ASSERT_TRUE(project.Save(good));
    // A plain file named "plain", so a path through it has a "folder" that is a file.
    WriteAll(Path(QStringLiteral("plain")), "a file, not a folder");
    const QString saveTail = QStringLiteral(
        ".\n\nNothing was lost: the project is still open, and a file of that name from before is unchanged. Use "
        "<b>Save As</b> to save the project in a folder you can write to.");
    const QString exportTail = QStringLiteral(
        ".\n\nNothing was lost: the project is still open, and a file of that name from before is unchanged. "
        "Export it again into a folder you can write to.");
    const struct {
        const char *what;
        QString target;
        int mode;
    } cases[] = {
        {"save into the kernel's folder", QStringLiteral("/sys/Panel.vylp-flash"), TProject::SAVE_PROJECT},
        {"save into a plain file", Path(QStringLiteral("plain/Panel.vylp-flash")), TProject::SAVE_PROJECT},
        {"save into a missing folder", Path(QStringLiteral("no/such & <odd>.vylp-flash")), TProject::SAVE_PROJECT},
        {"export into the kernel's folder", QStringLiteral("/sys/Panel.vylp-rflash"), TProject::SAVE_RAW_FLASH},
        {"export into a plain file", Path(QStringLiteral("plain/Panel.vylp-rflash")), TProject::SAVE_RAW_FLASH},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        eeprom.SetModified(true);
        user.texts.clear();
        // Project saves go through Save and raw exports through ExportAs; the two kinds build
        // different message heads and tails.
        const bool saved = c.mode == TProject::SAVE_PROJECT ? project.Save(c.target) : project.ExportAs(c.target, c.mode);
        EXPECT_FALSE(saved);
        ASSERT_EQ(user.texts.size(), 1);
        const QString text = user.texts[0];
        // The target appears HTML-escaped in bold, which the "& <odd>" name in the missing-folder
        // case checks.
        const QString file = QStringLiteral("<b>%1</b>").arg(c.target.toHtmlEscaped());
        const QString head = c.mode == TProject::SAVE_PROJECT
                                 ? QStringLiteral("Failed to write data to the file\fThe project could not be saved as ") + file
                                 : QStringLiteral("Failed to write data to the file\f") + file + " could not be written";
        const QString tail = c.mode == TProject::SAVE_PROJECT ? saveTail : exportTail;
        EXPECT_TRUE(text.startsWith(head + QStringLiteral(": "))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(tail)) << text.toStdString();
        // The reason between them is the system's, in a sentence of its own.
        EXPECT_GT(text.size(), head.size() + 2 + tail.size()) << text.toStdString();
        EXPECT_EQ(user.lastFlags, unsigned(MB_OK | MB_ICONHAND));
        EXPECT_TRUE(project.IsModified());
        // No file, partial or whole, is left at the failed target.
        EXPECT_FALSE(QFileInfo::exists(c.target));
    }
    // The project keeps the file it has on disk, and that file is whole.
    EXPECT_EQ(project.file_name, good);
    EXPECT_EQ(ReadAll(good).left(10), QByteArray("vylp-flash"));
}

TEST_F(ProjectFileTest, TitleTargetAndJavaAnswers)
{
    JavaAnswers java;
    const QString longName = Path(QStringLiteral("A title of more than twenty-three.vylp-flash"));
    // The panel title is taken from the file's base name and kept to 23 characters: "A title of
    // more than tw" is the first 23 of "A title of more than twenty-three". It starts 10 bytes
    // into panel_info and ends at a zero byte, which the QByteArray built from a char pointer
    // relies on.
    ASSERT_TRUE(project.SaveToFile(longName, TProject::SAVE_PROJECT));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(eeprom.panel_info.data() + 10)),
              QByteArray("A title of more than tw"));

    struct {
        int javaAnswer;
        std::deque<int> boxAnswers;
        bool saved;
    } cases[] = {{5, {}, false}, {4, {}, true}, {3, {}, true}, {1, {IDYES}, true}, {1, {IDNO}, false},
                 {1, {IDREMEMBER_YES}, true}};
    for (const auto &c : cases) {
        java.answer = c.javaAnswer;
        user.answers = c.boxAnswers;
        user.texts.clear();
        user.keys.clear();
        // The file is removed first, so its existence afterwards shows whether this round's save
        // wrote it.
        QFile::remove(Path(QStringLiteral("j.vylp-flash")));
        EXPECT_EQ(project.SaveToFile(Path(QStringLiteral("j.vylp-flash")), TProject::SAVE_PROJECT), c.saved)
            << c.javaAnswer;
        EXPECT_EQ(QFileInfo::exists(Path(QStringLiteral("j.vylp-flash"))), c.saved);
        // Only answer 1 asks the user. The box is remembered under "SaveOnCompileFail": IDYES and
        // IDREMEMBER_YES save, IDNO does not.
        if (c.javaAnswer == 1) {
            EXPECT_EQ(user.texts.value(0), QStringLiteral("Java Binary build failed\fDo you want to save anyway?"));
            EXPECT_EQ(user.keys.value(0), QStringLiteral("SaveOnCompileFail"));
        }
    }

    // Family 4 without a connected panel: no target model.
    device.SetFamily(4);
    user.texts.clear();
    EXPECT_FALSE(project.SaveToFile(Path(QStringLiteral("t.vylp-flash")), TProject::SAVE_PROJECT));
    EXPECT_EQ(user.texts.value(0),
              QStringLiteral("Target Vyla controller can't be determined\fPlease select the Vyla controller first!"));
}

TEST_F(ProjectFileTest, BusyPopUpThresholds)
{
    // The saving pop-up appears only when TotalSize is above 500000: 500000 gets none and 500001
    // gets one.
    for (auto [total, busy] : {std::pair{500000u, false}, {500001u, true}}) {
        user.busyTexts.clear();
        eeprom.TotalSize = total;
        ASSERT_TRUE(project.SaveToFile(Path(QStringLiteral("b.vylp-flash")), TProject::SAVE_PROJECT));
        EXPECT_EQ(user.busyTexts.contains(QStringLiteral("Saving project...")), busy) << total;
    }
    // The buffer is 64 bytes in both rounds, so the size passed to Interpret alone decides: above
    // 1000000 brings the processing pop-up.
    for (auto [size, busy] : {std::pair{int64_t(1000000), false}, {int64_t(1000001), true}}) {
        user.busyTexts.clear();
        eeprom.AllocateBuffer(64);
        project.Interpret(size, true, 34, false, false);
        EXPECT_EQ(user.busyTexts.contains(QStringLiteral("Processing project data...")), busy) << size;
    }
}

TEST_F(ProjectFileTest, ExportsKeepNameAndModifiedFlag)
{
    DataFileRecorder dataFiles;
    Fill();
    eeprom.SetDescription(QStringLiteral("Clock demo"));
    // The project's own name; none of the exports below may replace it or clear the modified flag.
    project.SetFileName(Path(QStringLiteral("own.vylp-flash")));
    eeprom.SetModified(true);

    const QString raw = Path(QStringLiteral("Raw.vylp-rflash"));
    ASSERT_TRUE(project.ExportAs(raw, TProject::SAVE_RAW_FLASH));
    // A raw export is the whole buffer, starting with the image signature.
    EXPECT_EQ(ReadAll(raw).size(), qsizetype(eeprom.buffer_size));
    EXPECT_EQ(ReadAll(raw).left(4), QByteArray("lpvy"));
    // The panel title now comes from the export's name, "Raw", not from the project's name.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(eeprom.panel_info.data() + 10)), QByteArray("Raw"));
    EXPECT_EQ(project.short_name, QStringLiteral("own"));
    EXPECT_TRUE(project.IsModified());
    EXPECT_EQ(user.texts.value(0),
              QStringLiteral("Data has been written for the <b>QKT6380</b> Vyla controller\fPlease note that when using "
                             "raw flash files <b>all</b> setup categories instead of the selected ones will be written "
                             "to the Vyla panel!"));
    // The raw-file warning is remembered under its own key.
    EXPECT_EQ(user.keys.value(0), QStringLiteral("WarnRawFile"));

    ASSERT_TRUE(project.ExportAs(Path(QStringLiteral("Data.vyd")), TProject::SAVE_DATA_FILE));
    // The data-file writer gets only the compiled part of the buffer, together with the project's
    // description.
    EXPECT_EQ(dataFiles.bytes.size(), qsizetype(eeprom.compiled_size));
    EXPECT_LE(eeprom.compiled_size, eeprom.buffer_size);
    EXPECT_EQ(dataFiles.name2, QStringLiteral("Clock demo"));
    EXPECT_EQ(project.file_name, Path(QStringLiteral("own.vylp-flash")));

    // The program's own data-file writer, from the graphics files.
    {
        // Installs the program's own writer and keeps the recorder, to put it back afterwards.
        IDataFileWriter *installed = SetDataFileWriter(&ProgramDataFileWriter());
        const QString vyd = Path(QStringLiteral("Own.vyd"));
        ASSERT_TRUE(project.ExportAs(vyd, TProject::SAVE_DATA_FILE));
        // The real data file is the compiled bytes plus less than 4096 bytes of its own.
        EXPECT_GT(QFileInfo(vyd).size(), qint64(eeprom.compiled_size));
        EXPECT_LT(QFileInfo(vyd).size(), qint64(eeprom.compiled_size) + 4096);
        // Without a writer nothing is written and the user is told.
        SetDataFileWriter(nullptr);
        user.texts.clear();
        const QString none = Path(QStringLiteral("None.vyd"));
        EXPECT_FALSE(project.ExportAs(none, TProject::SAVE_DATA_FILE));
        EXPECT_FALSE(QFileInfo::exists(none));
        EXPECT_EQ(user.texts.value(0),
                  QStringLiteral("Failed to write data to the file\fThis program cannot write data files."));
        // Restores the recorder so that its destructor puts back the writer it found.
        SetDataFileWriter(installed);
    }

    // The oldest families take the empty project.
    user.texts.clear();
    // An empty project for model 10, which the message below names as the QKT52xx chip family.
    eeprom.graphics.clear();
    eeprom.fonts.clear();
    eeprom.GraphicCount = eeprom.FontCount = 0;
    device.SetProjectModel(10);
    ASSERT_TRUE(project.ExportAs(raw, TProject::SAVE_RAW_FLASH)) << user.texts.join(u'|').toStdString();
    EXPECT_TRUE(user.texts.value(0).startsWith(QStringLiteral("Data has been written for the <b>QKT52xx</b> chip family\f")));

    // Mode 0 is refused with an exception instead of a message box.
    EXPECT_THROW(project.ExportAs(raw, 0), EVylaError);
    user.texts.clear();
    // An empty name is refused by ExportAs with its own wording, distinct from Save's.
    EXPECT_FALSE(project.ExportAs(QString(), 1));
    EXPECT_EQ(user.texts.value(0), QStringLiteral("Unable to export project file\fNo file name specified."));
}

TEST_F(ProjectFileTest, NewFromTemplate)
{
    project.defaults_folder = vylatest::MakeScratchDir(QStringLiteral("defaults"));
    // The only default in this scratch folder is family 3's, so the new project for model 35 below
    // must be built from it.
    ASSERT_TRUE(project.SaveToFile(project.defaults_folder + u'/' + TProject::DefaultFileName(3), 0));
    ASSERT_TRUE(project.NewFromTemplate(35));
    EXPECT_EQ(project.short_name, QStringLiteral("New file"));
    EXPECT_TRUE(project.file_name.isEmpty());
    // The new project takes the model it was asked for, not the one stored in the template.
    EXPECT_EQ(device.project_model, 35);

    // With model 0 and no target or default family, no family is left to choose a template by.
    device.target_family = 0;
    device.default_family = 0;
    user.texts.clear();
    EXPECT_FALSE(project.NewFromTemplate(0));
    EXPECT_EQ(user.texts.value(0), QStringLiteral("Unable to determine chip family\fUnable to create a new project file."));
}

TEST_F(ProjectFileTest, AfterReadTakesOverThePanel)
{
    PanelAnswer panel;
    Fill();
    device.connected_family = 3;
    device.connected_model = 38;
    struct {
        uint32_t orientation;
        bool tcpip, panelOk;
        uint32_t categories;
        int width, height;
    } cases[] = {{0, false, true, 0xFF, 320, 240}, {1, true, true, 0x2FF, 240, 320}, {2, false, false, 0xFF, 0, 0}};
    for (const auto &c : cases) {
        eeprom.setup.set_orientation(c.orientation);
        eeprom.target_tcpip_valid = c.tcpip;
        panel.ok = c.panelOk;
        int afterRead = 0;
        // A fresh hook for each case, so every round must call it exactly once.
        project.OnAfterRead = [&](TProject &) { ++afterRead; };
        ASSERT_TRUE(project.AfterRead());
        EXPECT_EQ(eeprom.setup_categories, c.categories);
        EXPECT_EQ(project.display_width, c.width);
        EXPECT_EQ(project.display_height, c.height);
        EXPECT_EQ(project.short_name, QStringLiteral("Read file"));
        EXPECT_TRUE(eeprom.modified);
        // Reading back drops the source-file mark of graphic 1 and the valid mark of font 0 that
        // Fill set, and names the project "Read file".
        EXPECT_EQ(eeprom.graphic_file_infos[1].has_source_file(), 0);
        EXPECT_EQ(eeprom.fonts[0].info.valid(), 0);
        EXPECT_EQ(afterRead, 1);
    }
}

TEST_F(ProjectFileTest, JobsRunOnAWorkerWhileTheGuiThreadLives)
{
    std::atomic<int> ticks{0};
    // The timer ticks on the GUI thread every 5 ms; its ticks can only arrive while RunInThread
    // keeps the GUI event loop running during the job.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    std::atomic<int> seen{0};
    // The job waits on the worker until it has seen three ticks, so this call would hang if
    // RunInThread blocked the GUI thread without serving events.
    project.RunInThread([&] {
        while (seen.load() < 3)
            seen = ticks.load(), QThread::msleep(1);
        // The job sets job_done itself; the throwing jobs below never reach such a line, yet
        // job_done still ends true.
        project.job_done = true;
    });
    EXPECT_GE(ticks.load(), 3);
    // A job that throws still ends.
    project.RunInThread([] { throw std::runtime_error("out"); });
    EXPECT_TRUE(project.job_done);
    EXPECT_EQ(project.job_error_detail, QStringLiteral("out"));
    // A library's range error is told in the program's words.
    project.RunInThread([] { throw std::out_of_range("out"); });
    EXPECT_TRUE(project.job_done);
    EXPECT_EQ(project.job_error_detail,
              QStringLiteral("TProject::RunInThread() - The project data do not fit together and cannot be processed."));

    // Exceptions end the job with an error box instead of a hang.
    eeprom.AllocateBuffer(64);
    reader.throwStd = true;
    user.texts.clear();
    EXPECT_FALSE(project.Interpret(64, true, 34, false, false));
    // A library's range error reaches the user in the program's words.
    EXPECT_EQ(user.texts.value(0), QStringLiteral("Error interpreting data\fTProject::InterpretJob() - The project data do "
                                                  "not fit together and cannot be processed."));
    reader.throwStd = false;
    // A throw of a non-exception value (an int) is reported as "unknown exception".
    reader.throwOther = true;
    user.texts.clear();
    EXPECT_FALSE(project.Interpret(64, true, 34, false, false));
    EXPECT_EQ(user.texts.value(0), QStringLiteral("Error interpreting data\fTProject::InterpretJob() - unknown exception"));
    // The quiet-reports flag is off again after the failed jobs.
    EXPECT_FALSE(eeprom.quiet_reports);
    // The program's own reader refuses an image of zeros.
    reader.throwOther = false;
    // With no reader installed the program's own reader is used; it refuses the buffer with one
    // message.
    IProjectImageReader *installed = SetProjectImageReader(nullptr);
    user.texts.clear();
    EXPECT_FALSE(project.Interpret(64, true, 34, false, false));
    EXPECT_EQ(user.texts.size(), 1);
    SetProjectImageReader(installed);
}

TEST_F(ProjectFileTest, ShippedDefaultsAndSamples)
{
    const QString shipped = vylatest::ProgramDir() + QStringLiteral("/Data/Projects/Defaults/");
    const QString remade = vylatest::MakeScratchDir(QStringLiteral("remade-defaults"));
    const QString samples = vylatest::MakeScratchDir(QStringLiteral("remade-samples"));
    QString error;
    // Regenerates the defaults and samples into scratch folders to compare them with the shipped
    // files.
    ASSERT_TRUE(WriteDefaultProjects(remade, samples, error)) << error.toStdString();
    project.defaults_folder = shipped;
    for (int family = 1; family <= 4; ++family) {
        SCOPED_TRACE(family);
        const QByteArray bytes = ReadAll(shipped + TProject::DefaultFileName(family));
        // Each shipped default is larger than the header and the block header together.
        ASSERT_GT(bytes.size(), 32 + 542);
        EXPECT_EQ(U32(bytes, 28), 0x81000001u);
        // The block starts behind the header and the image, whose length is the header's
        // data-length word.
        const qsizetype block = 32 + qsizetype(U32(bytes, 20));
        EXPECT_EQ(bytes.mid(32, 4), QByteArray("lpvy"));
        // An empty project: a block without body, and the bare file name as its path.
        EXPECT_EQ(U32(bytes, block + 16), 0u);
        EXPECT_EQ(DecodeFileInfoHeader(reinterpret_cast<const uint8_t *>(bytes.constData() + block)).project_path,
                  TProject::DefaultFileName(family));
        // The generator makes the same file, date and time aside.
        const QByteArray again = ReadAll(remade + u'/' + TProject::DefaultFileName(family));
        ASSERT_EQ(again.size(), bytes.size());
        // The regenerated file must match the shipped one from the block on and in the header;
        // only the image between them may differ.
        EXPECT_EQ(again.mid(block), bytes.mid(block));
        EXPECT_EQ(again.left(32), bytes.left(32));

        // The reader expects exactly the shipped image, so NewFromTemplate must hand that image to
        // it.
        reader.image = bytes.mid(32, block - 32);
        reader.calls.clear();
        user.texts.clear();
        // Indexed by family; entry 0 is never used. Each model picks its family's default from the
        // shipped folder.
        const int model[] = {0, 5, 10, 39, 55};
        ASSERT_TRUE(project.NewFromTemplate(model[family])) << user.texts.join(u'|').toStdString();
        EXPECT_EQ(device.project_model, model[family]);
        EXPECT_EQ(reader.calls.size(), 1u);
    }
    // The gallery's samples exist, one per family and the Java sample.
    const auto gallery = ReadProjectGallery(vylatest::ProgramDir() + QStringLiteral("/Data/Projects/Info"));
    // Five samples: one per family 1 to 4 and one Java sample.
    ASSERT_EQ(gallery.size(), 5u);
    for (const auto &entry : gallery) {
        EXPECT_TRUE(QFileInfo(entry->ProjectFileName).isFile()) << entry->ProjectFileName.toStdString();
        EXPECT_EQ(entry->Attributes.ProjectType, int(PROJECT_KIND_SAMPLE));
    }
}

TEST_F(ProjectFileTest, RoundTripThroughTheProgramsOwnReader)
{
    // No test reader: the program's own reader must rebuild the graphics and fonts from the
    // compiled image.
    IProjectImageReader *installed = SetProjectImageReader(nullptr);
    JavaAnswers java;
    Fill();
    // Filters on a filter-selected font and on one without the bit.
    eeprom.fonts[0].header.set_properties(FONT_UNICODE_FILTERS | FONT_NONCONTIGUOUS);
    eeprom.fonts[0].filters = eeprom.fonts[1].filters;
    const QString file = Path(QStringLiteral("Round.vylp-flash"));
    ASSERT_TRUE(project.Save(file)) << user.texts.join(u'|').toStdString();

    TDevice device2;
    device2.SetProjectModel(38);
    TEEProm eeprom2(device2, true);
    TProject project2(eeprom2);
    ASSERT_TRUE(project2.Open(file, TProject::KIND_FILE)) << user.texts.join(u'|').toStdString();
    EXPECT_EQ(eeprom2.GraphicCount, 2);
    ASSERT_EQ(eeprom2.graphics.size(), 2u);
    EXPECT_EQ(eeprom2.graphics[1].bitmaps, eeprom.graphics[1].bitmaps);
    EXPECT_EQ(eeprom2.graphic_file_infos, eeprom.graphic_file_infos);
    ASSERT_EQ(eeprom2.FontCount, 2);
    ASSERT_EQ(eeprom2.fonts.size(), 2u);
    EXPECT_EQ(eeprom2.fonts[1].chars, eeprom.fonts[1].chars);
    EXPECT_EQ(eeprom2.fonts[0].filters, eeprom.fonts[0].filters);
    EXPECT_EQ(eeprom2.fonts[1].filters, eeprom.fonts[1].filters);
    EXPECT_EQ(eeprom2.fonts[0].info, eeprom.fonts[0].info);
    EXPECT_EQ(project2.saved_path, file);

    // Every shipped default opens as an empty project.
    for (int family = 1; family <= 4; ++family) {
        SCOPED_TRACE(family);
        TDevice d;
        TEEProm e(d, true);
        TProject p(e);
        p.defaults_folder = vylatest::ProgramDir() + QStringLiteral("/Data/Projects/Defaults/");
        // Indexed by family as above, entry 0 unused; each model must set target_family to the
        // family its default belongs to.
        const int model[] = {0, 1, 10, 38, 55};
        user.texts.clear();
        ASSERT_TRUE(p.NewFromTemplate(model[family])) << user.texts.join(u'|').toStdString();
        EXPECT_EQ(e.GraphicCount, 0);
        EXPECT_EQ(e.FontCount, 0);
        EXPECT_EQ(d.target_family, family);
        EXPECT_EQ(p.short_name, QStringLiteral("New file"));
    }
    // Puts back the test reader so the fixture's SnapshotReader restores the right one on
    // destruction.
    SetProjectImageReader(installed);
}

// Every project the program writes, cut at a boundary of its blocks or
// right behind its image, is refused with the byte it ends at, and the
// project that is open stays as it was; the whole files open.
TEST_F(ProjectFileTest, EveryWrittenProjectCutAtABlockBoundaryIsRefused)
{
    IProjectImageReader *installed = SetProjectImageReader(nullptr);
    JavaAnswers java;
    struct Written {
        QString what;
        QString file;
    };
    std::vector<Written> written;
    // An ASSERT here ends only this lambda, so a failed save leaves nothing pushed and the test
    // continues with the files that were saved.
    const auto save = [&](const QString &what, uint32_t javaFiles) {
        java.files = javaFiles;
        const QString file = Path(what + QStringLiteral(".vylp-flash"));
        user.texts.clear();
        ASSERT_TRUE(project.Save(file)) << user.texts.join(u'|').toStdString();
        written.push_back({what, file});
    };
    // With no App the file ends at the block's fixed parts; with one file it gains 20000 bytes of
    // App data.
    save(QStringLiteral("empty"), 0);
    save(QStringLiteral("empty with an App"), 1);
    Fill();
    save(QStringLiteral("graphics and fonts"), 0);
    // Two App files give 30000 bytes of App data behind the fonts.
    save(QStringLiteral("graphics, fonts and an App of two files"), 2);
    java.files = 0;
    // The defaults and samples the program's generator wrote.
    const QString shipped = vylatest::ProgramDir() + QStringLiteral("/Data/Projects/");
    for (const char *name : {"Defaults/Default-Flash-QKT41xx.vylp-flash", "Defaults/Default-Flash-QKM75xx.vylp-flash",
                             "Info/Sample-QKT63xx.vylp-flash", "Info/Sample-TouchBox.vylp-flash"})
        written.push_back({QString::fromLatin1(name), shipped + QString::fromLatin1(name)});

    for (const Written &w : written) {
        SCOPED_TRACE(w.what.toStdString());
        const QByteArray whole = ReadAll(w.file);
        ASSERT_GT(whole.size(), 32);
        // Start of the block: end of the 32-byte header plus the image length from the header.
        const qint64 start = 32 + qint64(U32(whole, 20));
        const qint64 body = qint64(U32(whole, start + 16));
        // A whole file is exactly header, image, 542-byte block header and body, with nothing
        // behind.
        ASSERT_EQ(whole.size(), start + 542 + body);

        // The whole file opens; its parts give the boundaries.
        TDevice device2;
        device2.SetProjectModel(38);
        TEEProm eeprom2(device2, true);
        TProject project2(eeprom2);
        // The defaults folder lets the opened shipped defaults find their family's template.
        project2.defaults_folder = vylatest::ProgramDir() + QStringLiteral("/Data/Projects/Defaults/");
        user.texts.clear();
        java.loaded = 0;
        ASSERT_TRUE(project2.Open(w.file, TProject::KIND_FILE)) << user.texts.join(u'|').toStdString();
        EXPECT_TRUE(user.texts.isEmpty()) << user.texts.join(u'|').toStdString();
        const size_t javaLoaded = java.loaded;
        // First boundaries: end of header, end of image and end of the block header.
        std::vector<qint64> cuts = {32, start, start + 542};
        // Each graphic's file info takes 1083 bytes behind the block header, so the font part
        // begins at this offset.
        qint64 at = start + 542 + qint64(eeprom2.GraphicCount) * 1083;
        cuts.push_back(at);
        for (int i = 0; i < eeprom2.FontCount; ++i) {
            // Each font adds its info, plus its filter data only when it has filters.
            at += font_file_info_t::Size;
            if (!eeprom2.fonts[size_t(i)].filters.empty())
                at += CharFiltersDataSize(eeprom2.fonts[size_t(i)].filters);
            cuts.push_back(at);
        }
        // The rest is the App's data: one record per file and one more.
        const qint64 javaSize = whole.size() - at;
        // What is left must be whole App records, and their total must equal what the App provider
        // was given when the whole file opened.
        ASSERT_EQ(javaSize % fileinfo::JavaRecordSize, 0);
        EXPECT_EQ(javaLoaded, size_t(javaSize));
        for (; at < whole.size(); at += fileinfo::JavaRecordSize)
            cuts.push_back(at);
        // One byte short of the end also has to be refused.
        cuts.push_back(whole.size() - 1);
        std::sort(cuts.begin(), cuts.end());
        // Sort and unique because boundaries can coincide: with no graphics or fonts several
        // offsets fall on start + 542.
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

        // Snapshot of the open project, compared after each refused cut to show that nothing
        // changed.
        const std::vector<graphic_qkt52xx_t> graphics = eeprom2.graphics;
        const int32_t width = project2.display_width;
        const QString cutFile = Path(QStringLiteral("cut.vylp-flash"));
        for (const qint64 cut : cuts) {
            // A boundary that is the file's own end is the whole file, which opens, so it is
            // skipped.
            if (cut >= whole.size())
                continue;
            SCOPED_TRACE(cut);
            WriteAll(cutFile, whole.left(cut));
            user.texts.clear();
            java.loaded = 0;
            EXPECT_FALSE(project2.Open(cutFile, TProject::KIND_FILE));
            ASSERT_EQ(user.texts.size(), 1) << user.texts.join(u'|').toStdString();
            EXPECT_EQ(user.texts[0],
                      TProject::ReadFailureText(cutFile, QStringLiteral("The file ends early at byte %1.").arg(cut)));
            EXPECT_EQ(project2.file_name, w.file);
            EXPECT_TRUE(eeprom2.graphics == graphics);
            EXPECT_EQ(project2.display_width, width);
            // No App data reaches the provider from a refused file.
            EXPECT_EQ(java.loaded, 0u);
            EXPECT_FALSE(eeprom2.modified);
        }
    }
    SetProjectImageReader(installed);
}

namespace {

// The link as the simulator host reports it: the target is the simulator,
// whose firmware sees its flash elsewhere than the model's own base.
class SimulatorTargetLink final : public ILinkState {
public:
    SimulatorTargetLink() { previous_ = SetLinkState(this); }
    ~SimulatorTargetLink() override { SetLinkState(previous_); }
    // Always reports the simulator as the target, with its flash base at 0x40000000.
    bool IsSimulatorTarget() const override { return true; }
    uint32_t SimulatorFlashBase() const override { return 0x40000000u; }

private:
    ILinkState *previous_ = nullptr;
};

} // namespace

TEST_F(ProjectFileTest, ADeviceFormImageOpensWhileTheSimulatorIsTheTarget)
{
    IProjectImageReader *installed = SetProjectImageReader(nullptr);
    // A device-form image at the model's own base, as a panel holds it.
    device.SetConnectedModel(38);
    Fill();
    // Compiles the Fill project into eeprom's flash buffer, so its first compiled_size bytes are a
    // device-form image.
    ASSERT_TRUE(Compile(eeprom, TCompileContext::For(eeprom), false, false, true))
        << eeprom.report_detail.toStdString();
    const QByteArray image(reinterpret_cast<const char *>(eeprom.flash_buffer.get()), qsizetype(eeprom.compiled_size));
    const QString file = Path(QStringLiteral("DeviceForm.vylp-flash"));
    // Flags 0 mark the file as device form, with no block behind the image.
    WriteAll(file, Header("vylp-flash", 34, uint32_t(image.size()), 32, 0) + image);

    SimulatorTargetLink link;
    TDevice device2;
    device2.SetProjectModel(38);
    device2.SetConnectedModel(38);
    TEEProm eeprom2(device2, true);
    TProject project2(eeprom2);
    user.texts.clear();
    ASSERT_TRUE(project2.Open(file, TProject::KIND_FILE)) << user.texts.join(u'|').toStdString();
    EXPECT_TRUE(user.texts.isEmpty()) << user.texts.join(u'|').toStdString();
    // The opened project keeps 0x90000000 as its flash base, not the simulator's 0x40000000 that
    // the link reports.
    EXPECT_EQ(eeprom2.flash_base, 0x90000000u);
    EXPECT_EQ(eeprom2.GraphicCount, 2);
    SetProjectImageReader(installed);
}

// The sample's start-up macro reads in the command editor as the bytes the
// controller runs, both ways.
TEST(SampleProject, TheStartupMacroTextAndBytesAgree)
{
    TInterpretCommand codec;
    // The text codec must be installed before the device can format or compile command strings; it
    // is removed at the end.
    codec.InstallCommandTextCodec();
    TDevice device;
    message_qkt52xx_t formatted;
    const std::vector<uint8_t> bytes = SampleMacro::Bytes();
    formatted.data.assign(bytes.begin(), bytes.end());
    // Bytes to text: formatting the sample's bytes must give exactly the sample text.
    device.FormatCommandString(formatted, 0);
    EXPECT_EQ(formatted.text, SampleMacro::Text());
    message_qkt52xx_t parsed;
    parsed.text = SampleMacro::Text();
    // Text to bytes: compiling the sample text must give back exactly the sample bytes.
    device.CompileCommandString(parsed, 0);
    EXPECT_EQ(std::vector<uint8_t>(parsed.data.begin(), parsed.data.end()), bytes);
    codec.UninstallCommandTextCodec();
}
