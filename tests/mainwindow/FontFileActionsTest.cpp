// The Fonts page's roads on the real main window (offscreen): adding by
// conversion through a test conversion dialog and from dropped or handed-in
// font files, the close refused while a conversion runs, Save As into a
// folder, Refresh with its questions and drop-down, and the Unicode update
// with a dialog that cannot refresh its filters.
#include "document/Project.h"
#include "fonts/convert_dialog/FontForm.h"
#include "fonts/convert_dialog/FontFormConvertDialog.h"
#include "fonts/engine/FontConvert.h"
#include "fonts/file/FontFile.h"
#include "graphics/preview/PreviewFrame.h"
#include "fonts/convert_model/FontConvertDialog.h"
#include "fonts/convert_model/FontFormModel.h"
#include "fonts/filters/CharFilterObject.h"
#include "fonts/font_page/FontItems.h"
#include "fonts/font_page/FontRefreshForm.h"
#include "fonts/font_page/core/FontEntryText.h"
#include "graphics/draw/Draw.h"
#include "mainwindow/FileDropTarget.h"
#include "mainwindow/fonts_page/FontPageActions.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "platform/SharedMailslot.h"
#include "project/CharFilter.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/PanelsAndControllers.h"
#include "project/char_filters/CharFilterFields.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/ProgramCatalogue.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"
#include "ui/kit/Actions.h"
#include "ui/kit/FormPopup.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/SpinEdit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using vylatest::WaitUntil;

// Builds one enabled, including character filter over the single range from..to with the given
// kind. The range count is set to 1 so that it matches the one entry in Ranges. For example,
// Range(0x41, 0x45, 2) covers 'A' to 'E' with kind 2, and the Unicode update test treats that kind
// as variable filters.
TCharFilter Range(int from, int to, int kind = 0)
{
    TCharFilter f;
    SetCharFilterEnabled(f, true);
    SetCharFilterInclude(f, true);
    SetCharFilterKind(f, kind);
    f.Ranges = {{from, to}};
    SetCharFilterRangeCount(f, 1);
    return f;
}

// The conversion dialog as the font page sees it: it answers with what the
// test put in and records what the page asked.
class TTestConvertDialog : public IFontConvertDialog {
public:
    // Every call the page makes is appended to calls as a short text. A test can then check which
    // calls came and in what order, for example "Init", "Lock 0" and "Execute" on the plain
    // conversion road.
    void Init() override { calls << QStringLiteral("Init"); }
    void LockFontSettings(bool locked) override { calls << QStringLiteral("Lock %1").arg(locked); }
    // Keeps the font for GetFont and records it as "SetFont <name> <size>", which is the exact
    // text the Unicode update test searches for.
    void SetFont(const TFontSpec &f) override
    {
        font = f;
        calls << QStringLiteral("SetFont %1 %2").arg(f.Name).arg(f.Size);
    }
    // These setters only store their value, so a getter returns what the page set unless a test
    // changes the field in between.
    void SetBitsPerPixel(int b) override { bpp = b; }
    void SetAntiAliasMode(int m) override { mode = m; }
    void SetStartChar(uint16_t c) override { first = c; }
    void SetEndChar(uint16_t c) override { last = c; }
    void SetCodePage(uint32_t c) override { codePage = c; }
    void SetCharFilters(const TVCharFilterList &f) override { filters = f; }
    // Records the call and then runs duringExecute while the page is waiting on the dialog, so a
    // test can change the settings as a user would. The result is the ok field, so setting ok to
    // false plays a cancelled dialog.
    bool Execute() override
    {
        calls << QStringLiteral("Execute");
        if (duringExecute)
            duringExecute();
        return ok;
    }
    // Replaces filters with refreshed whenever refreshed is set, even when refreshable is false.
    // Success is reported only through refreshable. A test therefore controls, separately, what
    // the filters become and whether the page may go on with them.
    bool RefreshFilters(bool silent) override
    {
        calls << QStringLiteral("RefreshFilters %1").arg(silent);
        if (refreshed)
            filters = *refreshed;
        return refreshable;
    }
    TFontSpec GetFont() const override { return font; }
    uint32_t GetCodePage() const override { return codePage; }
    uint16_t GetStartChar() const override { return first; }
    uint16_t GetEndChar() const override { return last; }
    TVCharFilterList GetCharFilters() const override { return filters; }
    int GetBitsPerPixel() const override { return bpp; }
    int GetAntiAliasMode() const override { return mode; }

