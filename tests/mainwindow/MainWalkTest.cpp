// The road a new user takes through the real main window, offscreen, made
// with the parts the program registers at its start: a new project from the
// File view, the simulator switched on, Ctrl+W, commands typed into the
// Commands editor and sent with the Device page's Send button. Each leg is a
// step of the fixture, so that the road can grow (pictures, fonts, macros,
// save and reopen) by adding legs; the second registration runs it at twice
// the scale.
#include "command_editor/frame/CommandEditors.h"
#include "command_editor/frame/EditFrame.h"
#include "device/session/DeviceComm.h"
#include "device/sim/Simulator.h"
#include "device/sim/windows/SimForm.h"
#include "document/Project.h"
#include "foundation/MyRegistry.h"
#include "graphics/preview/PreviewFrame.h"
#include "mainwindow/MainFilePage.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/commands_page/CommandEditorSteps.h"
#include "mainwindow/device_page/DevicePage.h"
#include "mainwindow/dialogs/DialogSteps.h"
#include "mainwindow/filepage/FileFrame.h"
#include "mainwindow/filepage/NewPage.h"
#include "mainwindow/filepage/NewProjectChoice.h"
#include "mainwindow/items_page/MsgPageActions.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "platform/SharedMailslot.h"
#include "project/EEProm.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/ProgramCatalogue.h"
#include "tests/support/TestEnvironment.h"
#include "ui/kit/Actions.h"
#include "ui/kit/ButtonedItem.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/Ribbon.h"
#include "ui/memo/SyntaxMemo.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

bool PumpUntil(const std::function<bool()> &pred, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return pred();
}

