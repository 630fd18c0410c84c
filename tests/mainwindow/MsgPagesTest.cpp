// The Macros and Messages pages on the real main window (offscreen): the
// actions' enable rules, the fields following the selected item, Call
// Macro reaching a scripted controller over a pseudo-terminal, and the main
// road: an edit saved and compiled within the store delay still reaches the
// project file and the flash image.
#include "command_editor/frame/CommandEditors.h"
#include "command_editor/frame/EditFrame.h"
#include "command_reference/lists/MsgItems.h"
#include "device/session/DeviceComm.h"
#include "document/Project.h"
#include "foundation/Characters.h"
#include "foundation/MyRegistry.h"
#include "mainwindow/MainForm.h"
#include "fonts/convert_dialog/FontForm.h"
#include "fonts/convert_model/FontFormModel.h"
#include "mainwindow/MsgPageActions.h"
#include "mainwindow/ProjectActions.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "platform/SharedMailslot.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/PanelsAndControllers.h"
#include "tests/device/ScriptedController.h"
#include "tests/device/serial/PtyLine.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/OfficeSelector.h"
#include "ui/kit/SpinEdit.h"
#include "ui/memo/SyntaxMemo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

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

QString SampleProject() { return vylatest::ProgramDir() + "/Data/Projects/Info/Sample-QKM75xx.vylp-flash"; }

message_qkt52xx_t Item(const QByteArray &name, const QString &text, int codePage = 1252)
{
    message_qkt52xx_t r = imagetest::MakeItem(name, text, {});
    r.set_code_page(uint16_t(codePage));
    return r;
}

class MsgPagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("mp") + QByteArray::number(::getpid()));
    }
    void SetUp() override
    {
        SetAnsiCodePage(1252);
        TMForm::InstallDeviceParts(true);
        if (!TActionUpdater::Instance())
            updater_ = std::make_unique<TActionUpdater>();
        TMyRegistry registry;
        registry.WriteInteger("PortType", 2, "Preferences");
        registry.WriteString("ComPortName", QString(), "Preferences");
        registry.WriteString("ComPort", QString(), "Preferences");
        catalogue_ = std::make_unique<TPanelsAndControllers>(vylatest::ProgramDir() +
                                                             "/Data/Projects/Info/PanelsAndControllers.vylp-cinfo");
        previousCatalogue_ = PanelsAndControllers;
        PanelsAndControllers = catalogue_.get();
    }
    void TearDown() override
    {
        user.reset();
        form.reset();
        TMForm::InstallDeviceParts(false);
        PanelsAndControllers = previousCatalogue_;
        TSharedMailslot::RemoveGroupTable("VylaStudio");
    }
    void Start()
    {
        TMForm::ClearRegisteredSteps();
        RegisterMsgPageSteps();
        form = std::make_unique<TMForm>(QStringList{});
        TMForm::ClearRegisteredSteps();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(PumpUntil([&] { return form->IsStarted(); }));
        user = std::make_unique<vylatest::AnsweringUserInteraction>();
        user->defaultAnswer = IDYES;
        form->Project()->defaults_folder = vylatest::ProgramDir() + "/Data/Projects/Defaults";
        pages = MsgPageActionsOf(*form);
        ASSERT_NE(pages, nullptr);
        ASSERT_NE(pages->Items(0), nullptr);
        ASSERT_NE(pages->Items(1), nullptr);
    }
    // The sample's controller with our own macros and messages, saved.
    QString MakeProject(const QString &name, std::vector<message_qkt52xx_t> macros,
                        std::vector<message_qkt52xx_t> messages, int startup)
    {
        EXPECT_TRUE(form->LoadProject(SampleProject())) << user->texts.join("|").toStdString();
        TEEProm &p = *form->EEProm();
        p.macros = std::move(macros);
        p.messages = std::move(messages);
        p.setup.set_startup_macro(startup);
        p.DataChanged();
        const QString path = vylatest::MakeScratchDir("msgpages") + "/" + name + ".vylp-flash";
        EXPECT_TRUE(form->Project()->Save(path));
        return path;
    }
    TKitAction *action(const char *name) const { return form->FindAction(QString::fromLatin1(name)); }
    bool Enabled(const char *name) const
    {
        TActionUpdater::Instance()->UpdateActionsNow();
        TKitAction *a = action(name);
        EXPECT_NE(a, nullptr) << name;
        return a && a->isEnabled();
    }

    std::unique_ptr<vylatest::AnsweringUserInteraction> user;
    std::unique_ptr<TActionUpdater> updater_;
    std::unique_ptr<TPanelsAndControllers> catalogue_;
    TPanelsAndControllers *previousCatalogue_ = nullptr;
    std::unique_ptr<TMForm> form;
    TMsgPageActions *pages = nullptr;
};