    // Defaults give code page 1252, characters 0x20 to 0x7E, 1 bit per pixel and mode 0, with both
    // Execute and RefreshFilters succeeding.
    QStringList calls;
    bool ok = true;
    bool refreshable = true;
    std::optional<TVCharFilterList> refreshed;
    // Runs inside Execute only when set; a test clears it by assigning nullptr.
    std::function<void()> duringExecute;
    TFontSpec font;
    uint32_t codePage = 1252;
    uint16_t first = 0x20, last = 0x7E;
    TVCharFilterList filters;
    int bpp = 1, mode = 0;
};

// Answers the page like AnsweringUserInteraction. After the base KeepAlive it also calls
// onKeepAlive, so a test can inspect the window in the middle of long work that keeps the
// interface alive.
class TKeepAliveUser : public vylatest::AnsweringUserInteraction {
public:
    void KeepAlive() override
    {
        // The base behaviour runs first and is kept unchanged; the hook only adds to it.
        AnsweringUserInteraction::KeepAlive();
        if (onKeepAlive)
            onKeepAlive();
    }
    std::function<void()> onKeepAlive;
};

class FontFileActionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Sets VYLA_MAILSLOT_SCOPE to "ff" followed by this process's id. Separate processes
        // running this suite therefore get different values, and FontPageTest uses its own "fp"
        // prefix.
        qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("ff") + QByteArray::number(::getpid()));
    }
    void SetUp() override
    {
        // Scratch folder that receives the font files, pipes and saved projects of the tests.
        dir = vylatest::MakeScratchDir(QStringLiteral("font-file-actions"));
        TMForm::InstallDeviceParts(true);
        // An updater that already exists in the process is reused. updater_ owns one only when it
        // was made here, and it is destroyed with the fixture.
        if (!TActionUpdater::Instance())
            updater_ = std::make_unique<TActionUpdater>();
        catalogue_ = std::make_unique<vylatest::TProgramCatalogue>();
        // The steps are cleared before and again after the form is built. Only the font page steps
        // then apply to this form, and none stay registered for forms made later, such as the one
        // in ConversionActionsAreNotMade.
        TMForm::ClearRegisteredSteps();
        RegisterFontPageSteps();
        // The factory hands the page programDialog when a test has set it, and otherwise the
        // fixture's test dialog. It captures this, which is why TearDown registers nullptr first.
        TFontPageActions::RegisterConvertDialog([this](TMForm &) -> IFontConvertDialog * {
            if (programDialog)
                return programDialog.get();
            return &dialog;
        });
        form = std::make_unique<TMForm>(QStringList{});
        TMForm::ClearRegisteredSteps();
        form->show();
        // The page and its items are read only after the form reports it has started.
        ASSERT_TRUE(WaitUntil([&] { return form->IsStarted(); }));
        user = std::make_unique<TKeepAliveUser>();
        page = FontPageActionsOf(*form);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->Items(), nullptr);
        // Every test starts from an open project with no fonts. The startup and system indices are
        // set to 0xFFFF; AddByConversionThroughTheDialog shows the first added font then becoming
        // the startup font at index 0.
        TEEProm &p = *form->EEProm();
        p.fonts.clear();
        SetStartupFontIndex(p.setup, 0xFFFF);
        SetSystemFontIndex(p.setup, 0xFFFF);
        form->Device()->target_family = 3;
        form->Device()->project_model = 39;
        form->Project()->is_open = true;
        // Rebuilding the item lists makes the page's list match the emptied font set before the
        // Fonts page is made active.
        form->ProjectActions()->RebuildItemLists();
        form->SetActiveRibbonPage(RibbonPage::Fonts);
    }
    void TearDown() override
    {
        // Order matters here. The factory is dropped first, the user interaction goes before the
        // form, the form goes before the device parts are uninstalled, and the shared group table
        // is removed last.
        TFontPageActions::RegisterConvertDialog(nullptr);
        user.reset();
        form.reset();
        TMForm::InstallDeviceParts(false);
        catalogue_.reset();
        TSharedMailslot::RemoveGroupTable("VylaStudio");
    }

    // Makes a real font file by converting DejaVu Sans at the given size in code page 1252 for
    // characters 0x30 to 0x5A into a one-entry list. It then saves that entry as dir/name.
    // Failures are only EXPECTed, so the path is returned either way. The Unicode test reads this
    // run back as First 0x30 and Last 0x5A.
    QString FontFile(const QString &name, int size)
    {
        std::vector<unifont_t> fonts(1), backup;
        TDraw draw;
        TFontConvert fc(fonts, backup, draw);
        TFontSpec face;
        face.Name = QStringLiteral("DejaVu Sans");
        face.Size = size;
        int32_t mode = 0;
        uint16_t top = 0;
        EXPECT_TRUE(fc.ConvertWindowsFont(0, face, 1252, 0x30, 0x5A, {}, top, 1, nullptr, mode));
        const QString path = dir + QLatin1Char('/') + name;
        QString error;
        EXPECT_TRUE(SaveFontFile(fc, 0, path, false, error));
        return path;
    }
    // Fills the test dialog with the face, size, code page and filters, then triggers the ribbon's
    // conversion action. The values reach the page only through the dialog's getters, and only
    // while programDialog is unset.
    void Convert(const char *face, int size, uint32_t codePage = 1252, TVCharFilterList filters = {})
    {
        dialog.font.Name = QString::fromLatin1(face);
        dialog.font.Size = size;
        dialog.codePage = codePage;
        dialog.filters = std::move(filters);
        form->FindAction(QStringLiteral("AddFontByConvertA"))->trigger();
    }
    // Reads the project's EEProm through the form each time, so the result follows a project that
    // was loaded again.
    TEEProm &EEProm() const { return *form->EEProm(); }

    QString dir;
    TTestConvertDialog dialog;
    // Set before the first road runs: the page then works with the program's
    // own dialog instead of the test one.
    std::unique_ptr<TFontFormConvertDialog> programDialog;
    std::unique_ptr<TKeepAliveUser> user;
    std::unique_ptr<TActionUpdater> updater_;
    std::unique_ptr<vylatest::TProgramCatalogue> catalogue_;
    std::unique_ptr<TMForm> form;
    TFontPageActions *page = nullptr;
};

} // namespace

