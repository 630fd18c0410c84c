/*
 * Drives the main window TMForm through its life inside a running Qt application and checks the
 * effects through the step journal, status bar, shared mailslot, message boxes, hint window and
 * settings store. SetUp opens a loader-side mailslot socket before any form exists, so the form's
 * start report and its answers to queries land where the test can read them, and TearDown closes
 * it and drops the group table. Steps added through the static TMForm::RegisterStep are cleared
 * again with ClearRegisteredSteps by the tests that add them, so they do not run in later tests'
 * forms. TStepList::Journal records each step run as 'Stage:step', in order, which the ordering
 * checks read by index. Spin pumps the event loop for a given time so posted calls, timers and
 * socket reads happen between actions.
 */
#include "command_editor/frame/CommandEditors.h"
#include "device/session/SessionHooks.h"
#include "foundation/MyRegistry.h"
#include "ui/memo/SyntaxMemo.h"
#include "foundation/GuiThread.h"
#include "mainwindow/MainForm.h"
#include "command_reference/popup/HTMLPopup.h"
#include "command_reference/popup/ReferenceAssist.h"
#include "command_editor/frame/EditFrame.h"
#include "command_reference/vocabulary/ParamLookup.h"
#include "mainwindow/MainStatusBar.h"
#include "document/Project.h"
#include "graphics/draw/Draw.h"
#include "graphics/table/MyGraphics.h"
#include "mainwindow/StepList.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/HighDPI.h"
#include "ui/kit/OfficeHint.h"
#include "ui/MBWarnForm.h"
#include "ui/MsgBox.h"
#include "tests/ui/UiTestHelpers.h"
#include "platform/SharedMailslot.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

namespace {

class MainFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Sets VYLA_MAILSLOT_SCOPE to 'mw' followed by the process id, e.g. 'mw4711' for pid 4711,
        // once for the suite and before any test opens a mailslot.
        qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("mw") + QByteArray::number(::getpid()));
    }
    void SetUp() override
    {
        // Empties the journal so each test's index checks see only the steps run by its own forms,
        // counted from the journal's start.
        TStepList::Journal().clear();
        // The loader side must be open before a form is constructed, because the form sends
        // sm_started from its constructor; a failed open ends the test through ASSERT.
        ASSERT_TRUE(loader_.Open(true, "VylaLoader"));
    }
    void TearDown() override
    {
        loader_.Close();
        // Removes the group table the forms joined under 'VylaStudio', the same group name that
        // Ask sends to.
        TSharedMailslot::RemoveGroupTable("VylaStudio");
    }

    // Pumps events in slices of at most 10 ms with a 2 ms sleep between them until at least ms
    // milliseconds have passed, so Spin(5) runs one or more rounds and never returns early.
    static void Spin(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
    }
    // A form that is shown and started.
    std::unique_ptr<TMForm> StartedForm()
    {
        auto form = std::make_unique<TMForm>(QStringList{});
        form->show();
        form->activateWindow();
        // Polls up to 200 times with Spin(5), about a second at least, until the form reports it
        // has started; the form is returned either way, so a caller that needs the start checks
        // IsStarted itself, as LoaderHandOver does.
        for (int i = 0; i < 200 && !form->IsStarted(); ++i)
            Spin(5);
        return form;
    }
    // Sends a record to the group and waits for the answer (type, or 0).
    slot_message_t Ask(int type, uint32_t target, const QString &text)
    {
        // A separate sender socket puts the record into the group from outside the form, while the
        // answer is read on the loader socket opened in SetUp.
        TSharedMailslot sender;
        EXPECT_TRUE(sender.SendSlotMessage(type, target, 0, text, "VylaStudio"));
        QElapsedTimer t;
        t.start();
        // Waits up to 500 ms; only sm_idle and sm_busy records count as an answer, any other
        // record read meanwhile is skipped.
        while (t.elapsed() < 500) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            const slot_message_t *m = nullptr;
            int remaining = 0;
            if (loader_.ReadSlotMessage(m, remaining) && m && (m->type == sm_idle || m->type == sm_busy))
                return *m;
            QThread::msleep(2);
        }
        // A zeroed record means no answer arrived, which the tests compare as type 0.
        return slot_message_t{};
    }

    // Loader-side socket, opened per test in SetUp and closed in TearDown.
    TSharedMailslot loader_;
};

