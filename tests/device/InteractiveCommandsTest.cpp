// Command text, macro calls, the panel test and the simulator windows' quiet
// services over the scripted panel.
#include "tests/device/DisplaySessionFixture.h"

#include "device/session/FlashJobs.h"

using namespace vylatest;

namespace {

class InteractiveCommandsTest : public DisplaySessionFixture {
protected:
    bool WaitIdle()
    {
        return PumpUntil(clock, [&] { return !session->JobRunning(); }, 600000);
    }
    QList<QByteArray> WritesStartingWith(const QByteArray &prefix)
    {
        QList<QByteArray> list;
        for (const QByteArray &w : panel.Writes())
            if (w.startsWith(prefix))
                list.append(w);
        return list;
    }
};

TEST_F(InteractiveCommandsTest, MacroCallDoublesTheIntroducerRawSendDoesNot)
{
    panel.ClearLog();
    ASSERT_TRUE(session->CallMacro(0xAA01));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(WritesStartingWith("\xAA" "OE"), QList<QByteArray>({QByteArray("\xAA\x4F\x45\xAA\xAA\x01", 6)}));

    panel.ClearLog();
    ASSERT_TRUE(session->SendCommands(QByteArray("\xAA\x4F\x45\xAA\x01", 5), true));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(WritesStartingWith("\xAA" "OE"), QList<QByteArray>({QByteArray("\xAA\x4F\x45\xAA\x01", 5)}));
    EXPECT_TRUE(ui.texts.isEmpty());
}

TEST_F(InteractiveCommandsTest, SentCommandsListenForTheAnswer)
{
    std::vector<int64_t> elapsed;
    QByteArray listened;
    session->OnElapsedTime = [&](int64_t ms) { elapsed.push_back(ms); };
    session->OnListenData = [&](const QByteArray &bytes) { listened += bytes; };
    EXPECT_FALSE(session->Commands().ReceiveNotify());

    // 70000 bytes go out whole, as one write.
    QByteArray big(70000, 'z');
    big[0] = char(0xAA);
    panel.ClearLog();
    ASSERT_TRUE(session->SendCommands(big, true));
    ASSERT_FALSE(elapsed.empty());
    EXPECT_EQ(elapsed.front(), 0);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(WritesStartingWith("\xAA" "zz"), QList<QByteArray>({big}));
    EXPECT_TRUE(session->Commands().ReceiveNotify());

    panel.SendUnsolicited("OK", 5);
    ASSERT_TRUE(PumpUntil(clock, [&] { return listened.endsWith("OK"); }, 60000));
    EXPECT_TRUE(ui.texts.isEmpty());
}

// The request reads its own reply (a listener taking it first would leave
// the request waiting until its time-out); the reply reaches the command
// editor's listener when the request ends, every time. On a loaded machine
// the pumping clock can run past a reply the panel's thread has not handed
// over yet: the request then ends on its time-out, and the reply reaches the
// listener as the notice of its arrival, after the request.
TEST_F(InteractiveCommandsTest, EachRequestsReplyReachesTheListenerWhenItEnds)
{
    QByteArray listened;
    session->OnListenData = [&](const QByteArray &bytes) { listened = bytes; };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        listened.clear();
        ASSERT_TRUE(session->CallMacro(round));
        ASSERT_TRUE(WaitIdle());
        EXPECT_TRUE(PumpUntil(clock, [&] { return !listened.isEmpty(); }));
        EXPECT_EQ(listened, QByteArray(1, char(kAck)));
    }
    EXPECT_TRUE(ui.texts.isEmpty()) << ui.texts.join("|").toStdString();
}