TEST_F(FontFileActionsTest, AddByConversionThroughTheDialog)
{
    // Both conversion actions exist because SetUp registered a convert dialog; the test without a
    // dialog checks the opposite.
    ASSERT_NE(form->FindAction(QStringLiteral("AddFontByConvertA")), nullptr);
    ASSERT_NE(form->FindAction(QStringLiteral("ReloadFont")), nullptr);
    Convert("DejaVu Sans", 12);
    // The page initialises the dialog, unlocks its settings and executes it, with no SetFont
    // recorded in between. Calls after the first three are not compared.
    EXPECT_EQ(dialog.calls.mid(0, 3), (QStringList{"Init", "Lock 0", "Execute"}));
    ASSERT_EQ(EEProm().fonts.size(), 1u);
    // The new font is named "<face> <size>pt" in the project and in the ribbon's name field.
    EXPECT_EQ(EEProm().fonts[0].header.font_name(), QStringLiteral("DejaVu Sans 12pt"));
    EXPECT_EQ(page->FontNameAOE->Text(), QStringLiteral("DejaVu Sans 12pt"));
    // The index is 0 because SetUp left no startup font, so the first font added takes that role.
    EXPECT_EQ(GetStartupFontIndex(EEProm().setup), 0u);
    // Cancelled: nothing changes.
    dialog.ok = false;
    // Execute now returns false, so the page adds nothing for DejaVu Serif.
    Convert("DejaVu Serif", 10);
    EXPECT_EQ(EEProm().fonts.size(), 1u);
}

