/*
 * Tests the writing and reading of the three binary settings files: settings, key and port files.
 * Each is checked for its exact byte layout, for which damaged contents it refuses, and for what a
 * load changes in the project and the device. They also check the messages shown through the
 * recording user interaction, and that a failed write leaves the old file in place. Every test
 * works in its own scratch folder under ANSI page 1252. Each builds or corrupts the file bytes,
 * writes them, then calls the load or save function under test.
 */
#include "settings/core/SettingsFiles.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include "foundation/LittleEndian.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vylatest;

namespace {

// The refusal text expected for a bad settings file. %1 takes the file's path, HTML-escaped
// wherever the path given to the load holds mark-up characters.
const QString InvalidSettings = QStringLiteral("Unable to read settings data\fFile name: '%1'\n\nFile contains invalid data.");

// Gives a writable byte pointer into the array so that the little-endian helpers can read or patch
// a field at a byte offset. Calling the non-const data() detaches the array, so a patch changes
// only this copy.
uint8_t *Raw(QByteArray &bytes) { return reinterpret_cast<uint8_t *>(bytes.data()); }

// Each test gets a fresh scratch folder, a fixed ANSI page and a recorder of the texts, flags and
// answers of every message box.
class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override { dir_ = MakeScratchDir(QStringLiteral("settings-files")); }
    // Builds a path inside the test's scratch folder, so files from one test never meet another's.
    QString Path(const QString &name) const { return dir_ + QLatin1Char('/') + name; }

    // A settings file of a model with a recognisable record.
    QByteArray SettingsBytes(uint32_t model, uint16_t mask = 0x0021) const
    {
        // Contrast 77, startup picture 9 and picture x 33 differ from the defaults, so a test can
        // tell the file's values from the project's own after a load.
        setup_record_t record = TDevice::DefaultSetup();
        record.set_contrast(77);
        record.set_startup_picture(9);
        record.set_startup_picture_x(33);
        return BuildSettingsFile(model, mask, QStringLiteral("From the file"), record);
    }

    // Page 1252 holds for the fixture's lifetime; the euro sign's byte 0x80 in the description
    // test depends on it.
    TAnsiCodePageScope page_{1252};
    AnsweringUserInteraction ui_;
    QString dir_;
};

// ---------------------------------------------------------------- settings file

TEST_F(SettingsFiles, SavedSettingsFileLayout)
{
    // A model-38 project with a non-default contrast, a password, a 17-bit category mask and a
    // 40-character description, so that every field of the file carries something visible.
    TTestProject p(38);
    p.project->setup.set_contrast(99);
    p.project->setup.set_password("secret");
    p.project->setup_categories = 0x12345;
    p.project->SetDescription(QString(40, QLatin1Char('d')));
    const QString path = Path(QStringLiteral("a.vylp-sett"));
    // No message may appear on a successful save.
    ASSERT_TRUE(SaveSettingsFile(path, *p.project));
    EXPECT_TRUE(ui_.texts.isEmpty());

    QByteArray bytes = ReadAll(path);
    // 531 = 14-byte header + 4-byte model + 2-byte mask + 32-byte description + 479-byte setup
    // record.
    ASSERT_EQ(bytes.size(), 531);
    // The header is the magic, a NUL at index 9, then a little-endian 32-bit version of 1 at
    // offset 10.
    EXPECT_EQ(bytes.left(14), QByteArray("Vyla-SETT\0\x01\0\0\0", 14));
    EXPECT_EQ(vylabytes::GetU32(Raw(bytes) + 14), 38u);
    // Only the low 16 bits of the category mask are written: 0x12345 becomes 0x2345.
    EXPECT_EQ(vylabytes::GetU16(Raw(bytes) + 18), 0x2345); // the mask's low 16 bits
    // 40 characters do not fit. The field holds the first 31 and a terminating NUL.
    EXPECT_EQ(bytes.mid(20, 32), QByteArray(31, 'd') + QByteArray(1, '\0'));
    EXPECT_EQ(bytes.mid(52), QByteArray(reinterpret_cast<const char *>(p.project->setup.bytes.data()), 479));

    // The panel's password is in it: the owner alone may read it.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                                QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // The POSIX mode bits are checked directly as well, since QFileInfo reports Qt's permission
    // flags and not the raw mode.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A replaced file is made owner-only too.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    ASSERT_TRUE(SaveSettingsFile(path, *p.project));
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsFiles, DescriptionField)
{
    // Each description is paired with the 32-byte field expected at offset 20. 31 characters fill
    // the field with the NUL. 40 are cut to 31. A short text is padded with NULs. The euro sign
    // becomes byte 0x80 under page 1252.
    const struct {
        QString text;
        QByteArray field;
    } cases[] = {
        {QString(31, QLatin1Char('x')), QByteArray(31, 'x') + QByteArray(1, '\0')},
        {QString(40, QLatin1Char('y')), QByteArray(31, 'y') + QByteArray(1, '\0')},
        {QStringLiteral("short"), QByteArray("short") + QByteArray(27, '\0')},
        {QString::fromUtf8("\u20ac5"), QByteArray("\x80" "5") + QByteArray(30, '\0')},
    };
    for (const auto &c : cases) {
        const QByteArray bytes = BuildSettingsFile(38, 0, c.text, TDevice::DefaultSetup());
        EXPECT_EQ(bytes.mid(20, 32), c.field) << c.text.toStdString();
    }
}

