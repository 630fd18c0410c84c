// The font conversion dialog offscreen, with DejaVu fonts and the settings
// store in the run's temporary folder.
#include "fonts/convert_dialog/FilterTableView.h"
#include "fonts/convert_dialog/FontForm.h"
#include "ui/kit/OfficeStatusBar.h"
#include "fonts/convert_model/FilterGridModel.h"
#include "fonts/convert_model/FontFormModel.h"
#include "foundation/Characters.h"
#include "foundation/Error.h"
#include "foundation/DialogFolders.h"
#include "foundation/FileNames.h"
#include "foundation/MyRegistry.h"
#include "foundation/widgets/MessageBeep.h"
#include "project/char_filters/CharFilterFields.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"
#include "ui/kit/CodePageSelectors.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/OfficeSelector.h"
#include "ui/kit/Ribbon.h"
#include "ui/kit/SpinEdit.h"
#include "ui/memo/SyntaxMemo.h"

#include <algorithm>
#include <QElapsedTimer>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Tests the font conversion dialog TFontForm with gtest, treating every test as a first run. SetUp
// deletes the stored settings file and the sample text, installs a new registry and replaces the
// beep hook with a counter. Each test then builds a form through MakeForm, drives it through its
// setters, slots or key clicks, and reads back the model, grid model, status texts and registry
// values. The messages the form raises are read back from the fixture's ui member. The settings
// tests depend on order: the form writes options and placement when it closes, but panel sizes
// only when it is destroyed. kConvert is the registry section that holds the conversion options.
const QString kConvert = QStringLiteral("FontConvert");

// A first start: no settings, no sample text.
void FreshSettings()
{
    QFile::remove(TMyRegistry::SettingsFolder() + QStringLiteral("Config.ini"));
    QFile::remove(SampleTextFilePath());
}

// Fixture shared by every test, holding the registry the form reads and writes, the beep counter
// and the user-interaction recorder.
class FontFormTest : public ::testing::Test {
protected:
    // Order matters here: the files go first so the new registry sees no old values, and only then
    // is it installed as the process-wide one.
    void SetUp() override
    {
        FreshSettings();
        registry = std::make_unique<TMyRegistry>();
        SetMyRegistry(registry.get());
        beeps = 0;
        // The current hook is saved so TearDown can put it back. Every beep the form makes in
        // between only increments beeps, which lets tests count them, as FontAndRangeSelection
        // does.
        previousBeep = MessageBeepFunction();
        MessageBeepFunction() = [this] { ++beeps; };
    }
    // The registry pointer is cleared before the fixture's members are destroyed, so the
    // unique_ptr's object is never reachable through the global after it is freed.
    void TearDown() override
    {
        MessageBeepFunction() = previousBeep;
        SetMyRegistry(nullptr);
    }

    // Every form in these tests gets Prepare right after construction and before any other use.
    // The tests that need an owner widget repeat the same two steps by hand.
    std::unique_ptr<TFontForm> MakeForm()
    {
        auto form = std::make_unique<TFontForm>();
        form->Prepare();
        return form;
    }

    // Collects the Name of each model row in order, so a test can compare the whole filter list
    // with one QStringList.
    static QStringList RowNames(TFontForm &form)
    {
        QStringList names;
        for (int i = 0; i < form.Model().RowCount(); ++i)
            names << form.Model().FilterAtRow(i)->Name();
        return names;
    }

    // Owned here and handed to SetMyRegistry as a raw pointer, so tests can read values the form
    // wrote through the same object the form uses.
    std::unique_ptr<TMyRegistry> registry;
    // Records the texts and keys of the messages the form shows. The preview tests inspect
    // ui.texts and ui.keys after each load.
    vylatest::AnsweringUserInteraction ui;
    // Incremented by the beep hook installed in SetUp and reset to zero for each test.
    int beeps = 0;
    std::function<void()> previousBeep;
};

TCharFilter UserRange(int id, int from, int to, int kind = FILTER_KIND_USER_INCLUDE)
{
    TCharFilterObject o(QStringLiteral("Range %1").arg(id));
    o.SetKind(kind);
    o.SetId(id);
    o.SetInclude(kind != FILTER_KIND_USER_EXCLUDE);
    o.SetSingleRange(true);
    o.Ranges() = {TCharFilterItem{from, to}};
    o.SetRangeCount(1);
    o.SetLowest(from);
    o.SetHighest(to);
    o.SetCharCount(to - from + 1);
    TCharFilter r;
    o.AssignTo(r);
    return r;
}

} // namespace

// Checks the defaults of a first start. The status line "224 characters included" follows from the
// range 0x20..0xFF: 0xFF - 0x20 + 1 = 224.
TEST_F(FontFormTest, FirstStart)
{
    auto form = MakeForm();
    EXPECT_EQ(form->size(), QSize(900, 650));
    EXPECT_EQ(form->FilterPanelWidth(), 300);
    EXPECT_EQ(form->PreviewPanelHeight(), 200);
    EXPECT_TRUE(form->HexBase());
    EXPECT_EQ(form->Bpp(), 4);
    EXPECT_EQ(form->AntiAliasMode(), 0);
    EXPECT_TRUE(form->AntiAliasAGB->Down());
    EXPECT_EQ(form->StatusText(1), "4 bpp (AA1)");
    EXPECT_EQ(form->GetCodePage(), 1252);
    EXPECT_EQ(form->StartChar(), 0x20);
    EXPECT_EQ(form->EndChar(), 0xFF);
    EXPECT_EQ(form->GetFont().Name, "DejaVu Sans");
    EXPECT_EQ(form->GetFont().Size, 10);
    EXPECT_EQ(RowNames(*form), (QStringList{"Basic Latin", "Latin-1 Supplement", "Surrogate Excludes",
                                            "Characters without Glyphs"}));
    TFilterGridModel &grid = form->GridModel();
    EXPECT_EQ(grid.data(grid.index(0, FILTER_COL_FROM)).toString(), "0x0020");
    EXPECT_EQ(grid.data(grid.index(0, FILTER_COL_TO)).toString(), "0x007F");
    // Row 3 is the characters-without-glyphs row, which has no code range, so its From cell reads
    // N/A.
    EXPECT_EQ(grid.data(grid.index(3, FILTER_COL_FROM)).toString(), "N/A");
    EXPECT_EQ(form->StatusText(0), "224 characters included");
    EXPECT_TRUE(form->StatusText(2).startsWith("Estimated size: "));
    EXPECT_EQ(form->windowTitle(), "Convert Installed Font");
    EXPECT_EQ(form->SampleTextSM->Text(), "Type your own sample text here");
}

