/*
 * Tests for the options dialog and the shared program-option table. Each dialog test builds a
 * TMyOptions over the fixture's registry (Reg()) and runs it modally with ShowPage. The callback
 * given to a DialogDriver's Then runs while the dialog is shown, and must end it by OK, Escape or
 * reject so that ShowPage returns. ui_ records the message texts, the given answers and the last
 * message flags, so the dialog's questions can be answered and checked. A second group scans the
 * program's sources to check that every "ProgramOptions" key is read through the table, with the
 * table's default.
 */
#include "foundation/Dump.h"
#include "foundation/Error.h"
#include "foundation/FileNames.h"
#include "foundation/ProgramOptions.h"
#include "mainwindow/dialogs/MyOptions.h"
#include "mainwindow/dialogs/ProgramOptions.h"
#include "tests/mainwindow/DialogTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>

using namespace vylatest;

namespace {

class OptionsTest : public DialogFixture {
protected:
    // The driver only needs a way to reach the dialog as a QDialog; the lambda captures the dialog
    // by reference, so the dialog must outlive the driver.
    DialogDriver Driver(TMyOptions &d)
    {
        return DialogDriver([&d] { return static_cast<QDialog *>(&d); });
    }
    // A temporary path that exists, so that OK asks nothing.
    QString ExistingTempPath()
    {
        // The trailing slash matches how the dialog stores the path, so the stored value reads
        // back unchanged.
        const QString path = MakeScratchDir("temp-graphics") + "/";
        Reg().WriteString("TempGraphPath", path, "ProgramOptions");
        return path;
    }
    // -99 is outside every option's range, so it shows a key that was never written, as when
    // Cancel or Escape leaves the store untouched.
    int Stored(const char *key) { return Reg().ReadInteger(key, -99, "ProgramOptions"); }
};

TEST_F(OptionsTest, EmptySettingsGiveTheDefaults)
{
    TMyOptions dialog;
    const TProgramOptions &o = dialog.Options();
    EXPECT_EQ(o.RecentProjects, 20);
    EXPECT_EQ(o.RecentPlaces, 20);
    EXPECT_FALSE(o.AutoCheckUpdate); // off unless the user turns it on
    EXPECT_FALSE(o.AutoInstallUpdate);
    EXPECT_TRUE(o.AutoLoadProject);
    EXPECT_EQ(o.Color8Bit, 1);
    EXPECT_EQ(o.Dither8Bit, 0);
    EXPECT_EQ(o.Color16Bit, 2);
    EXPECT_EQ(o.Dither16Bit, 0);
    EXPECT_EQ(o.TempGraphFiles, 0);
    // With no stored path, the default lies under the documents folder the fixture supplies.
    EXPECT_EQ(o.TempGraphPath, documents_ + "/Panelsmith/Temporary Graphics/");
    EXPECT_TRUE(dialog.AskRadio()->isChecked());
    EXPECT_TRUE(dialog.TempFilesRadio(0)->isChecked());
    // Both dither boxes start disabled because the default colour choices (8-bit index 1, 16-bit
    // index 2) allow no dithering; ColourRules shows which choices enable them.
    EXPECT_FALSE(dialog.Dither8Box()->isEnabled());
    EXPECT_FALSE(dialog.Dither16Box()->isEnabled());
    // Listed: General, Files, Graphics; the others wait for their parts.
    QStringList listed;
    // Pages stay in the list but are hidden; only visible items count, so the Update page is left
    // out while no update handler is set.
    for (int i = 0; i < dialog.PageList()->count(); ++i) {
        if (!dialog.PageList()->item(i)->isHidden())
            listed << dialog.PageList()->item(i)->text();
    }
    EXPECT_EQ(listed, (QStringList{"General Settings", "Files & Places", "Graphic Settings"}));
    // Disabled because OnResetWindowLayout is unset here; ResetWindowLayout shows it enabled once
    // a handler exists.
    EXPECT_FALSE(dialog.ResetLayoutButton()->isEnabled());
}

TEST_F(OptionsTest, StoredValuesAreClampedShownAndSaved)
{
    struct Case {
        const char *key;
        int stored;
        int shownAndSaved;
    };
    // Counts are clamped to 3..200 (1000 gives 200, 1 and -5 give 3). An out-of-range combo index
    // falls back to that option's default instead (Color8Bit 7 gives 1, Dither16Bit 9 gives 0,
    // Color16Bit -1 gives 2).
    const std::vector<Case> cases{
        {"RecentProjects", 1000, 200}, {"RecentProjects", 1, 3},  {"RecentPlaces", -5, 3},
        {"Color8Bit", 7, 1},          {"Dither16Bit", 9, 0},     {"Color16Bit", -1, 2},
    };
    for (const Case &c : cases) {
        // Rewritten on every pass so that OK never stops to ask about a missing temporary path.
        ExistingTempPath();
        Reg().WriteInteger(c.key, c.stored, "ProgramOptions");
        TMyOptions dialog;
        // The map turns the case's key into the control that shows it, so one check covers both
        // spin edits and combo boxes.
        const std::map<QString, int> shown{{"RecentProjects", dialog.RecentProjectsEdit()->value()},
                                           {"RecentPlaces", dialog.RecentPlacesEdit()->value()},
                                           {"Color8Bit", dialog.Color8Box()->currentIndex()},
                                           {"Color16Bit", dialog.Color16Box()->currentIndex()},
                                           {"Dither16Bit", dialog.Dither16Box()->currentIndex()}};
        EXPECT_EQ(shown.at(c.key), c.shownAndSaved) << c.key << " " << c.stored;
        DialogDriver driver = Driver(dialog);
        driver.Then([&](QDialog &) { dialog.OkButton()->click(); });
        EXPECT_EQ(dialog.ShowPage(0), QDialog::Accepted);
        // Pressing OK without touching anything writes the clamped value, so a bad stored value is
        // repaired in the store.
        EXPECT_EQ(Stored(c.key), c.shownAndSaved) << c.key << " " << c.stored;
    }
    // An unknown temporary-file choice checks nothing and goes back as read.
    Reg().WriteInteger("TempGraphFiles", 5, "ProgramOptions");
    TMyOptions dialog;
    // Choice 5 matches none of the three radios, so none is checked; OK then writes 5 back instead
    // of forcing a choice.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(dialog.TempFilesRadio(i)->isChecked());
    DialogDriver driver = Driver(dialog);
    driver.Then([&](QDialog &) { dialog.OkButton()->click(); });
    dialog.ShowPage(0);
    EXPECT_EQ(Stored("TempGraphFiles"), 5);
}

TEST_F(OptionsTest, ColourRules)
{
    TMyOptions dialog;
    // 8-bit colour index 0 is the only choice here that enables dithering, and it allows picking a
    // named method.
    dialog.Color8Box()->setCurrentIndex(0);
    EXPECT_TRUE(dialog.Dither8Box()->isEnabled());
    dialog.Dither8Box()->setCurrentIndex(3);
    EXPECT_EQ(dialog.Dither8Box()->currentText(), QStringLiteral("Dithering Method 3: Sierra"));
    // Leaving that colour choice resets the dither box to index 0, which is no dithering, and
    // disables it again, so no method stays stored for a mode that ignores it.
    dialog.Color8Box()->setCurrentIndex(1);
    EXPECT_EQ(dialog.Dither8Box()->currentIndex(), 0);
    EXPECT_EQ(dialog.Dither8Box()->currentText(), QStringLiteral("Nearest Color Matching (No Dithering)"));
    EXPECT_FALSE(dialog.Dither8Box()->isEnabled());

    // For 16-bit the enabling choice is index 1 and the default 2 disables it; the same reset to
    // index 0 applies.
    dialog.Color16Box()->setCurrentIndex(1);
    EXPECT_TRUE(dialog.Dither16Box()->isEnabled());
    dialog.Dither16Box()->setCurrentIndex(4);
    EXPECT_EQ(dialog.Dither16Box()->currentText(), QStringLiteral("Dithering Method 4: Jarvis, Judice + Ninke"));
    dialog.Color16Box()->setCurrentIndex(2);
    EXPECT_EQ(dialog.Dither16Box()->currentIndex(), 0);
    EXPECT_FALSE(dialog.Dither16Box()->isEnabled());
}

TEST_F(OptionsTest, MissingTemporaryPath)
{
    const QString scratch = MakeScratchDir("temp-path");
    const QString blocker = scratch + "/file";
    {
        // A plain file at this path makes any path below it impossible to create, which forces the
        // error branch.
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        QString path;
        int answer;
        bool accepted, created, errorShown;
    };
    // Yes creates nested folders in one step; Yes under a file fails and shows an error but still
    // accepts; No accepts without creating; Cancel keeps the dialog open.
    const std::vector<Case> cases{
        {scratch + "/a/b/c", IDYES, true, true, false},
        {blocker + "/sub", IDYES, true, false, true},
        {scratch + "/no/x", IDNO, true, false, false},
        {scratch + "/cancel/x", IDCANCEL, false, false, false},
    };
    for (const Case &c : cases) {
        Reg().EraseSection("ProgramOptions");
        Reg().WriteString("TempGraphPath", c.path, "ProgramOptions");
        ui_.texts.clear();
        // Only the first answer is given, so the test also shows that each case asks exactly one
        // question.
        ui_.answers = {c.answer};
        TMyOptions dialog;
        DialogDriver driver = Driver(dialog);
        bool stayed = false, pathFocused = false;
        int page = -1;
        QList<unsigned> flags;
        driver.Then([&](QDialog &d) {
            // A changed value that must reach the store only when the dialog is accepted.
            dialog.RecentPlacesEdit()->setValue(7);
            dialog.OkButton()->click();
            // Read right after the click, lastFlags is for the last message shown: the creation
            // error in the blocker case, otherwise the question, hence the two expected values.
            flags << ui_.lastFlags;
            stayed = d.isVisible();
            page = dialog.CurrentPage();
            pathFocused = PumpUntil([&] { return dialog.PathEdit()->hasFocus(); }, 20000);
            // After Cancel the dialog is still open; rejecting it lets ShowPage return.
            if (d.isVisible())
                d.reject();
        });
        const int result = dialog.ShowPage(0);
        const std::string name = c.path.toStdString();
        EXPECT_EQ(result == QDialog::Accepted, c.accepted) << name;
        ASSERT_GE(ui_.texts.size(), 1) << name;
        EXPECT_EQ(ui_.texts[0],
                  QStringLiteral("The selected path for temporary graphic files does not exist\fCreate the path now?"));
        // flags.value(0) yields 0 if nothing was recorded, which fails both expected values.
        EXPECT_EQ(flags.value(0), c.errorShown ? 16u : 35u) << name;
        EXPECT_EQ(QFileInfo(c.path).isDir(), c.created) << name;
        if (c.errorShown) {
            ASSERT_EQ(ui_.texts.size(), 2);
            // The error text carries the system's reason after the quote; the length check makes
            // sure a reason follows the fixed prefix.
            EXPECT_TRUE(ui_.texts[1].startsWith("Error on creating path for temporary graphic files\fError: '")) << name;
            EXPECT_GT(ui_.texts[1].size(), 60);
        }
        if (c.accepted) {
            // The path is stored with a trailing slash added, whether or not the folder could be
            // created.
            EXPECT_EQ(Reg().ReadString("TempGraphPath", "", "ProgramOptions"), c.path + "/") << name;
            EXPECT_EQ(Stored("RecentPlaces"), 7);
        } else {
            EXPECT_TRUE(stayed);
            // On Cancel the dialog switches to the Graphics page and focuses the path edit so the
            // path can be changed; nothing is written (-99).
            EXPECT_EQ(page, int(TMyOptions::pgGraphics));
            EXPECT_TRUE(pathFocused);
            EXPECT_EQ(Stored("RecentPlaces"), -99);
        }
    }
}

TEST_F(OptionsTest, PathEditElidesWhenNotFocused)
{
    // Twelve repeats give a path far wider than the edit, so it has to be elided when shown.
    const QString longPath = "/" + QString("very-long-folder-name/").repeated(12);
    Reg().WriteString("TempGraphPath", longPath, "ProgramOptions");
    TMyOptions dialog;
    DialogDriver driver = Driver(dialog);
    QString elided, focused, elidedAgain;
    driver.Then([&](QDialog &d) {
        dialog.SelectPage(TMyOptions::pgGraphics);
        QApplication::processEvents();
        // Focus moves to another control first, so the path edit shows its unfocused, elided form.
        dialog.RecentPlacesEdit()->setFocus();
        QApplication::processEvents();
        elided = dialog.PathEdit()->text();
        dialog.PathEdit()->setFocus();
        // Focus changes arrive through the event loop, so the test pumps until they land before
        // reading the text.
        PumpUntil([&] { return dialog.PathEdit()->hasFocus(); }, 20000);
        focused = dialog.PathEdit()->text();
        dialog.ShowMessagesButton()->setFocus();
        PumpUntil([&] { return !dialog.PathEdit()->hasFocus(); }, 20000);
        elidedAgain = dialog.PathEdit()->text();
        d.reject();
    });
    dialog.ShowPage(3);
    // The elided text holds the ellipsis U+2026 and keeps the path's start, so the cut is not at
    // the front.
    EXPECT_TRUE(elided.contains(QChar(0x2026))) << elided.toStdString();
    EXPECT_TRUE(elided.startsWith("/very")) << elided.toStdString();
    EXPECT_EQ(focused, longPath);
    EXPECT_EQ(elidedAgain, elided);
    // Eliding changes only what is shown; the value the dialog keeps is the full path.
    EXPECT_EQ(dialog.TempPathText(), longPath);
}

TEST_F(OptionsTest, ShowAllMessagesAgainErasesRememberedAnswers)
{
    Reg().WriteInteger("SomeQuestion", 6, "Messages");
    TMyOptions dialog;
    dialog.ShowMessagesButton()->click();
    // The button erases the whole Messages section, so every remembered answer is asked again.
    EXPECT_TRUE(Reg().ReadSectionValues("Messages").isEmpty());
    ASSERT_FALSE(ui_.texts.isEmpty());
    EXPECT_EQ(ui_.texts.last(), QStringLiteral("All warnings, hints and messages are enabled now"));
    EXPECT_EQ(ui_.lastFlags, 64u);
}

TEST_F(OptionsTest, PagesByNumber)
{
    TMyOptions dialog;
    // ShowPage(3) opens page 3, while 1, 2, 4 and 9 all open page 0. Page 2 is the Update page,
    // unlisted with no update handler set, and 4 and 9 are past the last page.
    for (auto [number, expected] : std::vector<std::pair<int, int>>{{3, 3}, {2, 0}, {4, 0}, {9, 0}, {1, 0}}) {
        DialogDriver driver = Driver(dialog);
        int page = -1;
        driver.Then([&](QDialog &d) {
            page = dialog.CurrentPage();
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        EXPECT_EQ(dialog.ShowPage(number), QDialog::Rejected);
        EXPECT_EQ(page, expected) << number;
    }
    // Escape wrote nothing.
    EXPECT_TRUE(Reg().ReadSectionValues("ProgramOptions").isEmpty());
}

// The check must not run inside the modal dialog: the click accepts and saves, and the handler
// runs later from the event loop.
TEST_F(OptionsTest, CheckForUpdateNowRunsAfterTheDialogClosed)
{
    ExistingTempPath();
    TMyOptions dialog;
    bool visibleAtCall = true;
    int calls = 0;
    dialog.OnCheckUpdateNow = [&] {
        ++calls;
        visibleAtCall = dialog.isVisible();
    };
    DialogDriver driver = Driver(dialog);
    int page = -1;
    driver.Then([&](QDialog &) {
        page = dialog.CurrentPage();
        dialog.RecentProjectsEdit()->setValue(42);
        dialog.CheckUpdateButton()->click();
    });
    // ShowPage(2) reaches the Update page only because OnCheckUpdateNow is set before the dialog
    // opens.
    EXPECT_EQ(dialog.ShowPage(2), QDialog::Accepted);
    EXPECT_EQ(page, int(TMyOptions::pgUpdate)); // listed once the update check is installed
    // Zero calls right after ShowPage returns, and 42 already stored, prove the settings are saved
    // before the check starts.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Stored("RecentProjects"), 42);
    EXPECT_TRUE(PumpUntil([&] { return calls == 1; }));
    // The handler saw the dialog hidden, so a check that opens windows of its own does not sit
    // behind it.
    EXPECT_FALSE(visibleAtCall);
}

TEST_F(OptionsTest, ResetWindowLayout)
{
    TMyOptions dialog;
    int resets = 0;
    dialog.OnResetWindowLayout = [&] { ++resets; };
    DialogDriver driver = Driver(dialog);
    bool enabled = false;
    driver.Then([&](QDialog &) {
        enabled = dialog.ResetLayoutButton()->isEnabled();
        dialog.ResetLayoutButton()->click();
    });
    dialog.ShowPage(0);
    EXPECT_TRUE(enabled);
    // One click calls the handler once and closes the dialog.
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(OptionsTest, KeyboardPagingAndEnterInASpinEdit)
{
    ExistingTempPath();
    TMyOptions dialog;
    DialogDriver driver = Driver(dialog);
    QList<int> pages;
    bool spinFocused = false;
    driver.Then([&](QDialog &d) {
        pages << dialog.CurrentPage();
        // Ctrl+Tab steps 0, 1, 3 and back to 0; page 2 is skipped because no update handler is
        // set.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(&d, Qt::Key_Tab, Qt::ControlModifier);
            pages << dialog.CurrentPage();
        }
        QTest::keyClick(&d, Qt::Key_Tab, Qt::ControlModifier); // Files again
        // Arriving on the Files page puts focus on its first spin edit; the test waits for that
        // before typing.
        spinFocused = PumpUntil([&] { return dialog.RecentProjectsEdit()->hasFocus(); }, 10000);
        dialog.RecentProjectsEdit()->selectAll();
        QTest::keyClicks(dialog.RecentProjectsEdit(), "55");
        // Return in a spin edit accepts the whole dialog with the typed value, which then reads
        // back as 55.
        QTest::keyClick(dialog.RecentProjectsEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(dialog.ShowPage(0), QDialog::Accepted);
    // Unlisted pages are stepped over.
    EXPECT_EQ(pages, (QList<int>{0, 1, 3, 0}));
    EXPECT_TRUE(spinFocused);
    EXPECT_EQ(Stored("RecentProjects"), 55);
}

// Every page holds its controls at their size hints, inside the page; the
// suite runs a second time at QT_SCALE_FACTOR=2.
TEST_F(OptionsTest, PagesFitTheirControls)
{
    TMyOptions dialog;
    // Setting a handler lists the Update page, so all four pages are checked.
    dialog.OnCheckUpdateNow = [] {};
    DialogDriver driver = Driver(dialog);
    QStringList clipped;
    QRect dialogRect, available;
    driver.Then([&](QDialog &d) {
        dialogRect = d.frameGeometry();
        available = d.screen()->availableGeometry();
        for (int page = 0; page < 4; ++page) {
            dialog.SelectPage(page);
            QApplication::processEvents();
            QWidget *p = dialog.Page(page);
            for (QWidget *w : p->findChildren<QWidget *>()) {
                const bool control = qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w) ||
                                     qobject_cast<QComboBox *>(w) || qobject_cast<QSpinBox *>(w) ||
                                     qobject_cast<QLineEdit *>(w);
                // The line edits inside spin and combo boxes are skipped, since their parent's
                // geometry is checked instead.
                if (!control || !w->isVisible() || w->isWindow() || qobject_cast<QSpinBox *>(w->parentWidget()) ||
                    qobject_cast<QComboBox *>(w->parentWidget()))
                    continue;
                // Mapping to the page gives the control's rectangle in page coordinates, to
                // compare with the page's own rectangle.
                const QRect r(w->mapTo(p, QPoint(0, 0)), w->size());
                const QSize hint = w->sizeHint();
                const bool small = w->width() < hint.width() || w->height() < hint.height();
                // A line edit may be narrower than its hint (long paths are elided) but must still
                // lie inside the page; any other control must be at least its hint.
                if (!p->rect().contains(r) || (small && !qobject_cast<QLineEdit *>(w)))
                    clipped << QString("%1 '%2' on page %3")
                                   .arg(w->metaObject()->className(), w->property("text").toString())
                                   .arg(page);
            }
        }
        d.reject();
    });
    dialog.ShowPage(0);
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join("; ").toStdString();
    // The whole frame must fit the screen's available area, also at scale factor 2.
    EXPECT_TRUE(available.contains(dialogRect)) << dialogRect.width() << "x" << dialogRect.height() << " on "
                                                << available.width() << "x" << available.height();
    EXPECT_GE(dialogRect.width(), dialog.sizeHint().width());
}

} // namespace

namespace {

// Every statement of the program's sources, with the file it is in.
struct SourceStatement {
    QString file;
    QString text;
};

std::vector<SourceStatement> ProgramStatements()
{
    std::vector<SourceStatement> out;
    // VYLA_SOURCE_ROOT is set at build time to the program's source tree; build output, tests and
    // benchmarks are not scanned.
    const QDir root(QStringLiteral(VYLA_SOURCE_ROOT));
    QDirIterator it(root.path(), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        if (relative.startsWith("build") || relative.startsWith("tests/") || relative.startsWith("bench/"))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Comments say "ProgramOptions" too; only code counts.
        QString text = QString::fromUtf8(file.readAll());
        // Removing line comments before splitting keeps a comment naming a key from counting as a
        // read.
        text.remove(QRegularExpression(QStringLiteral("//[^\n]*")));
        // Splitting on ';' and simplifying whitespace turns a call spread over several lines into
        // one line, so the patterns below match it whole.
        for (const QString &statement : text.split(u';'))
            out.push_back({relative, statement.simplified()});
    }
    return out;
}

} // namespace

// The program reads each "ProgramOptions" key with the one default of the
// shared table; a reader that names the section itself would bring a
// default of its own ("AutoLoadProject" was once read with 0 while the
// dialog showed 1).
TEST(ProgramOptionKeysTest, EveryKeyTheProgramReadsHasTheTablesDefault)
{
    const std::vector<SourceStatement> statements = ProgramStatements();
    // The lower bound makes a wrong or empty source root fail instead of passing with nothing
    // checked.
    ASSERT_GT(statements.size(), 1000u);
    const QRegularExpression ownRead(QStringLiteral("Read(Integer|String|Bool)\\b"));
    const QRegularExpression tableRead(
        QStringLiteral("ReadProgramOption\\w*\\((?:[^,()]*,\\s*)?(?:QStringLiteral\\()?\"(\\w+)\""));
    QStringList own;
    QSet<QString> readKeys;
    for (const SourceStatement &s : statements) {
        // The table's own file reads the store directly and is the one place allowed to.
        if (s.file == "foundation/ProgramOptions.cpp")
            continue;
        // A statement that names the section and calls ReadInteger, ReadString or ReadBool reads a
        // key with a default of its own, so it is reported.
        if (s.text.contains("\"ProgramOptions\"") && ownRead.match(s.text).hasMatch())
            own << s.file + ": " + s.text.left(160);
        for (auto m = tableRead.globalMatch(s.text); m.hasNext();)
            readKeys.insert(m.next().captured(1));
    }
    EXPECT_TRUE(own.isEmpty()) << own.join("\n").toStdString();
    // The readers found above, and the dialog's keys, all have an entry.
    for (const char *key : {"AutoLoadProject", "AutoParmShow", "AutoHelpShow", "ShowThreadProcessTime",
                            "HideUSBConnectionLost", "ExtraSerialPorts", "RecentProjects"})
        readKeys.insert(QString::fromLatin1(key));
    for (const QString &key : readKeys)
        EXPECT_NE(FindProgramOptionKey(key), nullptr) << key.toStdString();
    // A numbered key such as CmdHintWindow_2 is found, while the bare prefix and an unknown name
    // are not.
    EXPECT_NE(FindProgramOptionKey("CmdHintWindow_2"), nullptr);
    EXPECT_EQ(FindProgramOptionKey("CmdHintWindow_"), nullptr);
    EXPECT_EQ(FindProgramOptionKey("NoSuchOption"), nullptr);
    // Asking for the default of an unknown key throws instead of inventing a value.
    EXPECT_THROW(ProgramOptionDefault("NoSuchOption"), EVylaError);
}

TEST_F(OptionsTest, TheDialogsValuesStartFromTheSharedTable)
{
    // A default-constructed options object, an object loaded from the empty store, and the table's
    // defaults must all agree.
    const TProgramOptions fresh;
    TProgramOptions loaded;
    loaded.Load(Reg());
    const std::vector<std::pair<const char *, int>> values{
        {"RecentProjects", fresh.RecentProjects},   {"RecentPlaces", fresh.RecentPlaces},
        {"AutoCheckUpdate", fresh.AutoCheckUpdate}, {"AutoInstallUpdate", fresh.AutoInstallUpdate},
        {"AutoLoadProject", fresh.AutoLoadProject}, {"Color8Bit", fresh.Color8Bit},
        {"Dither8Bit", fresh.Dither8Bit},           {"Color16Bit", fresh.Color16Bit},
        {"Dither16Bit", fresh.Dither16Bit},         {"TempGraphFiles", fresh.TempGraphFiles},
    };
    for (const auto &[key, value] : values) {
        EXPECT_EQ(value, ProgramOptionDefault(key)) << key;
        // An empty store makes the program's own reads return the table's default.
        EXPECT_EQ(ReadProgramOptionInt(key), value) << key; // the program's own reads of an empty store
    }
    EXPECT_EQ(loaded.AutoLoadProject, fresh.AutoLoadProject);
    EXPECT_TRUE(ReadProgramOptionBool("AutoLoadProject"));
    EXPECT_EQ(loaded.TempGraphPath, ProgramOptionTextDefault("TempGraphPath"));
    // Text options come from the same table; this one has a text default.
    EXPECT_EQ(ReadProgramOption("AnsiCodePage"), "1252");
}

namespace {

// The General page says how the debug log is switched on and where it is:
// without a /debug= switch its file stays empty.
TEST_F(OptionsTest, TheGeneralPageSaysHowTheDebugLogIsSwitchedOn)
{
    // A debug log at a known scratch path, so the note can be checked for that path.
    TDump log(MakeScratchDir("debuglog") + "/Debug_VylaStudio.log");
    SetDebugDump(&log);
    TMyOptions dialog;
    DialogDriver driver = Driver(dialog);
    QString note;
    bool shown = false;
    driver.Then([&](QDialog &d) {
        shown = dialog.DebugLogNoteLabel()->isVisible();
        note = dialog.DebugLogNoteLabel()->text();
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    dialog.ShowPage(1);
    // Cleared before log leaves scope, so nothing keeps pointing at a destroyed log.
    SetDebugDump(nullptr);
    EXPECT_TRUE(shown);
    // The note names the switch and the value it takes, and where the log file is written.
    EXPECT_TRUE(note.contains("/debug=usb")) << note.toStdString();
    EXPECT_TRUE(note.contains("cmd-rx")) << note.toStdString();
    EXPECT_TRUE(note.contains(log.FilePath())) << note.toStdString();
}

} // namespace