TEST_F(FontFileActionsTest, AConvertedLargeFontIsEditedAndUndoneInTheWindowsCharacterEditor)
{
    Convert("DejaVu Sans", 24);
    ASSERT_EQ(EEProm().fonts.size(), 1u);
    // A 24pt conversion gives a cell at least 24 pixels high.
    EXPECT_GE(EEProm().fonts[0].header.height(), 24);
    TFontItems *items = page->Items();
    // 'A' (0x41) becomes both the current and the selected character, so the editor's buttons act
    // on it.
    items->SetCurrChar(0x41);
    items->SelectChar(0x41);
    const auto before = EEProm().fonts[0].chars;
    // Erase the character with the editor's button, then Ctrl+Z where the
    // user works: the character editor of the window.
    auto *erase = page->FontEditFrame->findChild<QToolButton *>(QStringLiteral("EraseCurrCharAGB"));
    ASSERT_NE(erase, nullptr);
    erase->click();
    ASSERT_NE(EEProm().fonts[0].chars, before);
    // The Ctrl+Z shortcut reaches the paint box only when the window is active and the box has
    // focus, hence both waits before the key click.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    page->FontEditFrame->PaintBox()->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return page->FontEditFrame->PaintBox()->hasFocus(); }));
    QTest::keyClick(page->FontEditFrame->PaintBox(), Qt::Key_Z, Qt::ControlModifier);
    // Undo restores exactly the characters saved before the erase.
    EXPECT_EQ(EEProm().fonts[0].chars, before);
    auto *redo = page->FontEditFrame->findChild<QToolButton *>(QStringLiteral("RedoCurrCharAGB"));
    ASSERT_NE(redo, nullptr);
    // Undo must have made redo available, and clicking redo brings the erased state back.
    ASSERT_TRUE(redo->isEnabled());
    redo->click();
    EXPECT_NE(EEProm().fonts[0].chars, before);
}

TEST_F(FontFileActionsTest, AddByConversionThroughTheProgramsOwnDialog)
{
    // The program's own font form is registered and wrapped by the real convert dialog, which
    // reaches the page's items through the lambda. Once programDialog is set, SetUp's factory
    // returns it instead of the test dialog.
    TFontForm fontForm(form.get());
    SetFontForm(&fontForm);
    programDialog = std::make_unique<TFontFormConvertDialog>([this] { return page->Items(); });
    // The dialog is modal: answer it once it shows, as the user would.
    bool answer = false;
    int shown = 0;
    // The timer fires every 5 ms inside the modal dialog's event loop. Accept and reject hide the
    // form, so each trigger counts exactly one showing.
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!fontForm.isVisible())
            return;
        ++shown;
        if (answer) {
            fontForm.SetFont(TFontSpec{QStringLiteral("DejaVu Sans"), 10});
            fontForm.SetCodePage(1252);
            fontForm.SetStartChar(0x30);
            fontForm.SetEndChar(0x39);
            fontForm.accept();
        } else {
            fontForm.reject();
        }
    });
    user.start();

    // The first showing is rejected, so no font is added.
    form->FindAction(QStringLiteral("AddFontByConvertA"))->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(EEProm().fonts.empty());

    // The second showing is accepted with DejaVu Sans 10pt, code page 1252 and characters 0x30 to
    // 0x39. That gives one font of that name, both in the project and in the list.
    answer = true;
    form->FindAction(QStringLiteral("AddFontByConvertA"))->trigger();
    user.stop();
    EXPECT_EQ(shown, 2);
    ASSERT_EQ(EEProm().fonts.size(), 1u);
    EXPECT_EQ(EEProm().fonts[0].header.font_name(), QStringLiteral("DejaVu Sans 10pt"));
    EXPECT_EQ(page->List()->GetCount(), 1);
    // fontForm lives on the stack, so its registration is cleared before it is destroyed.
    SetFontForm(nullptr);
}

