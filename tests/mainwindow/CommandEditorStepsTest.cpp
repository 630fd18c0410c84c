// The command editors' parts in the main window: the "Control Sequences"
// panel made at the first show and following the ribbon page, the names the
// commands pop-up gets for graphics and fonts, and the help viewer reaching
// the editors' help items.
#include "command_editor/frame/CommandEditors.h"
#include "command_editor/hints/CmdHints.h"
#include "command_reference/popup/HTMLPopup.h"
#include "command_reference/vocabulary/ParamLookup.h"
#include "fonts/font_page/FontItems.h"
#include "foundation/MyRegistry.h"
#include "mainwindow/commands_page/CommandEditorSteps.h"
#include "mainwindow/Documentation.h"
#include "mainwindow/fonts_page/FontPageActions.h"
#include "mainwindow/items_page/MsgPageActions.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "platform/SharedMailslot.h"
#include "project/EEProm.h"
#include "project/PanelsAndControllers.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/ProgramCatalogue.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"
#include "ui/Popup.h"
#include "ui/html/HtmlLabel.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/Ribbon.h"
#include "ui/memo/SyntaxMemo.h"

#include <QAbstractButton>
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
        // The scope is "ce" followed by the process id, for example "ce4242" for pid 4242, so test
        // processes running side by side set different values; it is set once for the whole suite,
        // before any window exists.
        qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("ce") + QByteArray::number(::getpid()));
    }
    void SetUp() override
    {
        // The device parts are switched on before anything else and off again in TearDown, only
        // after the window is gone.
        TMForm::InstallDeviceParts(true);
        // The fixture owns an updater only when none exists yet; otherwise updater_ stays null and
        // the existing instance is used.
        if (!TActionUpdater::Instance())
            updater_ = std::make_unique<TActionUpdater>();
        catalogue_ = std::make_unique<vylatest::TProgramCatalogue>();
        // Registration sits between two ClearRegisteredSteps calls, so the window is built with
        // just the font, message and command-editor steps.
        TMForm::ClearRegisteredSteps();
        RegisterFontPageSteps();
        RegisterMsgPageSteps();
        RegisterCommandEditorSteps();
        form = std::make_unique<TMForm>(QStringList{});
        TMForm::ClearRegisteredSteps();
        form->show();
        // An ASSERT in SetUp ends the test early, so no test body runs against a window that never
        // reported it had started.
        ASSERT_TRUE(WaitUntil([&] { return form->IsStarted(); }));
        user = std::make_unique<vylatest::AnsweringUserInteraction>();
    }
    // Teardown runs in the reverse order of SetUp, then resets the static help flag and help
    // function, which the popup test sets, so each test starts unbound.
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
    // The list must hold exactly TCmdHints::RowCount rows.
    EXPECT_EQ(hints->List()->GetCount(), TCmdHints::RowCount);

    // Each page block runs only when the build has that ribbon page, so the test still passes with
    // neither page.
    if (form->HasRibbonPage(RibbonPage::Device)) {
        ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
        // WaitUntil polls instead of checking once, so a page change that arrives through the
        // event loop is still seen; hint page 2 goes with the Device ribbon page.
        ASSERT_TRUE(WaitUntil([&] { return hints->CurrentPage() == 2; }));
        EXPECT_TRUE(dock->isVisible());
        // The template goes into the device-commands frame.
        TEditFrame *commands = form->CommandEditors()->Frame(em_commands);
        const QString before = commands->EntryAM()->Text();
        // Clicking row 0 inserts its template into the device-commands entry; only the length is
        // checked, for example 10 characters before and 12 after.
        hints->ItemClick(0);
        EXPECT_EQ(commands->EntryAM()->Text().size(), before.size() + 2);
    }
    if (form->HasRibbonPage(RibbonPage::Fonts)) {
        ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Fonts));
        ASSERT_TRUE(WaitUntil([&] { return hints->CurrentPage() == 0; }));
        EXPECT_FALSE(dock->isVisible());
        // The dock hides on the Fonts page, but hint page 2 keeps its visible flag because the
        // switch came from the ribbon.
        EXPECT_TRUE(hints->IsPageVisible(2)) << "a page change is no choice of the user's";
    }
}