// The first block writes a bits-per-pixel value outside 1..4 and an out-of-range hinting value, so
// the form's checks on stored values can be seen. Bold is written too, to show that a valid stored
// flag is kept.
TEST_F(FontFormTest, StoredSettingsAreCheckedAndWritten)
{
    {
        TMyRegistry s;
        s.WriteInteger("BitsPerPixel", 9, kConvert);
        s.WriteInteger("AntiAliasHinting", 7, kConvert);
        s.WriteInteger("FontBold", 1, kConvert);
    }
    {
        auto form = MakeForm();
        // 9 is outside 1..4, so the form falls back to the default of 4 instead of using it.
        EXPECT_EQ(form->Bpp(), 4) << "a damaged value reads as the default";
        EXPECT_EQ(form->AntiAliasMode(), 0);
        EXPECT_TRUE(form->BoldAGB->Down());
        EXPECT_TRUE(form->GetFont().Bold);
        // Cancel still stores the options.
        form->ItalicAGB->SetDown(true);
        // SetDown alone changes only the button's state; the click handler has to run for the
        // italic flag to reach the font and be stored.
        form->ItalicAGBClick();
        form->SetBitsPerPixel(2);
        form->SetAntiAliasMode(1);
        form->SetFont(TFontSpec{"DejaVu Serif", 14, false, true}, true);
        // Set again because SetFont with the smooth flag picks its own bits per pixel, as
        // FontAndRangeSelection shows with 3 bpp. Without this line the stored value would not be
        // 2.
        form->SetBitsPerPixel(2);
        form->show();
        // reject, that is Cancel, is what writes the options checked below. The form still exists
        // at this point.
        form->reject();
        TMyRegistry s;
        EXPECT_EQ(s.ReadInteger("FontItalic", 0, kConvert), 1);
        EXPECT_EQ(s.ReadInteger("BitsPerPixel", 0, kConvert), 2);
        EXPECT_EQ(s.ReadInteger("AntiAliasHinting", 0, kConvert), 1);
        EXPECT_FALSE(s.ReadString("FontCodePageAOS", "", "ComboBoxRecents").isEmpty());
        EXPECT_FALSE(s.ReadSectionValues("ConvertFontSizes").isEmpty()) << "placement";
        // Still -1 while the form is alive; the panel sizes appear only after the block ends and
        // the form is destroyed. The next line then reads 300.
        EXPECT_EQ(s.ReadInteger("FilterPanelWidth", -1, "ConvertFontSizes"), -1) << "panel sizes only at destruction";
    }
    TMyRegistry s;
    EXPECT_EQ(s.ReadInteger("FilterPanelWidth", -1, "ConvertFontSizes"), 300);
    EXPECT_EQ(s.ReadInteger("PreviewPanelHeight", -1, "ConvertFontSizes"), 200);
    // The next run restores the placement and the options.
    auto form = MakeForm();
    EXPECT_EQ(form->Bpp(), 2);
    EXPECT_TRUE(form->GetFont().Italic);
    EXPECT_EQ(form->GetFont().Name, "DejaVu Serif");
    EXPECT_EQ(form->GetFont().Size, 14);
}

// A run that never opens the dialog stores no place for it: the place of a
// window never shown is the screen's corner, where the next run would open
// it. The first opening then centres it on its owner.
TEST_F(FontFormTest, APlaceIsStoredOnlyByAClose)
{
    // Builds a form and destroys it without ever showing it, so neither Left nor Top may be
    // written.
    MakeForm().reset();
    TMyRegistry s;
    EXPECT_EQ(s.ReadInteger("Left", -1, "ConvertFontSizes"), -1);
    EXPECT_EQ(s.ReadInteger("Top", -1, "ConvertFontSizes"), -1);

    QWidget owner;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    owner.setGeometry(area);
    owner.show();
    auto form = std::make_unique<TFontForm>(&owner);
    form->Prepare();
    // Half the work area, so the dialog fits and its centre can be compared with the owner's. The
    // owner covers the whole area.
    form->resize(area.width() / 2, area.height() / 2);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Its least size may be wider than a small test screen.
    const QRect frame = form->frameGeometry();
    ASSERT_LT(frame.height(), area.height());
    // The 2-pixel margin allows for rounding when the frame is centred.
    EXPECT_NEAR(frame.center().y(), owner.frameGeometry().center().y(), 2);
    // The horizontal check applies only when the frame fits, because the dialog's least width may
    // be wider than a small test screen.
    if (frame.width() < area.width()) {
        EXPECT_NEAR(frame.center().x(), owner.frameGeometry().center().x(), 2);
    }
    form->reject();
    // Only after reject does the close store a place, so Left and Top are no longer -1.
    EXPECT_NE(s.ReadInteger("Left", -1, "ConvertFontSizes"), -1);
    EXPECT_NE(s.ReadInteger("Top", -1, "ConvertFontSizes"), -1);
}