TEST_F(MainFormTest, CreationAndDestructionRunTheirOrders)
{
    {
        // Construction alone, without show, runs the FormCreate and Constructor stages, including
        // the start report checked below.
        TMForm form;
        // The start report reached the loader's socket.
        const slot_message_t *m = nullptr;
        int remaining = 0;
        // The first record on the loader socket must be the start report, sent by this very
        // process.
        ASSERT_TRUE(loader_.ReadSlotMessage(m, remaining));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->type, sm_started);
        EXPECT_EQ(m->sender, static_cast<uint32_t>(::getpid()));
        EXPECT_TRUE(form.Listener() && form.Listener()->IsGroupMember());
        EXPECT_TRUE(form.ControlsEnabled());
        EXPECT_EQ(form.GetRibbonPageIndex(), 0);
        EXPECT_EQ(form.PageToRestore(), 0);
        // The project's status text reaches panel 1.
        ASSERT_NE(form.Project(), nullptr);
        form.Project()->OnStatusText("Reading project");
        EXPECT_EQ(form.StatusBar()->Panel(1)->PanelText(), "Reading project");
        form.ShowFlashUse();
        EXPECT_TRUE(form.StatusBar()->Panel(5)->PanelText().isEmpty()); // no open project
        // The one commands pop-up, owned by the window, closed.
        ASSERT_NE(GetHTMLPopup(), nullptr);
        // The popup is parented to the form, so it goes with the form; the null check after the
        // block shows the global pointer is cleared as well.
        EXPECT_EQ(GetHTMLPopup()->parentWidget(), &form);
        EXPECT_FALSE(GetHTMLPopup()->IsOpen());
        // The command editors complete through it.
        ASSERT_NE(form.CommandEditors(), nullptr);
        for (int kind : {em_commands, em_macros}) {
            TEditFrame *frame = form.CommandEditors()->Frame(kind);
            ASSERT_NE(frame, nullptr);
            // Both the commands and macros editors look parameters up through the same popup,
            // compared through its IParamPopup interface.
            EXPECT_EQ(LookupOf(frame->CommandAssist())->Popup, static_cast<IParamPopup *>(GetHTMLPopup()));
        }
    }
    EXPECT_EQ(GetHTMLPopup(), nullptr);
    const QStringList journal = TStepList::Journal();
    // The creation order is exact, FormCreate steps first and Constructor steps after; the journal
    // may hold more entries after these, so only the first expectedStart.size() entries are
    // compared.
    const QStringList expectedStart{
        "FormCreate:settings store", "FormCreate:debug log", "FormCreate:TAColors", "FormCreate:TThreadSave", "FormCreate:TEditFields",
        "FormCreate:TMsgBoxHook",
        "FormCreate:TProgressStatus", "FormCreate:TMyCursors", "FormCreate:TEEProm", "FormCreate:TProject",
        "FormCreate:TDevice", "FormCreate:TInterpretCommand", "FormCreate:TDraw", "FormCreate:TMyGraphics", "FormCreate:TDeviceComm",
        "FormCreate:THTMLPopup", "FormCreate:command editors", "FormCreate:hint pause",
        "FormCreate:project status text", "FormCreate:Graphics page", "FormCreate:keyboard hook",
        "FormCreate:controls enabled", "Constructor:THighDPI", "Constructor:taskbar identity",
        "Constructor:taskbar progress", "Constructor:group listener", "Constructor:main-window hook",
        "Constructor:ribbon page query", "Constructor:flags", "Constructor:TAColors", "Constructor:sm_started",
        "Constructor:page to restore", "Constructor:power watch"};
    ASSERT_GE(journal.size(), expectedStart.size());
    EXPECT_EQ(journal.mid(0, expectedStart.size()), expectedStart);
    QStringList destroy;
    // Collects destroy steps with the 12-character 'FormDestroy:' prefix cut off, e.g.
    // 'FormDestroy:TDraw' becomes 'TDraw'.
    for (const QString &s : journal)
        if (s.startsWith("FormDestroy:"))
            destroy.append(s.mid(12));
    ASSERT_FALSE(destroy.isEmpty());
    EXPECT_EQ(destroy.first(), "group listener");
    EXPECT_EQ(destroy.last(), "main-window hook");
    EXPECT_LT(destroy.indexOf("TEEProm"), destroy.indexOf("TDeviceComm"));
    EXPECT_LT(destroy.indexOf("settings store"), destroy.indexOf("debug log"));
    // Every recorded step sits in its order.
    QStringList ordered = TMForm::FormDestroyOrder();
    // Each destroy step that ran must sit at a strictly higher index of FormDestroyOrder than the
    // one before; a step missing from that list gives index -1, which can never exceed last.
    int last = -1;
    for (const QString &s : destroy) {
        EXPECT_GT(ordered.indexOf(s), last) << s.toStdString();
        last = static_cast<int>(ordered.indexOf(s));
    }
}