TEST_F(MsgPagesTest, ActionsAndFieldsFollowTheLists)
{
    Start();
    const QString empty = MakeProject("empty", {}, {}, -1);
    ASSERT_TRUE(form->LoadProject(empty));
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Macros));
    for (const char *name : {"DeleteMacroA", "SaveMacrosA", "ExportMacroA", "SetStartupMacroA", "MacroNameA",
                             "MoveMacroA", "CallMacroA"})
        EXPECT_FALSE(Enabled(name)) << name;
    for (const char *name : {"LoadMacrosA", "ImportMacroA", "AddMacroA"})
        EXPECT_TRUE(Enabled(name)) << name;
    EXPECT_FALSE(pages->Macros().NameAOE->isEnabled());
    // The Device page's command-file group.
    ASSERT_NE(pages->SaveCmdAGB, nullptr);
    ASSERT_NE(pages->CmdEditOptionsAGB, nullptr);
    EXPECT_FALSE(pages->Macros().CodePageAOS->isEnabled());

    // Add through the page; one macro: Move still disabled, two: enabled.
    action("AddMacroA")->trigger();
    EXPECT_EQ(form->EEProm()->macros.size(), 1u);
    EXPECT_TRUE(Enabled("DeleteMacroA"));
    EXPECT_FALSE(Enabled("MoveMacroA"));
    action("AddMacroA")->trigger();
    EXPECT_TRUE(Enabled("MoveMacroA"));

    const QString path = MakeProject("four",
                                     {Item("a", "\\iDTa\\0"), Item("b", ""), Item("c", ""), Item("Init", "")},
                                     {Item("u", QStringLiteral("\u30AA"), 65001), Item("m", "x")}, 1);
    ASSERT_TRUE(form->LoadProject(path));
    TMsgItems *macros = pages->Items(0);
    ASSERT_EQ(macros->GetCount(), 4);
    // The start-up macro is red after the project was opened.
    EXPECT_EQ(pages->Macros().list->GetItem(1)->CaptionColor, QColor(Qt::red));
    pages->Macros().list->SelectItem(3, false);
    EXPECT_EQ(pages->Macros().NameAOE->Text(), QStringLiteral("Init"));
    EXPECT_FALSE(pages->Macros().StartupAGB->isChecked());
    EXPECT_EQ(pages->CallMacroHint(), QStringLiteral("Call current macro #3 by sending \\iOE\\D3 to the Vyla panel."));
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(pages->Macros().CallMacroAGB, &enter);
    EXPECT_EQ(pages->Macros().CallMacroAGB->toolTip(), pages->CallMacroHint());
    pages->Macros().list->SelectItem(1, false);
    EXPECT_TRUE(pages->Macros().StartupAGB->isChecked());

    // The name field: a double quote does nothing, the name reaches the
    // record, the list and the block header.
    pages->Macros().list->SelectItem(3, false);
    QLineEdit *name = pages->Macros().NameAOE->LineEdit();
    name->setFocus();
    QKeyEvent quote(QEvent::KeyPress, Qt::Key_QuoteDbl, Qt::NoModifier, QStringLiteral("\""));
    QCoreApplication::sendEvent(name, &quote);
    EXPECT_EQ(pages->Macros().NameAOE->Text(), QStringLiteral("Init"));
    pages->Macros().NameAOE->SetText(QStringLiteral("Boot"));
    EXPECT_EQ(form->EEProm()->macros[3].name(), QByteArray("Boot"));
    EXPECT_EQ(pages->Macros().list->GetItemCaption(3), QStringLiteral("Boot"));
    EXPECT_TRUE(pages->Frame(0)->EntryAM()->Text().contains(QStringLiteral("#macro_start(3, \"Boot\", 1252)")));

    // Messages: Shift+Enter does nothing there; a 65001 message shows the
    // Unicode button down and the selector disabled.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Messages));
    EXPECT_FALSE(Enabled("CallMacroA"));
    pages->Messages().list->SelectItem(0, false);
    TActionUpdater::Instance()->UpdateActionsNow();
    EXPECT_TRUE(pages->Messages().UnicodeAGB->isChecked());
    EXPECT_FALSE(pages->Messages().CodePageAOS->isEnabled());
    pages->Messages().list->SelectItem(1, false);
    TActionUpdater::Instance()->UpdateActionsNow();
    EXPECT_FALSE(pages->Messages().UnicodeAGB->isChecked());
    EXPECT_TRUE(pages->Messages().CodePageAOS->isEnabled());

    // The font dialog's enumeration: the display texts of the lists.
    int index = -1;
    EXPECT_EQ(macros->GetNextItemText(true, index), QStringLiteral("a"));
    EXPECT_EQ(pages->Items(1)->GetNextItemText(true, index), QStringLiteral("\u30AA"));
}