// A screen smaller than the dialog's size and least size (a laptop at
// 200 %) gets the dialog whole on its work area, OK and Cancel included,
// also where a stored place lies beyond it.
TEST_F(FontFormTest, TheDialogOpensWholeOnASmallScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Two cases: no stored place, marked by -1, and a place 40 pixels inside the work area's
    // bottom-right corner, which would leave almost the whole dialog off screen. SCOPED_TRACE tags
    // each failure with the case's x.
    for (const QPoint stored : {QPoint(-1, -1), QPoint(area.right() - 40, area.bottom() - 40)}) {
        SCOPED_TRACE(stored.x());
        QWidget owner;
        owner.setGeometry(area);
        owner.show();
        auto form = std::make_unique<TFontForm>(&owner);
        form->Prepare();
        // Requests a size 300 wide and 200 high beyond the work area, so the form must shrink and
        // move to fit.
        form->resize(area.width() + 300, area.height() + 200);
        if (stored.x() >= 0)
            form->move(stored);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        const QRect frame = form->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_LE(form->minimumHeight(), area.height());
        EXPECT_LE(form->minimumWidth(), area.width());
        // Both buttons are mapped to global coordinates, so the check covers where they actually
        // appear and not only where they sit inside the frame.
        for (QPushButton *button : {form->OkButton, form->CancelButton}) {
            ASSERT_NE(button, nullptr);
            const QRect shown(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(area.contains(shown)) << button->text().toStdString();
        }
        // The status texts show whole.
        QCoreApplication::processEvents();
        for (int i = 0; i < 3; ++i) {
            TOfficeStatusPanel *panel = form->StatusBar->OfficePanel(i);
            ASSERT_FALSE(panel->PanelText().isEmpty()) << i;
            // Paints the panel at once, so TextElided is read after a paint at the current width.
            panel->repaint();
            EXPECT_FALSE(panel->TextElided()) << panel->PanelText().toStdString();
        }
        form->reject();
    }
}

// Covers the code-page/Unicode toggle, font locking and layout reset on one shown form.
TEST_F(FontFormTest, ModesAndLock)
{
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Both selectors' drop-down buttons take the blue gradients when shown.
    for (TOfficeSelector *selector : {form->FontNameAOFS, form->FontCodePageAOS}) {
        const TComboButtonAppearance a = selector->ButtonAppearance();
        EXPECT_EQ(a.Normal.Color, QColor(0xCE, 0xDB, 0xFD)) << selector->objectName().toStdString();
        EXPECT_EQ(a.Normal.ColorTo, QColor(0xB5, 0xCD, 0xFA));
        EXPECT_EQ(a.Pressed.ColorTo, QColor(0xB5, 0xCD, 0xFA));
        EXPECT_EQ(a.Hot.ColorTo, QColor(0xE7, 0xEF, 0xFE));
        EXPECT_EQ(a.Disabled.ColorTo, QColor(0xEF, 0xEF, 0xEF));
    }
    EXPECT_FALSE(form->FilterPanel->isVisible());
    EXPECT_FALSE(form->ShowGlyphLessAGB->isHidden());
    EXPECT_TRUE(form->ViewFilteredOnlyAGB->isHidden());
    EXPECT_FALSE(form->CharacterFilterGroup()->isVisible());
    EXPECT_FALSE(form->FontCodePageAOS->isHidden());
    // The first click turns on Unicode mode: the code page becomes 65001, the filter panel and its
    // groups appear, and the code-page selector and first-character spin edit are hidden. The
    // second click at 287 reverses this.
    form->UnicodeAGB->click();
    EXPECT_TRUE(form->IsUnicodeMode());
    EXPECT_EQ(form->GetCodePage(), 65001);
    EXPECT_TRUE(form->FilterPanel->isVisible());
    EXPECT_TRUE(form->ShowGlyphLessAGB->isHidden());
    EXPECT_FALSE(form->ViewFilteredOnlyAGB->isHidden());
    EXPECT_TRUE(form->CharacterFilterGroup()->isVisible());
    EXPECT_TRUE(form->AllFiltersGroup()->isVisible());
    EXPECT_FALSE(form->FontCodePageAOS->isVisible());
    EXPECT_FALSE(form->FontStartAOSE->isVisible());
    EXPECT_TRUE(form->CharacterFilterGroup()->isVisible());
    form->UnicodeAGB->click();
    EXPECT_FALSE(form->FilterPanel->isVisible());
    EXPECT_FALSE(form->FontStartAOSE->isHidden());
    EXPECT_FALSE(form->CharacterFilterGroup()->isVisible());
    form->hide();

    // The form is hidden before each lock change and shown again after, and the title is checked
    // once shown. Locked, it offers only filter editing, with every font control disabled.
    form->LockFontSettings(true);
    form->show();
    EXPECT_EQ(form->windowTitle(), "Edit Unicode Character Filter");
    for (QWidget *w : std::initializer_list<QWidget *>{form->UnicodeAGB, form->FontNameAOFS, form->FontSizeAOFSS,
                                                       form->BoldAGB, form->ItalicAGB, form->AntiAliasAGB})
        EXPECT_FALSE(w->isEnabled());
    form->hide();
    form->LockFontSettings(false);
    form->show();
    EXPECT_EQ(form->windowTitle(), "Convert Installed Font");
    EXPECT_TRUE(form->FontNameAOFS->isEnabled());

    // Deliberately enlarges the form so ResetLayout can be seen restoring the FirstStart defaults
    // of 900x650, 300 and 200.
    form->resize(1200, 900);
    form->ResetLayout();
    QApplication::processEvents();
    EXPECT_EQ(form->size(), QSize(900, 650));
    EXPECT_EQ(form->FilterPanelWidth(), 300);
    EXPECT_EQ(form->PreviewPanelHeight(), 200);
}

TEST_F(FontFormTest, ConversionOptions)
{
    auto form = MakeForm();
    // Bits per pixel outside 1..4 raise and change nothing.
    for (int bad : {0, 5}) {
        // ADD_FAILURE is reached only if no exception is thrown, so each bad value must raise
        // EVylaError with this exact text, and Bpp must stay at 4.
        try {
            form->SetBitsPerPixel(bad);
            ADD_FAILURE() << bad;
        } catch (const EVylaError &e) {
            EXPECT_STREQ(e.what(), "TFontForm::SetBitsPerPixel - bits_per_pixel must be between 1 and 4");
        }
        EXPECT_EQ(form->Bpp(), 4);
    }
    // Going from 1 to 3 bpp checks that the 3 bpp menu item becomes the checked one and that the
    // anti-aliasing button is pressed again.
    form->SetBitsPerPixel(1);
    form->SetBitsPerPixel(3);
    // Looks for the checked menu action whose data is 3 and whose text mentions bpp, which tells
    // it apart from the AA mode items.
    QAction *checked = nullptr;
    for (QAction *a : form->AntiAliasMenu()->actions())
        if (a->isChecked() && a->data().toInt() == 3 && a->text().contains("bpp"))
            checked = a;
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(checked->text(), "&3 bpp Anti-Aliasing");
    EXPECT_TRUE(form->AntiAliasAGB->Down());
    EXPECT_EQ(form->StatusText(1), "3 bpp (AA1)");
    form->SetBitsPerPixel(4);
    form->SetAntiAliasMode(2);
    EXPECT_EQ(form->StatusText(1), "4 bpp (AA2)");
    // At 1 bpp the status drops its AA suffix and every AA mode item is disabled, since the mode
    // cannot apply.
    form->SetBitsPerPixel(1);
    EXPECT_EQ(form->StatusText(1), "1 bpp");
    for (QAction *a : form->AntiAliasMenu()->actions()) {
        if (a->text().contains("(AA")) {
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        }
    }
    QStringList modeCaptions;
    for (QAction *a : form->AntiAliasMenu()->actions())
        if (a->text().contains("(AA"))
            modeCaptions << a->text();
    EXPECT_EQ(modeCaptions, (QStringList{"&Vyla Anti-Aliasing (AA1)", "Hinted &Grid-Fit Anti-Aliasing (AA2)",
                                         "&Smooth Anti-Aliasing (AA3)"}));

    form->SetCodePage(65001);
    EXPECT_EQ(form->GetCodePage(), 65001);
    EXPECT_TRUE(form->IsUnicodeMode());
    form->SetCodePage(1251);
    EXPECT_EQ(form->GetCodePage(), 1251);
    EXPECT_FALSE(form->IsUnicodeMode());
    EXPECT_EQ(form->SelectedCodePage(), 1251);
    // A page missing from the selector's list gives 1252 back from GetCodePage.
    form->SetCodePage(12345);
    EXPECT_EQ(form->GetCodePage(), 1252) << "an unlisted page gives the ANSI page";

    // Unicode mode: a first character above the spin edit's maximum widens it.
    form->SetCodePage(65001);
    // In Unicode mode a first character above the spin edit's maximum raises that maximum, so the
    // value 0x4E00 is kept and not cut.
    form->SetStartChar(0x4E00);
    EXPECT_EQ(form->StartChar(), 0x4E00);
    EXPECT_GE(form->FontStartAOSE->MaxValue(), 0x4E00);
    EXPECT_EQ(form->FontStartAOSE->Value(), 0x4E00);

    // The mended clamp: back in code-page mode the range is one byte.
    form->SetEndChar(0xFFE5);
    form->SetCodePage(1252);
    EXPECT_EQ(form->EndChar(), 0xFF);
    EXPECT_LE(form->StartChar(), form->EndChar());
    EXPECT_GE(form->StartChar(), 1);
    EXPECT_EQ(form->FontEndAOSE->MaxValue(), 255);
    // Either status reading is accepted, as long as the included count is no more than the 255 a
    // one-byte range allows.
    EXPECT_TRUE(form->StatusText(0).startsWith("1 character") || form->StatusText(0).split(' ')[0].toInt() <= 255);
}

TEST_F(FontFormTest, FontAndRangeSelection)
{
    auto form = MakeForm();
    form->show();
    // Typing "Z" as first character with "A" as last gives "A".
    form->SetEndChar('A');
    form->FontStartAOE->SetText("Z");
    EXPECT_EQ(form->StartChar(), 'A');
    EXPECT_EQ(form->FontStartAOE->Text(), "A");
    // A Cyrillic letter under 1252 empties the box and beeps; codes stay.
    form->SetStartChar(0x30);
    // U+0416 has no byte in 1252: the box empties and the hooked beep counts once, while StartChar
    // keeps 0x30 and the end box keeps "A".
    form->FontStartAOE->SetText(QString(QChar(0x416)));
    EXPECT_EQ(form->FontStartAOE->Text(), "");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(form->StartChar(), 0x30);
    EXPECT_EQ(form->FontEndAOE->Text(), "A");
    // Leaving the box refills it from the kept code, 0x30, which shows as "0".
    form->FontStartAOEExit();
    EXPECT_EQ(form->FontStartAOE->Text(), "0");

    // Sizes: above 200 is cut while typing, outside 6..200 is ignored.
    form->FontSizeAOFSS->setFocus();
    // 250 is cut to 200 as it is typed. 5 is below 6, so Return ignores it and the size stays 10.
    // 12 is in range and is taken.
    form->FontSizeAOFSS->lineEdit()->setText("250");
    EXPECT_EQ(form->FontSizeAOFSS->currentText(), "200");
    form->FontSizeAOFSS->lineEdit()->setText("5");
    QTest::keyClick(form->FontSizeAOFSS->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(form->GetFont().Size, 10);
    form->FontSizeAOFSS->lineEdit()->setText("12");
    QTest::keyClick(form->FontSizeAOFSS->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(form->GetFont().Size, 12);

    // A code-page change keeps the codes and shows their characters.
    form->SetStartChar(0xC0);
    form->SetEndChar(0xDF);
    // The codes 0xC0..0xDF stay the same under 1251; only the characters shown change, and 0xC0
    // now displays as U+0410.
    ASSERT_TRUE(SelectCodePage(form->FontCodePageAOS, 1251));
    form->FontCodePageAOSChange();
    EXPECT_EQ(form->StartChar(), 0xC0);
    EXPECT_EQ(form->EndChar(), 0xDF);
    EXPECT_EQ(form->FontStartAOE->Text(), QString(QChar(0x410)));

    // A face whose list lacks the size takes its first size.
    TFontSpec odd{"DejaVu Sans", 13, false, false};
    form->SetFont(odd);
    EXPECT_EQ(form->Bpp(), 1) << "default quality: 1 bpp";
    form->SetFont(odd, true);
    EXPECT_EQ(form->Bpp(), 3) << "smooth: 3 bpp";
    const int serif = form->FontNameAOFS->IndexOfText("DejaVu Serif");
    ASSERT_GE(serif, 0);
    // Selecting the serif face through its index and the select slot takes the first entry of its
    // size list as the size.
    form->FontNameAOFS->SetItemIndex(serif);
    form->FontNameAOFSSelect(true);
    EXPECT_EQ(form->GetFont().Name, "DejaVu Serif");
    EXPECT_EQ(form->GetFont().Size, form->FontSizeAOFSS->itemText(0).toInt());
}

// The cases run in order on one form, and each starts from the size the previous case left, so
// reordering them changes the results.
TEST_F(FontFormTest, ASizeFieldLeftWithNoSizeShowsTheSizeTheDialogConvertsAt)
{
    auto form = MakeForm();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QLineEdit *edit = form->FontSizeAOFSS->lineEdit();
    // Typed key by key over the field's text, then the field is left with
    // Tab (or Enter is pressed in it): what the field shows afterwards and
    // the size the dialog converts at.
    const struct {
        const char *typed;
        Qt::Key leaveWith;
        const char *shown;
        int size;
    } cases[] = {
        {"abc", Qt::Key_Tab, "10", 10}, {"", Qt::Key_Tab, "10", 10},   {"5", Qt::Key_Tab, "10", 10},
        {"12x", Qt::Key_Tab, "10", 10}, {"14", Qt::Key_Tab, "14", 14}, {"abc", Qt::Key_Return, "14", 14},
        {"9", Qt::Key_Return, "9", 9},  {"012", Qt::Key_Tab, "12", 12},
    };
    for (const auto &c : cases) {
        form->FontSizeAOFSS->setFocus();
        // The key clicks must land in the line edit, so the loop waits until it actually has
        // focus.
        ASSERT_TRUE(vylatest::WaitUntil([&] { return edit->hasFocus(); })) << c.typed;
        // Selecting all and deleting clears the previous case's text, so the typed keys replace it
        // instead of being appended.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        QTest::keyClick(edit, c.leaveWith);
        // Only Tab is expected to move focus away; Return keeps the caret in the field.
        if (c.leaveWith == Qt::Key_Tab) {
            EXPECT_FALSE(edit->hasFocus()) << c.typed;
        }
        EXPECT_EQ(form->FontSizeAOFSS->currentText().toStdString(), c.shown) << c.typed;
        EXPECT_EQ(form->GetFont().Size, c.size) << c.typed;
    }
}

// Moves through the open name list three times, 50 ms apart, and expects the change timer to fire
// once, after the last move.
TEST_F(FontFormTest, NameTimerFiresOnceAfterTheLastMove)
{
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->FontNameAOFS->DropDown();
    ASSERT_TRUE(form->FontNameAOFS->IsDroppedDown());
    QApplication::processEvents();
    ASSERT_TRUE(form->FontNameAOFS->IsDroppedDown());
    QListWidget *list = form->FontNameAOFS->DropDownList();
    ASSERT_NE(list, nullptr);
    const QString before = form->GetFont().Name;
    int fired = 0;
    // Counts every timeout of the form's name-change timer from here on.
    QObject::connect(&form->FontNameChangeTimer, &QTimer::timeout, [&] { ++fired; });
    for (int i = 0; i < 3 && i < list->count(); ++i) {
        list->setCurrentRow(i);
        QTest::qWait(50);
    }
    // Zero after three moves means each move restarted the timer before it could fire.
    EXPECT_EQ(fired, 0) << "the timer restarts with every move";
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 60000));
    // Waits another 100 ms after the first timeout to catch any second firing; the count must
    // still be 1.
    QTest::qWait(100);
    EXPECT_EQ(fired, 1);
    (void)before;
    // Closes the open list before the form is destroyed.
    form->FontNameAOFS->CloseUp(false);
}

// Covers the filter grid: its rows, number base, row insertion, editable cells, key handling,
// colours and the surrogate row's status.
TEST_F(FontFormTest, GridRowsAndKeys)
{
    auto form = MakeForm();
    form->SetCodePage(65001);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Two user rows plus the two fixed rows give 4. The surrogate row is second from the end, as
    // checked at 530.
    form->SetCharFilters({UserRange(1000, 0x100, 0x17F), UserRange(1001, 0x41, 0x41, FILTER_KIND_USER_EXCLUDE)});
    TFontFormModel &m = form->Model();
    TFilterGridModel &grid = form->GridModel();
    ASSERT_EQ(m.RowCount(), 4);

    // The number base rewrites the codes.
    EXPECT_EQ(grid.data(grid.index(0, FILTER_COL_FROM)).toString(), "0x0100");
    form->ShowHexAGB->click();
    EXPECT_FALSE(form->HexBase());
    // Turning hex off rewrites 0x0100 as decimal 256; clicking again brings back the four-digit
    // hex form.
    EXPECT_EQ(grid.data(grid.index(0, FILTER_COL_FROM)).toString(), "256");
    form->ShowHexAGB->click();
    EXPECT_EQ(grid.data(grid.index(0, FILTER_COL_FROM)).toString(), "0x0100");

    // New rows: below the current one with the focus, at the end without,
    // never below the fixed rows.
    form->FilterGrid()->setFocus();
    // AddScriptFilter chooses the insert position by whether the grid has focus, so the test waits
    // for focus first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->GridHasFocusOrEditing(); }));
    form->GoToFilterRow(0);
    TCharFilterObject *greek = m.ScriptFilters[7].get();
    // With focus on row 0, the new row goes just below it, at row 1.
    EXPECT_TRUE(form->AddScriptFilter(greek));
    EXPECT_EQ(m.RowOfFilter(greek), 1);
    form->GoToFilterRow(m.RowCount() - 1);
    TCharFilterObject *cyrillic = m.ScriptFilters[8].get();
    // The current row is a fixed row, but the new one never goes below the fixed rows, so it lands
    // at FirstFixedRow() - 1.
    EXPECT_TRUE(form->AddScriptFilter(cyrillic));
    EXPECT_EQ(m.RowOfFilter(cyrillic), m.FirstFixedRow() - 1);
    // With focus moved to the sample text, the next script row goes at the end, which again means
    // just above the fixed rows.
    form->SampleTextSM->setFocus();
    QApplication::processEvents();
    TCharFilterObject *armenian = m.ScriptFilters[10].get();
    EXPECT_TRUE(form->AddScriptFilter(armenian));
    EXPECT_EQ(m.RowOfFilter(armenian), m.FirstFixedRow() - 1);
    EXPECT_EQ(m.FilterAtRow(m.RowCount() - 2), m.SurrogateFilter.get());

    // Editable cells by kind: a script row none, a user row three.
    EXPECT_FALSE(grid.flags(grid.index(m.RowOfFilter(greek), FILTER_COL_NAME)) & Qt::ItemIsEditable);
    for (int c = FILTER_COL_NAME; c <= FILTER_COL_TO; ++c)
        EXPECT_TRUE(grid.flags(grid.index(0, c)) & Qt::ItemIsEditable) << c;

    // Keys: Tab from the last row wraps to the first, Shift+Tab back.
    form->FilterGrid()->setFocus();
    form->GoToFilterRow(m.RowCount() - 1);
    // Tab from the last row wraps to row 0. CommitAndCloseEditor follows each key, since the move
    // may open an editor that would take the next key.
    QTest::keyClick(form->FilterGrid(), Qt::Key_Tab);
    EXPECT_EQ(m.CurrentRow, 0);
    form->FilterGrid()->CommitAndCloseEditor();
    form->FilterGrid()->setFocus();
    form->GoToFilterRow(m.RowOfFilter(greek));
    QTest::keyClick(form->FilterGrid(), Qt::Key_Backtab);
    EXPECT_EQ(m.CurrentRow, 0);
    form->FilterGrid()->CommitAndCloseEditor();
    form->FilterGrid()->setFocus();
    form->GoToFilterRow(0);
    // The first row is a user row: Shift+Tab in its name cell goes to the
    // last row.
    form->FilterGrid()->setCurrentIndex(grid.index(0, FILTER_COL_NAME));
    form->FilterGrid()->CommitAndCloseEditor();
    QTest::keyClick(form->FilterGrid(), Qt::Key_Backtab);
    EXPECT_EQ(m.CurrentRow, m.RowCount() - 1);

    // Left and Right: rows on a script row, cells on a user row.
    form->FilterGrid()->CommitAndCloseEditor();
    form->FilterGrid()->setFocus();
    const int greekRow = m.RowOfFilter(greek);
    const int cyrillicRow = m.RowOfFilter(cyrillic);
    ASSERT_EQ(m.RowOfFilter(armenian), cyrillicRow + 1);
    form->GoToFilterRow(cyrillicRow);
    // On a script row Right and Left move between rows. On a user row at 572, Right moves between
    // cells and the current row stays 0.
    QTest::keyClick(form->FilterGrid(), Qt::Key_Right);
    EXPECT_EQ(m.CurrentRow, cyrillicRow + 1);
    QTest::keyClick(form->FilterGrid(), Qt::Key_Left);
    EXPECT_EQ(m.CurrentRow, cyrillicRow);
    form->GoToFilterRow(0);
    form->FilterGrid()->CommitAndCloseEditor();
    form->FilterGrid()->setFocus();
    form->FilterGrid()->setCurrentIndex(grid.index(0, FILTER_COL_FROM));
    QTest::keyClick(form->FilterGrid(), Qt::Key_Right);
    EXPECT_EQ(m.CurrentRow, 0) << "a user row keeps its row";

    // Colours.
    m.FilterAtRow(0)->SetEnabled(false);
    EXPECT_EQ(grid.data(grid.index(0, 1), Qt::ForegroundRole).value<QColor>(), QColor(0x808080));
    EXPECT_EQ(grid.data(grid.index(m.RowCount() - 1, 1), Qt::ForegroundRole).value<QColor>(), QColor(0x1D5EF3));
    greek->SetShown(true);
    EXPECT_EQ(grid.data(grid.index(greekRow, 0), Qt::BackgroundRole).value<QColor>(), QColor(0xFFFF00));

    // The status of the selected surrogate row.
    form->FilterGrid()->setFocus();
    form->GoToFilterRow(m.RowCount() - 2);
    form->RefreshStatus();
    EXPECT_EQ(form->StatusStyle3(), TStatusPanel3Style::ImageText);
    // 2048 is the size of the surrogate range 0xD800..0xDFFF: 0xDFFF - 0xD800 + 1 = 2048.
    EXPECT_EQ(form->StatusText(3), " Surrogate filter (excludes non-basic multilingual plane) has 2048 values");
    EXPECT_EQ(form->StatusImage3(), 10);
}

TEST_F(FontFormTest, CharacterSetPanel)
{
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TFontFormModel &m = form->Model();
    // The model's count of glyph-table builds, taken as the baseline for the checks that follow.
    const int builds = m.GlyphTableBuilds();

    // Code-page mode: the printable bytes with glyphs.
    const QString codePageText = form->CharsetSM->Text();
    EXPECT_TRUE(codePageText.contains('A'));
    // U+20AC appears because the 1252 byte table maps one printable byte to it.
    EXPECT_TRUE(codePageText.contains(QChar(0x20AC)));

    // Code page, filters and mode do not rebuild the glyph table.
    form->SetCodePage(1251);
    form->SetCodePage(65001);
    form->SetCharFilters({UserRange(1000, 0x41, 0x5A)});
    EXPECT_EQ(m.GlyphTableBuilds(), builds);
    // Name, size and style do.
    form->BoldAGB->click();
    EXPECT_EQ(m.GlyphTableBuilds(), builds + 1);
    form->FontSizeAOFSS->setEditText("14");
    form->CommitFontSize();
    EXPECT_EQ(m.GlyphTableBuilds(), builds + 2);
    form->SetFont(TFontSpec{"DejaVu Serif", 14, true, false});
    form->UpdateCharsetPanel();
    EXPECT_EQ(m.GlyphTableBuilds(), builds + 3);

    // Unicode without filtered-only: every glyph code, no line over the
    // limit.
    ASSERT_FALSE(m.FilteredOnly);
    form->UpdateCharsetPanel();
    const QString all = form->CharsetSM->Text();
    // Counts the characters shown, skipping CR, LF and spaces.
    int shown = 0;
    for (QChar c : all)
        if (c != '\r' && c != '\n' && c != ' ')
            ++shown;
    // Counts the same set independently: every BMP code except the surrogates that has a glyph, is
    // printable and is not a space. The two counts must match.
    int glyphs = 0;
    for (int c = 1; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            if (m.HasGlyph(uint16_t(c)) && IsPrintableChar(QChar(char16_t(c))) && c != ' ')
                ++glyphs;
    EXPECT_EQ(shown, glyphs);
    // A newline in the text shows the characters were broken into several lines.
    EXPECT_TRUE(all.contains('\n'));

    // Filtered-only with no rows: empty; the button stores 1 then 0.
    form->ViewFilteredOnlyAGB->click();
    EXPECT_EQ(registry->ReadInteger("ViewFilteredOnly", -1, kConvert), 1);
    form->SetCharFilters({});
    EXPECT_EQ(form->CharsetSM->Text(), "");
    form->SetCharFilters({UserRange(1000, 0x41, 0x43)});
    EXPECT_EQ(form->CharsetSM->Text(), "ABC");
    form->ViewFilteredOnlyAGB->click();
    EXPECT_EQ(registry->ReadInteger("ViewFilteredOnly", -1, kConvert), 0);

    // Ten resizes give one refill, after the last. A machine that stalls
    // longer than the refill's delay between two resizes may refill in
    // between; then only the refill after the last resize can be checked.
    const int fills = form->CharsetFills();
    // Measures the longest gap between two resizes, since the debounce check is only meaningful
    // when every gap is shorter than the refill's delay.
    QElapsedTimer gap;
    qint64 longestGap = 0;
    for (int i = 0; i < 10; ++i) {
        if (i > 0)
            longestGap = std::max(longestGap, gap.elapsed());
        gap.start();
        form->resize(950 + i * 5, 700);
        QApplication::processEvents();
    }
    // 250 ms is the threshold the test treats as steady; above it, a refill between resizes is
    // allowed and only the final refill is checked.
    const bool steady = longestGap < 250;
    if (steady) {
        EXPECT_EQ(form->CharsetFills(), fills);
    }
    // Waits for the delayed refill, then 400 ms more so a second refill would be caught.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->CharsetFills() > fills; }, 60000));
    QTest::qWait(400);
    const int settled = form->CharsetFills();
    if (steady) {
        EXPECT_EQ(settled, fills + 1);
    }
    QTest::qWait(400);
    // With no further resizes, the fill count must not change.
    EXPECT_EQ(form->CharsetFills(), settled) << "no refill without a resize";
}

TEST_F(FontFormTest, CaretStatus)
{
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // The text holds 'A', '<' and U+0416, so the caret status covers a plain character, one
    // needing HTML escaping and one missing from code page 1252.
    form->SampleTextSM->SetText("A<" + QString(QChar(0x416)));
    form->SampleTextSM->setFocus();
    QApplication::processEvents();
    form->SampleTextSM->SetCaretPos(0);
    form->RefreshStatus();
    EXPECT_EQ(form->StatusStyle3(), TStatusPanel3Style::Html);
    // The status style is HTML, so the character is shown both as its byte and as its four-digit
    // code, and '<' appears as &lt;.
    EXPECT_TRUE(form->StatusText(3).endsWith("A (0x41/0x0041)")) << form->StatusText(3).toStdString();
    form->SampleTextSM->SetCaretPos(1);
    form->RefreshStatus();
    EXPECT_TRUE(form->StatusText(3).contains("&lt; (0x3C/0x003C)"));
    form->SampleTextSM->SetCaretPos(2);
    form->RefreshStatus();
    EXPECT_TRUE(form->StatusText(3).contains("Not in character set"));
}

namespace {

// Texts by index; empty ones are skipped as the project's lists do.
TTextEnumerator Enumerator(const QStringList &texts)
{
    auto next = std::make_shared<int>(0);
    return [texts, next](bool restart, int &index) {
        // restart rewinds to the first text, so the same enumerator can be read again on a reload.
        if (restart)
            *next = 0;
        while (*next < texts.size() && texts[*next].isEmpty())
            ++*next;
        if (*next >= texts.size())
            return QString();
        index = *next;
        return texts[(*next)++];
    };
}

// Writes bytes to a file in a scratch folder and returns its path. EXPECT is used instead of
// ASSERT because gtest's ASSERT only works in functions returning void; the QFile closes and
// flushes when it goes out of scope.
QString WriteFile(const QString &name, const QByteArray &bytes)
{
    const QString path = vylatest::MakeScratchDir("preview") + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

} // namespace

TEST_F(FontFormTest, PreviewSources)
{
    auto form = MakeForm();
    form->show();
    TSyntaxMemo *pane = form->SampleTextSM;
    // No sources installed: nothing happens.
    form->LoadPreviewItems(2, false);
    EXPECT_EQ(form->PreviewSource(), 0);
    EXPECT_TRUE(ui.texts.isEmpty());

    form->SetTextSources(Enumerator({"Hello", "", "two\nlines"}), Enumerator({}));
    form->LoadPreviewItems(2, false);
    EXPECT_EQ(form->PreviewSource(), 2);
    // The two non-empty texts become three lines joined with CRLF. The gutter shows the text index
    // only on each text's first line: "#0", then "#2" for the text that skips index 1, then empty
    // for the continuation line and the end.
    EXPECT_EQ(pane->Text(), "Hello\r\ntwo\r\nlines\r\n");
    EXPECT_EQ(form->PreviewGutterText(0), "#0");
    EXPECT_EQ(form->PreviewGutterText(1), "#2");
    EXPECT_EQ(form->PreviewGutterText(2), "");
    EXPECT_EQ(form->PreviewGutterText(3), "");
    EXPECT_TRUE(pane->isReadOnly());
    EXPECT_EQ(form->PreviewTitleLabel->text(), "Font Preview - Messages (Read Only)");
    EXPECT_TRUE(form->DefaultPreviewAGB->isHidden());
    EXPECT_FALSE(form->RefreshPreviewAGB->isHidden());
    // One user range per loaded text, matching the two items.
    EXPECT_EQ(pane->UserRanges().size(), 2u);
    EXPECT_TRUE(ui.texts.isEmpty()) << "no hint in code-page mode";

    // No macro texts: the failure text, the pane as before.
    form->LoadPreviewItems(8, false);
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_TRUE(ui.texts[0].startsWith("Unable to load Vyla macro strings\f"));
    EXPECT_EQ(form->PreviewSource(), 2);
    EXPECT_EQ(pane->Text(), "Hello\r\ntwo\r\nlines\r\n");

    // A missing file.
    ui.texts.clear();
    // The "<1>" in the name checks that the path in the message is HTML-escaped.
    const QString missing = vylatest::MakeScratchDir("preview-missing") + "/gone<1>.txt";
    form->LoadPreviewFile(missing, false);
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_EQ(ui.texts[0], "Unable to load text file\fFile '" + missing.toHtmlEscaped() + "' does not exist.");

    // A text file, then Refresh re-reads it without the hint; the hint shows
    // once per run and only in Unicode mode.
    form->SetCodePage(65001);
    ui.texts.clear();
    const QString file = WriteFile("sample.txt", "first");
    form->LoadPreviewFile(file, false);
    EXPECT_EQ(form->PreviewSource(), 3);
    EXPECT_EQ(form->PreviewTitleLabel->text(), "Font Preview - Text File 'sample.txt' (Read Only)");
    EXPECT_EQ(form->PreviewTitleLabel->textFormat(), Qt::PlainText);
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_TRUE(ui.texts[0].startsWith("Loading font preview does not add filters\f"));
    EXPECT_EQ(ui.keys.last(), "PreviewTextHint");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("second");
    }
    // Refresh reads the rewritten file again and shows "second". The reload at 780 shows no second
    // hint, since it appears once per run.
    form->RefreshPreview();
    EXPECT_EQ(pane->Text(), "second");
    form->LoadPreviewItems(2, false);
    EXPECT_EQ(ui.texts.size(), 1) << "the hint shows once per run";

    // A FIFO or an oversized file: the error, the pane as it was.
    const QString before = pane->Text();
    const QString dir = vylatest::MakeScratchDir("preview-special");
    const QString fifo = dir + "/fifo.txt";
    // A FIFO is not a regular file, and the 17 MiB file is larger than the 16 MiB limit; each load
    // reports an error and leaves the pane text and source 2 unchanged.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    form->LoadPreviewFile(fifo, false);
    EXPECT_TRUE(ui.texts.last().contains("Error: Not a regular file."));
    const QString big = dir + "/big.txt";
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(17 * 1024 * 1024));
    }
    form->LoadPreviewFile(big, false);
    EXPECT_TRUE(ui.texts.last().contains("larger than 16 MiB"));
    EXPECT_EQ(pane->Text(), before);
    EXPECT_EQ(form->PreviewSource(), 2);

    // Back to the editable sample text.
    form->LoadSampleText();
    EXPECT_EQ(form->PreviewSource(), 0);
    EXPECT_FALSE(pane->isReadOnly());
    EXPECT_FALSE(form->DefaultPreviewAGB->isHidden());
    EXPECT_EQ(form->PreviewTitleLabel->text(), "Font Preview");
}