TEST_F(InteractiveCommandsTest, APortThatCannotOpenAddsNoBoxOfItsOwn)
{
    session->SetPortType(pk_serial);
    session->SetComPortName("/dev/ttyVY7"); // not among the ports that open
    session->CloseAll();
    ASSERT_TRUE(session->SendCommands("x", true));
    ASSERT_TRUE(WaitIdle());
    PumpFor(clock, 3000); // a box of the link comes late
    // The open failure is the transport's to report (the real one shows
    // its box); the send adds no box of its own.
    EXPECT_LE(ui.texts.size(), 1);
    for (const QString &text : ui.texts)
        EXPECT_FALSE(text.startsWith("Communication error")) << text.toStdString();
    EXPECT_FALSE(session->Comm().IsOpen());

}

struct CountingJobs : IFlashJobs {
    void PrepareProjectData(TEEProm &) override {}
    bool WriteProject(int, bool) override { return false; }
    bool WriteSdGraphics(int, const QString &) override { return false; }
    bool ReadProject() override { return false; }
    bool IsJobRunning() const override { return false; }
    void CheckFirmwareUpdate() override { ++checks; }
    int checks = 0;
};

TEST_F(InteractiveCommandsTest, PanelTestBlinksAndRestoresTheBacklight)
{
    CountingJobs jobs;
    session->SetFlashJobs(&jobs);
    for (uint8_t before : {1, 0}) {
        SCOPED_TRACE(before);
        finished = 0;
        ScriptedDisplay &display = UseDisplay(8, 8, true, 3, 38, "4.10");
        display.SetBacklight(before);
        testStates.clear();
        ASSERT_TRUE(session->TestPanel());
        ASSERT_TRUE(WaitFinished());
        EXPECT_EQ(testStates, (std::vector<int>{0, 2, 1, 2, 1, 2, 1, 2, 1, 3}));
        EXPECT_FALSE(offGuiEvents);
        EXPECT_EQ(display.BacklightLog(), QList<int>({1, 0, 1, 0, 1, 0, 1, 0, int(before)}));
        EXPECT_EQ(display.Backlight(), before);
        EXPECT_EQ(display.AnimationLog(), "r");
        EXPECT_EQ(Requests({"C?B"}).size(), 1);
        EXPECT_EQ(session->TestState(), 3);
    }
    EXPECT_EQ(jobs.checks, 2);

    // An unanswered backlight query: no blinking.
    ScriptedDisplay &display = UseDisplay(8, 8, true, 3, 38, "4.10");
    display.backlightSilent = true;
    testStates.clear();
    finished = 0;
    ASSERT_TRUE(session->TestPanel());
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(testStates, (std::vector<int>{0, 4}));
    EXPECT_TRUE(display.BacklightLog().isEmpty());
    EXPECT_EQ(jobs.checks, 2);
    session->SetFlashJobs(nullptr);

    // A panel that does not answer at all: the connection fails.
    UseDisplay(8, 8, true, 3, 38, "4.10");
    testStates.clear();
    for (int i = 0; i < 3; ++i)
        panel.InjectFault(Fault::Silence);
    ui.texts.clear();
    EXPECT_FALSE(session->TestPanel());
    PumpFor(clock, 500);
    EXPECT_EQ(testStates, (std::vector<int>{0, 4}));
    EXPECT_TRUE(Requests({"C?B", "CB", "g"}).isEmpty());
    EXPECT_EQ(finished, 1);
}

TEST_F(InteractiveCommandsTest, QuietServicesLeaveTheNotificationAsItWas)
{
    ScriptedDisplay &display = UseDisplay(8, 8, true, 3, 38, "4.10");
    for (bool notify : {false, true}) {
        SCOPED_TRACE(notify);
        session->Commands().SetReceiveNotify(notify);
        panel.ClearLog();
        ASSERT_TRUE(session->SendNopQuietly());
        EXPECT_EQ(panel.Frames(), QList<QByteArray>({"\xAA'", "\xAA'"}));
        EXPECT_EQ(session->Commands().ReceiveNotify(), notify);
        ASSERT_TRUE(session->SetKeyboardScan(1, 0));
        EXPECT_EQ(session->Commands().ReceiveNotify(), notify);
    }
    EXPECT_EQ(display.KeyboardLog(), QList<int>({1, 0, 1, 0}));
}

} // namespace
