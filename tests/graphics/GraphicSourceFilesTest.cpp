// The graphics' source files: temporary files at a save and at removal, the
// start-up picture across removals, finding moved source files, and
// converting graphics again with another dither value or colour mode.
#include "GraphicTableKit.h"

#include "document/Project.h"
#include "foundation/Error.h"
#include "foundation/FileNames.h"
#include "graphics/import/GraphicImport.h"
#include "graphics/import/TempFileNames.h"
#include "project/ProjectServices.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

using namespace tabletest;

namespace {

// Builds a gradient test picture. Red rises with x from 0 in the first column to 255 in the last,
// green rises the same way with y, and blue stays at 90. The std::max(..., 1) keeps a
// one-pixel-wide or one-pixel-high picture from dividing by zero. Example with w = 64: x = 63
// gives 63 * 255 / 63 = 255, and x = 32 gives 8160 / 63 = 129.
QImage Picture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 255) / std::max(w - 1, 1), (y * 255) / std::max(h - 1, 1), 90));
    return image;
}

// Creates any missing parent folders, then writes a two-byte file. An existing file is truncated,
// because Qt's WriteOnly implies Truncate. It returns false only when the file cannot be opened.
// The tests only check where such files exist, so the content is never read as a picture.
bool Touch(const QString &path)
{
    // The result of mkpath is ignored; a folder that could not be made shows up as the open below
    // failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("BM");
    return true;
}

// Builds on TableTest with a temporary directory, a user-interaction object that answers from a
// queue and records each text it is shown, a project, and a TGraphicImport over the table. The
// Options lambda reads option, optionAfterLink and color16 when the import calls it, not at SetUp.
// A test can therefore change these fields between two import calls and the next call sees the new
// values.
struct SourceFiles : TableTest {
    QTemporaryDir dir;
    vylatest::AnsweringUserInteraction user;
    TProject document{eeprom};
    std::unique_ptr<TGraphicImport> import;
    QString tempFolder;
    // Set when the queued answer is the link button. Together with a non-empty user.texts, meaning
    // a box was already shown, it makes the options report optionAfterLink. That is the value the
    // import finds once the link's dialog is closed.
    bool answeredLink = false;
    int option = 0;          // TempGraphFiles before any box
    int optionAfterLink = 0; // ... and after the options dialog was shown
    // Passed as Color16Bit. The tests set it to 1 where 24-bit pictures must become 8-bit graphics
    // with a dither value.
    int color16 = 2;

    void SetUp() override
    {
        // The base SetUp must run first: it creates the table whose display size is set next and
        // over which the import is built.
        TableTest::SetUp();
        device.target_family = 3;
        // CheckSourceFiles later expects DisplaySize to report exactly this 320 x 240.
        table->DisplayWidth = 320;
        table->DisplayHeight = 240;
        // The folder name contains a space, so the path code is exercised with one.
        tempFolder = dir.filePath(QStringLiteral("temporary graphics"));
        // ASSERT inside SetUp ends the test before any case runs against a folder that is not
        // there.
        ASSERT_TRUE(QDir().mkpath(tempFolder));
        import = std::make_unique<TGraphicImport>(*table, eeprom, &document);
        import->Options = [this] {
            TImportOptions o;
            o.Color16Bit = color16;
            o.Dither16Bit = 2;
            // Before any box, and in every case where no link was answered, the plain option
            // applies.
            o.TempGraphFiles = answeredLink && !user.texts.isEmpty() ? optionAfterLink : option;
            // TempGraphPath carries a trailing slash, while Temp() passes tempFolder to
            // TempFileName without one.
            o.TempGraphPath = tempFolder + QLatin1Char('/');
            return o;
        };
    }

    // A still graphic whose source is `path` (stored in the project's form).
    int AddWithSource(const QString &path, const char *name = "g")
    {
        // Add pushes a default file information record at the same index as the graphic, so the
        // index returned here is valid for both lists.
        const int i = Add(Still(name));
        graphics_file_info_t &info = eeprom.graphic_file_infos[size_t(i)];
        info.set_has_source_file(1);
        info.set_source_path(NativePathToStored(path));
        return i;
    }
    // The folder-link test below spells out Temp(4)'s file name by hand as vtg_00004.bmp inside
    // the folder.
    QString Temp(int number) const { return TempFileName(tempFolder, number); }
};