// A Unicode font converted with Basic Latin, Latin-1 Supplement and Greek
// and Coptic: the ribbon's First and Last show its real range, not edited,
// right after the conversion, after the window laid itself out, after the
// project was saved and opened again and after another font was shown.
TEST_F(FontFileActionsTest, AUnicodeFontsFirstAndLastShowItsRangeAtEveryMoment)
{
    TFontForm fontForm(form.get());
    SetFontForm(&fontForm);
    programDialog = std::make_unique<TFontFormConvertDialog>([this] { return page->Items(); });
    QTimer answer;
    answer.setInterval(5);
    // The handler stops the timer on the first tick that sees the form, so the dialog is answered
    // exactly once. It then sets code page 65001 and adds the Greek and Coptic script filter
    // before accepting.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (!fontForm.isVisible())
            return;
        answer.stop();
        fontForm.SetFont(TFontSpec{QStringLiteral("DejaVu Sans"), 10});
        fontForm.SetCodePage(65001);
        for (const auto &script : fontForm.Model().ScriptFilters) {
            if (script->Name() == QStringLiteral("Greek and Coptic")) {
                EXPECT_TRUE(fontForm.AddScriptFilter(script.get()));
            }
        }
        fontForm.accept();
    });
    answer.start();
    form->FindAction(QStringLiteral("AddFontByConvertA"))->trigger();
    answer.stop();
    SetFontForm(nullptr);
    ASSERT_EQ(EEProm().fonts.size(), 1u);
    // The conversion itself is checked before the display: First 0x20 and Last beyond 0x37F show
    // that the Greek range was included.
    const uint16_t first = EEProm().fonts[0].header.first_char(), last = EEProm().fonts[0].header.last_char();
    ASSERT_TRUE(page->Items()->IsCurrUnicodeFont());
    ASSERT_EQ(first, 0x20);
    ASSERT_GT(last, 0x37F) << "Greek letters were converted";

    // Checks that all four First/Last widgets are shown and are enabled only when editable. It
    // also checks that the spin boxes hold from and to, that their texts are upper-case hex (0x20
    // gives "20"), and that the end box shows the character itself. SCOPED_TRACE names the moment
    // in any failure.
    const auto expectFields = [&](const char *moment, uint16_t from, uint16_t to, bool editable) {
        SCOPED_TRACE(moment);
        for (QWidget *w : std::initializer_list<QWidget *>{page->FontStartAOSE, page->FontStartAOE, page->FontEndAOSE,
                                                            page->FontEndAOE}) {
            EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
            EXPECT_EQ(w->isEnabled(), editable) << w->objectName().toStdString();
        }
        EXPECT_EQ(page->FontStartAOSE->Value(), from);
        EXPECT_EQ(page->FontEndAOSE->Value(), to);
        EXPECT_EQ(page->FontStartAOSE->Text().toStdString(), QString::number(from, 16).toUpper().toStdString());
        EXPECT_EQ(page->FontEndAOSE->Text().toStdString(), QString::number(to, 16).toUpper().toStdString());
        EXPECT_EQ(page->FontEndAOE->Text().toStdString(), QString(QChar(to)).toStdString());
    };
    expectFields("right after the conversion", first, last, false);
    // The ribbon lays its groups out again as the window changes size.
    form->resize(form->width() - 40, form->height());
    QCoreApplication::processEvents();
    expectFields("after the ribbon's layout", first, last, false);

    const QString path = dir + QStringLiteral("/unicode.vylp-flash");
    // On failure, the messages the program posted are printed joined by '|'.
    ASSERT_TRUE(form->Project()->Save(path)) << user->texts.join('|').toStdString();
    ASSERT_TRUE(form->LoadProject(path)) << user->texts.join('|').toStdString();
    ASSERT_EQ(EEProm().fonts.size(), 1u);
    ASSERT_TRUE(page->Items()->IsCurrUnicodeFont());
    expectFields("after the project was opened again", first, last, false);

    // A font of code page 1252 beside it: its own run, which can be edited.
    page->AddFontFilesToProject(QStringList{FontFile(QStringLiteral("latin.vylp-font"), 9)});
    ASSERT_EQ(EEProm().fonts.size(), 2u);
    page->Items()->SelectFontItem(page->List(), 1);
    expectFields("showing the code-page font", 0x30, 0x5A, true);
    EXPECT_EQ(page->FontEndAOSE->MaxValue(), 255);
    page->Items()->SelectFontItem(page->List(), 0);
    expectFields("showing the Unicode font again", first, last, false);
}

