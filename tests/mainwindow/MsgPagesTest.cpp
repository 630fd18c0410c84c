// The Macros and Messages pages on the real main window (offscreen): the
// actions' enable rules, the fields following the selected item, Call
// Macro reaching a scripted controller over a pseudo-terminal, and the main
// road: an edit saved and compiled within the store delay still reaches the
// project file and the flash image, and, written into the real simulator
// plug-in, the edited start-up macro draws on its display; the dock panels
// handing the focus on.
#include "command_editor/frame/CommandEditors.h"
#include "command_editor/frame/EditFrame.h"
#include "command_reference/lists/MsgItems.h"
#include "device/session/DeviceComm.h"
#include "device/sim/Simulator.h"
#include "device/sim/windows/SimForm.h"
#include "graphics/preview/PreviewFrame.h"
#include "mainwindow/device_page/DevicePage.h"
#include "document/Project.h"
#include "foundation/Characters.h"
#include "foundation/MyRegistry.h"
#include "mainwindow/MainForm.h"
#include "fonts/convert_dialog/FontForm.h"
#include "fonts/convert_model/FontFormModel.h"
#include "mainwindow/items_page/MsgPageActions.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "mainwindow/ribbon/MoveMenu.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/PanelsAndControllers.h"
#include "tests/device/ScriptedController.h"
#include "tests/device/serial/PtyLine.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/ProgramCatalogue.h"
#include "tests/support/TestEnvironment.h"
#include "ui/kit/Actions.h"
#include "ui/kit/EditFields.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/OfficeSelector.h"
#include "ui/kit/SpinEdit.h"
#include "ui/memo/SyntaxMemo.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QTest>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>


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

message_qkt52xx_t Item(const QByteArray &name, const QString &text, int codePage = 1252)
{
    message_qkt52xx_t r = imagetest::MakeItem(name, text, {});
    r.set_code_page(uint16_t(codePage));
    return r;
}

