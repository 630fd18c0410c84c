// The device session over Ethernet: opening with its texts, the link watch
// that notices a silent controller, and the way back.
#include "device/session/DeviceComm.h"
#include "device/session/SessionHooks.h"
#include "tests/device/ethernet/EthernetFixture.h"

#include <QFile>

#include <cerrno>

using namespace vylatest;

namespace {

// Drives TDeviceComm over TEthernet against an EthernetPanel on loopback. SetUp points the
// Ethernet backend factory at the panel's port and installs a connection-lost box whose callbacks
// record each text and whether one is showing; TearDown drops the session first and then restores
// both. The tests check the text for a refused password and the link watch: a panel that stops
// answering state queries closes the channel once with code 33, later rounds stay quiet, and
// answers again reopen it with the remembered password.
class EthernetSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(panel.ok());
        const uint16_t port = panel.Port();
        previous_ = SetEthernetBackendFactory([port](TComm &c) {
            return std::make_unique<TEthernet>(c, QHostAddress(QHostAddress::LocalHost), port);
        });
        SetConnectionLostBox({[this](const QString &t) {
                                  boxes.append(t);
                                  boxShown = true;
                                  return 1;
                              },
                              [this] { boxShown = false; }, [this] { return boxShown; }, nullptr});
        session = std::make_unique<TDeviceComm>();
        session->SetReady(true);
        session->OnDisconnected = [this] { ++disconnected; };
        session->SetPortType(pk_ethernet);
    }
    void TearDown() override
    {
        // The session goes while the hooks and factory it was built with are still installed, and
        // pending events are then run.
        session.reset();
        SetConnectionLostBox({});
        SetEthernetBackendFactory(previous_);
        QCoreApplication::processEvents();
    }
    TEthernet *Ethernet() { return static_cast<TEthernet *>(session->Comm().Ethernet()); }

    PromptingUser user;
    EthernetPanel panel;
    std::unique_ptr<TDeviceComm> session;
    QStringList boxes;
    bool boxShown = false;
    int disconnected = 0;

private:
    EthernetBackendFactory previous_;
};

TEST_F(EthernetSession, RefusedPasswordIsShownWithItsCode)
{
    panel.SetMethod(3);
    panel.SetRefuseAll(true);
    user.password = "abcd1234";
    session->EnumerateDevices(false);
    EXPECT_FALSE(session->Comm().IsOpen());
    ASSERT_FALSE(user.texts.isEmpty());
    // Error 32 is the refusal code, shown after the message.
    EXPECT_EQ(user.texts.last(), "Error opening port\fCannot open Ethernet port: Invalid password.\nError 32: ");
}

TEST_F(EthernetSession, LinkWatchReportsALostControllerOnceAndReconnects)
{
    panel.SetMethod(2);
    panel.SetPassword("secret12");
    user.password = "secret12";
    session->EnumerateDevices(false);
    ASSERT_TRUE(session->Comm().IsOpen()) << user.texts.join("|").toStdString();
    ASSERT_EQ(session->Devices().size(), 1u);
    EXPECT_EQ(session->Devices()[0].id, "A-0001");
    EXPECT_EQ(session->Devices()[0].address, "127.0.0.1");
    // The link watch runs every 1500 ms once the channel is open.
    EXPECT_TRUE(session->WatchdogTimer().IsEnabled());
    EXPECT_EQ(session->WatchdogTimer().Interval(), 1500);
    EXPECT_EQ(user.Prompts(), 1);

    // Silent: no state or discovery replies, the TCP session stays.
    panel.SetSilent(true);
    // Only the UDP replies stop; the TCP session stays up, so the loss is found through unanswered
    // state queries and recorded as code 33 with ETIMEDOUT.
    ASSERT_TRUE(RunEventsUntil([&] { return !session->Comm().IsOpen(); }, 15000));
    const TCommErrorRecord lost = session->Comm().AsyncErrorRecord();
    EXPECT_EQ(lost.code, 33u);
    EXPECT_EQ(lost.systemCode, ETIMEDOUT);
    ASSERT_TRUE(RunEventsUntil([&] { return boxShown; }, 15000));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Connection to the Vyla controller lost")) << boxes[0].toStdString();
    EXPECT_EQ(disconnected, 1);

    // Further rounds ask and post nothing.
    const int queries = panel.StateQueries();
    // The watch keeps querying after the loss, at least three more rounds here, without a second
    // disconnect or box.
    ASSERT_TRUE(RunEventsUntil([&] { return panel.StateQueries() >= queries + 3; }, 15000));
    EXPECT_EQ(disconnected, 1);
    EXPECT_EQ(boxes.size(), 1);

    // The controller answers again: the channel reopens and logs in with
    // the remembered password.
    panel.SetSilent(false);
    ASSERT_TRUE(RunEventsUntil([&] { return session->Comm().IsOpen(); }, 15000));
    EXPECT_TRUE(Ethernet()->IsLoggedIn());
    // The password prompt count stays at one, and the box is hidden on reopening.
    EXPECT_EQ(user.Prompts(), 1);
    EXPECT_FALSE(boxShown);

    // A second loss is reported again.
    panel.SetSilent(true);
    ASSERT_TRUE(RunEventsUntil([&] { return disconnected == 2; }, 15000));
    EXPECT_EQ(session->Comm().AsyncErrorRecord().code, 33u);
}

} // namespace
