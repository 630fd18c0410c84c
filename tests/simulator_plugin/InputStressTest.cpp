// The plug-in object with its real threads under load: commands that change
// outputs and relays race the blink and the one-shots, and afterwards the
// host has seen exactly the firmware's state.
#include "simulator_plugin/host/PluginObject.h"
#include "SimHostSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Keeps what the host would show; every callback is checked to arrive on
// one thread, the firmware's.
class TWatchingApp final : public simtest::TQuietApp {
public:
    void CommandDataToHost(const char *data, unsigned count) override
    {
        Thread();
        std::lock_guard<std::mutex> lock(mutex);
        received.insert(received.end(), data, data + count);
    }
    void SetOutputs(uint32_t levels, uint32_t mask) override
    {
        Thread();
        outputs = levels & mask;
        ++outputCalls;
    }
    void SetPwmMode(uint8_t channel, bool running) override
    {
        Thread();
        if (channel < 2)
            pwmRunning[channel] = running;
    }
    void SetPwmLevel(uint8_t channel, bool high) override
    {
        Thread();
        if (channel < 2)
            pwmLevel[channel] = high;
    }
    size_t Received()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return received.size();
    }
    std::vector<uint8_t> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<uint8_t> out;
        out.swap(received);
        return out;
    }

    std::atomic<int> foreignThreadCalls{0};
    uint32_t outputs = 0;
    int outputCalls = 0;
    bool pwmRunning[2] = {};
    bool pwmLevel[2] = {};

private:
    void Thread()
    {
        const std::thread::id self = std::this_thread::get_id();
        std::thread::id expected{};
        if (!owner.compare_exchange_strong(expected, self) && expected != self)
            foreignThreadCalls.fetch_add(1);
    }
    std::atomic<std::thread::id> owner{};
    std::mutex mutex;
    std::vector<uint8_t> received;
};

using simtest::TStressMemories;
using simtest::WaitFor;

} // namespace

TEST(InputStress, OutputAndRelayCommandsRaceTheBlinkAndTheOneShots)
{
    TStressMemories memories("stress");
    ASSERT_TRUE(memories.ok);
    simfw::TPluginObject plugin(simfw::kModelQKM7550, &memories.names);
    ASSERT_TRUE(plugin.IsMapped());
    TWatchingApp app;
    plugin.SetAppInterface(&app);
    plugin.SetPanelConfig(143, 0xFEBF, 800, 480);
    ASSERT_TRUE(plugin.Start());
    ASSERT_TRUE(simtest::WaitForFirstAnswer(plugin, [&] { app.Take(); }, [&] { return app.Received(); }));

    // Every command gets exactly one answer byte (0x06 or 0x15): send the
    // next one when the answer of the last has come.
    std::mt19937 random(12345);
    auto send = [&](std::vector<uint8_t> frame) {
        const size_t before = app.Received();
        ASSERT_TRUE(plugin.SendCommandData(reinterpret_cast<const char *>(frame.data()), int(frame.size()), 1000));
        ASSERT_TRUE(WaitFor([&] { return app.Received() > before; }));
    };
    for (int i = 0; i < 1500 && !testing::Test::HasFatalFailure(); ++i) {
        switch (random() % 5) {
        case 0:
        case 1:
            send({0xAA, 'I', 'L', 'S', uint8_t(random() % 16), uint8_t(random() % 3)});
            break;
        case 2:
            send({0xAA, 'I', 'L', 'F', uint8_t(1 + random() % 3)});
            break;
        case 3:
            send({0xAA, 'I', 'R', uint8_t(random() % 2), uint8_t(random() % 3)});
            break;
        default:
            send({0xAA, 'I', 'r', uint8_t(random() % 2), uint8_t(random() % 3), 0x00, uint8_t(1 + random() % 4)});
            break;
        }
    }
    // A last state that nothing changes afterwards: no blink, no one-shot.
    send({0xAA, 'I', 'L', 's', 0x12, 0x34, 0x00, 0x00});
    send({0xAA, 'I', 'R', 0, 2});
    send({0xAA, 'I', 'R', 1, 1});
    const std::vector<uint8_t> answers = app.Take();
    for (uint8_t byte : answers)
        EXPECT_TRUE(byte == 0x06 || byte == 0x15) << int(byte);
    plugin.Stop();

    simfw::TPortIo &ports = plugin.Firmware().Ports();
    EXPECT_EQ(app.outputs, uint32_t(ports.LevelsSent() & ports.ConfiguredOutputs()));
    EXPECT_EQ(app.outputs, 0x1234u & 0x7FFF);
    EXPECT_GT(app.outputCalls, 100);
    EXPECT_EQ(ports.RelayMode(0), 2);
    EXPECT_TRUE(app.pwmRunning[0]);
    EXPECT_EQ(ports.RelayMode(1), 1);
    EXPECT_FALSE(app.pwmRunning[1]);
    EXPECT_TRUE(app.pwmLevel[1]);
    EXPECT_EQ(app.foreignThreadCalls.load(), 0);
}