TEST_F(FontFileActionsTest, CloseIsRefusedWhileAConversionRuns)
{
    bool refused = false, busy = false, pagerOff = false;
    int checked = 0;
    // checked++ == 0 makes the probe run only on the first keep-alive seen while the items are
    // busy. The close query is therefore made once, in the middle of the conversion.
    user->onKeepAlive = [&] {
        if (page->Items()->IsBusy() && checked++ == 0) {
            busy = form->BusyDepth() > 0;
            pagerOff = !form->ControlsEnabled();
            refused = !form->FormCloseQuery();
        }
    };
    Convert("DejaVu Sans", 10);
    user->onKeepAlive = nullptr;
    // During the conversion the busy depth is above zero, the controls are off and the close is
    // refused. Afterwards the depth is back at 0, the controls are on and the font was still
    // added, so refusing the close did not stop the conversion.
    EXPECT_TRUE(busy);
    EXPECT_TRUE(pagerOff);
    EXPECT_TRUE(refused);
    EXPECT_EQ(form->BusyDepth(), 0);
    EXPECT_TRUE(form->ControlsEnabled());
    EXPECT_EQ(EEProm().fonts.size(), 1u);
}

TEST_F(FontFileActionsTest, FontFilesFromDropsAndFromOutside)
{
    // Two real font files, 9pt and 11pt, whose names tell the added entries apart.
    const QString a = FontFile(QStringLiteral("a.vylp-font"), 9);
    const QString b = FontFile(QStringLiteral("b.vylp-font"), 11);
    // The drop target is looked up by name on the form and, failing that, as a named child of the
    // font list's widget.
    TFileDropTarget *target = form->DropTarget(QStringLiteral("FontListAPM"));
    if (!target)
        target = page->List()->List()->findChild<TFileDropTarget *>(QStringLiteral("FontListJDF"));
    ASSERT_NE(target, nullptr);
    // The missing picture.bmp between the two fonts is skipped. The fonts are added in dropped
    // order, and Drop still reports true.
    EXPECT_TRUE(target->Drop(QStringList{a, dir + QStringLiteral("/picture.bmp"), b}));
    ASSERT_EQ(EEProm().fonts.size(), 2u);
    EXPECT_EQ(EEProm().fonts[0].header.font_name(), QStringLiteral("DejaVu Sans 9pt"));
    EXPECT_EQ(EEProm().fonts[1].header.font_name(), QStringLiteral("DejaVu Sans 11pt"));

    // The opener of font files handed in (command line, loader).
    ASSERT_TRUE(form->HasFileOpener(2));
    // Adding a file that is already in the project adds another entry; duplicates are not refused.
    page->AddFontFilesToProject(QStringList{a});
    EXPECT_EQ(EEProm().fonts.size(), 3u);
    // A FIFO named from outside is refused at once.
    const QString fifo = dir + QStringLiteral("/pipe.vylp-font");
    // mkfifo creates a named pipe with mode 0600. The page must refuse it with exactly one
    // message, add no font and leave the busy depth at 0.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    user->texts.clear();
    page->AddFontFilesToProject(QStringList{fifo});
    EXPECT_EQ(user->texts,
              QStringList{QStringLiteral("Unable to load font\fFile name: '%1'\n\nUnable to open selected file.").arg(fifo)});
    EXPECT_EQ(EEProm().fonts.size(), 3u);
    EXPECT_EQ(form->BusyDepth(), 0);
}