TEST_F(MainFormTest, ColourStepsAndDrawingSurfaceLiveWithTheForm)
{
    TMForm::ClearRegisteredSteps();
    bool colorsBeforeFree = false, colorsAfterFree = true;
    // colorsAfterFree starts true, so the final check also fails if the TUSBDriver step never ran
    // at all.
    TMForm::RegisterStep("FormDestroy", "TProgramUpdate", [&](TMForm &f) {
        colorsBeforeFree = f.Colors() != nullptr;
        return true;
    });
    TMForm::RegisterStep("FormDestroy", "TUSBDriver", [&](TMForm &f) {
        colorsAfterFree = f.Colors() != nullptr;
        return true;
    });
    {
        TMForm form;
        ASSERT_NE(form.Colors(), nullptr);
        EXPECT_EQ(form.Colors()->GetStepCount(), 2);
        // A new form's colour table holds exactly two steps with the values checked here.
        EXPECT_EQ(form.Colors()->GetColorStep(0), 0xFFFFFFu);
        EXPECT_EQ(form.Colors()->GetColorStep(1), 0x000000u);
        ASSERT_NE(form.Draw(), nullptr);
        // The drawing object keeps a Colors object of its own, not the form's, while its Image
        // points into the graphics table's image.
        EXPECT_NE(static_cast<void *>(form.Draw()->Colors), static_cast<void *>(form.Colors()));
        ASSERT_NE(form.Graphics(), nullptr);
        EXPECT_EQ(form.Draw()->Image, &form.Graphics()->Image);
        // The graphics table works on the form's EEProm object as its project.
        EXPECT_EQ(&form.Graphics()->Project(), form.EEProm());
    }
    TMForm::ClearRegisteredSteps();
    EXPECT_TRUE(colorsBeforeFree);
    EXPECT_FALSE(colorsAfterFree);
    const QStringList journal = TStepList::Journal();
    // Destroy order checked: graphic table, then TDraw, then TAColors.
    EXPECT_LT(journal.indexOf("FormDestroy:TDraw"), journal.indexOf("FormDestroy:TAColors"));
    EXPECT_LT(journal.indexOf("FormDestroy:graphic table"), journal.indexOf("FormDestroy:TDraw"));
}

TEST_F(MainFormTest, EditFieldRegistryLivesFromItsCreateStepToItsDestroyStep)
{
    TMForm::ClearRegisteredSteps();
    // afterFree starts true, so a TProgramUpdate step that never ran also fails the final check.
    bool atEditFields = false, beforeFree = false, afterFree = true;
    TMForm::RegisterStep("FormCreate", "edit fields", [&](TMForm &f) {
        atEditFields = f.GetEditFields() != nullptr;
        return true;
    });
    TMForm::RegisterStep("FormDestroy", "scratch action", [&](TMForm &f) {
        beforeFree = f.GetEditFields() != nullptr;
        return true;
    });
    TMForm::RegisterStep("FormDestroy", "TProgramUpdate", [&](TMForm &f) {
        afterFree = f.GetEditFields() != nullptr;
        return true;
    });
    {
        TMForm form;
        EXPECT_NE(form.GetEditFields(), nullptr);
    }
    TMForm::ClearRegisteredSteps();
    EXPECT_TRUE(atEditFields);
    EXPECT_TRUE(beforeFree);
    EXPECT_FALSE(afterFree);
    const QStringList journal = TStepList::Journal();
    // The edit-field registry is freed after the scratch action and before the message-box hook
    // goes.
    EXPECT_LT(journal.indexOf("FormDestroy:scratch action"), journal.indexOf("FormDestroy:TEditFields"));
    EXPECT_LT(journal.indexOf("FormDestroy:TEditFields"), journal.indexOf("FormDestroy:TMsgBoxHook"));
}