TEST_F(SettingsFiles, RefusedSettingsFilesChangeNothing)
{
    // Each variant damages one thing in an otherwise good model-38 file. Index 9 must be NUL, and
    // index 5 is the 'S' of the magic, which is compared with its case.
    QByteArray tenth = SettingsBytes(38);
    tenth[9] = 'X';
    QByteArray unknownModel = SettingsBytes(38);
    // Model ids 7 and 0 are both refused as unknown.
    vylabytes::PutU32(Raw(unknownModel) + 14, 7);
    QByteArray modelZero = SettingsBytes(38);
    vylabytes::PutU32(Raw(modelZero) + 14, 0);
    QByteArray unknownPin = SettingsBytes(38);
    // The case names show that record byte 39 + n holds pin n's code. Pin 5 gets code 200, which
    // is unknown.
    unknownPin[52 + 39 + 5] = char(200);
    QByteArray dacOffGp0 = SettingsBytes(38);
    // Code 161 is the DAC code, which the port-file test allows only on GP0. Here it is put on pin
    // 1.
    dacOffGp0[52 + 39 + 1] = char(161);
    QByteArray lowerCase = SettingsBytes(38);
    lowerCase[5] = 's';
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"530 bytes", SettingsBytes(38).left(530)},
        {"532 bytes", SettingsBytes(38) + QByteArray(1, '\0')},
        {"non-NUL tenth byte", tenth},
        {"magic in lower case", lowerCase},
        {"unknown model id", unknownModel},
        {"model id 0", modelZero},
        {"unknown pin code", unknownPin},
        {"DAC code off GP0", dacOffGp0},
    };
    // Each refusal must leave everything alone. The setup record, the description, the device
    // model and the change count all stay as they were, and exactly one error box appears.
    for (const auto &c : cases) {
        TTestProject p(38);
        p.project->SetDescription(QStringLiteral("mine"));
        const setup_record_t before = p.project->setup;
        int changes = 0;
        p.device.OnChange = [&changes](TDevice &) { ++changes; };
        // The name holds "<b>" so that the expected message proves the path is HTML-escaped before
        // it reaches the box.
        const QString path = Path(QStringLiteral("bad<b>.vylp-sett"));
        WriteAll(path, c.bytes);
        ui_.texts.clear();
        const TSettingsLoadResult result = LoadSettingsFile(path, *p.project, p.device);
        EXPECT_FALSE(result.taken) << c.what;
        EXPECT_TRUE(result.modifiedPages.empty()) << c.what;
        EXPECT_EQ(p.project->setup, before) << c.what;
        EXPECT_EQ(p.project->GetDescription(), QStringLiteral("mine")) << c.what;
        EXPECT_EQ(p.device.project_model, 38) << c.what;
        EXPECT_EQ(changes, 0) << c.what;
        // The file name is escaped: the box renders HTML.
        EXPECT_EQ(ui_.texts, QStringList{InvalidSettings.arg(path.toHtmlEscaped())}) << c.what;
        EXPECT_EQ(ui_.lastFlags, unsigned(MB_OK | MB_ICONHAND));
    }
}

