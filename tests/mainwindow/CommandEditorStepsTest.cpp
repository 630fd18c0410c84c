// The command editors' parts in the main window: the "Control Sequences"
// panel made at the first show and following the ribbon page, the names the
// commands pop-up gets for graphics and fonts, and the help viewer reaching
// the editors' help items.
#include "command_editor/frame/CommandEditors.h"
#include "command_editor/hints/CmdHints.h"
#include "command_reference/popup/HTMLPopup.h"
#include "command_reference/vocabulary/ParamLookup.h"
#include "fonts/font_page/FontItems.h"
#include "mainwindow/commands_page/CommandEditorSteps.h"
#include "mainwindow/fonts_page/FontPageActions.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "platform/SharedMailslot.h"
#include "project/EEProm.h"
#include "project/PanelsAndControllers.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/ProgramCatalogue.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"
#include "ui/kit/Actions.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/memo/SyntaxMemo.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using vylatest::WaitUntil;

class CommandEditorStepsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("ce") + QByteArray::number(::getpid()));
    }
    void SetUp() override
    {
        TMForm::InstallDeviceParts(true);
        if (!TActionUpdater::Instance())
            updater_ = std::make_unique<TActionUpdater>();
        catalogue_ = std::make_unique<vylatest::TProgramCatalogue>();
        TMForm::ClearRegisteredSteps();
        RegisterFontPageSteps();
        RegisterCommandEditorSteps();
        form = std::make_unique<TMForm>(QStringList{});
        TMForm::ClearRegisteredSteps();
        form->show();
        ASSERT_TRUE(WaitUntil([&] { return form->IsStarted(); }));
        user = std::make_unique<vylatest::AnsweringUserInteraction>();
    }
    void TearDown() override
    {
        user.reset();
        form.reset();
        TMForm::InstallDeviceParts(false);
        catalogue_.reset();
        TSharedMailslot::RemoveGroupTable("VylaStudio");
        TEditFrame::HelpServiceBound() = false;
        TParamLookup::HelpFunction() = nullptr;
    }

    std::unique_ptr<TMForm> form;
    std::unique_ptr<vylatest::AnsweringUserInteraction> user;
    std::unique_ptr<TActionUpdater> updater_;
    std::unique_ptr<vylatest::TProgramCatalogue> catalogue_;
};

} // namespace

TEST_F(CommandEditorStepsTest, TheControlSequencePanelFollowsTheEditorPages)
{
    TCmdHints *hints = CmdHintsOf(*form);
    ASSERT_NE(hints, nullptr);
    QDockWidget *dock = form->DockPanel(QStringLiteral("CmdHintLDP"));
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->windowTitle().toStdString(), "Control Sequences");
    EXPECT_EQ(hints->Panel(), dock);
    ASSERT_NE(hints->List(), nullptr);
    EXPECT_EQ(hints->List()->GetCount(), TCmdHints::RowCount);

    if (form->HasRibbonPage(RibbonPage::Device)) {
        ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
        ASSERT_TRUE(WaitUntil([&] { return hints->CurrentPage() == 2; }));
        EXPECT_TRUE(dock->isVisible());
        // The template goes into the device-commands frame.
        TEditFrame *commands = form->CommandEditors()->Frame(em_commands);
        const QString before = commands->EntryAM()->Text();
        hints->ItemClick(0);
        EXPECT_EQ(commands->EntryAM()->Text().size(), before.size() + 2);
    }
    if (form->HasRibbonPage(RibbonPage::Fonts)) {
        ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Fonts));
        ASSERT_TRUE(WaitUntil([&] { return hints->CurrentPage() == 0; }));
        EXPECT_FALSE(dock->isVisible());
        EXPECT_TRUE(hints->IsPageVisible(2)) << "a page change is no choice of the user's";
    }
}

TEST_F(CommandEditorStepsTest, ThePopupNamesGraphicsAndFontsAndHelpReachesTheEditors)
{
    THTMLPopup *popup = GetHTMLPopup();
    ASSERT_NE(popup, nullptr);
    TEEProm &project = *form->EEProm();
    project.graphics.resize(2);
    project.graphics[0].entry.set_graphic_name(QByteArray("Logo"));
    project.graphics[1].entry.set_graphic_name(QByteArray("Caf\xE9"));
    EXPECT_EQ(popup->GetItemName(THTMLPopup::ik_Graphics, 0).toStdString(), "Logo");
    EXPECT_EQ(popup->GetItemName(THTMLPopup::ik_Graphics, 1), QStringLiteral("Caf\u00E9")) << "the ANSI code page";
    EXPECT_TRUE(popup->GetItemName(THTMLPopup::ik_Graphics, 2).isEmpty());
    EXPECT_TRUE(popup->GetItemName(THTMLPopup::ik_Graphics, -1).isEmpty());
    TFontPageActions *fonts = FontPageActionsOf(*form);
    ASSERT_NE(fonts, nullptr);
    ASSERT_NE(fonts->Items(), nullptr);
    EXPECT_EQ(popup->GetItemName(THTMLPopup::ik_Fonts, 0), fonts->Items()->GetItemText(0));
    EXPECT_TRUE(popup->GetItemName(THTMLPopup::ik_Macros, 0).isEmpty()) << "no macro list registered its names";

    // A help viewer shows the editors' help items and takes their topics.
    EXPECT_FALSE(TEditFrame::HelpServiceBound());
    QStringList topics;
    form->SetHelpService([&](int kind, const QString &topic, bool, const QString &) {
        EXPECT_EQ(kind, 0) << "command pages are plain topics";
        topics << topic;
    });
    EXPECT_TRUE(TEditFrame::HelpServiceBound());
    TEditFrame *commands = form->CommandEditors()->Frame(em_commands);
    commands->EntryAM()->SetText(QString());
    commands->GetCommandHelpAExecute();
    EXPECT_EQ(topics, QStringList{QStringLiteral("Command Overview")});
    form->SetHelpService(nullptr);
    EXPECT_FALSE(TEditFrame::HelpServiceBound());
}