// The device session asks the message boxes about its connection-lost box
// and about open boxes while the form lives, and nobody after it.
TEST_F(MainFormTest, TheSessionsConnectionLostBoxIsTheMessageBoxes)
{
    // Opens a warning box and registers it with RegisterOpenMsgBox before showing it, the
    // registration IsAnyMsgBoxOpen looks at.
    auto openBox = [] {
        auto *box = new TMBWarnForm(nullptr, QStringLiteral("T"), QStringLiteral("Text"), 0, QString(), QString());
        RegisterOpenMsgBox(box);
        box->show();
        return box;
    };
    {
        TMForm form;
        EXPECT_FALSE(IsAnyMsgBoxOpen());
        TMBWarnForm *box = openBox();
        EXPECT_TRUE(IsAnyMsgBoxOpen()) << "the session's error boxes wait while a box is open";
        CloseMsgBox(box);
        EXPECT_FALSE(IsAnyMsgBoxOpen());

        bool shownMeanwhile = false;
        int second = -1;
        QString text;
        // Runs once the connection-lost box is up, while the ShowConnectionLostBox call below is
        // still waiting; a second request meanwhile returns 0, and closing the box makes the first
        // call return IDCANCEL.
        uitest::WhenBoxUp([&](TMBWarnForm *up) {
            text = up->windowTitle();
            shownMeanwhile = IsConnectionLostBoxShown();
            second = ShowConnectionLostBox(QStringLiteral("again"));
            // The port came back: the session closes the box.
            CloseConnectionLostBox();
        });
        EXPECT_EQ(ShowConnectionLostBox(QStringLiteral("USB connection lost\fThe port is gone.")), IDCANCEL);
        EXPECT_TRUE(shownMeanwhile);
        EXPECT_EQ(second, 0) << "one connection-lost box at a time";
        EXPECT_EQ(text, GetMsgBoxTitle());
        EXPECT_FALSE(IsConnectionLostBoxShown());

        // Switched off in the program options: no box at all.
        GetMyRegistry()->WriteInteger(QStringLiteral("HideUSBConnectionLost"), 1, QStringLiteral("ProgramOptions"));
        bool boxSeen = false;
        QTimer watch;
        // Every 5 ms answers any visible box with IDOK and records it, so a box that did appear
        // would neither block the test nor go unseen.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (TMBWarnForm *up : OpenMsgBoxes())
                if (up->isVisible()) {
                    boxSeen = true;
                    up->done(IDOK);
                }
        });
        watch.start(5);
        // With the option set the call returns 0 at once and no box appears during the 50 ms spin.
        EXPECT_EQ(ShowConnectionLostBox(QStringLiteral("x")), 0);
        Spin(50);
        EXPECT_FALSE(boxSeen);
        // Deletes the option again so later tests get the box.
        GetMyRegistry()->DeleteKey(QStringLiteral("HideUSBConnectionLost"), QStringLiteral("ProgramOptions"));
    }
    TMBWarnForm *box = openBox();
    EXPECT_FALSE(IsAnyMsgBoxOpen()) << "the hooks left with the form";
    CloseMsgBox(box);
}

