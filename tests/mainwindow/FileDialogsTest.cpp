/*
 * Tests for the file dialogs: the tables behind each numbered file kind, and the TFileIO wrapper
 * around QFileDialog. The first tests call the tables directly for type lists, titles, registry
 * keys, index correction, the start-folder rule and the drop filter. The fixture tests run real
 * widget-based dialogs. A DialogDriver finds the open dialog through io_.CurrentDialog() and runs
 * its queued steps in order, one step per show. Follow-up questions take their replies from
 * ui_.answers and record their texts in ui_.texts, so each test checks what was returned, what was
 * asked and what was remembered in the registry.
 */
#include "mainwindow/dialogs/FileIO.h"
#include "mainwindow/dialogs/FileKinds.h"
#include "tests/mainwindow/DialogTestSupport.h"
#include "tests/support/WaitUntil.h"
#include "ui/FileDialogScope.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QPointer>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace vylatest;

namespace {

// ---------------------------------------------------------------- type lists

TEST(FileKinds, TypeListsOfEveryKind)
{
    // One row: the kind number, save rather than open, Shift held, and the display names expected
    // in order.
    struct Case {
        int kind;
        bool save;
        bool shift;
        QStringList displayNames;
    };
    // The save list that kinds 5 and 9 share; two of its entries have the same "*.txt" pattern.
    const QStringList textSave{"Unicode Text (*.txt)", "ANSI Text (*.txt)", "HTML File (*.htm)",
                               "Rich Text Format (*.rtf)"};
    const QStringList commandOpen{"All Command Formats (*.txt,*.vylp-cmd)", "Text (*.txt)",
                                  "Command Text (Legacy Mode) (*.vylp-cmd)"};
    // Kinds 0 and 13 lie outside the table and give empty lists rather than failing.
    const std::vector<Case> cases{
        {1, false, false, {"Port Pin Assignment (*.vylp-ports)"}},
        {1, true, false, {"Port Pin Assignment (*.vylp-ports)"}},
        {2, false, false, {"Keyboard Assignment (*.vylp-keyb)"}},
        {3, true, false, {"Settings (*.vylp-sett)"}},
        {4, true, true, {"Font Data (*.vylp-font)", "C Source Code (*.c)"}},
        {4, true, false, {"Font Data (*.vylp-font)"}},
        {4, false, true, {"Font Data (*.vylp-font)"}}, // Shift counts only when saving
        {5, false, false, commandOpen},
        {6, false, false, commandOpen},
        {5, true, false, textSave},
        {7, false, false, {"Text (*.txt)"}},
        {8, false, false, {"Text (*.txt)"}},
        {9, true, false, textSave},
        {10, false, false, {"Bitmap (*.bmp)"}},
        {11, true, false, {"(Unicode) Text (*.txt)"}},
        {12, false, false, {"Filter Setting (*.vylp-cfilter)"}},
        {0, false, false, {}},
        {13, true, false, {}},
    };
    for (const Case &c : cases) {
        const TFileTypeList list = TFileTypeList::ForKind(c.kind, c.save, c.shift);
        QStringList names;
        for (const TFileType &t : list.Types())
            names << t.displayName;
        EXPECT_EQ(names, c.displayNames) << "kind " << c.kind << " save " << c.save << " shift " << c.shift;
    }

    const TFileTypeList commands = TFileTypeList::ForKind(fio_commands, false, false);
    // The display name lists patterns with commas. The mask joins them with ';', and QtFilters
    // rewrites them with spaces, the form QFileDialog parses.
    EXPECT_EQ(commands.Types()[0].mask, QStringLiteral("*.txt;*.vylp-cmd"));
    EXPECT_EQ(commands.QtFilters(),
              (QStringList{"All Command Formats (*.txt *.vylp-cmd)", "Text (*.txt)",
                           "Command Text (Legacy Mode) (*.vylp-cmd)"}));
    // Indices are 1-based: type 1 of the commands open list is "Text", so its suffix is "txt".
    EXPECT_EQ(commands.DefaultSuffix(1), QStringLiteral("txt"));
}

TEST(FileKinds, TitlesKeysAndIndexCorrection)
{
    ASSERT_NE(FileKindInfo(6), nullptr);
    // Kinds 6 and 7 share one open key, so they share one remembered folder; the open test relies
    // on this when kind 7 starts where kind 6 stopped.
    EXPECT_EQ(FileKindInfo(6)->openKey, FileKindInfo(7)->openKey);
    EXPECT_EQ(FileKindInfo(7)->openKey, QStringLiteral("LoadMacros"));
    EXPECT_EQ(FileKindInfo(8)->saveKey, FileKindInfo(9)->saveKey);
    EXPECT_EQ(FileKindInfo(12)->openTitle, QStringLiteral("Load Character Filter Setting from File"));
    EXPECT_EQ(FileKindInfo(1)->saveKey, QStringLiteral("SavePorts"));
    // Kinds outside 1 to 12 have no entry and give null.
    EXPECT_EQ(FileKindInfo(0), nullptr);
    EXPECT_EQ(FileKindInfo(13), nullptr);

    const TFileTypeList save = TFileTypeList::ForKind(fio_commands, true, false);
    // The commands save list has four types: 0, -1 and 5 are out of range and become 1, while 4 is
    // kept.
    for (int index : {0, -1, 5})
        EXPECT_EQ(save.CorrectIndex(index), 1) << index;
    EXPECT_EQ(save.CorrectIndex(4), 4);
    // Same patterns, told apart by their descriptions.
    EXPECT_EQ(save.IndexOfQtFilter("ANSI Text (*.txt)"), 2);
    EXPECT_EQ(save.IndexOfQtFilter("Unicode Text (*.txt)"), 1);
    EXPECT_EQ(save.DefaultSuffix(3), QStringLiteral("htm"));
}

TEST(FileKinds, StartFolderRule)
{
    QTemporaryDir dir;
    const QString existing = dir.path() + "/existing";
    const QString remembered = dir.path() + "/remembered";
    const QString documents = dir.path() + "/documents";
    for (const QString &f : {existing, remembered, documents})
        ASSERT_TRUE(QDir().mkpath(f));
    const QString gone = dir.path() + "/gone";
    struct Case {
        QString defaultName, remembered, expected;
    };
    // The order of choice: the default name's folder if it exists, else the remembered folder,
    // else documents. Each result ends in '/', even when the remembered value had none.
    const std::vector<Case> cases{
        {existing + "/a.txt", remembered, existing + "/"},
        {gone + "/a.txt", remembered + "/", remembered + "/"},
        {gone + "/a.txt", gone + "/", documents + "/"},
        {QString(), remembered, remembered + "/"},
        {QString(), gone, documents + "/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChooseStartFolder(c.defaultName, c.remembered, documents), c.expected) << c.defaultName.toStdString();
}

TEST(FileKinds, DropTest)
{
    struct Case {
        // One row: the dropped files, multi-select on or off, the files expected to be kept, and
        // the position expected back; -7 is the value set before the call and stays when nothing
        // is accepted.
        QStringList files;
        bool multi;
        QStringList accepted;
        int position;
    };
    const std::vector<Case> cases{
        {{"/x/NOTES.TXT"}, false, {"/x/NOTES.TXT"}, 1},
        {{"/x/old.vylp-cmd"}, false, {"/x/old.vylp-cmd"}, 0},
        {{"/x/a.bmp", "/x/b.txt", "/x/c.vylp-cmd", "/x/d.txt"}, false, {"/x/b.txt"}, 1},
        {{"/x/a.vylp-cmd", "/x/b.txt", "/x/c.bmp", "/x/d.vylp-cmd"}, true, {"/x/a.vylp-cmd", "/x/b.txt", "/x/d.vylp-cmd"}, 0},
        {{"/x/a.bmp", "/x/b.font"}, true, {}, -7},
        {{"/a.txt/file", "/a.b/file"}, true, {}, -7},
    };
    TFileIO io;
    for (const Case &c : cases) {
        io.MultiSelect = c.multi;
        int position = -7;
        const QString first = io.AcceptDroppedFilesEx(fio_commands, c.files, position);
        EXPECT_EQ(io.SelectedFiles, c.accepted) << c.files.join(",").toStdString();
        // The return value is the first accepted file, or the string "0" when none is accepted.
        EXPECT_EQ(first, c.accepted.isEmpty() ? QStringLiteral("0") : c.accepted.first());
        EXPECT_EQ(position, c.position) << c.files.join(",").toStdString();
    }
    EXPECT_EQ(DroppedFileExtension("/a.b/file"), QString());
    // Backslash separators are understood, and the extension comes back lower-cased with its dot.
    EXPECT_EQ(DroppedFileExtension("C:\\a.b\\File.BMP"), QStringLiteral(".bmp"));
    io.MultiSelect = false;
    EXPECT_EQ(io.AcceptDroppedFiles(fio_char_image, {"/p/glyph.BMP"}), QStringLiteral("/p/glyph.BMP"));
    // The drop test touches no remembered folder.
    EXPECT_TRUE(TMyRegistry().ReadSectionValues("FilePath").isEmpty());
}

// ------------------------------------------------------------------- dialogs

class FileIODialogTest : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // Without the native dialog a QFileDialog widget is shown, which the driver can reach and
        // whose child widgets findChild can see.
        io_.UseNativeDialog = false;
        folder_ = MakeScratchDir(QStringLiteral("fileio"));
    }
    void TearDown() override
    {
        // ShiftQuery is static; one test replaces it with a lambda holding a local, so it is reset
        // to "not held" before that local is gone.
        TFileIO::ShiftQuery = [] { return false; };
        DialogFixture::TearDown();
    }
    QString MakeFile(const QString &name)
    {
        const QString path = folder_ + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return path;
    }
    // "fileNameEdit" and "fileTypeCombo" are the object names Qt gives these widgets inside its
    // own widget-based file dialog.
    static QLineEdit *NameEdit(QDialog &d) { return d.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")); }
    // Types a name and confirms, as a user does.
    static void Confirm(QDialog &d, const QString &text)
    {
        NameEdit(d)->setText(text);
        d.accept(); // QFileDialog's own accept, with its checks

    }
    // Picks a type in the dialog's type list, as a user does.
    static void PickType(QDialog &d, int index)
    {
        auto *combo = d.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(combo, nullptr);
        // The kind tables count from 1 and the combo counts from 0. setCurrentIndex emits neither
        // activation signal, so both are emitted as a user's pick would emit them.
        combo->setCurrentIndex(index - 1);
        emit combo->activated(index - 1);
        emit combo->textActivated(combo->currentText());
    }
    // The dialog is looked up when it is shown, not when the driver is built.
    DialogDriver Driver() { return DialogDriver([this] { return static_cast<QDialog *>(io_.CurrentDialog()); }); }

    TFileIO io_;
    QString folder_;
};

TEST_F(FileIODialogTest, CancelLeavesIndexCorrectedAndNothingRemembered)
{
    const QString before = QDir::currentPath();
    for (int start : {0, -1, 5}) {
        DialogDriver driver = Driver();
        bool activeInside = false;
        int dialogsOpen = 0;
        QStringList filters;
        driver.Then([&](QDialog &d) {
            activeInside = io_.DialogActive();
            dialogsOpen = FileDialogsOpen();
            filters = static_cast<QFileDialog &>(d).nameFilters();
            // The start folders run 0, -1 and 5 all come back as 1. The dialog moves the working
            // folder here, and the test then expects the old working folder restored after the
            // call.
            QDir::setCurrent(folder_); // as a dialog may do
            d.reject();
        });
        int index = start;
        EXPECT_EQ(io_.SaveDialogEx(fio_commands, index), QString());
        EXPECT_EQ(index, 1) << start;
        EXPECT_TRUE(activeInside);
        // While the dialog is open, TFileIO reports it as active, and exactly one file dialog is
        // counted; both are back to none afterwards.
        EXPECT_EQ(dialogsOpen, 1);
        EXPECT_EQ(filters.size(), 4);
    }
    EXPECT_FALSE(io_.DialogActive());
    EXPECT_EQ(FileDialogsOpen(), 0);
    EXPECT_EQ(QDir::currentPath(), before);
    // A cancelled dialog writes no remembered folder.
    EXPECT_TRUE(Reg().ReadSectionValues("FilePath").isEmpty());
}

TEST_F(FileIODialogTest, SaveReportsTypeAddsItsSuffixAndRemembersFolder)
{
    Reg().WriteFilePath("SaveCommands", folder_ + "/");
    // Held by pointer so it can be destroyed right after the dialog, before the checks and before
    // the next driver.
    auto driver = std::make_unique<DialogDriver>([this] { return static_cast<QDialog *>(io_.CurrentDialog()); });
    QString startDir;
    driver->Then([&](QDialog &d) {
        startDir = static_cast<QFileDialog &>(d).directory().absolutePath();
        // Type 3 is "HTML File (*.htm)", so the bare name "notes" gets ".htm", and the index comes
        // back as 3.
        PickType(d, 3);
        Confirm(d, "notes");
    });
    int index = 1;
    const QString name = io_.SaveDialogEx(fio_commands, index);
    driver.reset();
    EXPECT_EQ(startDir, folder_);
    EXPECT_EQ(name, folder_ + "/notes.htm");
    EXPECT_EQ(index, 3);
    // The folder of the saved file is remembered under the kind's save key, with a trailing '/'.
    EXPECT_EQ(Reg().ReadFilePath("SaveCommands", "-"), folder_ + "/");
    EXPECT_TRUE(ui_.texts.isEmpty());

    // Picked by the user: the second of two types with the same pattern.
    const QString sub = MakeScratchDir("fileio-sub");
    DialogDriver again = Driver();
    again.Then([&](QDialog &d) {
        // Type 2 is the second "*.txt" entry; the pick must come back as 2, not as the first type
        // with that pattern.
        PickType(d, 2);
        Confirm(d, sub + "/plain");
    });
    index = 1;
    EXPECT_EQ(io_.SaveDialogEx(fio_messages, index), sub + "/plain.txt");
    EXPECT_EQ(index, 2);
    EXPECT_EQ(Reg().ReadFilePath("SaveMessages", "-"), sub + "/");
}

TEST_F(FileIODialogTest, OverwriteQuestion)
{
    // The '&' in the name checks that the question's text escapes it, here as "&amp;".
    const QString existing = MakeFile("a&b.txt");
    Reg().WriteFilePath("SaveMacros", "/remembered/");
    const QString question = QStringLiteral(
        "Selected file already exist\fFile name: '%1'\n\nDo you want to replace the existing file?");

    // Yes: the name, and the remembered folder stays as it was.
    {
        DialogDriver driver = Driver();
        driver.Then([&](QDialog &d) { Confirm(d, existing); });
        ui_.answers = {IDYES};
        int index = 2;
        // The default name is empty, and index 2 passes through unchanged.
        EXPECT_EQ(io_.RunSaveDialog(fio_macros, QString(), index), existing);
        EXPECT_EQ(index, 2);
        ASSERT_EQ(ui_.texts.size(), 1);
        EXPECT_EQ(ui_.texts.last(), question.arg(folder_ + "/a&amp;b.txt"));
        // The same 291 flags the Export page's replace question uses, whose meaning is given
        // there.
        EXPECT_EQ(ui_.lastFlags, 291u);
        EXPECT_EQ(Reg().ReadFilePath("SaveMacros", "-"), QStringLiteral("/remembered/"));
    }
    // No: the dialog again with the user's last entry; then Cancel there.
    {
        DialogDriver driver = Driver();
        QString secondEntry;
        // After No the dialog is shown again, and its name field holds only the file name part,
        // "a&b.txt".
        driver.Then([&](QDialog &d) { Confirm(d, existing); }).Then([&](QDialog &d) {
            secondEntry = NameEdit(d)->text();
            d.reject();
        });
        ui_.answers = {IDNO};
        EXPECT_EQ(io_.SaveDialog(fio_macros), QString());
        EXPECT_EQ(driver.Shows(), 2);
        EXPECT_EQ(secondEntry, QStringLiteral("a&b.txt"));
    }
    // Cancel in the question: nothing.
    {
        DialogDriver driver = Driver();
        driver.Then([&](QDialog &d) { Confirm(d, existing); });
        // Cancel in the question ends everything after a single show.
        ui_.answers = {IDCANCEL};
        EXPECT_EQ(io_.SaveDialog(fio_macros), QString());
        EXPECT_EQ(driver.Shows(), 1);
    }
    // A caller that asks itself.
    {
        const int asked = ui_.texts.size();
        // With NoOverwritePrompt the caller does its own asking, so the existing name comes back
        // and no question is added.
        io_.NoOverwritePrompt = true;
        DialogDriver driver = Driver();
        driver.Then([&](QDialog &d) { Confirm(d, existing); });
        EXPECT_EQ(io_.SaveDialog(fio_macros), existing);
        EXPECT_EQ(ui_.texts.size(), asked);
        io_.NoOverwritePrompt = false;
    }
}

TEST_F(FileIODialogTest, OpenRemembersSharedFolderAndChecksExistence)
{
    const QString macros = MakeFile("macros.txt");
    {
        DialogDriver driver = Driver();
        QString title;
        driver.Then([&](QDialog &d) {
            title = d.windowTitle();
            Confirm(d, macros);
        });
        EXPECT_EQ(io_.OpenDialog(fio_macro), macros);
        EXPECT_EQ(title, QStringLiteral("Import Macro from File"));
        EXPECT_EQ(io_.SelectedFiles, QStringList{macros});
        // An open also remembers its folder, under the kind's open key.
        EXPECT_EQ(Reg().ReadFilePath("LoadMacros", "-"), folder_ + "/");
    }
    // Kind 7 starts where kind 6 left off.
    {
        DialogDriver driver = Driver();
        QString startDir;
        driver.Then([&](QDialog &d) {
            startDir = static_cast<QFileDialog &>(d).directory().absolutePath();
            d.reject();
        });
        EXPECT_EQ(io_.OpenDialog(fio_macros), QString());
        EXPECT_EQ(startDir, folder_);
    }
    // Removed after it was chosen: the error, no name and no list.
    Reg().WriteFilePath("LoadMessages", folder_ + "/");
    {
        io_.MultiSelect = true;
        const QString a = MakeFile("a.txt");
        const QString b = MakeFile("b<i>.txt");
        DialogDriver driver = Driver();
        driver.Then([&](QDialog &d) {
            // The files are removed once the dialog accepts, before TFileIO checks that they
            // exist. The first missing one is reported, and the whole selection is dropped.
            QObject::connect(&d, &QDialog::accepted, [a, b] {
                QFile::remove(a);
                QFile::remove(b);
            });
            // Quoted names separated by spaces select several files at once in QFileDialog.
            Confirm(d, "\"a.txt\" \"b<i>.txt\"");
        });
        int index = 1;
        EXPECT_EQ(io_.OpenDialogEx(fio_messages, index), QString());
        ASSERT_FALSE(ui_.texts.isEmpty());
        EXPECT_EQ(ui_.texts.last(), QStringLiteral("File does not exist\fFile name: '%1'").arg(folder_ + "/a.txt"));
        EXPECT_EQ(ui_.lastFlags, 16u);
        EXPECT_TRUE(io_.SelectedFiles.isEmpty());
    }
    // Several files, in order.
    {
        const QString a = MakeFile("one.txt");
        const QString b = MakeFile("two.txt");
        DialogDriver driver = Driver();
        driver.Then([&](QDialog &d) { Confirm(d, "\"one.txt\" \"two.txt\""); });
        // The return value is the first file; SelectedFiles holds all of them in the order they
        // were entered.
        EXPECT_EQ(io_.OpenDialog(fio_messages), a);
        EXPECT_EQ(io_.SelectedFiles, (QStringList{a, b}));
        io_.MultiSelect = false;
    }
}

TEST_F(FileIODialogTest, DefaultNameInDeletedFolderStartsInRememberedThenDocuments)
{
    const QString remembered = MakeScratchDir("fileio-remembered");
    Reg().WriteFilePath("SaveFont", remembered + "/");
    QString startDir, startName;
    auto record = [&](QDialog &d) {
        startDir = static_cast<QFileDialog &>(d).directory().absolutePath();
        startName = NameEdit(d)->text();
        d.reject();
    };
    {
        DialogDriver driver = Driver();
        driver.Then(record);
        int index = 1;
        // The default name's folder does not exist, so the dialog starts in the remembered folder
        // and keeps only the name part.
        io_.RunSaveDialog(fio_font, "/no/such/folder/MyFont.vylp-font", index);
        EXPECT_EQ(startDir, remembered);
        EXPECT_EQ(startName, QStringLiteral("MyFont.vylp-font"));
    }
    // With the remembered folder gone as well, the dialog falls back to the documents folder.
    QDir(remembered).removeRecursively();
    {
        DialogDriver driver = Driver();
        driver.Then(record);
        int index = 1;
        io_.RunSaveDialog(fio_font, "/no/such/folder/MyFont.vylp-font", index);
        EXPECT_EQ(startDir, documents_);
    }
}

// Without a remembered folder a dialog starts beside the open project's
// file, or in the documents folder, or at home; never in the program's folder
// (the working folder).
TEST_F(FileIODialogTest, WithoutARememberedFolderTheDialogStartsBesideTheProject)
{
    const QString working = QDir::currentPath();
    // The working folder is moved to the program's folder, so that a dialog falling back to the
    // working folder would be caught.
    QDir::setCurrent(vylatest::ProgramDir());
    QString project;
    SetOpenProjectFileQuery([&] { return project; });
    const QString projectFolder = MakeScratchDir("fileio-project");
    QString startDir;
    auto record = [&](QDialog &d) {
        startDir = static_cast<QFileDialog &>(d).directory().absolutePath();
        d.reject();
    };
    const struct {
        const char *what;
        QString projectFile;
        QString expected;
    } cases[] = {
        {"a saved project", projectFolder + "/p.vylp-flash", projectFolder},
        {"a project not yet saved", QString(), documents_},
        {"a project in a folder since deleted", "/no/such/folder/p.vylp-flash", documents_},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        project = c.projectFile;
        DialogDriver driver = Driver();
        driver.Then(record);
        EXPECT_TRUE(io_.SaveDialog(fio_settings).isEmpty());
        EXPECT_EQ(startDir, c.expected);
    }
    // No documents folder either: home.
    const auto none = [](const QString &folder) { return folder == QDir::homePath(); };
    EXPECT_EQ(FallbackStartFolder(QString(), documents_, none), QDir::homePath());
    // The query and the working folder are global state, so both are put back for later tests.
    SetOpenProjectFileQuery(nullptr);
    QDir::setCurrent(working);
}

TEST_F(FileIODialogTest, ShiftIsReadWhilePreparingAFontSave)
{
    int asked = 0;
    // Counts each time Shift is read, and always reports it held.
    TFileIO::ShiftQuery = [&] {
        ++asked;
        return true;
    };
    int index = 2;
    // A font save with Shift offers two types, and index 2 stays in range; Shift is read exactly
    // once while the filter is built.
    EXPECT_EQ(io_.BuildFilter(fio_font, "SaveFont", index, true, QString()).types.Count(), 2);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(asked, 1);
    // An open ignores Shift, which leaves one type, so index 2 is clamped to 1.
    EXPECT_EQ(io_.BuildFilter(fio_font, "LoadFont", index, false, QString()).types.Count(), 1);
    EXPECT_EQ(index, 1);
    // Offered in the dialog, with the C suffix once chosen.
    DialogDriver driver = Driver();
    QStringList filters;
    driver.Then([&](QDialog &d) {
        filters = static_cast<QFileDialog &>(d).nameFilters();
        PickType(d, 2);
        Confirm(d, folder_ + "/font");
    });
    index = 1;
    // Picking type 2 ("C Source Code") gives the typed name the ".c" suffix.
    EXPECT_EQ(io_.SaveDialogEx(fio_font, index), folder_ + "/font.c");
    EXPECT_EQ(filters, (QStringList{"Font Data (*.vylp-font)", "C Source Code (*.c)"}));
    EXPECT_EQ(index, 2);
}

} // namespace

namespace {

// The name's completer pop-up is a window of its own: it goes with the
// dialog, whichever way the dialog closes.
TEST_F(FileIODialogTest, TheNamesCompleterPopUpClosesWithTheDialog)
{
    // Two names share the prefix "al", so the completer has at least two entries and shows its
    // pop-up.
    MakeFile("alpha.txt");
    MakeFile("alpine.txt");
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        DialogDriver driver = Driver();
        // QPointer, because the pop-up may be deleted along with the dialog; a null pointer counts
        // as closed.
        QPointer<QAbstractItemView> popup;
        bool shown = false, hiddenAfter = false;
        driver.Then([&](QDialog &d) {
            QLineEdit *edit = NameEdit(d);
            ASSERT_NE(edit, nullptr);
            QCompleter *completer = edit->completer();
            ASSERT_NE(completer, nullptr);
            static_cast<QFileDialog &>(d).setDirectory(folder_);
            edit->setFocus();
            completer->setCompletionPrefix(folder_ + "/al");
            // The completer's list fills in the background, so the test waits for both entries
            // before asking for the pop-up.
            EXPECT_TRUE(vylatest::WaitUntil([&] { return completer->completionCount() >= 2; }));
            completer->complete();
            popup = completer->popup();
            shown = popup && popup->isVisible();
            if (accept)
                Confirm(d, folder_ + "/alpha.txt");
            else
                d.reject();
            // Checked inside the step right after the dialog closes, and again after the call
            // returns.
            hiddenAfter = !popup || !popup->isVisible();
        });
        io_.OpenDialog(fio_commands);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(hiddenAfter);
        EXPECT_TRUE(!popup || !popup->isVisible());
    }
}

} // namespace