class MsgPagesTest : public vylatest::MainWindowFixture {
protected:
    void SetUp() override
    {
        SetAnsiCodePage(1252);
        MainWindowFixture::SetUp();
    }
    void TearDown() override
    {
        user.reset();
        MainWindowFixture::TearDown();
    }
    void Start()
    {
        StartWindow(RegisterMsgPageSteps);
        if (HasFatalFailure())
            return;
        user = std::make_unique<vylatest::AnsweringUserInteraction>();
        user->defaultAnswer = IDYES;
        UseProgramFolders();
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
    TKitAction *action(const char *name) const { return Action(name); }

    std::unique_ptr<vylatest::AnsweringUserInteraction> user;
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

// The Index field under each list names the item the list shows selected,
// also after Add, Remove and Move changed the list.
TEST_F(MsgPagesTest, TheIndexFieldNamesTheSelectedItemAfterAddRemoveAndMove)
{
    Start();
    const QString path =
        MakeProject("index", {Item("a", ""), Item("b", ""), Item("c", "")}, {Item("x", ""), Item("y", ""), Item("z", "")}, -1);
    ASSERT_TRUE(form->LoadProject(path));
    for (const bool macros : {true, false}) {
        SCOPED_TRACE(macros ? "Macros" : "Messages");
        TMsgPageActions::TPage &p = macros ? pages->Macros() : pages->Messages();
        ASSERT_TRUE(form->SetActiveRibbonPage(macros ? RibbonPage::Macros : RibbonPage::Messages));
        const auto click = [](TGlowButton *button) {
            TActionUpdater::Instance()->UpdateActionsNow();
            ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
            button->click();
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        };
        const auto moveTo = [&](int to) {
            click(p.MoveAGB);
            TKitSpinEdit *target = p.moveMenu->Form()->SpinEdit();
            target->SetText(QString::number(to));
            QTest::keyClick(target->LineEdit(), Qt::Key_Return);
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        };
        struct Step {
            const char *what;
            int select; // the item picked before the button, -1 none
            std::function<void()> act;
            int selected;
        };
        const Step steps[] = {
            {"Add", 0, [&] { click(p.AddAGB); }, 3},
            {"Add again", -1, [&] { click(p.AddAGB); }, 4},
            {"Remove the third", 2, [&] { click(p.RemoveAGB); }, 1},
            {"Move the first to the end", 0, [&] { moveTo(3); }, 3},
        };
        for (const Step &step : steps) {
            SCOPED_TRACE(step.what);
            if (step.select >= 0) {
                p.list->SelectItem(step.select, false);
                ASSERT_EQ(p.IndexASE->Value(), step.select);
            }
            step.act();
            EXPECT_EQ(p.items->GetSelectedIndex(), step.selected);
            EXPECT_EQ(p.IndexASE->Text().toStdString(), std::to_string(step.selected));
        }
        EXPECT_EQ(p.items->GetCount(), 4);
    }
}

TEST_F(MsgPagesTest, ZeroWidthButtonsKeepTheNameActionsAndMoveTheFocus)
{
    Start();
    const QString path = MakeProject("zero", {Item("a", "")}, {Item("m", "x")}, -1);
    ASSERT_TRUE(form->LoadProject(path));
    for (const char *one : {"Macro", "Message"}) {
        SCOPED_TRACE(one);
        const bool macros = QByteArray(one) == "Macro";
        ASSERT_TRUE(form->SetActiveRibbonPage(macros ? RibbonPage::Macros : RibbonPage::Messages));
        QCoreApplication::processEvents();
        auto *client = form->findChild<TGlowButton *>(QStringLiteral("Dummy%1NameAGB").arg(one));
        auto *focus = form->findChild<TGlowButton *>(QStringLiteral("Dummy%1CodePageAGB").arg(one));
        ASSERT_NE(client, nullptr);
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(client->width(), 0);
        EXPECT_EQ(focus->width(), 0);
        // The update of the name action runs, and it decides the field.
        TKitAction *name = action(macros ? "MacroNameA" : "MessageNameA");
        EXPECT_TRUE(name->HasVisibleClient());
        TMsgPageActions::TPage &page = macros ? pages->Macros() : pages->Messages();
        page.NameAOE->setEnabled(false);
        TActionUpdater::Instance()->UpdateActionsNow();
        EXPECT_TRUE(page.NameAOE->isEnabled());
        focus->click();
        ASSERT_TRUE(PumpUntil([&] {
            QWidget *f = QApplication::focusWidget();
            return f && (f == page.CodePageAOS || page.CodePageAOS->isAncestorOf(f));
        }));
    }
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
    ASSERT_TRUE(PumpUntil([&] { return Enabled("CallMacroA"); }, 60000));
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

// Entering a dock panel hands the focus to the control that works there:
// the list in the list panel, the entry in the editor panel. A control that
// takes the focus itself keeps it, and a page being shown hands nothing on.
TEST_F(MsgPagesTest, EnteringAPanelHandsTheFocusOn)
{
    Start();
    const QString path = MakeProject("panels", {Item("a", "\\iDE"), Item("b", "\\iDF")}, {}, -1);
    ASSERT_TRUE(form->LoadProject(path));
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Macros));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    TMsgItems *items = pages->Items(0);
    TEditFrame *frame = pages->Frame(0);
    frame->SetResponseVisible(true);
    QDockWidget *listDock = form->DockPanel(QStringLiteral("MacroListLDP"));
    QDockWidget *editorDock = form->DockPanel(QStringLiteral("MacroLDP"));
    ASSERT_NE(listDock, nullptr);
    ASSERT_NE(editorDock, nullptr);
    // A field of the window outside both panels.
    auto *outside = new QLineEdit(form.get());
    outside->setGeometry(0, 0, 60, 20);
    outside->show();
    QWidget *listControl = pages->Macros().list->List();
    QWidget *index = pages->Macros().IndexASE->LineEdit();
    EXPECT_TRUE(items->IsActive());
    struct Row {
        const char *what;
        QWidget *entered;
        bool active;
        QWidget *expected;
    } rows[] = {
        {"list panel", listDock, true, listControl},
        {"index field", index, true, index},
        {"editor panel", editorDock, true, frame->EntryAM()},
        {"response view", frame->ResponseAM(), true, frame->ResponseAM()},
        {"list panel while the page is shown", listDock, false, listDock},
        {"editor panel while the page is shown", editorDock, false, editorDock},
    };
    for (const Row &r : rows) {
        outside->setFocus();
        ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == outside; }, 60000)) << r.what;
        items->SetActive(r.active);
        r.entered->setFocus();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == r.expected; }, 60000))
            << r.what << " " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    }
    items->SetActive(true);

    // The page hands the panels nothing while it is away.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    EXPECT_FALSE(items->IsActive());
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Macros));
    EXPECT_TRUE(items->IsActive());

    // The toggle of the collapse actions follows the entry's focus and the
    // caret's item in the program's action update.
    frame->EntryAM()->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return frame->EntryAM()->hasFocus(); }, 60000));
    frame->ScrollToItem(1, 0);
    TActionUpdater::Instance()->UpdateActionsNow();
    EXPECT_TRUE(frame->ToggleCollapseAction()->isEnabled());
    outside->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == outside; }, 60000));
    TActionUpdater::Instance()->UpdateActionsNow();
    EXPECT_FALSE(frame->ToggleCollapseAction()->isEnabled());

    // The index field is one of the program's registered fields.
    ASSERT_NE(form->GetEditFields(), nullptr);
    EXPECT_NE(form->GetEditFields()->FindField(pages->Macros().IndexASE), nullptr);
    EXPECT_NE(form->GetEditFields()->FindField(pages->Messages().IndexASE), nullptr);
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