// ------------------------------------------------------------ temporary files

TEST_F(SourceFiles, AskRemoveTemporaryFilesOverOptionsCountsAndAnswers)
{
    // Each row gives an option, a count of temporary graphics, one queued answer and the option
    // seen after the link. It then gives the expected return, whether a box was shown, and whether
    // the files went. With no temporary files, nothing is asked and the return is 7 whatever the
    // option. Option 1 deletes silently and returns 6; option 2 keeps silently. Option 0 and the
    // unlisted 5 both ask. After IDLINK, an option of 2 keeps, 1 deletes, and 0 returns 2 like
    // IDCANCEL.
    struct Case {
        int option;
        int files;     // temporary graphics in the project
        int answer;    // the user's button (none when no box is expected)
        int afterLink; // the option once the link's dialog was closed
        int result;
        bool asked;
        bool deleted;
    } cases[] = {
        {0, 0, 0, 0, 7, false, false},      {1, 0, 0, 0, 7, false, false},
        {2, 0, 0, 0, 7, false, false},      {1, 1, 0, 0, 6, false, true},
        {2, 3, 0, 0, 7, false, false},      {1, 3, 0, 0, 6, false, true},
        {0, 1, IDYES, 0, 6, true, true},    {0, 3, IDYES, 0, 6, true, true},
        {0, 3, IDNO, 0, 7, true, false},    {0, 1, IDCANCEL, 0, 2, true, false},
        {0, 3, IDLINK, 2, 7, true, false},  {0, 3, IDLINK, 1, 6, true, true},
        {0, 3, IDLINK, 0, 2, true, false},  {5, 1, IDNO, 0, 7, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.option << ", " << c.files << " files, answer " << c.answer
                                        << ", after link " << c.afterLink);
        // Each case starts from empty lists. Its first graphic has no source, so the temporary
        // graphics sit at indices 1 and up, hence the i + 1 in the checks below.
        eeprom.graphics.clear();
        eeprom.graphic_file_infos.clear();
        eeprom.GraphicCount = 0;
        // Recreating the folder keeps an earlier case's files from counting in this one.
        QDir(tempFolder).removeRecursively();
        QDir().mkpath(tempFolder);
        Add(Still("no source"));
        for (int i = 0; i < c.files; ++i) {
            ASSERT_TRUE(Touch(Temp(i)));
            AddWithSource(Temp(i));
        }
        user.texts.clear();
        // Exactly one answer is queued. Rows that expect no box queue 0, and the texts check shows
        // whether it was consumed.
        user.answers = {c.answer};
        answeredLink = c.answer == IDLINK;
        option = c.option;
        optionAfterLink = c.afterLink;
        EXPECT_EQ(import->AskRemoveTemporaryFiles(), c.result);
        // ASSERT rather than EXPECT, because the text checks below index user.texts[0].
        ASSERT_EQ(user.texts.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(user.lastFlags, 0x123u);
            const QString &text = user.texts[0];
            // The asked rows use only one or three files. One file selects the singular wording
            // and three selects the plural wording with the count.
            if (c.files == 1) {
                EXPECT_TRUE(text.startsWith(QStringLiteral("Remove temporary file?\fThere is a temporary files")));
                EXPECT_TRUE(text.contains(QStringLiteral("If you do not delete this file")));
            } else {
                EXPECT_TRUE(text.startsWith(QStringLiteral("Remove temporary files?\fThere are 3 temporary files")));
                EXPECT_TRUE(text.contains(QStringLiteral("If you do not delete these files")));
            }
            EXPECT_TRUE(text.endsWith(QStringLiteral(
                "option accordingly <A href=\"GoOptions:3\"><U>here</U></A><FONT color=\"#000000\">.")));
        }
        // A file is gone exactly when its graphic's source flag was cleared, and the stored path
        // is kept either way.
        for (int i = 0; i < c.files; ++i) {
            EXPECT_EQ(QFileInfo::exists(Temp(i)), !c.deleted) << i;
            EXPECT_EQ(eeprom.graphic_file_infos[size_t(i + 1)].has_source_file(), c.deleted ? 0 : 1) << i;
            // The stored path stays in both cases.
            EXPECT_FALSE(eeprom.graphic_file_infos[size_t(i + 1)].source_path().isEmpty());
        }
        // Once deleted, the graphics no longer count: the next save asks nothing.
        if (c.deleted) {
            // With the option back at asking, no flagged temporary graphic is left, so the call
            // behaves like the rows with no files.
            user.texts.clear();
            option = 0;
            EXPECT_EQ(import->AskRemoveTemporaryFiles(), 7);
            EXPECT_TRUE(user.texts.isEmpty());
        }
    }
}