TEST_F(MainFormTest, RibbonHintMessagesReachTheHintWindow)
{
    // HidePause is set to 5000 first, so the 30000 seen inside the block can only come from
    // constructing the form.
    TOfficeHint *hint = TOfficeHint::Install();
    hint->HidePause = 5000;
    {
        TMForm form;
        EXPECT_EQ(hint->HidePause, 30000);
        const QScreen *screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen();
        // Expected hint width per code: -3 gives the screen's width, -2 gives 0, -1 gives 200, and
        // 480 is taken as it is.
        const std::pair<int, int> table[] = {{-3, screen->geometry().width()}, {-2, 0}, {-1, 200}, {480, 480}};
        for (auto [code, width] : table) {
            // Presets 77 and waits until the width changes, since the width message only takes
            // effect once events are processed.
            hint->SetHintWidth(77);
            SetRibbonHintWidth(code);
            for (int i = 0; i < 400 && hint->HintWidth() == 77; ++i)
                Spin(5);
            EXPECT_EQ(hint->HintWidth(), width) << code;
        }
        QWidget anchor;
        hint->ShowHintAt(&anchor, QPoint(20, 20), "<b>Write</b>");
        ASSERT_TRUE(hint->IsHintShown());
        // Hiding also goes through the event loop, so the loop polls up to 400 spins before
        // checking.
        HideRibbonHint();
        for (int i = 0; i < 400 && hint->IsHintShown(); ++i)
            Spin(5);
        EXPECT_FALSE(hint->IsHintShown());
    }
    // No window: the message reaches nothing.
    hint->SetHintWidth(123);
    // With no form the 480 is never applied and the preset 123 stays after 30 ms of events.
    SetRibbonHintWidth(480);
    Spin(30);
    EXPECT_EQ(hint->HintWidth(), 123);
}

TEST_F(MainFormTest, FormShowStepsRunOnEveryShow)
{
    TMForm::ClearRegisteredSteps();
    QStringList seen;
    int afterShows = 0;
    // Runs at every show; IsFirstShow tells the first apart, as the expected list 'placement
    // first' then 'placement' shows.
    TMForm::RegisterStep("FormShow", "placement", [&](TMForm &f) {
        seen << (f.IsFirstShow() ? "placement first" : "placement");
        return true;
    });
    TMForm::RegisterStep("FormShow", "drop targets", [&](TMForm &) {
        seen << "drop targets";
        return true;
    });
    // Runs once only, after the first show, as afterShows equal to 1 after the second show
    // confirms.
    TMForm::RegisterStep("AfterShow", "welcome", [&](TMForm &) {
        ++afterShows;
        return true;
    });
    // Another window stands as the application's main form: the shown
    // window's DPI fixes still measure against the shown window.
    QWidget other;
    SetMainForm(&other);
    {
        TMForm form;
        form.show();
        // AfterShow is posted, so the loop waits for it before checking the DPI state.
        for (int i = 0; i < 400 && afterShows == 0; ++i)
            Spin(5);
        const THighDPI *dpi = THighDPI::Instance();
        EXPECT_TRUE(dpi && dpi->Form == &form);
        EXPECT_TRUE(dpi && dpi->EditHeight == 22);
        // Hiding and showing again reruns the FormShow steps but not AfterShow.
        form.hide();
        form.show();
        Spin(50);
        EXPECT_EQ(seen, (QStringList{"placement first", "drop targets", "placement", "drop targets"}));
        EXPECT_EQ(afterShows, 1);
    }
    // Clears the main form again, since 'other' is destroyed when this test ends.
    SetMainForm(nullptr);
    TMForm::ClearRegisteredSteps();
    const QStringList journal = TStepList::Journal();
    EXPECT_LT(journal.indexOf("FormShow:menu fonts and hint width"), journal.indexOf("FormShow:placement"));
    EXPECT_LT(journal.indexOf("FormShow:drop targets"), journal.indexOf("FormShow:post AfterShow"));
}

TEST_F(MainFormTest, RegisteredStepsRunAtTheirPlaces)
{
    QStringList seen;
    TMForm::RegisterStep("FormCreate", "TDraw", [&](TMForm &) { seen << "draw"; return true; });
    // A CloseQuery step that returns false ends the chain: close() fails and no CloseQuery step
    // after it runs.
    TMForm::RegisterStep("CloseQuery", "modified project", [&](TMForm &) { seen << "ask"; return false; });
    {
        auto form = StartedForm();
        EXPECT_FALSE(form->close()); // the project guard said no
        EXPECT_FALSE(form->IsClosing());
        // Ran lists the CloseQuery steps in order, up to and including the one that refused.
        EXPECT_EQ(form->Steps("CloseQuery").Ran(), (QStringList{"controls enabled", "device session", "modified project"}));
    }
    TMForm::ClearRegisteredSteps();
    EXPECT_EQ(seen, (QStringList{"draw", "ask"}));
    const QStringList journal = TStepList::Journal();
    // A registered FormCreate step named TDraw runs right after TInterpretCommand, at the place of
    // the TDraw step in the creation order.
    EXPECT_EQ(journal.indexOf("FormCreate:TDraw"), journal.indexOf("FormCreate:TInterpretCommand") + 1);
}

