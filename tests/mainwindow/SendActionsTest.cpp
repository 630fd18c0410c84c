// The send actions in the real main window (offscreen): the Send button on
// the Device page with its picture and key, the rules that enable the three
// send actions (link, page, editor, focus and caret), their keys and menu
// entries, commands sent into the real simulator plug-in, and the warning
// when a saved project's macros have syntax errors.
#include "command_editor/frame/CommandEditors.h"
#include "command_editor/frame/EditFrame.h"
#include "command_reference/lists/MsgItems.h"
#include "device/session/DeviceComm.h"
#include "device/sim/Simulator.h"
#include "document/Project.h"
#include "foundation/Characters.h"
#include "foundation/MyRegistry.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/commands_page/SendActions.h"
#include "mainwindow/device_page/DevicePage.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "mainwindow/items_page/MsgPageActions.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "project/EEProm.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/Ribbon.h"
#include "ui/memo/SyntaxMemo.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>


namespace {

bool PumpUntil(const std::function<bool()> &pred, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return pred();
}

QString SampleProject() { return vylatest::CopyOfSample("Sample-QKM75xx.vylp-flash"); }

message_qkt52xx_t Item(const QByteArray &name, const QString &text)
{
    message_qkt52xx_t r = imagetest::MakeItem(name, text, {});
    r.set_code_page(1252);
    return r;
}

class SendActionsTest : public vylatest::MainWindowFixture {
protected:
    void SetUp() override
    {
        SetAnsiCodePage(1252);
        MainWindowFixture::SetUp();
        TMyRegistry registry;
        registry.WriteInteger("ShowProjectSyntaxErrors", 0, "Messages");
        StartWindow(RegisterMsgPageSteps);
        if (HasFatalFailure())
            return;
        // After the window's own user interaction: the answers are ours.
        user = std::make_unique<vylatest::AnsweringUserInteraction>();
        user->defaultAnswer = IDYES;
        UseProgramFolders();
    }
    void TearDown() override
    {
        StopSimulator();
        user.reset();
        MainWindowFixture::TearDown();
    }
    TDevicePage *page() const { return form->DevicePageObject(); }
    TEditFrame *Commands() const { return form->CommandEditors()->Frame(em_commands); }

    std::unique_ptr<vylatest::AnsweringUserInteraction> user;
};

} // namespace

TEST_F(SendActionsTest, TheSendButtonSitsOnTheDevicePageWithItsPictureAndKey)
{
    // The window at the ribbon's default width (the offscreen screen is
    // smaller); a narrower one folds the group into one button.
    form->resize(1280, form->height());
    ASSERT_TRUE(PumpUntil([&] { return form->Pager()->width() == 1280; }));
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    TGlowButton *send = page()->SendCommandAGB;
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->Action(), Action("SendCommandA"));
    EXPECT_FALSE(send->Picture().isNull());
    EXPECT_EQ(send->Picture().devicePixelRatio(), form->devicePixelRatioF());
    EXPECT_TRUE(send->OfficeHint().Title.contains("Ctrl+Enter")) << send->OfficeHint().Title.toStdString();
    EXPECT_TRUE(PumpUntil([&] { return send->isVisible(); }));
    // One "Commands" group: Send first, the command file buttons beside it.
    const QList<TRibbonToolBar *> groups = page()->Page()->findChildren<TRibbonToolBar *>("CommandsATB");
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(send->parentWidget(), groups.first());
    auto *pages = MsgPageActionsOf(*form);
    ASSERT_NE(pages, nullptr);
    ASSERT_NE(pages->SaveCmdAGB, nullptr);
    EXPECT_TRUE(groups.first()->isAncestorOf(pages->SaveCmdAGB));
    // The keys.
    EXPECT_EQ(Action("SendCommandA")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Return));
    EXPECT_EQ(Action("SendCommandMenuA")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
    EXPECT_EQ(Action("SendSingleCmdMenuA")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return));
    // The command editor's menus offer the two menu actions.
    QMenu *menu = Commands()->BuildEditDropDown();
    EXPECT_TRUE(menu->actions().contains(Action("SendCommandMenuA")));
    EXPECT_TRUE(menu->actions().contains(Action("SendSingleCmdMenuA")));
    delete menu;
    menu = Commands()->BuildEditMenu(Commands()->EntryAM());
    EXPECT_TRUE(menu->actions().contains(Action("SendCommandMenuA")));
    delete menu;
}