TEST_F(SourceFiles, OnlyRegularTemporaryFilesInTheTemporaryFolderCount)
{
    // Shows what counts as a temporary file. Only files reached as regular files inside the
    // temporary folder count, even when the folder itself is named through a link. A
    // temporary-style name elsewhere is an ordinary source file. A symbolic link inside the folder
    // counts neither itself nor its target. An index past the end gives false rather than an
    // error.
    option = 1; // delete without asking
    // Two graphics on one file: both count, the second deletion fails.
    ASSERT_TRUE(Touch(Temp(3)));
    // Both graphics store the same path, so the first deletion removes the file the second one
    // also names.
    const int shared1 = AddWithSource(Temp(3));
    const int shared2 = AddWithSource(Temp(3));
    // A temporary name in another folder: an ordinary source file.
    const QString elsewhere = dir.filePath(QStringLiteral("mine/vtg_00012.bmp"));
    ASSERT_TRUE(Touch(elsewhere));
    const int outside = AddWithSource(elsewhere);
    // A link with a temporary name in the folder: never followed.
    const QString target = dir.filePath(QStringLiteral("precious.bmp"));
    ASSERT_TRUE(Touch(target));
    // Creates a symbolic link; ASSERT stops the test where links cannot be made.
    ASSERT_TRUE(QFile::link(target, Temp(1)));
    const int linked = AddWithSource(Temp(1));
    // The folder named through a link of its own still counts.
    const QString folderLink = dir.filePath(QStringLiteral("via"));
    ASSERT_TRUE(QFile::link(tempFolder, folderLink));
    ASSERT_TRUE(Touch(Temp(4)));
    // The path goes through the folder link, not through tempFolder itself.
    const int viaLink = AddWithSource(folderLink + QStringLiteral("/vtg_00004.bmp"));

    EXPECT_TRUE(import->IsTemporaryFile(shared1));
    EXPECT_TRUE(import->IsTemporaryFile(shared2));
    EXPECT_FALSE(import->IsTemporaryFile(outside));
    EXPECT_FALSE(import->IsTemporaryFile(linked));
    EXPECT_TRUE(import->IsTemporaryFile(viaLink));
    EXPECT_FALSE(import->IsTemporaryFile(99));

    // Some files were deleted, so the call returns 6, as in the deleting rows of the table above.
    EXPECT_EQ(import->AskRemoveTemporaryFiles(), 6);
    EXPECT_FALSE(QFileInfo::exists(Temp(3)));
    EXPECT_FALSE(QFileInfo::exists(Temp(4)));
    EXPECT_EQ(eeprom.graphic_file_infos[size_t(shared1)].has_source_file(), 0);
    // The shared file was already removed through the first graphic, so this graphic's deletion
    // fails and its flag stays set.
    EXPECT_EQ(eeprom.graphic_file_infos[size_t(shared2)].has_source_file(), 1); // its deletion failed
    EXPECT_EQ(eeprom.graphic_file_infos[size_t(viaLink)].has_source_file(), 0);
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    EXPECT_TRUE(QFileInfo::exists(target));
    // The link itself is left in place as a link, and its target survives (checked above).
    EXPECT_TRUE(QFileInfo(Temp(1)).isSymLink());
    EXPECT_EQ(eeprom.graphic_file_infos[size_t(outside)].has_source_file(), 1);
    EXPECT_EQ(eeprom.graphic_file_infos[size_t(linked)].has_source_file(), 1);
}