TEST_F(MainFormTest, CommandEditorsLiveOnTheCommandsPanelAndKeepTheirTextAtClose)
{
    // Removes any stored last command so the file read at the end can only come from this close.
    QFile::remove(TMyRegistry::SettingsFolder() + "LastCommand.txt");
    auto form = StartedForm();
    TCommandEditors *editors = form->CommandEditors();
    ASSERT_NE(editors, nullptr);
    TEditFrame *commands = editors->Frame(em_commands);
    ASSERT_NE(form->DockPanel("CommandLDP"), nullptr);
    EXPECT_EQ(form->DockPanel("CommandLDP")->widget(), commands);
    EXPECT_TRUE(commands->IsSetUp());
    EXPECT_EQ(editors->Frame(em_messages)->TextMode(), 4);
    EXPECT_EQ(editors->Active(), commands);
    EXPECT_NE(form->FindAction("SendCommandA"), nullptr);
    // The panel shows while no page owns it: the frame is active.
    for (int i = 0; i < 400 && !commands->IsPageActive(); ++i)
        Spin(5);
    EXPECT_TRUE(commands->IsPageActive());
    // Text left in the entry is written to LastCommand.txt when the form closes.
    commands->EntryAM()->SetText("\\iDE");
    EXPECT_TRUE(form->close());
    QFile last(TMyRegistry::SettingsFolder() + "LastCommand.txt");
    ASSERT_TRUE(last.open(QIODevice::ReadOnly));
    // Compares all ten bytes; the explicit length keeps the embedded zero bytes, at which the
    // plain C-string constructor would stop.
    EXPECT_EQ(last.readAll(), QByteArray("\xFF\xFE\\\0i\0D\0E\0", 10));
}

TEST_F(MainFormTest, ClosingIsRefusedWhileControlsAreDisabledAndPostedCallsStopAfterClose)
{
    auto form = StartedForm();
    form->SetControlsEnabled(false);
    // With controls disabled the first CloseQuery step refuses, so it is the only step that ran
    // and the form stays visible.
    EXPECT_FALSE(form->close());
    EXPECT_EQ(form->Steps("CloseQuery").Ran(), QStringList{"controls enabled"});
    EXPECT_TRUE(form->isVisible());

    int runs = 0;
    // While the form is open a posted call runs once the event loop is pumped.
    PostMainThreadCall([&] { ++runs; });
    Spin(20);
    EXPECT_EQ(runs, 1);
    form->SetControlsEnabled(true);
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(form->IsClosing());
    // After a successful close posted calls no longer run, so runs stays at 1.
    PostMainThreadCall([&] { ++runs; });
    Spin(20);
    EXPECT_EQ(runs, 1);
}

