// Shapes of the firmware beside QPainter drawing the same shape into a
// QImage of the same size (Format_RGB16) in the same run: a kind-4
// gradient fill of 1280 x 800 against fillRect with a QLinearGradient, a
// blended disc of radius 400 against drawEllipse with a translucent brush
// (no antialiasing), and 1000 thick lines (pen 9) and 1000 rounded boxes.
// Aims: the fill and the disc within 2x of their references.
// Run: build/bench/bench_simulator_shapes
#include "tests/simulator_plugin/FirmwareFixture.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <memory>
#include <random>

namespace {

using simtest::Bytes;

// Every benchmark gets its own freshly booted core, sized to the width and height it is given.
std::unique_ptr<simtest::TFirmwareRig> MakeRig(int width, int height)
{
    auto rig = std::make_unique<simtest::TFirmwareRig>();
    rig->Boot(143, 0xFEBF, uint16_t(width), uint16_t(height));
    return rig;
}

// The bytes are parsed one by one, and Pump runs once after the last. The drawing they cause is
// therefore counted in the same call.
void Feed(simtest::TFirmwareRig &rig, const Bytes &bytes)
{
    for (uint8_t b : bytes)
        rig.firmware.ParseCommandByte(b);
    rig.Pump();
}

void BM_GradientFill(benchmark::State &state)
{
    auto rig = MakeRig(1280, 800);
    // The gradient is set once, before timing, from 0x102030 to 0xF0E0D0, the same colours as the
    // reference. Only the fill command is timed.
    Feed(*rig, Bytes{0xAA, 'A', 'P', 'G', 4, 0, 0, 0x10, 0x20, 0x30, 0xF0, 0xE0, 0xD0});
    for (auto _ : state)
        Feed(*rig, Bytes{0xAA, 'D', 'F'});
}
BENCHMARK(BM_GradientFill)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GradientFillReference(benchmark::State &state)
{
    QImage image(1280, 800, QImage::Format_RGB16);
    // The gradient runs left to right across the full width. A painter is made in every round, so
    // its start and end are timed too.
    QLinearGradient gradient(0, 0, 1280, 0);
    gradient.setColorAt(0, QColor(0x10, 0x20, 0x30));
    gradient.setColorAt(1, QColor(0xF0, 0xE0, 0xD0));
    for (auto _ : state) {
        QPainter painter(&image);
        painter.fillRect(image.rect(), gradient);
    }
}
BENCHMARK(BM_GradientFillReference)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BlendedDisc(benchmark::State &state)
{
    auto rig = MakeRig(1280, 800);
    // The alpha byte 0x80 matches the reference brush's 128. The cursor bytes 0x0280 and 0x0190
    // put the centre at 640, 400.
    Feed(*rig, Bytes{0xAA, 'A', 'A', 'A', 0x80, 0xAA, 'C', 'K', 0x02, 0x80, 0x01, 0x90});
    for (auto _ : state)
        Feed(*rig, Bytes{0xAA, 'D', 'c', 0x58, 0x01, 0x90});
}
BENCHMARK(BM_BlendedDisc)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BlendedDiscReference(benchmark::State &state)
{
    QImage image(1280, 800, QImage::Format_RGB16);
    // The image is filled white once, so the translucent brush blends over a known background.
    image.fill(Qt::white);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 128));
        painter.drawEllipse(QPoint(640, 400), 400, 400);
    }
}
BENCHMARK(BM_BlendedDiscReference)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The value goes out high byte first: Word(640) gives {0x02, 0x80}.
Bytes Word(int v) { return Bytes{uint8_t(v >> 8), uint8_t(v)}; }

void BM_ThickLines(benchmark::State &state)
{
    auto rig = MakeRig(1280, 800);
    Feed(*rig, Bytes{0xAA, 'A', 'L', 'T', 9});
    // This uses seed 1, the same seed as the reference.
    std::mt19937 random(1);
    Bytes all;
    for (int i = 0; i < 1000; ++i) {
        const Bytes k = simtest::Cat(simtest::Cat(Bytes{0xAA, 'C', 'K'}, Word(int(random() % 1280))), Word(int(random() % 800)));
        const Bytes l = simtest::Cat(simtest::Cat(Bytes{0xAA, 'D', 'L'}, Word(int(random() % 1280))), Word(int(random() % 800)));
        // Each pair is a 7-byte cursor command and a 7-byte line command. The buffer therefore
        // holds 14000 bytes, all built before timing.
        all = simtest::Cat(simtest::Cat(all, k), l);
    }
    for (auto _ : state)
        Feed(*rig, all);
}
BENCHMARK(BM_ThickLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThickLinesReference(benchmark::State &state)
{
    QImage image(1280, 800, QImage::Format_RGB16);
    std::mt19937 random(1);
    std::vector<QLine> lines;
    for (int i = 0; i < 1000; ++i)
        lines.emplace_back(int(random() % 1280), int(random() % 800), int(random() % 1280), int(random() % 800));
    for (auto _ : state) {
        QPainter painter(&image);
        // The pen is 9 wide with round caps.
        painter.setPen(QPen(Qt::black, 9, Qt::SolidLine, Qt::RoundCap));
        painter.drawLines(lines.data(), int(lines.size()));
    }
}
BENCHMARK(BM_ThickLinesReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RoundedBoxes(benchmark::State &state)
{
    auto rig = MakeRig(1280, 800);
    std::mt19937 random(2);
    Bytes all;
    for (int i = 0; i < 1000; ++i) {
        // With x below 1000, width at most 219, y below 600 and height at most 169, every box ends
        // by 1218, 768. That keeps each box inside the 1280 x 800 screen.
        const int x = int(random() % 1000), y = int(random() % 600);
        all = simtest::Cat(all, simtest::Cat(simtest::Cat(Bytes{0xAA, 'C', 'K'}, Word(x)), Word(y)));
        all = simtest::Cat(all, simtest::Cat(simtest::Cat(Bytes{0xAA, 'D', 'R', 0x29}, Word(20 + int(random() % 200))),
                                             Word(20 + int(random() % 150))));
    }
    for (auto _ : state)
        Feed(*rig, all);
}
BENCHMARK(BM_RoundedBoxes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RoundedBoxesReference(benchmark::State &state)
{
    QImage image(1280, 800, QImage::Format_RGB16);
    std::mt19937 random(2);
    std::vector<QRect> boxes;
    // This uses seed 2 with the same ranges as the firmware case.
    for (int i = 0; i < 1000; ++i) {
        const int x = int(random() % 1000), y = int(random() % 600);
        boxes.emplace_back(x, y, 20 + int(random() % 200), 20 + int(random() % 150));
    }
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::black);
        for (const QRect &box : boxes)
            painter.drawRoundedRect(box, 5, 5);
    }
}
BENCHMARK(BM_RoundedBoxesReference)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