TEST_F(SourceFiles, RemoveGraphicKeepsTheStartupPictureOnItsGraphic)
{
    // Seven graphics g0 to g6 are added, and the start-up picture is set on g4 at index 4.
    // Removing a graphic before g4 moves the index down to 3, and removing one after it leaves 4.
    // Removing g4 itself clears the start-up picture entirely.
    struct Case {
        int remove;
        int startupAfter; // -1: none
    } cases[] = {{2, 3}, {6, 4}, {4, -1}, {0, 3}, {5, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.remove);
        eeprom.graphics.clear();
        eeprom.graphic_file_infos.clear();
        eeprom.GraphicCount = 0;
        const char *names[] = {"g0", "g1", "g2", "g3", "g4", "g5", "g6"};
        for (const char *name : names)
            Add(Still(name));
        // The other four fields must survive any shift of the index unchanged.
        table->SetStartupPicture({4, 10, 20, 1, 3});
        // Cleared here so the check below proves that RemoveGraphic marks the project modified.
        eeprom.modified = false;
        ASSERT_TRUE(import->RemoveGraphic(c.remove));
        EXPECT_EQ(eeprom.GraphicCount, 6);
        EXPECT_EQ(eeprom.graphics.size(), 6u);
        EXPECT_EQ(eeprom.graphic_file_infos.size(), 6u);
        EXPECT_TRUE(eeprom.modified);
        const startup_picture_t startup = table->GetStartupPicture();
        EXPECT_EQ(startup.index, c.startupAfter);
        if (c.startupAfter >= 0) {
            // After the shift, the index still lands on the graphic named g4.
            EXPECT_EQ(eeprom.graphics[size_t(startup.index)].entry.graphic_name(), QStringLiteral("g4"));
            EXPECT_EQ(startup, (startup_picture_t{c.startupAfter, 10, 20, 1, 3}));
        } else {
            // Removing the pictured graphic resets every field, and the setup stores -1.
            EXPECT_EQ(startup, startup_picture_t{});
            EXPECT_EQ(eeprom.setup.startup_picture(), -1);
        }
        for (const graphic_qkt52xx_t &g : eeprom.graphics)
            EXPECT_NE(g.entry.graphic_name(), QString::fromLatin1(names[c.remove]));
    }
    // Out of range: false, nothing changed.
    const auto before = eeprom.graphics;
    EXPECT_FALSE(import->RemoveGraphic(6));
    EXPECT_FALSE(import->RemoveGraphic(-1));
    EXPECT_EQ(eeprom.graphics, before);
    // Down to none: both lists empty, no start-up picture.
    table->SetStartupPicture({0, 0, 0, 0, 0});
    while (eeprom.GraphicCount > 0)
        ASSERT_TRUE(import->RemoveGraphic(eeprom.GraphicCount - 1));
    EXPECT_TRUE(eeprom.graphics.empty());
    EXPECT_TRUE(eeprom.graphic_file_infos.empty());
    EXPECT_EQ(table->GetStartupPicture().index, -1);
    // Removing from an empty list is refused in the same way as any other out-of-range index.
    EXPECT_FALSE(import->RemoveGraphic(0));
}

TEST_F(SourceFiles, RemoveGraphicDeletesItsTemporaryFileWhateverTheOption)
{
    // Removing a graphic deletes its file from the temporary folder even under option 2 and
    // without any box. A file with a temporary-style name outside the folder stays.
    option = 2; // keep always
    ASSERT_TRUE(Touch(Temp(7)));
    const QString ordinary = dir.filePath(QStringLiteral("vtg_00008.bmp")); // not in the folder
    ASSERT_TRUE(Touch(ordinary));
    AddWithSource(Temp(7));
    AddWithSource(ordinary);
    // Removing index 0 moves the ordinary graphic to index 0, so both removals use index 0.
    ASSERT_TRUE(import->RemoveGraphic(0));
    EXPECT_FALSE(QFileInfo::exists(Temp(7)));
    ASSERT_TRUE(import->RemoveGraphic(0));
    EXPECT_TRUE(QFileInfo::exists(ordinary));
    EXPECT_TRUE(user.texts.isEmpty());
}

// ---------------------------------------------------------------- source files