// The first form's accept stores the sample text, and the second form loads it. SetUp had removed
// the file, so the text can only come from the first form.
TEST_F(FontFormTest, SampleTextKeptBetweenRuns)
{
    {
        auto form = MakeForm();
        form->show();
        form->SampleTextSM->SetText("Kept " + QString(QChar(0x416)));
        form->accept();
    }
    auto form = MakeForm();
    EXPECT_EQ(form->SampleTextSM->Text(), "Kept " + QString(QChar(0x416)));
}

TEST_F(FontFormTest, SampleFileFilterMenu)
{
    auto form = MakeForm();
    const QString a = WriteFile("a.txt", "aaa");
    // The names run opposite to the IDs, so the menu order can be seen to follow the order of the
    // filters, not their names.
    TCharFilterObject first("File B");
    first.SetKind(FILTER_KIND_TEXT_FILE);
    first.SetId(100000);
    first.SetPath(a);
    TCharFilterObject second("File A");
    second.SetKind(FILTER_KIND_TEXT_FILE);
    second.SetId(100001);
    second.SetPath(vylatest::MakeScratchDir("menu") + "/deleted.txt");
    TCharFilter r1, r2;
    first.AssignTo(r1);
    second.AssignTo(r2);
    form->SetCodePage(65001);
    // Of three filters only the two text-file ones become menu items; the user range between them
    // is left out.
    form->SetCharFilters({r1, UserRange(1000, 1, 2), r2});
    form->FillSampleFileFilterMenu();
    QMenu *menu = form->SampleFileFilterMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "File B");
    EXPECT_EQ(menu->actions()[1]->text(), "File A");
    EXPECT_TRUE(menu->menuAction()->isVisible());
    menu->actions()[0]->trigger();
    EXPECT_EQ(form->SampleTextSM->Text(), "aaa");
    // The menu is refilled before the second trigger. That file was never written, so triggering
    // it reports that it does not exist.
    form->FillSampleFileFilterMenu();
    form->SampleFileFilterMenu()->actions()[1]->trigger();
    ASSERT_FALSE(ui.texts.isEmpty());
    EXPECT_TRUE(ui.texts.last().contains("deleted.txt' does not exist."));
    // In code-page mode the menu's action is hidden.
    form->SetCodePage(1252);
    form->FillSampleFileFilterMenu();
    EXPECT_FALSE(form->SampleFileFilterMenu()->menuAction()->isVisible());
}