TEST_F(FontFileActionsTest, SaveAsIntoAFolderUntagsWhatWasWritten)
{
    const QString a = FontFile(QStringLiteral("a.vylp-font"), 9);
    // Three copies of one file give three fonts that share one name.
    page->AddFontFilesToProject(QStringList{a, a, a});
    ASSERT_EQ(EEProm().fonts.size(), 3u);
    const QString out = dir + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(out));
    int asked = 0;
    // Replaces the page's question for multiple saves. It checks kind 1 and a count of 2, the
    // number of tagged fonts, and answers that the fonts go into out.
    page->MultipleExport = [&](int kind, int count, bool &toFolder, QString &folder) {
        ++asked;
        EXPECT_EQ(kind, 1);
        EXPECT_EQ(count, 2);
        toFolder = true;
        folder = out;
        return true;
    };
    page->List()->TagMode = true;
    page->List()->SetTag(0, true);
    page->List()->SetTag(2, true);
    // Both fonts have the same name: the second asks before replacing the first's file.
    user->texts.clear();
    // The one queued yes answers the replace question raised by the second font's file, and
    // exactly one message must appear.
    user->answers = {IDYES};
    page->SaveFontAsAExecute();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(user->texts.size(), 1);
    EXPECT_TRUE(user->texts[0].contains(QStringLiteral("DejaVu Sans 9pt.vylp-font")));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/DejaVu Sans 9pt.vylp-font")));
    // Every font that was written is untagged.
    EXPECT_FALSE(page->List()->IsTagged(0));
    EXPECT_FALSE(page->List()->IsTagged(2));
}