TEST_F(MainFormTest, LoaderHandOver)
{
    auto form = StartedForm();
    ASSERT_TRUE(form->IsStarted());
    // The listener's start tick is what an idle answer carries as its value.
    const uint32_t tick = form->Listener()->GetStartTick();

    slot_message_t answer = Ask(sm_query, 0, QString());
    EXPECT_EQ(answer.type, sm_idle);
    EXPECT_EQ(answer.value, tick);

    // A record for another process is ignored.
    answer = Ask(sm_query, 1, QString());
    EXPECT_EQ(answer.type, 0);

    // The application inactive while the main window was its last window.
    emit static_cast<QGuiApplication *>(QCoreApplication::instance())->focusWindowChanged(nullptr);
    answer = Ask(sm_query, static_cast<uint32_t>(::getpid()), QString());
    EXPECT_EQ(answer.type, sm_idle);

    {
        // A modal dialog over the form makes it answer busy; leaving the block destroys the
        // dialog.
        QDialog dialog(form.get());
        dialog.setModal(true);
        dialog.show();
        Spin(20);
        answer = Ask(sm_query, 0, QString());
        EXPECT_EQ(answer.type, sm_busy);
    }
    form->activateWindow(); // the window manager's part once the dialog is gone
    Spin(20);

    // An idle program that has no opener for a kind takes the file and
    // says it cannot open that kind: busy is only said when it is busy.
    vylatest::AnsweringUserInteraction user;
    // Waits up to about a second for at least count box texts from the answering user and returns
    // all texts seen so far.
    const auto boxes = [&](int count) {
        for (int i = 0; i < 200 && user.texts.size() < count; ++i)
            Spin(5);
        return user.texts;
    };
    QStringList opened;
    // With no opener for this kind the form still answers idle, echoes the path and shows
    // CannotOpenText for it.
    answer = Ask(sm_open_file, 0, "/tmp/p.VYLP-FLASH");
    EXPECT_EQ(answer.type, sm_idle);
    EXPECT_EQ(answer.Text(), "/tmp/p.VYLP-FLASH");
    EXPECT_EQ(boxes(1), QStringList{TMForm::CannotOpenText("/tmp/p.VYLP-FLASH")});
    EXPECT_TRUE(user.texts.value(0).contains("'/tmp/p.VYLP-FLASH'"));
    // Kind 3 gets an opener, and the next request for the same path reaches it instead of a box.
    form->RegisterFileOpener(3, [&](const QString &path) { opened << path; });
    answer = Ask(sm_open_file, 0, "/tmp/p.VYLP-FLASH");
    EXPECT_EQ(answer.type, sm_idle);
    EXPECT_EQ(opened, QStringList{"/tmp/p.VYLP-FLASH"});
    // 'a.txt' and a relative path are answered idle but not opened; the box for the relative one
    // is the third text shown.
    answer = Ask(sm_open_file, 0, "a.txt");
    EXPECT_EQ(answer.type, sm_idle);
    answer = Ask(sm_open_file, 0, "relative.vylp-flash");
    EXPECT_EQ(answer.type, sm_idle);
    EXPECT_EQ(boxes(3).size(), 3);
    EXPECT_EQ(user.texts.value(2), TMForm::CannotOpenText("relative.vylp-flash"));
    // While busy the request is answered busy and the file is not opened, so opened still holds
    // one path.
    form->BeginBusy();
    answer = Ask(sm_open_file, 0, "/tmp/q.vylp-flash");
    EXPECT_EQ(answer.type, sm_busy);
    form->EndBusy();
    // An open file dialog also makes the form answer busy; these calls are static and need no
    // form.
    TMForm::BeginFileDialog();
    EXPECT_EQ(Ask(sm_query, 0, QString()).type, sm_busy);
    TMForm::EndFileDialog();
    EXPECT_EQ(opened.size(), 1);
    // Closing into its update, the program no longer counts as running for
    // the loader the update starts.
    form->SetUpdateInstalling(true);
    // No answer at all within Ask's 500 ms, which Ask returns as type 0.
    EXPECT_EQ(Ask(sm_query, 0, QString()).type, 0);
    form->SetUpdateInstalling(false);
}

TEST_F(MainFormTest, ShortcutKeysThroughTheApplication)
{
    auto form = StartedForm();
    auto *edit = new QLineEdit(form.get());
    edit->show();
    edit->setFocus();
    int runs = 0;
    form->HotKeys().SetTarget(Qt::Key_J, [&] { ++runs; return true; });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_J, Qt::ControlModifier, "\x0a");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_J, Qt::ControlModifier);
    // Counts key events that reach the line edit and lets every one pass.
    struct Counter : QObject {
        int presses = 0, releases = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            presses += e->type() == QEvent::KeyPress;
            releases += e->type() == QEvent::KeyRelease;
            return false;
        }
    } counter;
    edit->installEventFilter(&counter);
    // QApplication::sendEvent goes through the application's event handling before the edit's own
    // filters, where the shortcut key gets its chance first.
    QApplication::sendEvent(edit, &press);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(counter.presses, 1); // the press goes on to the focused control
    QApplication::sendEvent(edit, &release);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(counter.releases, 0); // the release was swallowed
    // Ctrl+Alt+J is no shortcut: it reaches the control.
    QKeyEvent altRelease(QEvent::KeyRelease, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    QApplication::sendEvent(edit, &altRelease);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(counter.releases, 1);
}

} // namespace