class MainWalk : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("walk") + QByteArray::number(::getpid()));
    }
    void SetUp() override
    {
        TMForm::InstallDeviceParts(true);
        if (!TActionUpdater::Instance())
            updater_ = std::make_unique<TActionUpdater>();
        TMyRegistry registry;
        registry.WriteInteger("ZoomFactor", 100, "SimulatorPreview");
        registry.WriteInteger("Panel", 1143, "Simulator");
        registry.WriteInteger("Touch", 0, "Simulator");
        registry.WriteInteger("PortType", 2, "Preferences");
        registry.WriteString("ComPortName", QString(), "Preferences");
        registry.WriteString("ComPort", QString(), "Preferences");
        catalogue_ = std::make_unique<vylatest::TProgramCatalogue>();
        simForm_ = std::make_unique<TSimForm>(nullptr, false);
        simForm_->SetCatalogue(catalogue_->Get());
        TSimulator::SetProgramWindows(simForm_.get());
        // The pages the program registers at its start.
        TMForm::ClearRegisteredSteps();
        RegisterProgramDialogSteps();
        RegisterFilePageSteps();
        RegisterCommandEditorSteps();
        RegisterMsgPageSteps();
        form = std::make_unique<TMForm>(QStringList{});
        TMForm::ClearRegisteredSteps();
        form->CreateQuickAccessMenu();
        form->resize(1400, 900);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(PumpUntil([&] { return form->IsStarted(); }));
        // After the window's own user interaction: the answers are ours.
        user = std::make_unique<vylatest::AnsweringUserInteraction>();
        user->defaultAnswer = IDYES;
        form->Project()->defaults_folder = vylatest::ProgramDir() + "/Data/Projects/Defaults";
        form->DevicePageObject()->SimulatorFolder = vylatest::ProgramDir() + "/SimDLLs";
    }
    void TearDown() override
    {
        if (TDevicePage::LastSimulatorState() && form)
            form->DevicePageObject()->SetSimulatorActive(false);
        user.reset();
        form.reset();
        TSimulator::SetProgramWindows(nullptr);
        simForm_.reset();
        TMForm::InstallDeviceParts(false);
        catalogue_.reset();
        TSharedMailslot::RemoveGroupTable("VylaStudio");
    }

    TKitAction *Action(const char *name) const { return form->FindAction(QString::fromLatin1(name)); }
    bool Enabled(const char *name) const
    {
        TActionUpdater::Instance()->UpdateActionsNow();
        return Action(name) && Action(name)->isEnabled();
    }
    QString Said() const { return user->texts.join(QLatin1Char('|')); }

    // ---- the legs of the road

    // The File button, a controller of the New page, "Create New".
    void NewProject(const QString &controller)
    {
        form->Pager()->FileButton()->OnClick(form->Pager()->FileButton());
        TFileFrame *frame = FileFrameOf(*form);
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return frame->isVisible(); }));
        frame->ShowPage(TFileFrame::PageNew);
        TNewPage &page = *frame->NewPage();
        page.OpenGroup(TNewPage::ControllerHeaderTag);
        TImageTextButtonItem *chosen = nullptr;
        for (int i = 0; i < page.List()->Count() && !chosen; ++i) {
            auto *item = dynamic_cast<TImageTextButtonItem *>(page.List()->Item(i));
            if (item && item->Level == TNewProjectChoice::ControllerLevel && item->ShownCaption().contains(controller))
                chosen = item;
        }
        ASSERT_NE(chosen, nullptr) << controller.toStdString();
        ASSERT_TRUE(page.SelectTag(chosen->Tag));
        page.NewItemClick(chosen);
        ASSERT_TRUE(frame->CreateNewProject(false)) << Said().toStdString();
        ASSERT_TRUE(PumpUntil([&] { return form->Project()->is_open && !frame->isVisible(); })) << Said().toStdString();
        EXPECT_TRUE(QString::fromLatin1(form->EEProm()->GetTargetName()).contains(controller))
            << form->EEProm()->GetTargetName().toStdString();
    }

    // The Device page's Run.
    void RunSimulator()
    {
        ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
        ASSERT_TRUE(PumpUntil([&] { return Enabled("RunSimulatorA"); }));
        form->DevicePageObject()->SimulatorAGB->click();
        ASSERT_TRUE(TDevicePage::LastSimulatorState()) << Said().toStdString();
    }

    // Ctrl+W, and the box that says it is written.
    void WriteWithCtrlW()
    {
        ASSERT_TRUE(PumpUntil([&] { return Enabled("WriteProjectQAMAction"); }));
        user->texts.clear();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_W, Qt::ControlModifier);
        ASSERT_TRUE(PumpUntil([&] { return !user->texts.isEmpty(); })) << "Ctrl+W wrote nothing";
        EXPECT_TRUE(user->texts.last().startsWith("Project successfully written\f")) << Said().toStdString();
        ASSERT_TRUE(PumpUntil([&] { return form->DeviceComm()->IsIdle(); }));
    }

    // Typed into the Commands editor, sent with the Send button.
    void TypeAndSend(const QString &commands)
    {
        ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
        TEditFrame *editor = form->CommandEditors()->Frame(em_commands);
        ASSERT_TRUE(PumpUntil([&] { return editor->isVisible() && editor->IsPageActive(); }));
        TSyntaxMemo *entry = editor->EntryAM();
        entry->setFocus();
        entry->ExecuteCommand(mc_SelectAll);
        QTest::keyClick(entry, Qt::Key_Delete);
        ASSERT_TRUE(entry->IsEmpty());
        QTest::keyClicks(entry, commands);
        ASSERT_EQ(entry->Text(), commands);
        TGlowButton *send = form->DevicePageObject()->SendCommandAGB;
        ASSERT_NE(send, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return Enabled("SendCommandA") && send->isVisible(); }));
        user->texts.clear();
        QTest::mouseClick(send, Qt::LeftButton);
        EXPECT_TRUE(user->texts.isEmpty()) << Said().toStdString();
    }

    std::unique_ptr<vylatest::AnsweringUserInteraction> user;
    std::unique_ptr<TActionUpdater> updater_;
    std::unique_ptr<vylatest::TProgramCatalogue> catalogue_;
    std::unique_ptr<TSimForm> simForm_;
    std::unique_ptr<TMForm> form;
};

} // namespace

TEST_F(MainWalk, NewProjectSimulatorWriteAndCommandsFromTheSendButton)
{
    NewProject(QStringLiteral("QKM7550"));
    RunSimulator();
    WriteWithCtrlW();

    // The background colour and an erased display: the simulated panel
    // takes both commands and answers.
    TypeAndSend(QStringLiteral("\\iACB\\x20\\x80\\xE0\\iDE"));
    TEditFrame *editor = form->CommandEditors()->Frame(em_commands);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(editor->EntryBytes().data()), int(editor->EntryBytes().size())),
              QByteArray("\xAA" "ACB\x20\x80\xE0\xAA" "DE"));
    EXPECT_TRUE(PumpUntil([&] { return editor->ResponseAM()->Text().contains(QStringLiteral("[ACK]")); }))
        << editor->ResponseAM()->Text().toStdString() << " | " << Said().toStdString();
    EXPECT_TRUE(editor->IsResponseVisible());
}
