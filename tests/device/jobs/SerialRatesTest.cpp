// The transfer jobs' serial rates over a real pseudo-terminal: the high
// rate for the write when the panel can take it, the local rate restored
// afterwards, small blocks without CTS, and a read-back at the normal rate.
#include "device/jobs/FlashIO.h"

#include "device/link/CommBackends.h"
#include "device/session/DeviceComm.h"
#include "foundation/MyRegistry.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/device/ScriptedController.h"
#include "tests/device/serial/PtyLine.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>

using namespace vylatest;

namespace {

// Polls `pred` every 5 ms while running the Qt event loop, so queued job completions get
// delivered; the default 60000 ms gives up to 12000 rounds. The result is a final call of `pred`,
// so a condition met during the last sleep still counts.
bool PumpUntil(const std::function<bool()> &pred, int ms = 60000)
{
    for (int i = 0; i < ms / 5 && !pred(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return pred();
}

// Joins a ScriptedController to the far end of a pseudo-terminal. Bytes the session writes reach
// the panel through the line's pump, and the panel's replies go back through `WriteFar`. Each rig
// is built fresh per case, so panel firmware, the high-rate switch and CTS handling can differ per
// case.
struct SerialRig {
    PtyLine line;
    ScriptedController panel;
    AnsweringUserInteraction ui;
    TDevice device;
    TEEProm project{device, true};
    std::unique_ptr<TDeviceComm> session;
    std::unique_ptr<TFlashIO> jobs;
    std::vector<std::pair<int, bool>> done;

    SerialRig(const QByteArray &firmware, bool noHighSpeed, bool ignoreCts)
    {
        // The settings file is removed before the port type and port name are written, so each rig
        // starts from those values alone.
        QFile::remove(TMyRegistry::SettingsFolder() + "Config.ini");
        SetSerialBackendFactory(nullptr);
        TMyRegistry().WriteInteger("PortType", 2, "Preferences");
        TMyRegistry().WriteString("ComPortName", line.SlavePath(), "Preferences");
        TMyRegistry().WriteString("ExtraSerialPorts", line.SlavePath(), "ProgramOptions");
        panel.controllerId = "QKT6380";
        panel.firmwareVersion = firmware;
        panel.flashWriteSize = 256;
        panel.rebootMs = 200;
        panel.EnableFlash(0x100000);
        session = std::make_unique<TDeviceComm>(&project);
        session->SetReady(true);
        session->SetNoHighSpeed(noHighSpeed);
        session->SetIgnoreCts(ignoreCts);
        jobs = std::make_unique<TFlashIO>(*session, &project, QStringList());
        // Each finished job appends (kind, ok), so tests wait on the size of `done`: 1 after the
        // write, 2 after the read-back.
        jobs->OnJobDone = [this](int kind, bool ok) { done.emplace_back(kind, ok); };
        // With no header check and an interpreter that accepts any length, a read-back succeeds or
        // fails on the transfer alone.
        jobs->ReadBack.checkHeader = nullptr;
        jobs->ReadBack.interpret = [](uint32_t, bool) { return true; };
        panel.wire = [this](const QByteArray &bytes) { line.WriteFar(bytes); };
        // Every chunk the pump reads from the line is handed to the panel together with the
        // session's comm, so the panel answers through the same channel.
        line.StartPump([this](const QByteArray &bytes) {
            panel.Receive(session->Comm(), reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()));
        });
    }
    // The pump is stopped first because its callback dereferences `session`; jobs go before the
    // session they hold a reference to. The event loop is then run to let deferred work finish.
    ~SerialRig()
    {
        line.StopPump();
        jobs.reset();
        session.reset();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The return value of IdentifyController is not checked: if the panel gives no model, `model`
    // stays 0 and the device records 0.
    bool Connect()
    {
        if (!session->Connect(0, false))
            return false;
        int model = 0;
        session->Commands().IdentifyController(model);
        device.SetConnectedModel(model);
        return true;
    }
    // Returns 0 when the port cannot report its rate, because `rate` starts at 0.
    int LocalRate()
    {
        int rate = 0;
        session->Comm().GetBaudRate(rate);
        return rate;
    }
    // Looks for an exact match among the panel's logged frames. `ClearLog` before a job limits the
    // search to that job's frames.
    bool Sent(const QByteArray &frame)
    {
        for (const QByteArray &f : panel.Frames())
            if (f == frame)
                return true;
        return false;
    }
};

// The explicit length of 8 keeps the embedded zero bytes, which the `const char*` constructor
// would stop at.
const QByteArray kHighRate("\xAA" "IB\x00\x00\x03\x84\x00", 8);

// The bytes follow i*7 modulo 256; for example, index 40 gives 280 − 256 = 24. The four-character
// marker goes at both ends, without its terminator. Offset 12 gets the value 0x90000000 + length −
// 4, little-endian. For 3000 that value is 0x90000BB4, stored as B4 0B 00 90.
std::vector<uint8_t> Image(uint32_t length)
{
    std::vector<uint8_t> image(length);
    for (uint32_t i = 0; i < length; ++i)
        image[i] = uint8_t(i * 7);
    std::copy_n("lpvy", 4, image.begin());
    std::copy_n("lpvy", 4, image.end() - 4);
    const uint32_t end = 0x90000000u + length - 4;
    for (int i = 0; i < 4; ++i)
        image[size_t(12 + i)] = uint8_t(end >> (8 * i));
    return image;
}

} // namespace

TEST(SerialRates, WriteAndReadBack)
{
    // `high` says whether the high-rate frame must appear during the write, and `block` is the
    // block size the jobs must choose. In the cases, only `ignoreCts` drops it from 256 to 64.
    struct Case {
        const char *firmware;
        bool noHighSpeed, ignoreCts;
        bool high;
        uint32_t block;
    } cases[] = {
        {"1.08", false, false, true, 256},
        {"1.07", false, false, false, 256},
        {"1.10", false, false, true, 256}, // numbers, not texts: 10 is above 8
        {"x.10", false, false, false, 256}, // a version that does not read is no newer one
        {"4.70", true, false, false, 256},
        {"4.70", false, true, true, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.firmware) + (c.noHighSpeed ? " NoHighSpeed" : "") + (c.ignoreCts ? " IgnoreCTS" : ""));
        SerialRig rig(c.firmware, c.noHighSpeed, c.ignoreCts);
        ASSERT_TRUE(rig.line.ok());
        ASSERT_TRUE(rig.Connect());
        // Every case starts at 115200, so the check after the write shows the rate was restored
        // and did not merely stay unchanged.
        ASSERT_EQ(rig.LocalRate(), 115200);
        const std::vector<uint8_t> image = Image(3000);
        rig.jobs->PrepareImage(image.data(), uint32_t(image.size()));
        EXPECT_EQ(rig.jobs->BlockSize(), c.block);
        rig.panel.ClearLog();
        ASSERT_TRUE(rig.jobs->WriteProject(0, false));
        ASSERT_TRUE(PumpUntil([&] { return !rig.done.empty(); }));
        EXPECT_TRUE(rig.done.back().second) << rig.ui.texts.join("|").toStdString();
        EXPECT_EQ(rig.Sent(kHighRate), c.high);
        EXPECT_EQ(rig.LocalRate(), 115200);
        const std::vector<uint8_t> flash = rig.panel.FlashCopy();
        // Only the image's length is compared, starting at flash offset 0.
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));