TEST_F(SettingsFiles, LoadedSettingsKeepThePictureAndTakeTheRest)
{
    // The project's own startup picture fields are set. A loaded file must not overwrite them.
    TTestProject p(38);
    p.project->setup.set_startup_picture(4);
    p.project->setup.set_startup_picture_mode(2);
    p.project->setup.set_startup_picture_repeat(3);
    p.project->setup.set_startup_picture_x(10);
    p.project->setup.set_startup_picture_y(20);
    QByteArray bytes = SettingsBytes(38, 0x0021);
    // Version 7 in the header does not stop the load; only the magic, the size and the contents
    // are checked.
    vylabytes::PutU32(Raw(bytes) + 10, 7); // another version
    // Full text fields, as a crafted file may hold them.
    std::memset(bytes.data() + 52 + 115, 'K', 16);
    std::memset(bytes.data() + 52 + 392, 'P', 17);
    std::memset(bytes.data() + 20, 'D', 32);
    const QString path = Path(QStringLiteral("good.vylp-sett"));
    WriteAll(path, bytes);

    const TSettingsLoadResult result = LoadSettingsFile(path, *p.project, p.device);
    ASSERT_TRUE(result.taken);
    EXPECT_TRUE(ui_.texts.isEmpty());
    // The pages the load changed, in the order the loader reports them.
    EXPECT_EQ(result.modifiedPages, (std::vector<int>{1, 2, 0, 5, 9, 7, 6, 4}));
    const setup_record_t &s = p.project->setup;
    EXPECT_EQ(s.contrast(), 77u);
    EXPECT_EQ(s.startup_picture(), 4);
    EXPECT_EQ(s.startup_picture_mode(), 2);
    EXPECT_EQ(s.startup_picture_repeat(), 3u);
    EXPECT_EQ(s.startup_picture_x(), 10u);
    EXPECT_EQ(s.startup_picture_y(), 20u);
    // The file's mask 0x0021 comes back as 0x0029: 0x0008 is added on load, the same bit
    // BuildCategoryMask gives with nothing checked.
    EXPECT_EQ(p.project->setup_categories, 0x0029u);
    EXPECT_EQ(s.power_key_text(), QByteArray(15, 'K'));
    EXPECT_EQ(s.bytes[115 + 15], 0);
    EXPECT_EQ(s.password(), QByteArray(16, 'P'));
    EXPECT_EQ(p.project->GetDescription(), QString(31, QLatin1Char('D')));
}

// A model-55 file switches the model-38 project to model 55 and family 4. The device's OnChange
// must fire at least once.
TEST_F(SettingsFiles, AFileOfAConvertibleModelSwitchesTheProject)
{
    TTestProject p(38);
    int changes = 0;
    p.device.OnChange = [&changes](TDevice &) { ++changes; };
    const QString path = Path(QStringLiteral("m55.vylp-sett"));
    WriteAll(path, SettingsBytes(55));
    const TSettingsLoadResult result = LoadSettingsFile(path, *p.project, p.device);
    ASSERT_TRUE(result.taken);
    EXPECT_TRUE(ui_.texts.isEmpty());
    EXPECT_EQ(p.device.project_model, 55);
    EXPECT_EQ(p.device.target_family, 4);
    EXPECT_GE(changes, 1);
    EXPECT_EQ(p.project->setup.contrast(), 77u);
}

