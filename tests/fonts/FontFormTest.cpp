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
#include "ui/kit/SpinEdit.h"
#include "ui/memo/SyntaxMemo.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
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
        beeps = 0;
        previousBeep = MessageBeepFunction();
        MessageBeepFunction() = [this] { ++beeps; };
    }
    void TearDown() override { MessageBeepFunction() = previousBeep; }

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