// The editor pages' "Documentation" groups open the command reference and
// carry the panel's option button; closing the panel by its own button
// points the re-open note at the page's group.
TEST_F(CommandEditorStepsTest, TheDocumentationGroupsSwitchThePanelAndTheNotePointsAtThem)
{
    TCmdHints *hints = CmdHintsOf(*form);
    ASSERT_NE(hints, nullptr);
    QDockWidget *dock = form->DockPanel(QStringLiteral("CmdHintLDP"));
    ASSERT_NE(dock, nullptr);
    // Each case pairs a ribbon page with the hint page it shows, and gives the object names of its
    // Documentation toolbar and that toolbar's open button.
    struct Case {
        int ribbonPage;
        int hintPage;
        const char *group;
        const char *button;
    };
    const Case cases[] = {
        {RibbonPage::Device, 2, "DocumentationATB", "OpenDocumentationAGB"},
        {RibbonPage::Macros, 1, "MacroDocumentationATB", "MacroOpenDocumentationAGB"},
    };
    // Counts the cases whose ribbon page exists; when none does, the test is skipped rather than
    // passed.
    int tested = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        if (!form->HasRibbonPage(c.ribbonPage))
            continue;
        ++tested;
        auto *docs = form->RibbonPage(c.ribbonPage)->findChild<TRibbonToolBar *>(QString::fromLatin1(c.group));
        ASSERT_NE(docs, nullptr);
        auto *open = docs->findChild<TGlowButton *>(QString::fromLatin1(c.button));
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->Action(), form->FindAction(QStringLiteral("OpenDocumentationA")));
        EXPECT_EQ(open->DropDownMenu(), DocumentationMenu(*form));
        ASSERT_TRUE(docs->HasOptionButton());
        ASSERT_TRUE(form->SetActiveRibbonPage(c.ribbonPage));
        ASSERT_TRUE(WaitUntil([&] { return hints->CurrentPage() == c.hintPage && dock->isVisible(); }));

        // For the Device case this gives "CmdHintWindow_2".
        const QString key = QStringLiteral("CmdHintWindow_%1").arg(c.hintPage);
        // The default of -1 keeps a missing key apart from a stored 0 or 1.
        auto stored = [&] { return TMyRegistry().ReadInteger(key, -1, QStringLiteral("ProgramOptions")); };
        // The program's balloon also carries other notes (the editor's help
        // note): the re-open note is the one with its own text.
        auto noteShown = [&] {
            const TPopup *note = hints->ReOpenNote();
            return note && note->IsShowing() && note->TextLabel()->html().contains("Control<br>Sequences");
        };
        // The option button toggles the panel: the first click hides it and stores 0, the second
        // shows it and stores 1, and neither click brings the note.
        docs->OptionButton()->click();
        EXPECT_FALSE(dock->isVisible());
        EXPECT_FALSE(hints->IsPageVisible(c.hintPage));
        EXPECT_EQ(stored(), 0);
        EXPECT_FALSE(noteShown()) << "the user's own choice";
        docs->OptionButton()->click();
        EXPECT_TRUE(dock->isVisible());
        EXPECT_TRUE(hints->IsPageVisible(c.hintPage));
        EXPECT_EQ(stored(), 1);

        // Closing the dock through its own button also stores 0, but unlike the option button it
        // does raise the re-open note.
        dock->close();
        EXPECT_FALSE(hints->IsPageVisible(c.hintPage));
        EXPECT_EQ(stored(), 0);
        ASSERT_TRUE(noteShown());
        TPopup *note = hints->ReOpenNote();
        const QPoint corner = docs->mapToGlobal(QPoint(0, 0));
        // The tip sits 4 pixels in from the group's right edge and 2 up from its bottom; a group
        // at (100,50) of size 80x60 gives (176,108).
        EXPECT_EQ(note->ArrowTip(), QPoint(corner.x() + docs->width() - 4, corner.y() + docs->height() - 2));
        // The note is closed and the panel reopened, so the next case starts with the dock
        // visible.
        note->CloseNow();
        docs->OptionButton()->click();
        EXPECT_TRUE(dock->isVisible());
    }
    if (tested == 0)
        GTEST_SKIP() << "no command editor page in this build";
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
    // Index 2 is one past the two graphics, and -1 is before the first; both give an empty name.
    EXPECT_TRUE(popup->GetItemName(THTMLPopup::ik_Graphics, 2).isEmpty());
    EXPECT_TRUE(popup->GetItemName(THTMLPopup::ik_Graphics, -1).isEmpty());
    TFontPageActions *fonts = FontPageActionsOf(*form);
    ASSERT_NE(fonts, nullptr);
    ASSERT_NE(fonts->Items(), nullptr);
    // The font name is compared with the font page's own list text, so no fixed font name is
    // assumed.
    EXPECT_EQ(popup->GetItemName(THTMLPopup::ik_Fonts, 0), fonts->Items()->GetItemText(0));
    EXPECT_TRUE(popup->GetItemName(THTMLPopup::ik_Macros, 0).isEmpty()) << "the project has no macros";

    // A help viewer shows the editors' help items and takes their topics.
    EXPECT_FALSE(TEditFrame::HelpServiceBound());
    QStringList topics;
    // The callback records each topic and checks that its kind is 0; the remaining arguments are
    // ignored.
    form->SetHelpService([&](int kind, const QString &topic, bool, const QString &) {
        EXPECT_EQ(kind, 0) << "command pages are plain topics";
        topics << topic;
    });
    EXPECT_TRUE(TEditFrame::HelpServiceBound());
    TEditFrame *commands = form->CommandEditors()->Frame(em_commands);
    // With the entry emptied there is no command under the caret, and the help request falls back
    // to the "Command Overview" topic.
    commands->EntryAM()->SetText(QString());
    commands->GetCommandHelpAExecute();
    EXPECT_EQ(topics, QStringList{QStringLiteral("Command Overview")});
    // Passing nullptr unbinds the service and clears the flag again.
    form->SetHelpService(nullptr);
    EXPECT_FALSE(TEditFrame::HelpServiceBound());
}