// The same model-1 file is loaded twice, first answering No, then Yes. The project holds a
// 40-pixel-high font, and with it the file's model is not switched to; the user is asked instead.
TEST_F(SettingsFiles, AFileOfAModelTheProjectCannotUseAsks)
{
    const QString path = Path(QStringLiteral("m1.vylp-sett"));
    WriteAll(path, SettingsBytes(1));
    for (int answer : {IDNO, IDYES}) {
        TTestProject p(38);
        unifont_t big;
        big.header.set_height(40);
        p.project->fonts.push_back(big);
        const setup_record_t before = p.project->setup;
        int changes = 0;
        p.device.OnChange = [&changes](TDevice &) { ++changes; };
        ui_.texts.clear();
        ui_.answers = {answer};
        // Each pass gets a fresh project, so the Yes pass is not affected by the No pass.
        const TSettingsLoadResult result = LoadSettingsFile(path, *p.project, p.device);
        ASSERT_EQ(ui_.texts.size(), 1);
        const QString &question = ui_.texts.first();
        EXPECT_TRUE(question.startsWith(QStringLiteral("Unable to use Vyla controller QKT4110\f"))) << question.toStdString();
        EXPECT_TRUE(question.endsWith(QStringLiteral(
            "\n\nThe chosen setting data can be used only when the\ncurrently selected Vyla controller is kept "
            "instead.\n\nDo you want to load this setting data anyway?")));
        // The question defaults to the second button, No.
        EXPECT_EQ(ui_.lastFlags, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
        // Either way the project keeps its model.
        EXPECT_EQ(p.device.project_model, 38);
        EXPECT_EQ(changes, 0);
        // Only Yes takes the file's settings, and then into the unchanged model-38 project.
        EXPECT_EQ(result.taken, answer == IDYES);
        if (answer == IDYES)
            EXPECT_EQ(p.project->setup.contrast(), 77u);
        else
            EXPECT_EQ(p.project->setup, before);
    }
}

TEST_F(SettingsFiles, MissingFileAndFolder)
{
    TTestProject p(38);
    const QString missing = Path(QStringLiteral("none.vylp-sett"));
    // A missing file gets the same "invalid data" message as a damaged one. This path has no
    // mark-up, so it shows as it is.
    EXPECT_FALSE(LoadSettingsFile(missing, *p.project, p.device).taken);
    EXPECT_EQ(ui_.texts.last(), InvalidSettings.arg(missing));
    const QString noFolder = Path(QStringLiteral("no/such/folder.vylp-sett"));
    // Saving into a folder that does not exist fails at opening, with its own message.
    EXPECT_FALSE(SaveSettingsFile(noFolder, *p.project));
    EXPECT_EQ(ui_.texts.last(), QStringLiteral("Unable to write settings data\fFile name: '%1'\n\nUnable to open file "
                                               "for writing.")
                                    .arg(noFolder));
}

// ---------------------------------------------------------------- key file

TEST_F(SettingsFiles, KeyFiles)
{
    // Every entry is distinct (255 down to 128), so a shifted or partial table would show.
    TKeyTable keys;
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = uint8_t(255 - i);
    const QString path = Path(QStringLiteral("keys.vylp-keyb"));
    ASSERT_TRUE(SaveKeyFile(path, keys));
    const QByteArray bytes = ReadAll(path);
    // 142 = the 14-byte header with magic "Vyla-KEYB" + the 128-byte key table.
    ASSERT_EQ(bytes.size(), 142);
    EXPECT_EQ(bytes.left(14), QByteArray("Vyla-KEYB\0\x01\0\0\0", 14));
    EXPECT_EQ(bytes.mid(14), QByteArray(reinterpret_cast<const char *>(keys.data()), 128));

    // Any 142-byte file with the magic loads, whatever its version.
    QByteArray other = bytes;
    // The version is changed to 9 and byte 20, table entry 6, to 'z'. The load still succeeds and
    // picks up the 'z'.
    other[10] = 9;
    other[20] = 'z';
    WriteAll(path, other);
    TKeyTable loaded{};
    ASSERT_TRUE(LoadKeyFile(path, loaded));
    EXPECT_EQ(loaded[6], 'z');

    // A port file has the same magic but not the size.
    const QString ports = Path(QStringLiteral("p.vylp-ports"));
    // A port file of default data. Its magic matches, but at 54 bytes it fails the key file's size
    // check, so the target table must stay as it was.
    ASSERT_TRUE(SavePortFile(ports, {}));
    TKeyTable untouched = keys;
    EXPECT_FALSE(LoadKeyFile(ports, untouched));
    EXPECT_EQ(untouched, keys);
    EXPECT_EQ(ui_.texts.last(), QStringLiteral("Unable to read keyboard assignment data\fFile name: '%1'\n\nFile "
                                               "contains invalid data.")
                                    .arg(ports));
}

// ---------------------------------------------------------------- port file

TEST_F(SettingsFiles, PortFilesRoundTrip)
{
    // Pins get distinct multiples of 5. Code 161 goes on GP0 and 160 on the last pin; the masks
    // have their top and bottom bits set.
    TPortFileData data;
    for (size_t i = 0; i < data.pins.size(); ++i)
        data.pins[i] = uint8_t(i * 5);
    data.pins[0] = 161; // the firmware's DAC code, on GP0
    data.pins[31] = 160;
    data.highMask = 0x80000001;
    data.pulseMask = 0x12345678;
    const QString path = Path(QStringLiteral("pins.vylp-ports"));
    ASSERT_TRUE(SavePortFile(path, data));
    QByteArray bytes = ReadAll(path);
    // 54 = 14-byte header + 32 pin codes + the 32-bit high mask at 46 + the 32-bit pulse mask at
    // 50. The magic is the key file's.
    ASSERT_EQ(bytes.size(), 54);
    EXPECT_EQ(bytes.left(14), QByteArray("Vyla-KEYB\0\x01\0\0\0", 14));
    EXPECT_EQ(bytes.mid(14, 32), QByteArray(reinterpret_cast<const char *>(data.pins.data()), 32));
    EXPECT_EQ(vylabytes::GetU32(Raw(bytes) + 46), 0x80000001u);
    EXPECT_EQ(vylabytes::GetU32(Raw(bytes) + 50), 0x12345678u);

    // Version 2 in the low byte of the version field still loads unchanged.
    bytes[10] = 2; // version 2
    WriteAll(path, bytes);
    const std::optional<TPortFileData> loaded = LoadPortFile(path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->pins, data.pins);
    EXPECT_EQ(loaded->highMask, data.highMask);
    EXPECT_EQ(loaded->pulseMask, data.pulseMask);
    EXPECT_TRUE(ui_.texts.isEmpty());
}

TEST_F(SettingsFiles, RefusedPortFiles)
{
    // The '&' in the name checks that both port-file messages escape the path.
    const QString path = Path(QStringLiteral("pins&.vylp-ports"));
    const QString escaped = path.toHtmlEscaped();
    // A file of the wrong size gets the first message; a file of the right size with bad contents
    // gets the second.
    const QString size = QStringLiteral("Can't read file data\fFile: %1\n\nFile contains invalid data.").arg(escaped);
    const QString content =
        QStringLiteral("Unable to read port assignments from file\fFile: %1\n\nFile contains invalid data.").arg(escaped);
    // Three corrupted copies of a good port file: the magic's 'K' in lower case, code 200 on pin
    // 7, and the DAC code 161 on pin 2 instead of GP0.
    QByteArray good = BuildPortFile({});
    QByteArray upper = good;
    upper[5] = 'k';
    QByteArray code200 = good;
    code200[14 + 7] = char(200);
    QByteArray code161 = good;
    code161[14 + 2] = char(161);
    const struct {
        const char *what;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"key file", BuildKeyFile({}), size},
        {"magic differing in case", upper, content},
        {"code 200", code200, content},
        {"DAC code off GP0", code161, content},
        {"empty", QByteArray(), size},
    };
    for (const auto &c : cases) {
        WriteAll(path, c.bytes);
        ui_.texts.clear();
        EXPECT_FALSE(LoadPortFile(path).has_value()) << c.what;
        EXPECT_EQ(ui_.texts, QStringList{c.message}) << c.what;
    }
}

