// The Fonts page of the main window: its fields follow the selected font,
// the role buttons, the first-character box, the name through the ANSI
// page, the number base setting and the character readout in the status
// bar; the font list follows project loads.
#include "document/Project.h"
#include "fonts/font_page/FontItems.h"
#include "fonts/font_page/core/FontEntryText.h"
#include "foundation/Characters.h"
#include "foundation/MyRegistry.h"
#include "mainwindow/FontPageActions.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/ProjectActions.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "platform/SharedMailslot.h"
#include "project/EEProm.h"
#include "project/PanelsAndControllers.h"
#include "project/SetupRecord.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/SpinEdit.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

bool WaitUntil(const std::function<bool()> &pred, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return pred();
}

class FontPageActionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("fp") + QByteArray::number(::getpid()));
    }
    void SetUp() override
    {
        TMForm::InstallDeviceParts(true);
        if (!TActionUpdater::Instance())
            updater_ = std::make_unique<TActionUpdater>();
        catalogue_ = std::make_unique<TPanelsAndControllers>(vylatest::ProgramDir() +
                                                             "/Data/Projects/Info/PanelsAndControllers.vylp-cinfo");
        previousCatalogue_ = PanelsAndControllers;
        PanelsAndControllers = catalogue_.get();
        TMForm::ClearRegisteredSteps();
        RegisterFontPageSteps();
        form = std::make_unique<TMForm>(QStringList{});
        TMForm::ClearRegisteredSteps();
        form->show();
        ASSERT_TRUE(WaitUntil([&] { return form->IsStarted(); }));
        // After the window, which installs the program's own.
        user = std::make_unique<vylatest::AnsweringUserInteraction>();
        page = FontPageActionsOf(*form);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->Items(), nullptr);
    }
    void TearDown() override
    {
        user.reset();
        form.reset();
        TMForm::InstallDeviceParts(false);
        PanelsAndControllers = previousCatalogue_;
        TSharedMailslot::RemoveGroupTable("VylaStudio");
    }

    // A project of three fonts, as a load leaves it.
    void LoadFonts(uint32_t codePage = 1252)
    {
        TEEProm &p = *form->EEProm();
        p.fonts.clear();
        for (const char *name : {"Small", "Large", "Third"}) {
            unifont_t f = imagetest::MakePlainFont(name, 32, 96, 8, 12);
            f.header.set_properties(f.header.properties() | (codePage << 16));
            p.fonts.push_back(f);
        }
        p.FontCount = int32_t(p.fonts.size());
        SetStartupFontIndex(p.setup, 0xFFFF);
        SetSystemFontIndex(p.setup, 0xFFFF);
        form->Project()->is_open = true;
        ASSERT_TRUE(form->ProjectActions()->RebuildItemLists);
        form->ProjectActions()->RebuildItemLists();
    }

    QString Readout(uint16_t code)
    {
        page->ShowCharReadout(code);
        return form->StatusBar()->Panel(2)->PanelText();
    }

    std::unique_ptr<vylatest::AnsweringUserInteraction> user;
    std::unique_ptr<TActionUpdater> updater_;
    std::unique_ptr<TPanelsAndControllers> catalogue_;
    TPanelsAndControllers *previousCatalogue_ = nullptr;
    std::unique_ptr<TMForm> form;
    TFontPageActions *page = nullptr;
};

} // namespace

TEST_F(FontPageActionsTest, ThePageItsPanelsAndEmptyFields)
{
    ASSERT_TRUE(form->HasRibbonPage(RibbonPage::Fonts));
    for (const char *dock : {"FontListLDP", "FontPreviewLDP", "FontEditLDP"})
        EXPECT_NE(form->DockPanel(QString::fromLatin1(dock)), nullptr) << dock;
    page->UpdateFontFields();
    for (QWidget *w : std::initializer_list<QWidget *>{page->FontNameAOE, page->FontStartAOSE, page->FontEndAOSE,
                                                       page->FontWidthAOSE, page->FontXSpacingAOSE,
                                                       page->FontFixedAGB, page->FontSystemAGB})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(page->FontStartAOSE->Value(), 1);
    EXPECT_EQ(page->FontEndAOSE->Value(), 1);
    EXPECT_EQ(page->FontStartAOE->Text(), QStringLiteral(" "));
    EXPECT_EQ(page->FontWidthAOSE->Value(), 4);
    EXPECT_EQ(page->FontXSpacingAOSE->Value(), 0);
    EXPECT_EQ(page->FontYSpacingAOSE->Value(), 0);
}

