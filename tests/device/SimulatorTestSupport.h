#pragma once
// What the tests that talk to a real simulator plug-in share: a catalogue
// with the one panel they use, the wait for the firmware's start-up step,
// and a wait that keeps the event loop running.
#include "device/link/Comm.h"
#include "device/sim/Simulator.h"
#include "foundation/MyRegistry.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vylatest {

// Panel 1143: a QKM7550 with 800 x 480 pixels.
class TOnePanel final : public ISimPanelCatalogue {
public:
    std::optional<TSimPanelEntry> FindPanel(int id) const override
    {
        if (id != 1143)
            return std::nullopt;
        return TSimPanelEntry{55, 800, 480, 3, 0x0040};
    }
};

// Sends "'" until the firmware's start-up step has passed. Under load the
// acknowledges of earlier tries can still be on their way: it waits until
// the line stays quiet, so that none of them is taken for the first byte
// of the next reply.
inline bool WaitSimulatorReady(TComm &comm)
{
    for (int i = 0; i < 100; ++i) {
        comm.Purge();
        const uint8_t nop[2] = {0xAA, 0x27};
        comm.Write(nop, 2);
        uint8_t reply;
        if (comm.ReadTimeout(&reply, 1, 20) == 1 && reply == 0x06) {
            while (comm.ReadTimeout(&reply, 1, 150) == 1) {
            }
            return true;
        }
    }
    return false;
}

// Bytes spelt as numbers, and a command frame (0xAA, then the bytes).
inline std::vector<uint8_t> B(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}
inline std::vector<uint8_t> Frame(std::initializer_list<int> values)
{
    std::vector<uint8_t> out{0xAA};
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

// Exactly `length` bytes of reply, and the first byte after them if one
// comes: a reply that is too long shows as one byte too many.
inline std::vector<uint8_t> ReadReply(TComm &comm, size_t length, int timeoutMs = 2000)
{
    std::vector<uint8_t> reply(length);
    const int n = length ? comm.ReadTimeout(reply.data(), int(length), timeoutMs) : 0;
    reply.resize(n > 0 ? size_t(n) : 0);
    uint8_t extra;
    if (comm.ReadTimeout(&extra, 1, 30) > 0)
        reply.push_back(extra);
    return reply;
}

// Sends a request on a quiet line and reads its reply as ReadReply does.
inline std::vector<uint8_t> AskReply(TComm &comm, const std::vector<uint8_t> &request, size_t replyLength)
{
    comm.Purge();
    EXPECT_TRUE(comm.Write(request.data(), int(request.size())));
    return ReadReply(comm, replyLength);
}

// The error code a refused request leaves (asked with ?E); 0 when the
// request was not refused, 0xFFFF when ?E gave no proper answer.
inline uint16_t ErrorOfRequest(TComm &comm, const std::vector<uint8_t> &request)
{
    if (AskReply(comm, request, 1) != B({0x15}))
        return 0;
    const std::vector<uint8_t> reply = AskReply(comm, Frame({'?', 'E'}), 4);
    return reply.size() == 4 ? uint16_t(reply[1] << 8 | reply[2]) : 0xFFFF;
}

// Runs the event loop until the condition holds or the time is up.
inline bool PumpUntil(const std::function<bool()> &pred, int ms = 20000)
{
    for (int i = 0; i < ms / 5 && !pred(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return pred();
}

// A simulator on panel 1143 without touch and a primary channel open on
// it; the test writes an image and starts the firmware.
class SimulatorOnOnePanel : public ::testing::Test {
protected:
    SimulatorOnOnePanel()
    {
        TMyRegistry registry;
        registry.WriteInteger("Panel", 1143, "Simulator");
        registry.WriteInteger("Touch", 0, "Simulator");
        comm.OpenSimulator();
        simulator = std::make_unique<TSimulator>(ProgramDir() + "/SimDLLs", &catalogue);
    }
    ~SimulatorOnOnePanel() override { comm.Close(); }

    bool WaitReady() { return WaitSimulatorReady(comm); }

    TOnePanel catalogue;
    TComm comm;
    std::unique_ptr<TSimulator> simulator;
};

} // namespace vylatest