// The colour a 16-bit display pixel of this RGB shows on the screen.
QRgb ShownColour(uint8_t r, uint8_t g, uint8_t b)
{
    QImage pixel(1, 1, QImage::Format_RGB16);
    *reinterpret_cast<uint16_t *>(pixel.scanLine(0)) = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    return pixel.convertToFormat(QImage::Format_RGB32).pixel(0, 0) | 0xFF000000u;
}

// The whole road: a project with two macros (the second the start-up macro)
// and a message; a rectangle typed into the start-up macro, the project
// saved at once, then written from the Device page into the real simulator
// plug-in: its display shows the screen colour and the typed rectangle, and
// nothing of the first macro.
TEST_F(MsgPagesTest, TheEditedStartupMacroRunsInTheSimulator)
{
    TMyRegistry registry;
    registry.WriteInteger("Panel", 1143, "Simulator");
    registry.WriteInteger("Touch", 0, "Simulator");
    registry.WriteInteger("AlwaysHideProgress", 0, "Messages");
    TSimForm simForm(nullptr, false);
    simForm.SetCatalogue(catalogue_->Get());
    TSimulator::SetProgramWindows(&simForm);
    // The window goes before the simulator form it shows, on every path.
    struct Unset {
        std::unique_ptr<TMForm> &form;
        ~Unset()
        {
            form.reset();
            TSimulator::SetProgramWindows(nullptr);
        }
    } unset{form};
    Start();
    form->DevicePageObject()->SimulatorFolder = vylatest::ProgramDir() + "/SimDLLs";
    const QString path = MakeProject("simroad",
                                     {Item("red", QStringLiteral("\\iACB\\xF8\\x00\\x00 \\iDE")),
                                      Item("start", QStringLiteral("\\iACB\\x10\\x30\\x60 \\iDE"))},
                                     {Item("note", QStringLiteral("hello"))}, 1);
    ASSERT_TRUE(form->LoadProject(path)) << user->texts.join("|").toStdString();
    ASSERT_EQ(form->EEProm()->setup.startup_macro(), 1);
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Macros));
    TEditFrame *frame = pages->Frame(0);
    ASSERT_EQ(frame->Items().size(), 2u);

    // Typed at the end of the start-up macro: a rectangle of 120 x 80 at
    // 40, 30 in a second colour.
    const QString typed = QStringLiteral(" \\iACB\\xE0\\x80\\x20 \\iCK\\x00\\x28\\x00\\x1E \\iDe\\x00\\x78\\x00\\x50");
    frame->EntryAM()->SetCaretPos(frame->GetItemBodyEnd(1) + 1);
    for (const QChar c : typed) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(frame->EntryAM(), &press);
    }
    QCoreApplication::processEvents();
    const QString edited = QStringLiteral("\\iACB\\x10\\x30\\x60 \\iDE") + typed;
    ASSERT_EQ(frame->GetItemText(1), edited);
    ASSERT_TRUE(pages->Items(0)->StoreTimer().isActive());
    ASSERT_TRUE(form->ProjectActions()->SaveProject());
    EXPECT_EQ(form->EEProm()->macros[1].text, edited);
    {
        TDevice device;
        TEEProm read(device, true);
        TProject reader(read);
        ASSERT_TRUE(reader.Open(path, TProject::KIND_FILE));
        ASSERT_EQ(read.macros.size(), 2u);
        EXPECT_EQ(read.macros[1].text, edited);
        EXPECT_EQ(read.macros[1].data, form->EEProm()->macros[1].data);
        EXPECT_EQ(read.setup.startup_macro(), 1);
    }

    // Into the simulator from the Device page.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    form->DevicePageObject()->SimulatorAGB->click();
    ASSERT_TRUE(TDevicePage::LastSimulatorState()) << user->texts.join("|").toStdString();
    ASSERT_TRUE(PumpUntil([&] { return Enabled("WriteProjectA"); }, 60000));
    user->texts.clear();
    action("WriteProjectA")->trigger();
    ASSERT_TRUE(PumpUntil([&] { return !user->texts.isEmpty(); })) << "nothing written";
    EXPECT_TRUE(user->texts.last().startsWith("Project successfully written\f")) << user->texts.join("|").toStdString();
    const TEEProm &p = *form->EEProm();
    ASSERT_NE(TSimulator::Current(), nullptr);
    EXPECT_TRUE(std::equal(p.flash_buffer.get(), p.flash_buffer.get() + p.compiled_size,
                           TSimulator::Current()->FlashView()));

    auto *view = dynamic_cast<TPreviewFrame *>(simForm.Preview());
    ASSERT_NE(view, nullptr);
    const QRgb screen = ShownColour(0x10, 0x30, 0x60), box = ShownColour(0xE0, 0x80, 0x20);
    const auto shown = [&](int x, int y) {
        const QImage &image = view->DisplayImage();
        if (x >= image.width() || y >= image.height())
            return QRgb(0);
        return image.pixel(x, y) | 0xFF000000u;
    };
    struct Probe {
        const char *what;
        int x, y;
        QRgb colour;
    } probes[] = {
        {"screen", 2, 2, screen},
        {"left of the box", 39, 50, screen},
        {"box top-left", 40, 30, box},
        {"box bottom-right", 159, 109, box},
        {"right of the box", 160, 50, screen},
        {"below the box", 60, 110, screen},
    };
    // The firmware draws while the display is copied out: wait for the whole
    // picture, not for its first corner.
    PumpUntil([&] {
        return std::all_of(std::begin(probes), std::end(probes),
                           [&](const Probe &probe) { return shown(probe.x, probe.y) == probe.colour; });
    });
    for (const Probe &probe : probes)
        EXPECT_EQ(shown(probe.x, probe.y), probe.colour) << probe.what << std::hex << " " << shown(probe.x, probe.y);

    action("RunSimulatorA")->trigger();
    EXPECT_FALSE(TDevicePage::LastSimulatorState());
    form.reset();
}

} // namespace