#include "foundation/Error.h"
#include "mainwindow/MainApplication.h"

namespace {

TEST(MainApplication, ExceptionsReachTheUserAsOriginAndReason)
{
    // Collects each box's text and flags through the answering user, so ShowException returns
    // without waiting for a click.
    vylatest::AnsweringUserInteraction user;
    struct Case {
        std::exception_ptr error;
        const char *text;
    };
    // EVylaError and std::runtime_error texts are shown as they are; a non-exception value,
    // std::out_of_range and std::bad_alloc get the 'TMainApplication::notify() - ' origin and a
    // fixed reason.
    const Case cases[] = {
        {std::make_exception_ptr(EVylaError(QStringLiteral("TProject::Open() - the file is truncated"))),
         "TProject::Open() - the file is truncated"},
        {std::make_exception_ptr(std::runtime_error("plain")), "plain"},
        {std::make_exception_ptr(42), "TMainApplication::notify() - unknown exception"},
        // A library's range error is told in the program's words.
        {std::make_exception_ptr(std::out_of_range("invalid vector<T> subscript")),
         "TMainApplication::notify() - The data of this operation do not fit together; it was not carried out."},
        {std::make_exception_ptr(std::bad_alloc()), "TMainApplication::notify() - Out of memory."},
    };
    for (const Case &c : cases)
        TMainApplication::ShowException(c.error);
    ASSERT_EQ(user.texts.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(user.texts[i], cases[i].text);
    // Keeps only the bits in 0xF0 of the last box's flags, so other flag bits do not affect the
    // comparison with MB_ICONHAND.
    EXPECT_EQ(user.lastFlags & 0xF0u, unsigned(MB_ICONHAND));
}

} // namespace

namespace {

TEST_F(MainFormTest, PlacementRestoredAtFirstShowAndSavedWhenCloseQueryPasses)
{
    TMyRegistry settings;
    const QString section = QStringLiteral("ProgramSizeAndPosition");
    // Starts from a known stored placement: left 40, top 30, 700 by 500, state 0.
    settings.EraseSection(section);
    settings.WriteInteger(QStringLiteral("Left"), 40, section);
    settings.WriteInteger(QStringLiteral("Top"), 30, section);
    settings.WriteInteger(QStringLiteral("Width"), 700, section);
    settings.WriteInteger(QStringLiteral("Height"), 500, section);
    settings.WriteInteger(QStringLiteral("State"), 0, section);

    bool allowClose = false;
    // The guard refuses until allowClose is set, so the first close shows that a refused
    // CloseQuery stores no placement.
    TMForm::RegisterStep("CloseQuery", "modified project", [&](TMForm &) { return allowClose; });
    {
        auto form = StartedForm();
        EXPECT_EQ(form->geometry(), QRect(40, 30, 700, 500));
        form->setGeometry(60, 70, 640, 480);
        EXPECT_FALSE(form->close());
        // Left is still 40 after the refused close: the placement step did not run.
        EXPECT_EQ(settings.ReadInteger(QStringLiteral("Left"), -1, section), 40);
        allowClose = true;
        EXPECT_TRUE(form->close());
        // The placement step is the last CloseQuery step and runs only once every step before it
        // has passed.
        EXPECT_EQ(form->Steps("CloseQuery").Ran().last(), QStringLiteral("placement"));
        EXPECT_EQ(settings.ReadInteger(QStringLiteral("Left"), -1, section), 60);
        EXPECT_EQ(settings.ReadInteger(QStringLiteral("Top"), -1, section), 70);
        EXPECT_EQ(settings.ReadInteger(QStringLiteral("Width"), -1, section), 640);
        EXPECT_EQ(settings.ReadInteger(QStringLiteral("Height"), -1, section), 480);
        EXPECT_EQ(settings.ReadInteger(QStringLiteral("State"), -1, section), 0);
        // Destroying the form stores nothing more: the placement is off again.
        settings.WriteInteger(QStringLiteral("Left"), 1, section);
    }
    TMForm::ClearRegisteredSteps();
    EXPECT_EQ(settings.ReadInteger(QStringLiteral("Left"), -1, section), 1);
    // Erases the section so later forms start without a stored placement.
    settings.EraseSection(section);
}

} // namespace