        if (c.high) {
            // A read-back stays at the normal rate.
            ASSERT_TRUE(PumpUntil([&] { return rig.session->Commands().SendNop() == go_ack; }));
            rig.panel.ClearLog();
            ASSERT_TRUE(rig.jobs->ReadProject());
            // Two entries: the write's and the read-back's.
            ASSERT_TRUE(PumpUntil([&] { return rig.done.size() == 2; }));
            EXPECT_TRUE(rig.done.back().second) << rig.ui.texts.join("|").toStdString();
            EXPECT_FALSE(rig.Sent(kHighRate));
        }
    }
}

// The boxes of the rate switch on a real line, and the way back.
TEST(SerialRates, RateSwitchFailures)
{
    {
        // The port cannot tell its rate: it has been closed under the job.
        SerialRig rig("4.70", false, false);
        ASSERT_TRUE(rig.line.ok());
        ASSERT_TRUE(rig.Connect());
        // Closing the port makes the rate query fail before anything is sent. The test expects
        // exactly one box with the hand icon.
        rig.session->Comm().Close();
        EXPECT_FALSE(rig.jobs->RaiseBaudRate(false));
        ASSERT_EQ(rig.ui.texts.size(), 1);
        EXPECT_EQ(rig.ui.texts[0].toStdString(), "Data transfer error\fFailed to get current baud rate.");
        EXPECT_EQ(rig.ui.lastFlags, unsigned(MB_ICONHAND));
    }
    {
        // The panel refuses the high rate.
        SerialRig rig("4.70", false, false);
        ASSERT_TRUE(rig.line.ok());
        ASSERT_TRUE(rig.Connect());
        rig.jobs->ReadVersions(); // the high rate needs firmware 1.08
        // The panel answers IB frames with a Nack, so the rate switch is refused.
        rig.panel.InjectFaultFor("IB", Fault::Nack, 5);
        EXPECT_FALSE(rig.jobs->RaiseBaudRate(false));
        ASSERT_EQ(rig.ui.texts.size(), 1);
        EXPECT_EQ(rig.ui.texts[0].toStdString(), "Data transfer error\fFailed to set current baud rate.");
    }
    {
        // Without the high rate, a line at another rate goes to 115200; the
        // panel refuses that too.
        SerialRig rig("4.70", true, false);
        ASSERT_TRUE(rig.line.ok());
        ASSERT_TRUE(rig.Connect());
        // Putting the line at 57600 forces the job to send a switch to 115200, which the injected
        // Nack then refuses.
        ASSERT_TRUE(rig.session->Comm().SetBaudRate(57600));
        rig.panel.InjectFaultFor("IB", Fault::Nack, 5);
        EXPECT_FALSE(rig.jobs->RaiseBaudRate(false));
        ASSERT_EQ(rig.ui.texts.size(), 1);
        EXPECT_EQ(rig.ui.texts[0].toStdString(), "Data transfer error\fFailed to set baud rate.");
    }
    {
        // Back from the high rate: a panel that refuses gives false and no
        // box; locally only, the port alone goes back.
        SerialRig rig("4.70", false, false);
        ASSERT_TRUE(rig.line.ok());
        ASSERT_TRUE(rig.Connect());
        rig.jobs->ReadVersions();
        ASSERT_TRUE(rig.jobs->RaiseBaudRate(false));
        // The raised local rate is 230400.
        ASSERT_EQ(rig.LocalRate(), 230400);
        rig.panel.InjectFaultFor("IB", Fault::Nack, 5);
        EXPECT_FALSE(rig.jobs->RestoreBaudRate(false));
        EXPECT_TRUE(rig.ui.texts.isEmpty()) << rig.ui.texts.join("|").toStdString();
        rig.panel.ClearLog();
        // With `true`, only the local port goes back. The cleared log stays empty, showing no
        // frame went to the panel.
        EXPECT_TRUE(rig.jobs->RestoreBaudRate(true));
        EXPECT_EQ(rig.LocalRate(), 115200);
        EXPECT_TRUE(rig.panel.Frames().isEmpty());
        // Nothing to restore: true at once.
        EXPECT_TRUE(rig.jobs->RestoreBaudRate(false));
        EXPECT_TRUE(rig.panel.Frames().isEmpty());
    }
    {
        // A port closed under the job cannot tell its rate: false, no box.
        SerialRig rig("4.70", false, false);
        ASSERT_TRUE(rig.line.ok());
        ASSERT_TRUE(rig.Connect());
        rig.jobs->ReadVersions();
        ASSERT_TRUE(rig.jobs->RaiseBaudRate(false));
        // The port is closed after the raise, so the restore cannot read the current rate.
        rig.session->Comm().Close();
        EXPECT_FALSE(rig.jobs->RestoreBaudRate(false));
        EXPECT_TRUE(rig.ui.texts.isEmpty()) << rig.ui.texts.join("|").toStdString();
    }
}