// "Load Font Preview" starts beside the open project's file, else in the
// documents folder or at home: never in the working folder, the program's.
TEST_F(FontFormTest, TheFontPreviewDialogStartsBesideTheProject)
{
    auto form = MakeForm();
    form->show();
    const QString project = vylatest::MakeScratchDir("preview-project");
    const QString elsewhere = vylatest::MakeScratchDir("preview-working");
    const QString working = QDir::currentPath();
    // The working folder is moved to a separate scratch folder, so a dialog that started in the
    // working folder would be detected. It is restored at the end.
    QDir::setCurrent(elsewhere);
    QString projectFile;
    SetOpenProjectFileQuery([&] { return projectFile; });
    // LoadPreviewFile with an empty path opens a modal file dialog that blocks. The 5 ms timer
    // runs inside that dialog's event loop, records its folder and title, and rejects it so the
    // call returns.
    const auto startOfDialog = [&] {
        QString start, title;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
                start = dialog->directory().absolutePath();
                title = dialog->windowTitle();
                dialog->reject();
            }
        });
        poll.start();
        form->LoadPreviewFile(QString(), false);
        EXPECT_EQ(title, "Load Font Preview");
        return start;
    };
    // With a project file set, the dialog starts in the project's folder. Once it is cleared, it
    // starts in the documents folder if that exists, else in the home folder.
    projectFile = project + "/fonts.vylp-flash";
    EXPECT_EQ(startOfDialog(), QDir(project).absolutePath());
    projectFile.clear();
    const QString documents = GetMyDocumentsFolder();
    EXPECT_EQ(startOfDialog(), QDir(QFileInfo(documents).isDir() ? documents : QDir::homePath()).absolutePath());
    EXPECT_EQ(form->PreviewSource(), 0) << "a cancelled dialog loads nothing";
    // The project query and the working folder are process-wide, so both are reset before the test
    // ends.
    SetOpenProjectFileQuery(nullptr);
    QDir::setCurrent(working);
}