TEST_F(SendActionsTest, SendRulesFollowTheLinkThePageAndTheEditor)
{
    ASSERT_TRUE(form->LoadProject(SampleProject())) << user->texts.join("|").toStdString();
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    // USB with no device found: nothing can be sent.
    page()->SelectUSB();
    ASSERT_EQ(form->DeviceComm()->PortType(), pk_usb);
    EXPECT_FALSE(Enabled("SendCommandA"));
    EXPECT_FALSE(Enabled("SendCommandMenuA"));

    // The simulator: the Device page sends.
    page()->SimulatorAGB->click();
    ASSERT_TRUE(TDevicePage::LastSimulatorState()) << user->texts.join("|").toStdString();
    ASSERT_TRUE(PumpUntil([&] { return Enabled("SendCommandA"); }));
    EXPECT_TRUE(Enabled("SendCommandMenuA"));
    EXPECT_EQ(CurrentCommandEditor(*form), Commands());

    // At the caret: only with the entry focused and the caret in a command.
    TSyntaxMemo *entry = Commands()->EntryAM();
    entry->SetText(QStringLiteral("   \\iDE"));
    Commands()->UpdateHexEntry(false);
    form->activateWindow();
    entry->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return entry->hasFocus(); }));
    entry->SetCaretPos(1);
    EXPECT_FALSE(Enabled("SendSingleCmdMenuA"));
    entry->SetCaretPos(5);
    EXPECT_TRUE(Enabled("SendSingleCmdMenuA"));
    Commands()->ParamButton()->setFocus();
    EXPECT_FALSE(Enabled("SendSingleCmdMenuA"));

    // The Macros page sends the macro editor's text; Messages sends nothing.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Macros));
    EXPECT_EQ(CurrentCommandEditor(*form), form->CommandEditors()->Frame(em_macros));
    EXPECT_TRUE(Enabled("SendCommandA")) << "the key works where no Send button shows";
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Messages));
    EXPECT_FALSE(Enabled("SendCommandA"));
    EXPECT_FALSE(Enabled("SendCommandMenuA"));
    // A busy editor waits.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Macros));
    form->CommandEditors()->Frame(em_macros)->SetItemsUpdating(true);
    EXPECT_FALSE(Enabled("SendCommandA"));
    form->CommandEditors()->Frame(em_macros)->SetItemsUpdating(false);
    EXPECT_TRUE(Enabled("SendCommandA"));

    // Sent through the simulator, Alt+S from the entry: the response panel
    // opens and nothing is asked for a text without errors.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    ASSERT_TRUE(PumpUntil([&] { return Enabled("SendCommandMenuA"); }));
    Commands()->SetResponseVisible(false);
    entry->SetText(QStringLiteral("\\iDE"));
    entry->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return entry->hasFocus(); }));
    user->texts.clear();
    QTest::keyClick(entry, Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(PumpUntil([&] { return Commands()->IsResponseVisible(); }));
    EXPECT_TRUE(user->texts.isEmpty()) << user->texts.join("|").toStdString();
}

TEST_F(SendActionsTest, SavingAProjectWhoseMacroHasErrorsWarnsAsOpeningDoes)
{
    ASSERT_TRUE(form->LoadProject(SampleProject())) << user->texts.join("|").toStdString();
    TEEProm &p = *form->EEProm();
    p.macros = {Item("good", QStringLiteral("\\iDE")), Item("bad", QStringLiteral("\\iZZ"))};
    p.MacroCount = uint32_t(p.macros.size());
    p.DataChanged();
    const QString path = vylatest::MakeScratchDir("sendactions") + "/errors.vylp-flash";
    ASSERT_TRUE(form->Project()->Save(path));
    user->texts.clear();
    ASSERT_TRUE(form->LoadProject(path));
    const QStringList opened = user->texts.filter("Syntax errors found");
    ASSERT_EQ(opened.size(), 1) << user->texts.join("|").toStdString();

    user->texts.clear();
    user->keys.clear();
    ASSERT_TRUE(form->ProjectActions()->SaveProject());
    const QStringList saved = user->texts.filter("Syntax errors found");
    ASSERT_EQ(saved.size(), 1) << user->texts.join("|").toStdString();
    EXPECT_EQ(saved.first(), opened.first());
    EXPECT_TRUE(user->keys.contains("ShowProjectSyntaxErrors"));

    // Without errors a save says nothing.
    p.macros[1] = Item("bad", QStringLiteral("\\iDE"));
    form->ProjectActions()->RebuildItemLists();
    user->texts.clear();
    ASSERT_TRUE(form->ProjectActions()->SaveProject());
    EXPECT_TRUE(user->texts.filter("Syntax errors found").isEmpty()) << user->texts.join("|").toStdString();
}