// ---------------------------------------------------------------- failed writes

// Writes in a child process whose file-size limit is below the file's size,
// so that the write really fails; the child reports what it saw.
template <typename F> void WriteWithSizeLimit(F write)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{40, 40};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(write() ? 0 : 1);
    }
    int status = 0;
    // The parent waits for the child and requires a normal exit with status 0, meaning the save
    // failed and showed exactly the expected message.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(SettingsFiles, AFailedWriteKeepsTheOldFile)
{
    TTestProject p(38);
    const QString settings = Path(QStringLiteral("old.vylp-sett"));
    const QString keys = Path(QStringLiteral("old.vylp-keyb"));
    const QString ports = Path(QStringLiteral("old.vylp-ports"));
    // 600 bytes, more than any of the new files, so a truncated or partly written new file would
    // show in the comparison.
    const QByteArray oldBytes(600, 'o');
    for (const QString &path : {settings, keys, ports})
        WriteAll(path, oldBytes);

    struct Case {
        QString path;
        QString message;
        std::function<bool()> save;
    };
    const Case cases[] = {
        {settings, QStringLiteral("Unable to write settings data\fFile name: '%1'\n\nWrite error encountered."),
         [&] { return SaveSettingsFile(settings, *p.project); }},
        {keys, QStringLiteral("Unable to write keyboard assignment data\fFile name: '%1'\n\nWrite error encountered."),
         [&] { return SaveKeyFile(keys, TKeyTable{}); }},
        {ports, QStringLiteral("Unable to write port assignments to file\fFile: %1"),
         [&] { return SavePortFile(ports, {}); }},
    };
    for (const Case &c : cases) {
        WriteWithSizeLimit([&] {
            // A recorder made inside the child; the fixture's ui_ lives in the parent process and
            // sees none of the child's messages.
            AnsweringUserInteraction child;
            const bool saved = c.save();
            return !saved && child.texts == QStringList{c.message.arg(c.path)};
        });
        // After the failed save the old 600 bytes must be intact.
        EXPECT_EQ(ReadAll(c.path), oldBytes) << c.path.toStdString();
    }
    // No temporary file is left beside them.
    EXPECT_EQ(QDir(dir_).entryList(QDir::Files).size(), 3);
}

} // namespace