TEST_F(MsgPagesTest, TheFontDialogAndTheListHintsReadTheItems)
{
    // The program makes its conversion dialog before the window shows.
    TFontForm fontForm;
    SetFontForm(&fontForm);
    Start();
    const QString path = MakeProject("texts", {Item("Init", "\\iDTa\\0")}, {Item("greet", "Hello"), Item("bye", "Bye")}, -1);
    ASSERT_TRUE(form->LoadProject(path));
    ASSERT_TRUE(bool(fontForm.Model().MessageTexts));
    ASSERT_TRUE(bool(fontForm.Model().MacroTexts));
    QStringList texts;
    int index = 0;
    bool restart = true;
    for (int guard = 0; guard < 10; ++guard, restart = false) {
        const QString text = fontForm.Model().MessageTexts(restart, index);
        if (text.isEmpty())
            break;
        texts << text;
    }
    ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("Hello"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].contains(QStringLiteral("Bye"))) << texts[1].toStdString();

    EXPECT_EQ(form->ItemListHintText(pages->Messages().list.get(), 1), QStringLiteral("bye"));
    EXPECT_EQ(form->ItemListHintText(pages->Macros().list.get(), 0), QStringLiteral("Init"));
    form.reset();
    SetFontForm(nullptr);
}

TEST_F(MsgPagesTest, CallMacroReachesTheController)
{
    vylatest::PtyLine line;
    ASSERT_TRUE(line.ok());
    vylatest::ScriptedController panel;
    TMyRegistry registry;
    registry.WriteString("ComPortName", line.SlavePath(), "Preferences");
    registry.WriteString("ExtraSerialPorts", line.SlavePath(), "ProgramOptions");
    registry.WriteInteger("ComPortBaud", 115200, "Preferences");
    Start();
    panel.wire = [&](const QByteArray &bytes) { line.WriteFar(bytes); };
    line.StartPump([&](const QByteArray &bytes) {
        panel.Receive(form->DeviceComm()->Comm(), reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()));
    });
    struct StopPump {
        vylatest::PtyLine &line;
        ~StopPump() { line.StopPump(); }
    } stopPump{line};

    const QString path = MakeProject("call", {Item("a", ""), Item("b", ""), Item("c", ""), Item("d", "")}, {}, -1);
    ASSERT_TRUE(form->LoadProject(path));
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Macros));
    pages->Macros().list->SelectItem(3, false);
    ASSERT_TRUE(PumpUntil([&] { return Enabled("CallMacroA"); }, 5000));
    panel.ClearLog();
    action("CallMacroA")->trigger();
    const QByteArray call("\xAA" "OE\x00\x03", 5);
    ASSERT_TRUE(PumpUntil([&] {
        for (const QByteArray &w : panel.Writes())
            if (w.startsWith(call))
                return true;
        return false;
    }, 20000)) << user->texts.join("|").toStdString();
    // Closed here: the window's teardown closing an open line lets timers
    // run against a half-destroyed session.
    form->DeviceComm()->CloseAll();
}

TEST_F(MsgPagesTest, AnEditSavedAtOnceReachesTheFileAndTheImage)
{
    Start();
    const QString path = MakeProject("road", {Item("start", "\\iDTold\\0"), Item("second", "")},
                                     {Item("note", "hello")}, 0);
    ASSERT_TRUE(form->LoadProject(path));
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Macros));
    TEditFrame *frame = pages->Frame(0);
    ASSERT_EQ(frame->Items().size(), 2u);
    // Typed into macro 0's body, then saved at once: the store timer has
    // not run yet.
    frame->EntryAM()->SetCaretPos(frame->GetItemBodyStart(0) + 5);
    for (const QChar c : QStringLiteral("NEW")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(frame->EntryAM(), &press);
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(frame->GetItemText(0), QStringLiteral("\\iDToNEWld\\0"));
    EXPECT_NE(form->EEProm()->macros[0].text, frame->GetItemText(0));
    ASSERT_TRUE(pages->Items(0)->StoreTimer().isActive());
    ASSERT_TRUE(form->ProjectActions()->SaveProject());
    EXPECT_EQ(form->EEProm()->macros[0].text, QStringLiteral("\\iDToNEWld\\0"));
    const byte_v_t data = form->EEProm()->macros[0].data;
    ASSERT_FALSE(data.empty());
    const QByteArray bytes(reinterpret_cast<const char *>(data.data()), qsizetype(data.size()));
    EXPECT_TRUE(bytes.contains("oNEWld"));

    // The saved file holds the new text, and its image the new bytes.
    TDevice device;
    TEEProm read(device, true);
    TProject reader(read);
    ASSERT_TRUE(reader.Open(path, TProject::KIND_FILE));
    ASSERT_EQ(read.macros.size(), 2u);
    EXPECT_EQ(read.macros[0].text, QStringLiteral("\\iDToNEWld\\0"));
    EXPECT_EQ(read.setup.startup_macro(), 0);
    // The file's flash image, read back, carries the new bytes.
    EXPECT_EQ(read.macros[0].data, data);
}

} // namespace