TEST_F(SourceFiles, ResolveFindsMovedAndTemporaryFiles)
{
    // The project and its pictures moved together from A to B.
    const QString moved = dir.filePath(QStringLiteral("B/pic/x.png"));
    // The project file now lives in B but was saved in A, so a missing path under A is looked for
    // at the same relative place under B. oldPlace itself is never created.
    ASSERT_TRUE(Touch(moved));
    document.file_name = dir.filePath(QStringLiteral("B/p.vylp-flash"));
    document.saved_path = dir.filePath(QStringLiteral("A/p.vylp-flash"));
    const QString oldPlace = dir.filePath(QStringLiteral("A/pic/x.png"));
    // Also a picture one folder above the project file.
    const QString above = dir.filePath(QStringLiteral("shared.png"));
    // shared.png lies in dir, one folder above A and B, and is reached as A/../shared.png, a path
    // that exists as written.
    ASSERT_TRUE(Touch(above));
    ASSERT_TRUE(Touch(Temp(12)));
    // None of these three names has the exact temporary form: a plain name, an unpadded number,
    // and a non-digit. The cases below find a temporary-form name from any folder, including a
    // Windows path, in the temporary folder. These three are not found that way.
    for (const char *name : {"x.bmp", "vtg_12.bmp", "vtg_0001a.bmp"})
        ASSERT_TRUE(Touch(tempFolder + QLatin1Char('/') + QLatin1String(name)));

    struct Case {
        QString path;
        QString found;
    } cases[] = {
        {moved, moved},
        {oldPlace, QDir::cleanPath(moved)},
        {NativePathToStored(oldPlace), QDir::cleanPath(moved)},
        {dir.filePath(QStringLiteral("A/../shared.png")), dir.filePath(QStringLiteral("A/../shared.png"))},
        {QStringLiteral("/nowhere/vtg_00012.bmp"), Temp(12)},
        {QStringLiteral("C:\\Temp\\vtg_00012.bmp"), Temp(12)},
        {QStringLiteral("/nowhere/x.bmp"), QString()},
        {QStringLiteral("/nowhere/vtg_12.bmp"), QString()},
        {QStringLiteral("/nowhere/vtg_0001a.bmp"), QString()},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Both sides are cleaned because a found path may keep ".." parts or differ in separators
        // from the expected one.
        EXPECT_EQ(QDir::cleanPath(import->ResolveGraphicPath(c.path)), QDir::cleanPath(c.found));
    }
    // Saved on another system: the stored Windows form finds pic/x.png
    // beside the project here.
    document.saved_path = QStringLiteral("C:/A/p.vylp-flash");
    EXPECT_EQ(QDir::cleanPath(import->ResolveGraphicPath(QStringLiteral("C:\\A\\pic\\x.png"))), moved);
    EXPECT_TRUE(import->ResolveGraphicPath(QStringLiteral("D:\\A\\pic\\x.png")).isEmpty());
    // Opened where it was saved: no search beside the project.
    document.saved_path = document.file_name;
    EXPECT_TRUE(import->ResolveGraphicPath(oldPlace).isEmpty());
    // No project file name (a new project or one read back): likewise.
    document.saved_path = dir.filePath(QStringLiteral("A/p.vylp-flash"));
    document.file_name.clear();
    EXPECT_TRUE(import->ResolveGraphicPath(oldPlace).isEmpty());
}