TEST_F(FontFileActionsTest, RefreshQuestionsAndTheDropDown)
{
    Convert("DejaVu Sans", 10);
    Convert("DejaVu Serif", 10);
    // A copy of the first converted font with its info reset. Of the three tagged items,
    // CountRefreshable then finds 2, and the copy is the one left out.
    EEProm().fonts.push_back(EEProm().fonts[0]);
    EEProm().fonts.back().info = font_file_info_t();
    form->ProjectActions()->RebuildItemLists();
    ASSERT_EQ(page->List()->GetCount(), 3);
    page->List()->TagMode = true;
    for (int i = 0; i < 3; ++i)
        page->List()->SetTag(i, true);
    page->Items()->CountRefreshable();
    EXPECT_EQ(page->Items()->RefreshableCount(), 2);
    user->texts.clear();
    // Answering no to the refresh question changes nothing. The question counts 2 of 3 and has no
    // Information part.
    user->answers = {IDNO};
    page->RefreshFonts(false);
    ASSERT_EQ(user->texts.size(), 1);
    EXPECT_TRUE(user->texts[0].startsWith(QStringLiteral("Refresh 2 of 3 selected font items?\f")));
    EXPECT_FALSE(user->texts[0].contains(QStringLiteral("Information:")));
    // An update skips fonts that are not Unicode fonts and leaves them tagged.
    user->answers = {IDYES};
    // All three fonts were converted in code page 1252, so an update touches none of them, and all
    // keep their tags.
    page->RefreshFonts(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(page->List()->IsTagged(i)) << i;

    // The drop-down: closed without a choice, Choice stays -1.
    ASSERT_NE(page->FontRefreshForm, nullptr);
    // Opening the drop-down under the refresh button with only code-page fonts shows the Unicode
    // update disabled. Closing it with false leaves Choice at -1.
    page->FontRefreshTPM->Popup(page->RefreshFontAGB);
    EXPECT_FALSE(page->FontRefreshForm->UnicodeUpdateEnabled());
    page->FontRefreshTPM->ClosePopup(false);
    EXPECT_EQ(page->FontRefreshForm->Choice, -1);
}

TEST_F(FontFileActionsTest, UnicodeUpdateRoads)
{
    // A Unicode font whose filters follow the text messages (kind 2).
    Convert("DejaVu Sans", 12, 65001, {Range(0x41, 0x45, 2)});
    ASSERT_EQ(EEProm().fonts.size(), 1u);
    // The kind 2 filter makes the font's filters variable, which sends the later refresh through
    // the advance question.
    ASSERT_TRUE(page->Items()->HasVariableFilters(0));
    const size_t before = EEProm().fonts[0].chars.size();

    // The button: the dialog with locked settings, then the result box.
    dialog.calls.clear();
    // The filters read 'A' to 'G' both before and during Execute, two characters more than 'A' to
    // 'E'. The update therefore adds 2 and deletes none, as the result message states.
    dialog.filters = {Range(0x41, 0x47, 2)};
    dialog.duringExecute = [&] { dialog.filters = {Range(0x41, 0x47, 2)}; };
    user->texts.clear();
    page->UnicodePropertiesAGBClick();
    // The button locks the dialog's font settings and passes it the font's own face and size.
    EXPECT_TRUE(dialog.calls.contains(QStringLiteral("Lock 1")));
    EXPECT_TRUE(dialog.calls.contains(QStringLiteral("SetFont DejaVu Sans 12")));
    EXPECT_EQ(EEProm().fonts[0].chars.size(), before + 2);
    ASSERT_FALSE(user->texts.isEmpty());
    EXPECT_EQ(user->texts.back(), QStringLiteral("Font update finished\f2 characters added, 0 characters deleted."));

    // The single-font road asks about variable filters first (OK), then a
    // filter that cannot be read again ends it: nothing updated.
    dialog.duringExecute = nullptr;
    dialog.refreshable = false;
    // RefreshFilters will copy 'A' to 'B' into the filters but report failure.
    dialog.refreshed = TVCharFilterList{Range(0x41, 0x42, 2)};
    user->texts.clear();
    user->keys.clear();
    user->answers = {IDOK};
    // A copy of the whole font, to prove afterwards that nothing in it changed.
    const unifont_t kept = EEProm().fonts[0];
    page->RefreshFonts(true);
    ASSERT_GE(user->texts.size(), 1);
    // The first message is the advance question about variable filters, shown under the key
    // VariableFilterUpdate and answered with the queued OK.
    EXPECT_TRUE(user->texts[0].startsWith(QStringLiteral("Character filters will be updated in advance\f")));
    EXPECT_EQ(user->keys[0], QStringLiteral("VariableFilterUpdate"));
    EXPECT_EQ(user->lastFlags, 0x141u);
    EXPECT_EQ(EEProm().fonts[0], kept);
    // Readable again: updated from the refreshed filters.
    dialog.refreshable = true;
    user->answers = {IDOK};
    page->RefreshFonts(true);
    // RefreshFilters has copied 'A' to 'B' into the filters, so the font ends with exactly those 2
    // characters.
    EXPECT_EQ(EEProm().fonts[0].chars.size(), 2u);
}

TEST(FontFileActionsWithoutDialog, ConversionActionsAreNotMade)
{
    // Registering nullptr before the form is built leaves no conversion dialog. The form then
    // lacks the conversion and reload actions and the convert menu item, while the save, refresh
    // and load entries remain.
    TFontPageActions::RegisterConvertDialog(nullptr);
    TMForm::ClearRegisteredSteps();
    RegisterFontPageSteps();
    TMForm form(QStringList{});
    // The form is never shown, and the steps are cleared after construction, as in the fixture.
    TMForm::ClearRegisteredSteps();
    EXPECT_EQ(form.FindAction(QStringLiteral("AddFontByConvertA")), nullptr);
    EXPECT_EQ(form.FindAction(QStringLiteral("ReloadFont")), nullptr);
    EXPECT_NE(form.FindAction(QStringLiteral("SaveFontAsA")), nullptr);
    EXPECT_NE(form.FindAction(QStringLiteral("RefreshFontA")), nullptr);
    TFontPageActions *page = FontPageActionsOf(form);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->FontConvertMI, nullptr);
    EXPECT_NE(page->FontLoadMI, nullptr);
}
