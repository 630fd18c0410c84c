// Screen transfer and interactive sends on a real pseudo-terminal: chunk
// sizes without CTS, the 230400 step and its undoing, and whole sends.
#include "device/serial/Serial.h"
#include "device/session/DeviceComm.h"
#include "foundation/MyRegistry.h"
#include "tests/device/ScriptedController.h"
#include "tests/device/ScriptedDisplay.h"
#include "tests/device/serial/PtyLine.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QThread>

using namespace vylatest;

namespace {

// Runs the Qt event loop in 2 ms steps for ms/2 rounds or until pred holds, then checks pred once
// more so a success in the last step still counts.
bool Pump(const std::function<bool()> &pred, int ms = 60000)
{
    for (int i = 0; i < ms / 2 && !pred(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    return pred();
}

class ScreenTransferSerialTest : public ::testing::Test {
protected:
    // Starts from an empty settings file and points the preferences at the pty slave with port
    // type 2. It then builds a connected session with the scripted panel wired both ways: panel
    // output goes through WriteFar, and the pump feeds far-side bytes into panel.Receive.
    void Make(const QByteArray &firmware, int family, bool ignoreCts, bool noHighSpeed, int width, int height,
              bool colour = true)
    {
        ASSERT_TRUE(line.ok());
        QFile::remove(TMyRegistry::SettingsFolder() + "Config.ini");
        SetSerialBackendFactory(nullptr);
        TMyRegistry().WriteInteger("PortType", 2, "Preferences");
        TMyRegistry().WriteString("ComPortName", line.SlavePath(), "Preferences");
        TMyRegistry().WriteString("ExtraSerialPorts", line.SlavePath(), "ProgramOptions");
        panel.firmwareVersion = firmware;
        panel.display = std::make_shared<ScriptedDisplay>(width, height, colour);
        session = std::make_unique<TDeviceComm>();
        session->SetReady(true);
        session->SetIgnoreCts(ignoreCts);
        session->SetNoHighSpeed(noHighSpeed);
        session->OnTransferFinished = [this] { ++finished; };
        panel.wire = [this](const QByteArray &bytes) { line.WriteFar(bytes); };
        // The pump has to run before Connect so the panel can answer whatever Connect sends.
        line.StartPump([this](const QByteArray &bytes) {
            panel.Receive(session->Comm(), reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()));
        });
        ASSERT_TRUE(session->Connect(0, false));
        session->Commands().SetController(family, 38);
        // Clearing the log drops the connection traffic, so the tests see only the requests of
        // their own transfer.
        panel.ClearLog();
    }
    void TearDown() override
    {
        // Stopping the pump before the session is destroyed keeps its callback from calling into a
        // deleted session.
        line.StopPump();
        session.reset();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // A finished transfer has written its last request into the line; the
    // far side may not have read it yet. Waits until `count` requests with
    // the letters have arrived (the count itself is checked by the caller).
    bool Arrived(const QList<QByteArray> &letters, qsizetype count) const
    {
        return Pump([&] { return Requests(letters, 1).size() >= count; });
    }
    // The first `keep` bytes of the requests whose letters start with one
    // of the given, in hex.
    QStringList Requests(const QList<QByteArray> &letters, int keep) const
    {
        QStringList list;
        for (const QByteArray &f : panel.Frames())
            for (const QByteArray &l : letters)
                if (f.mid(1).startsWith(l)) {
                    list.append(QString::fromLatin1(f.left(keep).toHex(' ').toUpper()));
                    break;
                }
        return list;
    }

    PtyLine line;
    ScriptedController panel;
    AnsweringUserInteraction ui;
    std::unique_ptr<TDeviceComm> session;
    int finished = 0;
};

// Each pixel holds the raw RGB16 value x*37+y, cut to 16 bits, so neighbouring columns differ and
// a shifted byte shows up in a frame comparison.
QImage Gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB16);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<quint16 *>(image.scanLine(y))[x] = quint16(x * 37 + y);
    return image;
}

TEST_F(ScreenTransferSerialTest, WithoutCtsLinesGoInSmallChunksEachWithItsCursor)
{
    Make("4.10", 3, true, true, 320, 2);
    ASSERT_TRUE(session->SendPreviewToPanel(Gradient(300, 1), 320, 2, 5, 1, 0));
    ASSERT_TRUE(Pump([&] { return finished == 1; }));
    ASSERT_TRUE(Arrived({"CK", "DNw"}, 6));
    // Firmware 4.10: the 300 pixels at x=5 on row 1 go as 0x80 + 0x80 + 0x2C = 128 + 128 + 44.
    // Each chunk follows its own cursor, at x = 0x05, 0x85 (5+128) and 0x105 (5+256).
    EXPECT_EQ(Requests({"CK", "DNw"}, 7),
              QStringList({"AA 43 4B 00 05 00 01", "AA 44 4E 77 00 00 80", "AA 43 4B 00 85 00 01",
                           "AA 44 4E 77 00 00 80", "AA 43 4B 01 05 00 01", "AA 44 4E 77 00 00 2C"}));
    // The first session is torn down in place so Make can build a second one in the same test;
    // finished is reset so the next wait counts only the new transfer.
    line.StopPump();
    session.reset();
    panel.display.reset();
    finished = 0;

    Make("4.09", 3, true, true, 320, 2);
    ASSERT_TRUE(session->SendPreviewToPanel(Gradient(300, 1), 320, 2, 5, 1, 0));
    ASSERT_TRUE(Pump([&] { return finished == 1; }));
    ASSERT_TRUE(Arrived({"DNW"}, 10));
    ASSERT_TRUE(Arrived({"CK"}, 10));
    const QStringList raw = Requests({"DNW"}, 6);
    ASSERT_EQ(raw.size(), 10);
    // Firmware 4.09 uses 32-pixel chunks: nine of 0x20 plus a last one of 0x0C gives 288 + 12 =
    // 300. The second cursor, 0x25, is 5+32.
    EXPECT_EQ(raw[0], "AA 44 4E 57 00 20");
    EXPECT_EQ(raw[9], "AA 44 4E 57 00 0C");
    const QStringList cursors = Requests({"CK"}, 7);
    ASSERT_EQ(cursors.size(), 10);
    EXPECT_EQ(cursors[1], "AA 43 4B 00 25 00 01");
    const auto frame = panel.display->Frame();
    const QImage picture = Gradient(300, 1);
    for (int x = 0; x < 300; ++x)
        ASSERT_EQ(frame[size_t(320 + 5 + x)], reinterpret_cast<const quint16 *>(picture.constScanLine(0))[x]) << x;
    EXPECT_TRUE(ui.texts.isEmpty()) << ui.texts.join("|").toStdString();
}

TEST_F(ScreenTransferSerialTest, MonochromePagesWithoutCtsIn64ByteChunks)
{
    Make("3.00", 2, true, true, 100, 8, false);
    QImage picture(100, 8, QImage::Format_RGB32);
    picture.fill(Qt::black);
    ASSERT_TRUE(session->SendPreviewToPanel(picture, 100, 8, 0, 0, 0xFFFFFF));
    ASSERT_TRUE(Pump([&] { return finished == 1; }));
    ASSERT_TRUE(Arrived({"DwN"}, 2));
    // The 100 bytes of the single 8-row page go as 0x40 + 0x24, that is 64 + 36.
    EXPECT_EQ(Requests({"DwN"}, 8), QStringList({"AA 44 77 4E 00 40 FF FF", "AA 44 77 4E 00 24 FF FF"}));
}

TEST_F(ScreenTransferSerialTest, TheHighRateIsTakenAndGivenBack)
{
    // The two frames differ only in their rate bytes. A raised case expects each exactly once,
    // with the high one first; the other cases expect neither.
    const QByteArray high("\xAA" "IB\x00\x00\x03\x84\x00", 8);
    const QByteArray normal("\xAA" "IB\x00\x00\x01\xC2\x00", 8);
    struct Case {
        const char *firmware;
        bool noHighSpeed;
        bool raised;
    } cases[] = {{"1.08", false, true}, {"1.07", false, false}, {"1.08", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.firmware);
        SCOPED_TRACE(c.noHighSpeed);
        finished = 0;
        Make(c.firmware, 3, false, c.noHighSpeed, 8, 2);
        ASSERT_TRUE(session->SendPreviewToPanel(Gradient(4, 2), 8, 2, 0, 0, 0));
        ASSERT_TRUE(Pump([&] { return finished == 1; }));
        const QList<QByteArray> frames = panel.Frames();
        EXPECT_EQ(frames.count(high), c.raised ? 1 : 0);
        EXPECT_EQ(frames.count(normal), c.raised ? 1 : 0);
        if (c.raised) {
            EXPECT_LT(frames.indexOf(high), frames.indexOf(normal));
        }
        EXPECT_TRUE(ui.texts.isEmpty()) << ui.texts.join("|").toStdString();
        line.StopPump();
        session.reset();
    }
}

TEST_F(ScreenTransferSerialTest, AFailedRateStepResumesTheAnimationsBeforeItsBox)
{
    Make("4.10", 3, false, false, 8, 2);
    // With the rate step refused, the screenshot must fail, the display's animation log must show
    // exactly these two events in this order, and exactly one error box must appear.
    panel.display->refuseBaudRate = true;
    QImage picture(8, 2, QImage::Format_RGB32);
    EXPECT_FALSE(session->ReadScreenshot(picture, 8, 2));
    EXPECT_EQ(panel.display->AnimationLog(), "sr");
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_EQ(ui.texts[0], "Error reading screenshot\fEncountered data transfer error while reading.");
}

TEST_F(ScreenTransferSerialTest, CommandsAndMacroCallsOnTheLine)
{
    Make("4.10", 3, false, true, 8, 2);
    // A new connection brings the line into step with two no-operation
    // bytes a moment later; they are not part of what is checked below.
    ASSERT_TRUE(Pump([&] { return panel.Writes().join().count(QByteArray("\xAA\x27", 2)) >= 2; }));
    ASSERT_TRUE(session->CallMacro(0xAA01));
    ASSERT_TRUE(Pump([&] { return !session->JobRunning(); }));
    // The result is ignored here; the expectation on the next line reports it.
    Pump([&] { return panel.Writes().contains(QByteArray("\xAA\x4F\x45\xAA\xAA\x01", 6)); });
    EXPECT_TRUE(panel.Writes().contains(QByteArray("\xAA\x4F\x45\xAA\xAA\x01", 6)));

    // 70000 bytes that begin with 0xAA; the bytes are later compared one by one so that a failure
    // names the first position that differs.
    QByteArray big(70000, 'q');
    big[0] = char(0xAA);
    panel.ClearLog();
    ASSERT_TRUE(session->SendCommands(big, true));
    ASSERT_TRUE(Pump([&] { return !session->JobRunning(); }));
    Pump([&] {
        qsizetype n = 0;
        for (const QByteArray &w : panel.Writes())
            n += w.size();
        return n >= big.size();
    });
    const QByteArray got = panel.Writes().join();
    EXPECT_EQ(got.size(), big.size()) << got.right(12).toHex(' ').toStdString();
    qsizetype at = 0;
    // at stops at the first mismatch or at the shorter length, so it equals big.size() only when
    // every byte matched and nothing went missing.
    while (at < got.size() && at < big.size() && got[at] == big[at])
        ++at;
    EXPECT_EQ(at, big.size()) << "first difference at byte " << at << ": "
                              << got.mid(at > 8 ? at - 8 : 0, 24).toHex(' ').toStdString();
}

// Closing the program while a send waits for a panel that has gone quiet:
// the session stops the request and waits for it before its link goes away.
TEST_F(ScreenTransferSerialTest, ASessionClosedDuringASendStopsTheSendFirst)
{
    Make("4.10", 3, false, true, 8, 2);
    // With the pump stopped nobody reads the far side, so the send cannot finish and is still
    // running when the session is destroyed; the test passes if reset returns.
    line.StopPump();
    QByteArray big(70000, 'q');
    big[0] = char(0xAA);
    ASSERT_TRUE(session->SendCommands(big, true));
    ASSERT_TRUE(session->JobRunning());
    session.reset();
    SUCCEED();
}

} // namespace