TEST_F(SourceFiles, CheckSourceFilesClearsOnlyWhatIsFoundNowhere)
{
    // Four graphics cover the cases. The first stores a path under the old Windows folder, which
    // resolves to the moved file. The second names a file that exists nowhere. The third has its
    // flag set but keeps the default file information. The fourth names an existing file with the
    // flag already off.
    const QString moved = dir.filePath(QStringLiteral("B/pic/x.png"));
    ASSERT_TRUE(Touch(moved));
    document.file_name = dir.filePath(QStringLiteral("B/p.vylp-flash"));
    document.saved_path = QStringLiteral("C:/A/p.vylp-flash");
    const int found = AddWithSource(QStringLiteral("C:/A/pic/x.png"));
    const int gone = AddWithSource(dir.filePath(QStringLiteral("gone.png")));
    const int empty = Add(Still());
    eeprom.graphic_file_infos[size_t(empty)].set_has_source_file(1);
    const int none = AddWithSource(moved);
    eeprom.graphic_file_infos[size_t(none)].set_has_source_file(0);
    const auto storedBefore = eeprom.graphic_file_infos[size_t(found)].source_path();
    eeprom.modified = false;

    // Through the seam the project file calls.
    IGraphicSources &sources = *import;
    sources.CheckSourceFiles(eeprom);
    EXPECT_EQ(eeprom.graphic_file_infos[size_t(found)].has_source_file(), 1);
    // A path found elsewhere keeps its stored form; the check does not rewrite it.
    EXPECT_EQ(eeprom.graphic_file_infos[size_t(found)].source_path(), storedBefore);
    EXPECT_EQ(eeprom.graphic_file_infos[size_t(gone)].has_source_file(), 0);
    // A source found nowhere loses only its flag; its stored path is kept.
    EXPECT_FALSE(eeprom.graphic_file_infos[size_t(gone)].source_path().isEmpty());
    EXPECT_EQ(eeprom.graphic_file_infos[size_t(empty)].has_source_file(), 0);
    EXPECT_EQ(eeprom.graphic_file_infos[size_t(none)].has_source_file(), 0);
    // Clearing flags during the check leaves the project unmodified, and no message is shown.
    EXPECT_FALSE(eeprom.modified);
    EXPECT_TRUE(user.texts.isEmpty());

    // The queries follow the flag.
    EXPECT_TRUE(import->HasSourceFile(found));
    EXPECT_FALSE(import->HasSourceFile(gone));
    // GraphicCount is one past the last index, so this is the out-of-range case.
    EXPECT_FALSE(import->HasSourceFile(eeprom.GraphicCount));
    // GetSourceFileName returns the stored form, not the path that resolving found.
    EXPECT_EQ(import->GetSourceFileName(found), QStringLiteral("C:/A/pic/x.png"));
    EXPECT_TRUE(import->GetSourceFileName(gone).isEmpty());
    // With the current graphic lacking a source, GetDither reports 0 and neither dither nor colour
    // mode can be changed.
    table->SelectGraphic(uint16_t(gone));
    EXPECT_FALSE(import->CurrentHasSourceFile());
    EXPECT_EQ(import->GetDither(), 0);
    EXPECT_FALSE(import->CanDither());
    EXPECT_FALSE(import->CanChangeColorMode());
    int32_t w = 0, h = 0;
    EXPECT_TRUE(sources.DisplaySize(w, h));
    EXPECT_EQ(QSize(w, h), QSize(320, 240));
}

// ------------------------------------------------------------- converting again

