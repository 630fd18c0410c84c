// The host's screen transfer against the real QKM7550 plug-in: a picture
// sent as coded lines (firmware "5.70") is on the simulated display, and the
// screenshot job reads it back equal.
#include "tests/device/SimulatorTestSupport.h"
#include "device/session/DeviceComm.h"
#include "device/sim/Simulator.h"
#include "foundation/MyRegistry.h"
#include "graphics/preview/PreviewFrame.h"
#include "device/session/SessionPreviewPanel.h"
#include "graphics/preview/SizeMenu.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QThread>

#include <memory>

using namespace vylatest;

namespace {

// Runs, literal stretches, lines equal to the one above and busy noise.
QImage TestPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB16);
    uint32_t s = 12345;
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<quint16 *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            s = s * 1103515245u + 12345u;
            uint16_t v = uint16_t((x / 9) * 0x0841 + (y / 4) * 0x2000);
            if (y % 7 == 3 || (s >> 16) % 6 == 0)
                v = uint16_t(s >> 8);
            line[x] = v;
        }
        if (y % 5 == 4)
            std::memcpy(line, image.scanLine(y - 1), size_t(w) * 2);
    }
    return image;
}

// The device session on the real QKM7550 plug-in (panel 1143), its
// firmware started and answering.
class SimulatorScreenTransfer : public ::testing::Test {
protected:
    SimulatorScreenTransfer()
    {
        TMyRegistry registry;
        registry.WriteInteger("Panel", 1143, "Simulator");
        registry.WriteInteger("Touch", 0, "Simulator");
        session.SetReady(true);
    }
    void SetUp() override
    {
        simulator = std::make_unique<TSimulator>(ProgramDir() + "/SimDLLs", &catalogue);
        session.SetPortType(pk_simulator);
        ASSERT_TRUE(session.Comm().OpenSimulator());
        simulator->SetActive(true);
        ASSERT_TRUE(simulator->StartFirmware());
        ASSERT_TRUE(PumpUntil([&] { return session.Commands().SendNop() == go_ack; }));
        session.Commands().SetController(4, 55);
    }
    void TearDown() override { session.Comm().Close(); }

    AnsweringUserInteraction ui;
    TOnePanel catalogue;
    TDevice device;
    TEEProm project{device, true};
    TDeviceComm session{&project};
    std::unique_ptr<TSimulator> simulator;
};

TEST_F(SimulatorScreenTransfer, CodedLinesInAndAScreenshotOut)
{
    ASSERT_EQ(session.Commands().GetFirmwareVersion().toStdString(), "5.70");

    const int w = 320, h = 60;
    const QImage picture = TestPicture(w, h);
    for (int row = 0; row < h; ++row)
        ASSERT_TRUE(session.SendScreenLine(picture, row, w, 0, row)) << row;

    QImage shot(w, h, QImage::Format_RGB32);
    int finished = 0;
    session.OnTransferFinished = [&] { ++finished; };
    ASSERT_TRUE(session.ReadScreenshot(shot, w, h));
    ASSERT_TRUE(PumpUntil([&] { return finished > 0; }));
    const QImage back = shot.convertToFormat(QImage::Format_RGB16);
    int differences = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            differences += back.pixel(x, y) != picture.pixel(x, y);
    EXPECT_EQ(differences, 0);
}

// The Device page's picture send: inverse drawing left on by an earlier
// command is switched off (AI 0), the display cleared in the background
// colour, and the picture's coded lines land at their offset; the
// screenshot reads back the picture on the background.
TEST_F(SimulatorScreenTransfer, PreviewSentToThePanelReadsBackEqual)
{
    ASSERT_TRUE(session.Commands().SendAI(1));

    const int w = 300, h = 40, left = 17, top = 9;
    const QImage picture = TestPicture(w, h);
    int finished = 0;
    session.OnTransferFinished = [&] { ++finished; };
    ASSERT_TRUE(session.SendPreviewToPanel(picture, 800, 480, left, top, 0x00FF00));
    ASSERT_TRUE(PumpUntil([&] { return finished > 0 && !session.JobRunning(); }));

    const int sw = left + w + 8, sh = top + h + 6;
    QImage shot(sw, sh, QImage::Format_RGB32);
    ASSERT_TRUE(session.ReadScreenshot(shot, sw, sh));
    ASSERT_TRUE(PumpUntil([&] { return finished > 1; }));
    const QImage back = shot.convertToFormat(QImage::Format_RGB16);
    const QImage expected = picture.convertToFormat(QImage::Format_RGB16);
    int differences = 0;
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            const bool inside = x >= left && y >= top && x < left + w && y < top + h;
            const uint16_t want = inside ? reinterpret_cast<const quint16 *>(expected.constScanLine(y - top))[x - left]
                                         : uint16_t(0x07E0);
            const uint16_t got = reinterpret_cast<const quint16 *>(back.constScanLine(y))[x];
            if (got != want && differences++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << got << " instead of " << want;
        }
    EXPECT_EQ(differences, 0);
}

// The graphic preview's Send: the frame asks the panel for its screen (the
// preview size takes it: remembered "Yes"), sends its picture at its offset
// through the session, and the screenshot reads it back equal.
TEST_F(SimulatorScreenTransfer, PreviewFrameSendReadsBackEqual)
{
    TMyRegistry registry;
    registry.WriteInteger("AlwaysChangeDisplaySize", 1, "Messages");
    TSizeMenuF menu;
    TPreviewFrame frame;
    frame.SetMode(0);
    frame.LoadSettings();
    const std::unique_ptr<IPreviewPanel> panel = PreviewPanelOfSession(session);
    frame.SetPanel(panel.get());
    frame.SetCentered(false);
    const int w = 120, h = 30, left = 11, top = 6;
    frame.OwnImage() = TestPicture(w, h);
    frame.SetEmpty(false);
    frame.SetXPos(left);
    frame.SetYPos(top);
    frame.SelectBackgroundColor(0xFF0000); // blue in 0x00BBGGRR
    frame.color_graphic = true;
    int finished = 0;
    session.OnTransferFinished = [&] { ++finished; };
    frame.Send();
    ASSERT_TRUE(PumpUntil([&] { return finished > 0 && !session.JobRunning(); }));
    int width = 0, height = 0;
    ASSERT_TRUE(session.GetDisplaySize(width, height));
    EXPECT_EQ(frame.GetPreviewWidth(), width);
    EXPECT_EQ(frame.GetPreviewHeight(), height);

    const int sw = left + w + 4, sh = top + h + 4;
    QImage shot(sw, sh, QImage::Format_RGB32);
    ASSERT_TRUE(session.ReadScreenshot(shot, sw, sh));
    ASSERT_TRUE(PumpUntil([&] { return finished > 1; }));
    const QImage back = shot.convertToFormat(QImage::Format_RGB16);
    const QImage &expected = frame.OwnImage();
    int differences = 0;
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            const bool inside = x >= left && y >= top && x < left + w && y < top + h;
            const uint16_t want = inside ? reinterpret_cast<const quint16 *>(expected.constScanLine(y - top))[x - left]
                                         : uint16_t(0x001F);
            const uint16_t got = reinterpret_cast<const quint16 *>(back.constScanLine(y))[x];
            if (got != want && differences++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << got << " instead of " << want;
        }
    EXPECT_EQ(differences, 0);
}

} // namespace