TEST_F(FontPageActionsTest, LoadedFontsFillTheListAndTheFields)
{
    LoadFonts();
    EXPECT_EQ(page->List()->GetCount(), 3);
    EXPECT_EQ(form->DockPanel(QStringLiteral("FontListLDP"))->windowTitle(), QStringLiteral("Font Items (3 Entries)"));
    EXPECT_TRUE(page->FontNameAOE->isEnabled());
    EXPECT_EQ(page->FontNameAOE->Text(), QStringLiteral("Small"));
    EXPECT_EQ(page->FontWidthAOSE->Value(), 8);
    EXPECT_EQ(page->FontEndAOSE->Value(), 32 + 96 - 1);

    // Startup: the button stays down and disabled until another font is shown.
    page->FontStartupAGB->click();
    EXPECT_EQ(GetStartupFontIndex(form->EEProm()->setup), 0u);
    EXPECT_TRUE(page->FontStartupAGB->isChecked());
    EXPECT_FALSE(page->FontStartupAGB->isEnabled());
    page->Items()->SelectFontItem(page->List(), 1);
    EXPECT_FALSE(page->FontStartupAGB->isChecked());
    EXPECT_TRUE(page->FontStartupAGB->isEnabled());

    // Removing through the ribbon's action.
    user->answers = {6};
    form->FindAction(QStringLiteral("DeleteFontA"))->trigger();
    EXPECT_EQ(form->EEProm()->fonts.size(), 2u);
    EXPECT_EQ(page->List()->GetCount(), 2);

    // Closing the project empties the page.
    form->ProjectActions()->ClearItemLists();
    EXPECT_EQ(page->List()->GetCount(), 0);
}

TEST_F(FontPageActionsTest, FirstCharacterBoxAndName)
{
    LoadFonts();
    // A character above the last one makes the first character the last.
    page->FontStartAOE->SetText(QStringLiteral("\u00FF"));
    uint16_t first = 0, last = 0;
    ASSERT_TRUE(page->Items()->GetCurrCharRange(first, last));
    EXPECT_EQ(first, last);
    EXPECT_EQ(first, 32 + 96 - 1);

    // The name goes through the ANSI page, 31 bytes at most.
    page->FontNameAOE->SetText(QStringLiteral("\u0416ames of a font longer than thirty-one"));
    EXPECT_EQ(form->EEProm()->fonts[0].header.font_name(), QByteArray("?ames of a font longer than thi"));
    EXPECT_EQ(page->FontNameAOE->Text(), QStringLiteral("?ames of a font longer than thi"));
}

TEST_F(FontPageActionsTest, NumberBaseIsStoredAndRewritesTheCodeFields)
{
    LoadFonts();
    EXPECT_TRUE(page->FontHexNumberBaseAGB->isChecked()); // default 1
    EXPECT_EQ(page->FontStartAOSE->Text(), QStringLiteral("20"));
    page->FontHexNumberBaseAGB->click();
    EXPECT_EQ(GetMyRegistry()->ReadInteger(QStringLiteral("FontHexNumberBase"), 1, QStringLiteral("FontRibbon")), 0);
    EXPECT_EQ(page->FontStartAOSE->Text(), QStringLiteral("32"));
    EXPECT_EQ(page->FontEndAOSE->Text(), QStringLiteral("127"));
    page->FontHexNumberBaseAGB->click();
    EXPECT_EQ(GetMyRegistry()->ReadInteger(QStringLiteral("FontHexNumberBase"), 0, QStringLiteral("FontRibbon")), 1);
    EXPECT_EQ(page->FontEndAOSE->Text(), QStringLiteral("7F"));
}

TEST_F(FontPageActionsTest, CharacterReadout)
{
    LoadFonts(1252);
    page->SetNumberBase(true);
    EXPECT_EQ(Readout(0x80), QStringLiteral(" \u20AC (0x80/0x20AC)"));
    EXPECT_EQ(Readout(0x81), QStringLiteral(" \uFFFD (0x81/???)"));
    EXPECT_EQ(Readout('<'), QStringLiteral(" &lt; (0x3C/0x003C)"));
    EXPECT_EQ(Readout(0), QString());
    LoadFonts(65001);
    page->SetNumberBase(false);
    EXPECT_EQ(Readout(0x20AC), QStringLiteral(" \u20AC (8364)"));
    page->SetNumberBase(true);
    EXPECT_EQ(Readout(0x20AC), QStringLiteral(" \u20AC (0x20AC)"));
}
