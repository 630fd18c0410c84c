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
#include "mainwindow/ribbon/MultiSelect.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "platform/SharedMailslot.h"
#include "project/EEProm.h"
#include "project/PanelsAndControllers.h"
#include "project/SetupRecord.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/SpinEdit.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QThread>
#include <QToolTip>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using vylatest::WaitUntil;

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
    void LoadFonts(uint32_t codePage = 1252, std::initializer_list<const char *> names = {"Small", "Large", "Third"})
    {
        TEEProm &p = *form->EEProm();
        p.fonts.clear();
        for (const char *name : names) {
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

    QList<int> Tagged() const
    {
        QList<int> tagged;
        for (int i = 0; i < page->List()->GetCount(); ++i)
            if (page->List()->IsTagged(i))
                tagged << i;
        return tagged;
    }
    QStringList FontNames() const
    {
        QStringList names;
        for (const unifont_t &f : form->EEProm()->fonts)
            names << QString::fromLatin1(f.header.font_name());
        return names;
    }
    QAction *MenuItem(const char *name) const
    {
        QMenu *menu = page->SelectFontsAGB->findChild<QMenu *>(QStringLiteral("SelectFontsAPM"));
        return menu ? menu->findChild<QAction *>(QString::fromLatin1(name)) : nullptr;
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

TEST_F(FontPageActionsTest, ItemHintsComeFromTheFontList)
{
    LoadFonts();
    TPolyList *list = page->List()->List();
    QWidget *viewport = list->viewport();
    const QPoint second = list->ItemRect(1).center();
    EXPECT_EQ(page->List()->ItemHintAt(second), page->Items()->GetItemText(1));
    EXPECT_FALSE(page->List()->ItemHintAt(second).isEmpty());
    EXPECT_EQ(form->ItemListHintText(page->List(), 1), page->Items()->GetItemText(1));
    // Outside the items, and for a list nobody handed over, no hint.
    EXPECT_EQ(page->List()->ItemHintAt(QPoint(-5, -5)), QString());
    EXPECT_EQ(form->ItemListHintText(nullptr, 0), QString());
    EXPECT_EQ(form->ItemListHintText(page->List(), 7), QString());

    // The tool-tip request over an item is taken by the list.
    QHelpEvent help(QEvent::ToolTip, second, viewport->mapToGlobal(second));
    QCoreApplication::sendEvent(viewport, &help);
    EXPECT_TRUE(WaitUntil([] { return QToolTip::isVisible(); }, 3000));
    EXPECT_EQ(QToolTip::text(), page->Items()->GetItemText(1));
    QToolTip::hideText();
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

TEST_F(FontPageActionsTest, SelectButtonAndItsMenuDriveTheFontListsTags)
{
    TKitAction *select = page->SelectFontsA;
    TActionUpdater::Instance()->UpdateActionsNow();
    EXPECT_FALSE(select->isEnabled()); // no fonts
    LoadFonts();
    TActionUpdater::Instance()->UpdateActionsNow();
    ASSERT_TRUE(select->isEnabled());
    QAction *all = MenuItem("MenuItem6"), *toggle = MenuItem("MenuItem7"), *none = MenuItem("MenuItem8");
    ASSERT_TRUE(all && toggle && none);
    EXPECT_EQ(page->SelectFontsAGB->DropDownMenu(), all->parent());

    // The button switches the list's mode; leaving it untags every font.
    select->trigger();
    EXPECT_TRUE(page->List()->TagMode);
    EXPECT_TRUE(page->SelectFontsAGB->Down());
    page->List()->SetTag(1, true);
    select->trigger();
    EXPECT_FALSE(page->List()->TagMode);
    EXPECT_FALSE(page->SelectFontsAGB->Down());
    EXPECT_EQ(Tagged(), QList<int>{});

    all->trigger();
    EXPECT_EQ(Tagged(), (QList<int>{0, 1, 2}));
    EXPECT_TRUE(select->isChecked());
    page->List()->SetTag(0, false);
    toggle->trigger();
    EXPECT_EQ(Tagged(), QList<int>{0});
    EXPECT_TRUE(page->List()->TagMode);
    none->trigger();
    EXPECT_EQ(Tagged(), QList<int>{});
    EXPECT_FALSE(page->List()->TagMode);
    EXPECT_FALSE(select->isChecked());
}

TEST_F(FontPageActionsTest, RemovingTaggedFontsRunsAsABatch)
{
    LoadFonts(1252, {"A", "B", "C", "D"});
    TCommonAdvPolyMenu *list = page->List();
    QAction *remove = form->FindAction(QStringLiteral("DeleteFontA"));
    // Entries 1 and 3 tagged, 3 selected.
    page->SelectFontsA->trigger();
    list->SetTag(0, true);
    list->SetTag(2, true);
    page->Items()->SelectFontItem(list, 2);

    // No: nothing goes, the tags stay.
    user->answers = {IDNO};
    remove->trigger();
    EXPECT_EQ(FontNames(), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(Tagged(), (QList<int>{0, 2}));
    ASSERT_EQ(user->texts.size(), 1);

    // Yes: both go, the old entry 2 is selected, and with no tag left the
    // list leaves multi-select mode and the Select button comes up.
    user->answers = {IDYES};
    remove->trigger();
    EXPECT_EQ(user->texts.size(), 2);
    EXPECT_EQ(FontNames(), (QStringList{"B", "D"}));
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetSelectedIndex(), 0);
    EXPECT_EQ(page->FontNameAOE->Text(), QStringLiteral("B"));
    EXPECT_EQ(Tagged(), QList<int>{});
    EXPECT_FALSE(list->TagMode);
    EXPECT_FALSE(page->SelectFontsA->isChecked());
    EXPECT_FALSE(page->SelectFontsAGB->Down());
}

TEST_F(FontPageActionsTest, EscapeStopsARemovalBatchAfterTheCurrentFont)
{
    LoadFonts(1252, {"A", "B", "C", "D"});
    TCommonAdvPolyMenu *list = page->List();
    page->SelectFontsA->trigger();
    for (int i : {0, 1, 3})
        list->SetTag(i, true);
    // Delivered while the batch lets events run after its first font.
    QCoreApplication::postEvent(list->List(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    user->answers = {IDYES};
    form->FindAction(QStringLiteral("DeleteFontA"))->trigger();
    EXPECT_EQ(FontNames(), (QStringList{"B", "C", "D"}));
    EXPECT_EQ(list->GetCount(), 3);
    // The fonts not reached keep their tags, and the mode stays on.
    EXPECT_EQ(Tagged(), (QList<int>{0, 2}));
    EXPECT_TRUE(list->TagMode);
    EXPECT_TRUE(page->SelectFontsA->isChecked());
    EXPECT_FALSE(EscapeMarked());
    // The project's role indices still name existing fonts.
    EXPECT_LT(GetStartupFontIndex(form->EEProm()->setup), 3u);
    EXPECT_LT(GetSystemFontIndex(form->EEProm()->setup), 3u);
}
