// The font conversion dialog offscreen, with DejaVu fonts and the settings
// store in the run's temporary folder.
#include "fonts/convert_dialog/FilterTableView.h"
#include "fonts/convert_dialog/FontForm.h"
#include "fonts/convert_model/FilterGridModel.h"
#include "fonts/convert_model/FontFormModel.h"
#include "foundation/Error.h"
#include "foundation/MyRegistry.h"
#include "foundation/widgets/MessageBeep.h"
#include "project/char_filters/CharFilterFields.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"
#include "ui/kit/CodePageSelectors.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/OfficeSelector.h"
#include "ui/kit/Ribbon.h"
#include "ui/kit/SpinEdit.h"
#include "ui/memo/SyntaxMemo.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString kConvert = QStringLiteral("FontConvert");

// A first start: no settings, no sample text.
void FreshSettings()
{
    QFile::remove(TMyRegistry::SettingsFolder() + QStringLiteral("Config.ini"));
    QFile::remove(SampleTextFilePath());
}

class FontFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreshSettings();
        registry = std::make_unique<TMyRegistry>();
        SetMyRegistry(registry.get());
        beeps = 0;
        previousBeep = MessageBeepFunction();
        MessageBeepFunction() = [this] { ++beeps; };
    }
    void TearDown() override
    {
        MessageBeepFunction() = previousBeep;
        SetMyRegistry(nullptr);
    }

    std::unique_ptr<TFontForm> MakeForm()
    {
        auto form = std::make_unique<TFontForm>();
        form->Prepare();
        return form;
    }

    static QStringList RowNames(TFontForm &form)
    {
        QStringList names;
        for (int i = 0; i < form.Model().RowCount(); ++i)
            names << form.Model().FilterAtRow(i)->Name();
        return names;
    }

    std::unique_ptr<TMyRegistry> registry;
    vylatest::AnsweringUserInteraction ui;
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
    EXPECT_EQ(grid.data(grid.index(3, FILTER_COL_FROM)).toString(), "N/A");
    EXPECT_EQ(form->StatusText(0), "224 characters included");
    EXPECT_TRUE(form->StatusText(2).startsWith("Estimated size: "));
    EXPECT_EQ(form->windowTitle(), "Convert Windows Font");
    EXPECT_EQ(form->SampleTextSM->Text(), "Type your own sample text here");
}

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
        EXPECT_EQ(form->Bpp(), 4) << "a damaged value reads as the default";
        EXPECT_EQ(form->AntiAliasMode(), 0);
        EXPECT_TRUE(form->BoldAGB->Down());
        EXPECT_TRUE(form->GetFont().Bold);
        // Cancel still stores the options.
        form->ItalicAGB->SetDown(true);
        form->ItalicAGBClick();
        form->SetBitsPerPixel(2);
        form->SetAntiAliasMode(1);
        form->show();
        form->reject();
        TMyRegistry s;
        EXPECT_EQ(s.ReadInteger("FontItalic", 0, kConvert), 1);
        EXPECT_EQ(s.ReadInteger("BitsPerPixel", 0, kConvert), 2);
        EXPECT_EQ(s.ReadInteger("AntiAliasHinting", 0, kConvert), 1);
        EXPECT_FALSE(s.ReadString("FontCodePageAOS", "", "ComboBoxRecents").isEmpty());
        EXPECT_FALSE(s.ReadSectionValues("ConvertFontSizes").isEmpty()) << "placement";
        EXPECT_EQ(s.ReadInteger("FilterPanelWidth", -1, "ConvertFontSizes"), -1) << "panel sizes only at destruction";
    }
    TMyRegistry s;
    EXPECT_EQ(s.ReadInteger("FilterPanelWidth", -1, "ConvertFontSizes"), 300);
    EXPECT_EQ(s.ReadInteger("PreviewPanelHeight", -1, "ConvertFontSizes"), 200);
    // The next run restores the placement and the options.
    auto form = MakeForm();
    EXPECT_EQ(form->Bpp(), 2);
    EXPECT_TRUE(form->GetFont().Italic);
}

TEST_F(FontFormTest, ModesAndLock)
{
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_FALSE(form->FilterPanel->isVisible());
    EXPECT_FALSE(form->ShowGlyphLessAGB->isHidden());
    EXPECT_TRUE(form->ViewFilteredOnlyAGB->isHidden());
    EXPECT_FALSE(form->CharacterFilterGroup()->isVisible());
    EXPECT_FALSE(form->FontCodePageAOS->isHidden());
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

    form->LockFontSettings(true);
    form->show();
    EXPECT_EQ(form->windowTitle(), "Edit Unicode Character Filter");
    for (QWidget *w : std::initializer_list<QWidget *>{form->UnicodeAGB, form->FontNameAOFS, form->FontSizeAOFSS,
                                                       form->BoldAGB, form->ItalicAGB, form->AntiAliasAGB})
        EXPECT_FALSE(w->isEnabled());
    form->hide();
    form->LockFontSettings(false);
    form->show();
    EXPECT_EQ(form->windowTitle(), "Convert Windows Font");
    EXPECT_TRUE(form->FontNameAOFS->isEnabled());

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
        try {
            form->SetBitsPerPixel(bad);
            ADD_FAILURE() << bad;
        } catch (const EVylaError &e) {
            EXPECT_STREQ(e.what(), "TFontForm::SetBitsPerPixel - bits_per_pixel must be between 1 and 4");
        }
        EXPECT_EQ(form->Bpp(), 4);
    }
    form->SetBitsPerPixel(1);
    form->SetBitsPerPixel(3);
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
    form->SetBitsPerPixel(1);
    EXPECT_EQ(form->StatusText(1), "1 bpp");
    for (QAction *a : form->AntiAliasMenu()->actions())
        if (a->text().contains("(AA"))
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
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
    form->SetCodePage(12345);
    EXPECT_EQ(form->GetCodePage(), 1252) << "an unlisted page gives the ANSI page";

    // Unicode mode: a first character above the spin edit's maximum widens it.
    form->SetCodePage(65001);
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
    form->FontStartAOE->SetText(QString(QChar(0x416)));
    EXPECT_EQ(form->FontStartAOE->Text(), "");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(form->StartChar(), 0x30);
    EXPECT_EQ(form->FontEndAOE->Text(), "A");
    form->FontStartAOEExit();
    EXPECT_EQ(form->FontStartAOE->Text(), "0");

    // Sizes: above 200 is cut while typing, outside 6..200 is ignored.
    form->FontSizeAOFSS->setFocus();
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
    form->FontNameAOFS->SetItemIndex(serif);
    form->FontNameAOFSSelect(true);
    EXPECT_EQ(form->GetFont().Name, "DejaVu Serif");
    EXPECT_EQ(form->GetFont().Size, form->FontSizeAOFSS->itemText(0).toInt());
}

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
    QObject::connect(&form->FontNameChangeTimer, &QTimer::timeout, [&] { ++fired; });
    for (int i = 0; i < 3 && i < list->count(); ++i) {
        list->setCurrentRow(i);
        QTest::qWait(50);
    }
    EXPECT_EQ(fired, 0) << "the timer restarts with every move";
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(fired, 1);
    (void)before;
    form->FontNameAOFS->CloseUp(false);
}
