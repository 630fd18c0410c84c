// Discovery by the real broadcast to 255.255.255.255:54131, inside the
// private network namespace that run-in-netns.sh makes: controllers on
// 127.0.0.2, 127.0.0.3, ... hear the broadcast on 0.0.0.0:54131 and answer
// from their own addresses. Outside that namespace these tests skip: no
// broadcast ever leaves the test's own network.
#include "device/session/DeviceComm.h"
#include "tests/device/ethernet/EthernetFixture.h"

#include <cstdlib>

using namespace vylatest;

namespace {

bool InPrivateNetwork()
{
    // Only the exact value "1" counts; an unset variable or any other value means the tests skip.
    const char *v = std::getenv("VYLA_ETHERNET_NETNS");
    return v && QByteArray(v) == "1";
}

class EthernetNamespace : public EthernetFixture {
protected:
    void SetUp() override
    {
        // The skip happens before any panel or channel exists, so nothing is broadcast outside the
        // namespace.
        if (!InPrivateNetwork())
            GTEST_SKIP() << "needs the private network namespace of run-in-netns.sh";
    }
    // Each panel binds its own address on the discovery port and, with hearBroadcast, also all
    // addresses on that port, which is how the broadcast reaches it.
    std::unique_ptr<EthernetPanel> Panel(const char *address, const QByteArray &serial, uint8_t method = 0)
    {
        auto p = std::make_unique<EthernetPanel>(address, kEthernetPort, true);
        p->SetSerial(serial);
        p->SetMethod(method);
        return p;
    }
};

TEST_F(EthernetNamespace, BroadcastFindsEveryControllerSortedBySerialNumber)
{
    auto b = Panel("127.0.0.2", "B-0002");
    auto a = Panel("127.0.0.3", "A-0001");
    ASSERT_TRUE(a->ok() && b->ok());
    MakeChannel(QHostAddress(QHostAddress::Broadcast), kEthernetPort);
    ASSERT_EQ(comm->EnumerateEthernet(), 2);
    EXPECT_EQ(comm->GetEthernetDevice(0)->name.left(6), "A-0001");
    EXPECT_EQ(comm->GetEthernetDevice(0)->address[3], 3);
    EXPECT_EQ(comm->GetEthernetDevice(1)->name.left(6), "B-0002");
    EXPECT_EQ(comm->GetEthernetDevice(1)->address[3], 2);
    ASSERT_TRUE(Open(1)) << comm->ErrorMessage().toStdString();
    EXPECT_EQ(b->Connections(), 1);
    EXPECT_EQ(a->Connections(), 0);
}

TEST_F(EthernetNamespace, AnotherHostClaimingARememberedSerialNumberGetsNoPassword)
{
    {
        auto real = Panel("127.0.0.2", "A-0001", 1);
        real->SetPassword("secret12");
        user.password = "secret12";
        MakeChannel(QHostAddress(QHostAddress::Broadcast), kEthernetPort);
        ASSERT_EQ(comm->EnumerateEthernet(), 1);
        ASSERT_TRUE(Open()) << comm->ErrorMessage().toStdString();
        ASSERT_TRUE(comm->Close());
        EXPECT_EQ(user.Prompts(), 1);
    }
    // Same serial number and method, other address.
    auto impostor = Panel("127.0.0.3", "A-0001", 1);
    user.password.clear();
    ASSERT_EQ(comm->EnumerateEthernet(), 1);
    // The remembered password is tied to the serial at the other address, so it is not offered:
    // the user is prompted, gives none, and Open fails with 31 before connecting.
    EXPECT_FALSE(Open());
    EXPECT_EQ(user.Prompts(), 2);
    EXPECT_EQ(comm->ErrorCode(), 31u);
    EXPECT_EQ(impostor->Connections(), 0);
    EXPECT_TRUE(impostor->LoginAnswers().isEmpty());
}

class EthernetNamespaceSession : public EthernetNamespace {
protected:
    void SetUp() override
    {
        EthernetNamespace::SetUp();
        // A skipped test returns before the factory is changed, which is why TearDown restores it
        // only when not skipped.
        if (IsSkipped())
            return;
        // The session makes its own channel with the machine's network.
        previous_ = SetEthernetBackendFactory(nullptr);
        session = std::make_unique<TDeviceComm>();
        session->SetReady(true);
        session->SetPortType(pk_ethernet);
    }
    void TearDown() override
    {
        // The session goes before the factory is put back.
        session.reset();
        if (!IsSkipped())
            SetEthernetBackendFactory(previous_);
        EthernetNamespace::TearDown();
    }
    std::unique_ptr<TDeviceComm> session;
    EthernetBackendFactory previous_;
};

TEST_F(EthernetNamespaceSession, DeviceListShowsIdsAndAddresses)
{
    // None: the non-quiet enumeration says so.
    session->EnumerateDevices(false);
    EXPECT_TRUE(session->Devices().empty());
    ASSERT_FALSE(user.texts.isEmpty());
    EXPECT_EQ(user.texts.last(), "Error opening port\fNo Ethernet devices found.");

    auto b = Panel("127.0.0.2", "B-0002");
    auto a = Panel("127.0.0.3", "A-0001");
    // With two panels the list is sorted by serial number, the first device is selected and its
    // channel opened.
    session->EnumerateDevices(false);
    ASSERT_EQ(session->Devices().size(), 2u);
    EXPECT_EQ(session->Devices()[0].id, "A-0001");
    EXPECT_EQ(session->Devices()[0].address, "127.0.0.3");
    EXPECT_EQ(session->Devices()[0].portKind, pk_ethernet);
    EXPECT_EQ(session->Devices()[1].id, "B-0002");
    EXPECT_EQ(session->Devices()[1].address, "127.0.0.2");
    EXPECT_TRUE(session->Comm().IsOpen());
    EXPECT_EQ(session->SelectedDeviceId(), "A-0001");
}

TEST_F(EthernetNamespaceSession, EnumeratingWithTheChannelOpenKeepsTheOpenDevice)
{
    auto b = Panel("127.0.0.2", "B-0002");
    session->EnumerateDevices(false);
    ASSERT_TRUE(session->Comm().IsOpen());
    ASSERT_EQ(session->Comm().EthernetDeviceIndex(), 0);

    // A controller that sorts before it appears.
    auto a = Panel("127.0.0.3", "A-0001");
    session->EnumerateDevices(true);
    ASSERT_EQ(session->Devices().size(), 2u);
    EXPECT_TRUE(session->Comm().IsOpen());
    // The channel stays on B-0002, whose index moves from 0 to 1 because A-0001 sorts first; B
    // keeps its single connection.
    EXPECT_EQ(session->Comm().EthernetDeviceIndex(), 1);
    EXPECT_EQ(session->SelectedDeviceId(), "B-0002");
    EXPECT_EQ(b->Connections(), 1);
    EXPECT_EQ(a->Connections(), 0);
    EXPECT_EQ(session->Commands().SendNop(), go_ack);
}

} // namespace