TEST_F(SourceFiles, DitherAndColourModeChangesConvertAgain)
{
    color16 = 1; // 24-bit pictures become 8-bit graphics with a dither value
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(QImageWriter(path).write(Picture(64, 48)));
    int32_t mode = -1;
    // mode is an out parameter, and the load reports mode 1, matching Color16Bit 1.
    ASSERT_TRUE(import->LoadImage(-1, path, {}, mode, 0, false));
    ASSERT_EQ(mode, 1);
    // The Dither16Bit value 2 from the options is recorded on the graphic's file information.
    ASSERT_EQ(eeprom.graphic_file_infos[0].dither(), 2);
    ASSERT_TRUE(import->CanDither());
    ASSERT_TRUE(import->CanChangeColorMode());
    EXPECT_EQ(import->GetDither(), 2);
    EXPECT_EQ(import->GetColorMode(), 1);

    // The steps run in order on the same graphic, each starting from the state the previous one
    // left. SetDither with the current value, or with 6, is refused, while 5 converts.
    // SetColorMode with the current mode, 3 or -1 is refused. Mode 2 converts and resets the
    // dither to 0, and there a dither value is refused. Mode 0 converts and accepts dither 3.
    struct Step {
        const char *what;
        std::function<bool()> act; // true: converted again
        bool converts;
        int dither;
        int mode;
    } steps[] = {
        {"same dither", [&] { return import->SetDither(2); }, false, 2, 1},
        {"dither 6", [&] { return import->SetDither(6); }, false, 2, 1},
        {"dither 5", [&] { return import->SetDither(5); }, true, 5, 1},
        {"same mode", [&] { return import->SetColorMode(1); }, false, 5, 1},
        {"mode 3", [&] { return import->SetColorMode(3); }, false, 5, 1},
        {"mode -1", [&] { return import->SetColorMode(-1); }, false, 5, 1},
        // 16-bit takes no dither value.
        {"mode 2", [&] { return import->SetColorMode(2); }, true, 0, 2},
        {"dither in mode 2", [&] { return import->SetDither(1); }, false, 0, 2},
        {"mode 0", [&] { return import->SetColorMode(0); }, true, 0, 0},
        {"dither 3 in mode 0", [&] { return import->SetDither(3); }, true, 3, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        // Reset per step so the modified check sees only this step's effect.
        eeprom.modified = false;
        // A copy of the whole graphic, so a refused step is shown to leave every byte as it was.
        const graphic_qkt52xx_t before = eeprom.graphics[0];
        EXPECT_EQ(s.act(), s.converts);
        EXPECT_EQ(eeprom.modified, s.converts);
        EXPECT_EQ(eeprom.graphic_file_infos[0].dither(), s.dither);
        EXPECT_EQ(eeprom.graphic_file_infos[0].color_mode(), s.mode);
        // The mode must agree in the file information and in the graphic's entry after every step.
        EXPECT_EQ(eeprom.graphics[0].entry.colour_mode(), s.mode);
        if (!s.converts) {
            EXPECT_EQ(eeprom.graphics[0], before);
        }
    }
    // No message is shown across the whole sequence.
    EXPECT_TRUE(user.texts.isEmpty());
}

TEST_F(SourceFiles, RefreshKeepsNameRepetitionsDisabledAndPickPoint)
{
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    QImage picture = Picture(40, 30);
    // A single magenta pixel at (10, 4) serves as the transparency pick point in the first case
    // below.
    picture.setPixel(10, 4, qRgb(255, 0, 255));
    ASSERT_TRUE(QImageWriter(path).write(picture));
    int32_t mode = -1;
    ASSERT_TRUE(import->LoadImage(-1, path, {}, mode, 0, false));
    table->SetCurrentGraphicName(QStringLiteral("renamed"));
    table->SetGraphicDisabled(true);

    struct Case {
        int pickX, pickY;
        bool transparent;
    } cases[] = {{10, 4, true}, {-1, -1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pickX);
        // Reloading keeps the user's name and disabled flag. It restores transparency from the
        // stored pick point (10, 4) even after the bit was cleared, and the pick point (-1, -1)
        // leaves the graphic opaque.
        eeprom.graphic_file_infos[0].set_transparency_pick_x(c.pickX);
        eeprom.graphic_file_infos[0].set_transparency_pick_y(c.pickY);
        eeprom.graphics[0].entry.set_transparent(false);
        table->SelectGraphic(0);
        ASSERT_TRUE(import->ReloadCurrentGraphic());
        const graphic_qkt52xx_t &g = eeprom.graphics[0];
        EXPECT_EQ(g.entry.graphic_name(), QStringLiteral("renamed"));
        EXPECT_TRUE(g.entry.disabled());
        EXPECT_EQ(g.entry.transparent(), c.transparent);
        EXPECT_EQ(eeprom.graphic_file_infos[0].transparency_pick_x(), c.pickX);
        EXPECT_EQ(eeprom.graphic_file_infos[0].has_source_file(), 1);
    }
    // A stored colour mode no conversion knows: the graphic keeps its own
    // mode instead of taking the import options' (now 8-bit).
    ASSERT_EQ(eeprom.graphics[0].entry.colour_mode(), 2);
    color16 = 1;
    for (int32_t stored : {-1, 7}) {
        SCOPED_TRACE(stored);
        eeprom.graphic_file_infos[0].set_color_mode(stored);
        ASSERT_TRUE(import->ReloadCurrentGraphic());
        EXPECT_EQ(eeprom.graphics[0].entry.colour_mode(), 2);
        EXPECT_EQ(eeprom.graphic_file_infos[0].color_mode(), 2);
    }
    // Gone from every place: false, one message, the flag cleared, and then
    // the graphic is out of reach of the reload.
    ASSERT_TRUE(QFile::remove(path));
    user.texts.clear();
    EXPECT_FALSE(import->ReloadCurrentGraphic());
    EXPECT_EQ(user.texts.size(), 1);
    EXPECT_FALSE(import->CurrentHasSourceFile());
    EXPECT_FALSE(import->ReloadCurrentGraphic());
    int32_t again = 2;
    EXPECT_FALSE(import->ReloadGraphic(0, again, 0));
    EXPECT_EQ(user.texts.size(), 1);
    // A refresh with no graphic to refresh is refused plainly.
    EXPECT_THROW(import->LoadImage(-1, path, {}, again, 0, false), EVylaError);
}

} // namespace
