// Decoding a legacy flash font of 65,535 characters of 16 x 16 pixels with
// the keep-alive hook installed (target: under 300 ms), and sorting as many
// characters by code.
// Run: build/bench/bench_legacy_font_decode
#include "project/EEProm.h"

#include "foundation/UserInteraction.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <random>

namespace {

// The hook as the user interface installs it: pending events except user
// input, at most every 16 ms, on the GUI thread only.
class ThrottledKeepAlive : public IUserInteraction {
public:
    // Installs itself as the hook and keeps the one it replaced, which the destructor restores, so
    // the hook lasts exactly as long as the object.
    ThrottledKeepAlive()
    {
        previous_ = SetUserInteraction(this);
        timer_.start();
    }
    ~ThrottledKeepAlive() override { SetUserInteraction(previous_); }
    // Answers every message box with IDOK without showing anything; AskPassword likewise always
    // declines.
    int MsgBox(const QString &, unsigned, const QString &, const QString &, const QString &, const QString &,
               const QString &) override
    {
        return IDOK;
    }
    bool AskPassword(const QString &, QString &) override { return false; }
    void ShowBusy(const QString &) override {}
    void ShowBusyDelayed(const QString &, int) override {}
    void HideBusy() override {}
    void KeepAlive() override
    {
        // Pumps events at most once per 16 ms: calls sooner return at once, and the timer restarts
        // after each pump.
        if (timer_.elapsed() < 16)
            return;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        timer_.restart();
    }

private:
    QElapsedTimer timer_;
    IUserInteraction *previous_ = nullptr;
};

font_qkt52xx_t LargeLegacyFont()
{
    // Codes 1 to 65535 at 16 x 16 pixels take 2 bytes per row, 32 per character, 2,097,120 bytes
    // in all.
    font_qkt52xx_t f;
    f.header.set_first_char(1);
    f.header.set_last_char(65535);
    f.header.set_width(16);
    f.header.set_height(16);
    f.bitmap.resize(size_t(65535) * 16 * 2);
    // A linear congruential generator with a fixed seed gives every run the same bitmap, each byte
    // taken from the state's top 8 bits.
    uint32_t seed = 1;
    for (uint8_t &b : f.bitmap) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return f;
}

void DecodeLegacyFont(benchmark::State &state)
{
    ThrottledKeepAlive hook;
    const font_qkt52xx_t legacy = LargeLegacyFont();
    for (auto _ : state) {
        unifont_t font;
        TEEProm::FlashFontToUnifont(font, legacy);
        benchmark::DoNotOptimize(font.chars.data());
    }
}
BENCHMARK(DecodeLegacyFont)->Unit(benchmark::kMillisecond);

void SortCharsOfALargeFont(benchmark::State &state)
{
    ThrottledKeepAlive hook;
    unifont_t shuffled;
    shuffled.chars.resize(65535);
    // Codes 1 to 65535 with 32 data bytes each; the fixed seed 7 makes the shuffle identical on
    // every run.
    for (size_t i = 0; i < shuffled.chars.size(); ++i) {
        shuffled.chars[i].code = uint16_t(i + 1);
        shuffled.chars[i].width = 16;
        shuffled.chars[i].data.assign(32, uint8_t(i));
    }
    std::shuffle(shuffled.chars.begin(), shuffled.chars.end(), std::mt19937(7));
    for (auto _ : state) {
        // Copying stays out of the timing, and each iteration sorts a fresh shuffled copy, since
        // sorting shuffled itself would leave later iterations already sorted.
        state.PauseTiming();
        unifont_t font = shuffled;
        state.ResumeTiming();
        TEEProm::SortChars(font);
        benchmark::DoNotOptimize(font.chars.data());
    }
}
BENCHMARK(SortCharsOfALargeFont)->Unit(benchmark::kMillisecond);

} // namespace
