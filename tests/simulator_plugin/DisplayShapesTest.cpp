// Pens, lines, circles, ellipses, fills and gradients: exact goldens where
// the rules fix every pixel, properties where the rasteriser decides.
#include "FrameCompare.h"

#include "simulator_plugin/display/Pen.h"
#include "simulator_plugin/display/Shapes.h"
#include "simulator_plugin/firmware/Utilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>

using namespace simtest;
using simfw::TDisplayModel;
using simfw::TShapes;

namespace {

// Inked counts any pixel other than kWhite as drawn, and Golden starts from kWhite everywhere.
constexpr uint16_t kWhite = 0xFFFF;
// The ink the goldens expect when no foreground colour has been set.
constexpr uint16_t kInk = 0x0000;

// Boots a panel of the given size with the given model constants, clears it with DE and resets the
// app's records. Each test therefore starts from a blank frame.
struct TShapeRig : TFirmwareRig {
    explicit TShapeRig(int width = 64, int height = 40, const simfw::TModelConstants &model = simfw::kModelQKM7550)
        : TFirmwareRig(model)
    {
        Boot(143, 0xFEBF, uint16_t(width), uint16_t(height));
        // A fresh simulator shows the information screen: start blank.
        EXPECT_EQ(Send(Cmd("DE")), B({0x06}));
        app.Clear();
    }
    TDisplayModel &D() { return firmware.Display(); }
    // Same rule as in the screens tests: the result is 0 unless the reply is the single byte 0x15.
    uint16_t Error(const Bytes &command)
    {
        const Bytes reply = Send(command);
        return reply == B({0x15}) ? LastErrorViaQuery() : 0;
    }
    TFrame Frame() { return ReadFrame(*this); }
    // Logical pixels that differ from white.
    std::set<std::pair<int, int>> Inked()
    {
        // Coordinates are logical, so sets taken in different orientations can be compared
        // directly.
        const TFrame f = Frame();
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < f.LogicalHeight(); ++y)
            for (int x = 0; x < f.LogicalWidth(); ++x)
                if (f.At(x, y) != kWhite)
                    out.insert({x, y});
        return out;
    }
};

// Takes the current frame only for its size and orientation. It paints the frame white and sets
// the listed pixels to colour, giving a whole-frame golden.
TFrame Golden(TShapeRig &rig, const std::set<std::pair<int, int>> &pixels, uint16_t colour = kInk)
{
    TFrame golden = rig.Frame();
    std::fill(golden.pixels.begin(), golden.pixels.end(), kWhite);
    for (const auto &p : pixels)
        golden.At(p.first, p.second) = colour;
    return golden;
}

// Each row of a pixel set is one run.
bool OneSpanPerRow(const std::set<std::pair<int, int>> &pixels)
{
    std::map<int, std::vector<int>> rows;
    for (const auto &p : pixels)
        rows[p.second].push_back(p.first);
    for (auto &row : rows) {
        std::sort(row.second.begin(), row.second.end());
        // A set holds no duplicates, so a span equal to the count means the row has no gap. For
        // example, row {3, 4, 6} gives 6 - 3 + 1 = 4 against 3 pixels and fails.
        if (row.second.back() - row.second.front() + 1 != int(row.second.size()))
            return false;
    }
    return true;
}

// Projects the point onto segment a-b, and along receives the unclamped parameter: below 0 or
// above 1 means past an end. The distance is measured to the clamped foot, and a zero-length
// segment measures to a.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by, double *along = nullptr)
{
    const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0;
    if (along)
        *along = t;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

} // namespace

// -------------------------------------------------------------------- pen

TEST(DisplayPen, CommandsAndShapes)
{
    // Thickness 0 and 65 are refused with different codes, and the failed 65 leaves the accepted 5
    // in place. ALC and ALM both refuse 3.
    TShapeRig rig;
    EXPECT_EQ(rig.Error(Cmd("ALT", {0})), 1006);
    EXPECT_EQ(rig.Send(Cmd("ALT", {5})), B({0x06}));
    EXPECT_EQ(rig.Error(Cmd("ALT", {65})), 1005);
    EXPECT_EQ(rig.D().Attributes().penThickness, 5);
    EXPECT_EQ(rig.Error(Cmd("ALC", {3})), 1005);
    EXPECT_EQ(rig.Error(Cmd("ALM", {3})), 1005);

    using Rows = std::vector<std::pair<int, int>>;
    // For pens 3, 4 and 5 each row is (first column, length). For example, pen 4 rows are 2, 4, 4
    // and 2 wide, starting at columns 1, 0, 0 and 1.
    const std::map<int, Rows> expected = {
        {3, {{1, 1}, {0, 3}, {1, 1}}},
        {4, {{1, 2}, {0, 4}, {0, 4}, {1, 2}}},
        {5, {{1, 3}, {0, 5}, {0, 5}, {0, 5}, {1, 3}}},
    };
    for (const auto &e : expected) {
        const simfw::TPenShape &shape = simfw::PenShape(uint8_t(e.first));
        Rows rows;
        for (int j = 0; j < shape.rows; ++j)
            rows.emplace_back(shape.first[j], shape.length[j]);
        EXPECT_EQ(rows, e.second) << e.first;
    }
    // first * 2 + length == n centres every row, as in pen 5 row 0: 1 * 2 + 3 = 5. Left 0 and
    // right n - 1 mean the widest row spans the full pen.
    for (int n = 3; n <= 64; ++n) {
        const simfw::TPenShape &shape = simfw::PenShape(uint8_t(n));
        ASSERT_EQ(shape.rows, n);
        int left = 99, right = -1;
        for (int j = 0; j < n; ++j) {
            left = std::min(left, int(shape.first[j]));
            right = std::max(right, shape.first[j] + shape.length[j] - 1);
            // Symmetric about both axes.
            EXPECT_EQ(shape.first[j], shape.first[n - 1 - j]) << n;
            EXPECT_EQ(shape.length[j], shape.length[n - 1 - j]) << n;
            EXPECT_EQ(shape.first[j] * 2 + shape.length[j], n) << n << " row " << j;
        }
        EXPECT_EQ(left, 0);
        EXPECT_EQ(right, n - 1);
    }
    // 24 yields 5, so the result is not a plain floor. The largest input, 2 * 65535 squared, has a
    // root just under 92680.5 and yields 92680, and 2 to the 62 gives exactly 2 to the 31.
    EXPECT_EQ(simfw::IntegerSqrt64(uint64_t(65535) * 65535 * 2), 92680u);
    EXPECT_EQ(simfw::IntegerSqrt64(24), 5u);
    EXPECT_EQ(simfw::IntegerSqrt64(uint64_t(1) << 62), uint64_t(1) << 31);
}

// ------------------------------------------------------------------ lines

TEST(DisplayLines, PatternsThinAndDoubledLines)
{
    TShapeRig rig;
    // The inked columns fit pixel i of the line taking bit i mod 8 of 0xF0, low bit first. Bits
    // 4..7 are set, which gives columns 4..7, 12..15 and the end point 20.
    rig.Send(Cat(Cmd("ALS", {0xF0}), Cmd("CK", {W16(0), W16(10)})));
    EXPECT_EQ(rig.Send(Cmd("DL", {W16(20), W16(10)})), B({0x06}));
    std::set<std::pair<int, int>> expected;
    for (int x : {4, 5, 6, 7, 12, 13, 14, 15, 20})
        expected.insert({x, 10});
    EXPECT_TRUE(FramesEqual(Golden(rig, expected), rig.Frame(), "pattern-f0"));
    // DL leaves the cursor on its end point.
    EXPECT_EQ(rig.D().CursorX(), 20);
    EXPECT_EQ(rig.D().CursorY(), 10);

    TShapeRig two;
    // A 2-pixel pen on a horizontal line adds row 11 below the line, not row 9 above it.
    two.Send(Cat(Cmd("ALT", {2}), Cmd("CK", {W16(0), W16(10)})));
    two.Send(Cmd("DL", {W16(20), W16(10)}));
    expected.clear();
    for (int x = 0; x <= 20; ++x) {
        expected.insert({x, 10});
        expected.insert({x, 11});
    }
    EXPECT_TRUE(FramesEqual(Golden(two, expected), two.Frame(), "pen2-horizontal"));
    two.Send(Cmd("DE"));
    // Every inked pixel of this steep pen-2 line must have a horizontal neighbour. Pixel (9, 20),
    // beside the end point (8, 20), shows that the second column lies on the right.
    two.Send(Cat(Cmd("CK", {W16(5), W16(0)}), Cmd("DL", {W16(8), W16(20)})));
    for (const auto &p : two.Inked())
        EXPECT_TRUE(two.Inked().count({p.first - 1, p.second}) || two.Inked().count({p.first + 1, p.second}));
    EXPECT_EQ(two.Inked().count({9, 20}), 1u);

    // x 64 and y 40 are each one past the 64 x 40 panel, and the refused commands leave the cursor
    // at 20.
    EXPECT_EQ(rig.Error(Cmd("DL", {W16(64), W16(0)})), 1002);
    EXPECT_EQ(rig.Error(Cmd("DL", {W16(0), W16(40)})), 1003);
    EXPECT_EQ(rig.D().CursorX(), 20);
}

TEST(DisplayLines, OnePixelLinesInEveryOctantAndOrientation)
{
    // The seed is fixed. The four fixed lines cover horizontal, vertical and both diagonals.
    // Random coordinates stay in 0..39, so each line fits even where an orientation makes the
    // panel 40 wide.
    std::mt19937 random(11);
    std::vector<std::array<int, 4>> lines = {{0, 0, 39, 0}, {5, 3, 5, 35}, {2, 2, 30, 30}, {30, 2, 2, 30}};
    for (int i = 0; i < 24; ++i)
        lines.push_back({int(random() % 40), int(random() % 40), int(random() % 40), int(random() % 40)});
    std::vector<std::set<std::pair<int, int>>> reference(lines.size());
    for (int o = 0; o < 4; ++o) {
        for (size_t n = 0; n < lines.size(); ++n) {
            const auto &l = lines[n];
            TShapeRig rig(64, 40);
            rig.Send(Cmd("CO", {o}));
            rig.Send(Cat(Cmd("CK", {W16(l[0]), W16(l[1])}), Cmd("DL", {W16(l[2]), W16(l[3])})));
            const auto pixels = rig.Inked();
            // Orientation 0 sets the reference and is checked against the ideal line. Later
            // orientations, each on a fresh rig, must give the same logical pixels.
            if (o == 0) {
                reference[n] = pixels;
                const int dx = std::abs(l[2] - l[0]), dy = std::abs(l[3] - l[1]);
                // There is one pixel per step along the major axis, so the line from (2, 2) to
                // (30, 30) has 29 pixels.
                EXPECT_EQ(int(pixels.size()), std::max(dx, dy) + 1);
                EXPECT_TRUE(pixels.count({l[0], l[1]}) && pixels.count({l[2], l[3]}));
                for (const auto &p : pixels) {
                    // Within half a pixel of the ideal line along the minor axis.
                    if (dx >= dy && dx > 0) {
                        const double ideal = l[1] + double(p.first - l[0]) * (l[3] - l[1]) / (l[2] - l[0]);
                        // The 1e-9 margin keeps exact half-pixel ties from failing through
                        // floating-point error.
                        EXPECT_LE(std::fabs(p.second - ideal), 0.5 + 1e-9);
                    } else if (dy > 0) {
                        const double ideal = l[0] + double(p.second - l[1]) * (l[2] - l[0]) / (l[3] - l[1]);
                        EXPECT_LE(std::fabs(p.first - ideal), 0.5 + 1e-9);
                    }
                }
            } else {
                EXPECT_EQ(pixels, reference[n]) << "orientation " << o << " line " << n;
            }
        }
    }
}

TEST(DisplayLines, ThickAxisAlignedGoldens)
{
    // Pen 5 from (10, 20) to (30, 20): rows 18..22.
    const simfw::TPenShape &shape = simfw::PenShape(5);
    // Pen 5 rows are (1, 3), (0, 5), (0, 5), (0, 5) and (1, 3), and they decide how far round ends
    // reach.
    for (int caps = 0; caps < 3; ++caps)
        for (int vertical = 0; vertical < 2; ++vertical) {
            TShapeRig rig(64, 48);
            rig.Send(Cat(Cmd("ALT", {5}), Cmd("ALC", {caps})));
            std::set<std::pair<int, int>> expected;
            for (int j = 0; j < 5; ++j) {
                int from = 10, to = 29;
                // caps 2 extends both ends by two columns, to 8..31, while caps 1 stops at 29, one
                // column short of the end point 30.
                if (caps == 2) {
                    from = 8;
                    to = 31;
                } else if (caps == 0) {
                    // caps 0 adds each pen row's overhang past the centre column 2. Row 0 then
                    // covers 9..31, and rows 1..3 cover 8..32.
                    from = 10 + std::min(0, shape.first[j] - 2);
                    to = 30 + std::max(0, shape.first[j] + shape.length[j] - 1 - 2);
                }
                for (int x = from; x <= to; ++x)
                    expected.insert(vertical ? std::make_pair(18 + j, x) : std::make_pair(x, 18 + j));
            }
            // Vertical runs swap the coordinates, so the same set describes the line from (20, 10)
            // to (20, 30).
            if (vertical)
                rig.Send(Cat(Cmd("CK", {W16(20), W16(10)}), Cmd("DL", {W16(20), W16(30)})));
            else
                rig.Send(Cat(Cmd("CK", {W16(10), W16(20)}), Cmd("DL", {W16(30), W16(20)})));
            EXPECT_TRUE(FramesEqual(Golden(rig, expected), rig.Frame(),
                                    "pen5-caps" + std::to_string(caps) + (vertical ? "-v" : "-h")));
        }
    // Round caps of pen 5 reach columns 8..9 and 31..32 only where the pen is.
    TShapeRig rig(64, 48);
    rig.Send(Cat(Cmd("ALT", {5}), Cmd("CK", {W16(10), W16(20)})));
    rig.Send(Cmd("DL", {W16(30), W16(20)}));
    const auto inked = rig.Inked();
    EXPECT_TRUE(inked.count({8, 20}) && inked.count({32, 20}) && !inked.count({8, 18}) && inked.count({9, 18}));
}

TEST(DisplayLines, SlantedThickLinesKeepToTheirBand)
{
    std::mt19937 random(5);
    // Each trial draws one random thick line in all four orientations and compares the native
    // pictures.
    for (int trial = 0; trial < 60; ++trial) {
        // Pen 3..64, caps 0..2, a start in 40..119 by 30..89, an angle in tenths of a degree and a
        // length of 5..64. The end is clamped into the 160 x 120 panel.
        const int p = 3 + int(random() % 62);
        const int caps = int(random() % 3);
        const int x0 = 40 + int(random() % 80), y0 = 30 + int(random() % 60);
        const double angle = (random() % 3600) / 10.0 * M_PI / 180.0;
        const double len = 5 + random() % 60;
        const int x1 = std::clamp(int(std::lround(x0 + len * std::cos(angle))), 0, 159);
        const int y1 = std::clamp(int(std::lround(y0 + len * std::sin(angle))), 0, 119);
        // Lines with an equal x or an equal y are skipped; the test above checks axis-aligned
        // lines exactly.
        if (x0 == x1 || y0 == y1)
            continue;
        std::set<std::pair<int, int>> pictures[4];
        for (int o = 0; o < 4; ++o) {
            TShapeRig rig(160, 120);
            rig.Send(Cmd("CO", {o}));
            // The end points turned so that the native picture must match.
            int a[2], b[2];
            const int W = 160, H = 120;
            // Orientations 1 and 3 swap the axes, so their logical panel is 120 wide and 160 tall.
            // For example, orientation 1 turns native (0, 0) into logical (119, 0).
            auto turn = [&](int nx, int ny, int out[2]) {
                // Logical point of native (nx, ny) in orientation o.
                switch (o) {
                case 0:
                    out[0] = nx;
                    out[1] = ny;
                    break;
                case 1:
                    out[0] = H - 1 - ny;
                    out[1] = nx;
                    break;
                case 2:
                    out[0] = W - 1 - nx;
                    out[1] = H - 1 - ny;
                    break;
                default:
                    out[0] = ny;
                    out[1] = W - 1 - nx;
                    break;
                }
            };
            turn(x0, y0, a);
            turn(x1, y1, b);
            rig.Send(Cat(Cmd("ALT", {p}), Cmd("ALC", {caps})));
            rig.Send(Cat(Cmd("CK", {W16(a[0]), W16(a[1])}), Cmd("DL", {W16(b[0]), W16(b[1])})));
            const TFrame f = rig.Frame();
            // Native() indexes by native position, so the four pictures are collected in shared
            // coordinates.
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if (f.Native(x, y) != kWhite)
                        pictures[o].insert({x, y});
        }
        const std::string tag = "p" + std::to_string(p) + " caps " + std::to_string(caps) + " (" + std::to_string(x0) +
                                "," + std::to_string(y0) + ")-(" + std::to_string(x1) + "," + std::to_string(y1) + ")";
        for (int o = 1; o < 4; ++o)
            EXPECT_EQ(pictures[o], pictures[0]) << tag << " orientation " << o;
        // Besides matching across orientations, the native picture must have one run per row.
        EXPECT_TRUE(OneSpanPerRow(pictures[0])) << tag;
        const double half = p / 2.0;
        const double reach = caps == 1 ? 0 : half; // caps reach along the line
        for (const auto &px : pictures[0]) {
            // Every pixel lies within half the pen plus one of the segment, and caps 2 allows a
            // further half pen.
            EXPECT_LE(SegmentDistance(px.first, px.second, x0, y0, x1, y1), half + 1 + (caps == 2 ? half : 0)) << tag;
        }
        (void)reach;
        // Conversely, every pixel at least one inside the band and clear of both ends (t between
        // 0.02 and 0.98) must be inked, so holes inside the stroke fail.
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                double t;
                const double dist = SegmentDistance(x, y, x0, y0, x1, y1, &t);
                if (t > 0.02 && t < 0.98 && dist <= half - 1) {
                    ASSERT_TRUE(pictures[0].count({x, y})) << tag << " missing (" << x << "," << y << ")";
                }
            }
    }
}

TEST(DisplayLines, DashedThickLines)
{
    // Pen 4, pattern 0xC3 over 30 pixels: runs {0, 1} and {6, 7, (8, 9)}.
    auto draw = [](int mode) {
        // Each call draws on a new rig and returns the rightmost inked column, or -1 when nothing
        // is inked.
        auto rig = std::make_unique<TShapeRig>(64, 40);
        rig->Send(Cat(Cmd("ALT", {4}), Cmd("ALM", {mode})));
        rig->Send(Cat(Cmd("ALS", {0xC3}), Cmd("CK", {W16(5), W16(20)})));
        rig->Send(Cmd("DL", {W16(35), W16(20)}));
        int last = -1;
        for (const auto &p : rig->Inked())
            last = std::max(last, p.first);
        return last;
    };
    // Mode 0 must stop before column 17 and mode 1 must reach the end point 35. Mode 2 must end at
    // 33 or 34, between the two.
    EXPECT_LT(draw(0), 5 + 2 * 4 + 2 + 2);  // only the first run
    EXPECT_GE(draw(1), 35);                  // to the end point (and its cap)
    const int atStep = draw(2);
    EXPECT_GE(atStep, 5 + 7 * 4);
    EXPECT_LT(atStep, 35);

    // Shorter than the pen: at most one dot.
    TShapeRig rig(64, 40);
    // Pen 9 with pattern 0x01 draws a line shorter than the pen. It may ink at most 9 * 9 = 81
    // pixels, with no gap in any row.
    rig.Send(Cat(Cmd("ALT", {9}), Cmd("ALS", {0x01})));
    rig.Send(Cat(Cmd("CK", {W16(20), W16(20)}), Cmd("DL", {W16(24), W16(22)})));
    const auto dot = rig.Inked();
    EXPECT_LE(dot.size(), 81u);
    EXPECT_TRUE(OneSpanPerRow(dot));
}

// ------------------------------------------------------ circles, ellipses

static std::set<std::pair<int, int>> MidpointCircle(int cx, int cy, int r)
{
    std::set<std::pair<int, int>> out;
    // i counts up from 0 and c down from r, and each step plots the eight symmetric points. c
    // stays while d < 0 and drops otherwise. For r = 1, d starts at 1, the first step plots (±1,
    // 0) and (0, ±1), then c becomes 0 and the loop ends.
    int d = 3 - 2 * r, i = 0, c = r;
    while (c >= i) {
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                out.insert({cx + sx * i, cy + sy * c});
                out.insert({cx + sx * c, cy + sy * i});
            }
        if (d < 0) {
            d += 4 * i + 6;
        } else {
            d += 4 * i + 10 - 4 * c;
            --c;
        }
        ++i;
    }
    return out;
}

TEST(DisplayCircles, OutlinesDiscsAndTheirChecks)
{
    // Each radius must match the reference exactly, and DC leaves the cursor at the centre.
    for (int r : {1, 2, 5, 17}) {
        TShapeRig rig(64, 40);
        rig.Send(Cat(Cmd("CK", {W16(30), W16(20)}), Cmd("DC", {W16(r)})));
        EXPECT_TRUE(FramesEqual(Golden(rig, MidpointCircle(30, 20, r)), rig.Frame(), "circle-" + std::to_string(r)));
        EXPECT_EQ(rig.D().CursorX(), 30);
        // Blended: the same pixels, each blended once.
        TShapeRig blended(64, 40);
        // Points the reference plots twice, where octants meet, are one pixel in the golden set. A
        // second blend there would change the colour.
        blended.Send(Cat(Cmd("AAA", {128}), Cmd("CK", {W16(30), W16(20)})));
        blended.Send(Cmd("DC", {W16(r)}));
        EXPECT_TRUE(FramesEqual(Golden(blended, MidpointCircle(30, 20, r), simfw::BlendPixel(kWhite, 0, 128)),
                                blended.Frame(), "circle-blended-" + std::to_string(r)));
    }
    TShapeRig rig(64, 40);
    // Radius 0 and radius 65 are refused with different codes. DY refuses rx 65 and ry 41 with
    // separate codes of their own.
    EXPECT_EQ(rig.Error(Cmd("DC", {W16(0)})), 1006);
    EXPECT_EQ(rig.Error(Cmd("DC", {W16(65)})), 1005);
    EXPECT_EQ(rig.Error(Cmd("Dc", {0, W16(0)})), 1006);
    EXPECT_EQ(rig.Error(Cmd("DY", {0, W16(0), W16(3)})), 1006);
    EXPECT_EQ(rig.Error(Cmd("DY", {0, W16(65), W16(3)})), 1007);
    EXPECT_EQ(rig.Error(Cmd("DY", {0, W16(3), W16(41)})), 1008);

    // The disc fills exactly between the outline's ends on every row.
    for (int r : {1, 3, 8, 15}) {
        // Flags 0x48 fill with the background colour, set to black here so the disc counts as
        // inked. On each row the fill must run from the outline's leftmost pixel to its rightmost.
        TShapeRig disc(64, 40);
        disc.Send(Cat(Cmd("ACB", {0, 0, 0}), Cmd("CK", {W16(30), W16(19)})));
        disc.Send(Cmd("Dc", {0x48, W16(r)}));
        std::set<std::pair<int, int>> expected;
        std::map<int, std::pair<int, int>> rows;
        for (const auto &p : MidpointCircle(30, 19, r)) {
            auto &row = rows.try_emplace(p.second, p.first, p.first).first->second;
            row.first = std::min(row.first, p.first);
            row.second = std::max(row.second, p.first);
        }
        for (const auto &row : rows)
            for (int x = row.second.first; x <= row.second.second; ++x)
                expected.insert({x, row.first});
        EXPECT_EQ(disc.Inked(), expected) << r;
    }
}

TEST(DisplayCircles, ThickRingsShadowsAndEllipses)
{
    // Rings of pens 2..16 at radius 30 are blended at weight 128. For example, pen 5 gives outer =
    // 29 + 2 = 31 and inner = 29 - 2 - 1 = 26.
    for (int p = 2; p <= 16; ++p) {
        TShapeRig rig(96, 96);
        rig.Send(Cat(Cmd("ALT", {p}), Cmd("AAA", {128})));
        rig.Send(Cat(Cmd("CK", {W16(48), W16(48)}), Cmd("Dc", {0, W16(30)})));
        const auto ring = rig.Inked();
        const TFrame f = rig.Frame();
        const int outer = 29 + p / 2, inner = std::max(29 - p / 2 - p % 2, 1);
        // Each pixel must have its mirror images about both axes through (48, 48) and lie between
        // the radii with half a pixel of slack. Its colour must be a single blend.
        for (const auto &px : ring) {
            const int dx = px.first - 48, dy = px.second - 48;
            EXPECT_TRUE(ring.count({48 - dx, 48 + dy}) && ring.count({48 + dx, 48 - dy})) << p;
            const double dist = std::hypot(dx, dy);
            EXPECT_LE(dist, outer + 0.5) << p;
            EXPECT_GE(dist, inner - 0.5) << p;
            EXPECT_EQ(f.At(px.first, px.second), simfw::BlendPixel(kWhite, 0, 128)) << p;
        }
    }
    // Automatic shadow offset of pen 4: two pixels right and down.
    TShapeRig shadow(64, 40);
    // ACS sets the shadow colour, which reads back as 0xF800.
    shadow.Send(Cat(Cmd("ALT", {4}), Cmd("ACS", {0xF8, 0, 0})));
    shadow.Send(Cat(Cmd("CK", {W16(20), W16(20)}), Cmd("Dc", {0x02 | 0x08, W16(6)})));
    const TFrame f = shadow.Frame();
    // Shadow disc of radius 6 + 2 around (22, 22); the body's ring reaches 7.
    EXPECT_EQ(f.At(30, 22), 0xF800);
    EXPECT_EQ(f.At(31, 22), kWhite);
    EXPECT_EQ(f.At(22, 30), 0xF800);
    EXPECT_EQ(f.At(22, 31), kWhite);
    EXPECT_EQ(f.At(20, 20), kWhite); // the plain fill of the body
    // 0x80: the shadow blended, the body opaque, the weight kept.
    TShapeRig opaque(64, 40);
    opaque.Send(Cat(Cmd("AAA", {128}), Cmd("CK", {W16(20), W16(20)})));
    opaque.Send(Cmd("Dc", {0x82 | 0x18, W16(6)}));
    EXPECT_EQ(opaque.Frame().At(20, 20), 0x0000);
    // (27, 21) lies in the shadow, which blends 0x7BEF, the same shadow value the box-shadow
    // golden uses.
    EXPECT_EQ(opaque.Frame().At(27, 21), simfw::BlendPixel(kWhite, 0x7BEF, 128));
    EXPECT_EQ(opaque.D().Attributes().blendWeight, 128);

    // Ellipses: rx = ry is the circle; others symmetric, boxed, one span.
    for (int flags : {0x00, 0x48}) {
        // An ellipse with equal radii must give the same pixels as the circle, both outlined and
        // filled.
        TShapeRig a(64, 40), b(64, 40);
        a.Send(Cat(Cmd("CK", {W16(30), W16(20)}), Cmd("DY", {flags, W16(9), W16(9)})));
        b.Send(Cat(Cmd("CK", {W16(30), W16(20)}), Cmd("Dc", {flags, W16(9)})));
        EXPECT_EQ(a.Inked(), b.Inked());
    }
    // The radii include 1 on either axis. Each shape must mirror about x = 30 (60 - x) and y = 19
    // (38 - y) and span exactly 2r + 1 on each axis, e.g. 25 columns for rx 12.
    for (auto radii : {std::make_pair(12, 5), std::make_pair(3, 15), std::make_pair(20, 1), std::make_pair(1, 9)}) {
        TShapeRig fill(64, 40), line(64, 40);
        fill.Send(Cat(Cmd("ACB", {0, 0, 0}), Cmd("CK", {W16(30), W16(19)})));
        fill.Send(Cmd("DY", {0x48, W16(radii.first), W16(radii.second)}));
        line.Send(Cat(Cmd("CK", {W16(30), W16(19)}), Cmd("DY", {0, W16(radii.first), W16(radii.second)})));
        for (auto *rig : {&fill, &line}) {
            const auto pixels = rig->Inked();
            int x0 = 99, x1 = -1, y0 = 99, y1 = -1;
            for (const auto &p : pixels) {
                x0 = std::min(x0, p.first);
                x1 = std::max(x1, p.first);
                y0 = std::min(y0, p.second);
                y1 = std::max(y1, p.second);
                EXPECT_TRUE(pixels.count({60 - p.first, p.second}) && pixels.count({p.first, 38 - p.second}));
            }
            EXPECT_EQ(x1 - x0 + 1, 2 * radii.first + 1);
            EXPECT_EQ(y1 - y0 + 1, 2 * radii.second + 1);
        }
        EXPECT_TRUE(OneSpanPerRow(fill.Inked()));
    }
}

// ------------------------------------------------------------------ fills

TEST(DisplayFills, PlainFillsAndGradients)
{
    TShapeRig rig(100, 40);
    // DF fills the whole display with the colour set by APC and leaves CursorX at 0.
    rig.Send(Cat(Cmd("CK", {W16(5), W16(5)}), Cmd("APC", {0xFF, 0, 0})));
    EXPECT_EQ(rig.Send(Cmd("DF")), B({0x06}));
    EXPECT_TRUE(FramesEqual(TFrame(100, 40, 0, 0xF800), rig.Frame(), "fill-red"));
    EXPECT_EQ(rig.D().CursorX(), 0);
    rig.Send(Cat(Cmd("APC", {0, 0, 0xFF}), Cmd("CK", {W16(10), W16(5)})));
    // A size of 0, 0 fills from the cursor to the far edges, so FillLogical(10, 5, 90, 35) covers
    // columns 10..99 and rows 5..39.
    rig.Send(Cmd("Df", {W16(0), W16(0)}));
    TFrame expected(100, 40, 0, 0xF800);
    expected.FillLogical(10, 5, 90, 35, 0x001F);
    EXPECT_TRUE(FramesEqual(expected, rig.Frame(), "fill-from-cursor"));
    rig.Send(Cat(Cmd("CK", {W16(90), W16(35)}), Cmd("APC", {0, 0xFF, 0})));
    // 500 x 500 from (90, 35) is cut at the panel edge to 10 x 5.
    rig.Send(Cmd("Df", {W16(500), W16(500)}));
    expected.FillLogical(90, 35, 10, 5, 0x07E0);
    EXPECT_TRUE(FramesEqual(expected, rig.Frame(), "fill-cut"));

    const uint32_t start = 0x102030, end = 0xF0E0D0;
    // Sets the gradient kind and length, with start 0x102030 and end 0xF0E0D0 passed as byte
    // triples. It then fills the whole display and returns the frame.
    auto gradient = [&](TShapeRig &g, int kind, int length) {
        g.Send(Cmd("APG", {kind, W16(length), 0x10, 0x20, 0x30, 0xF0, 0xE0, 0xD0}));
        g.Send(Cmd("DF"));
        return g.Frame();
    };
    {
        TShapeRig g(100, 40);
        const TFrame f = gradient(g, 0, 0);
        // Kind 0 with length 0 grades across all 100 columns. Length 20 grades the first 20
        // columns and holds the end colour after them.
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(f.At(x, 17), TShapes::GradientColour(x, 100, start, end)) << x;
        const TFrame g20 = gradient(g, 0, 20);
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(g20.At(x, 3), x < 20 ? TShapes::GradientColour(x, 20, start, end) : simfw::ConvertColour(end));
    }
    {
        TShapeRig g(101, 40);
        const TFrame f = gradient(g, 2, 0);
        // Kind 2 on an odd width is symmetric about column 50, which holds the end colour, with
        // the start colour at the edges.
        for (int x = 0; x < 101; ++x)
            ASSERT_EQ(f.At(x, 0), f.At(100 - x, 0)) << x;
        EXPECT_EQ(f.At(50, 0), simfw::ConvertColour(end));
        EXPECT_EQ(f.At(0, 0), simfw::ConvertColour(start));
        // Kind 1 grades down the 40 rows, and kind 3 is mirrored top to bottom.
        const TFrame rows = gradient(g, 1, 0);
        for (int y = 0; y < 40; ++y)
            ASSERT_EQ(rows.At(77, y), TShapes::GradientColour(y, 40, start, end));
        const TFrame mirrored = gradient(g, 3, 0);
        for (int y = 0; y < 40; ++y)
            ASSERT_EQ(mirrored.At(3, y), mirrored.At(3, 39 - y));
    }
    for (auto size : {std::make_pair(100, 40), std::make_pair(40, 100)}) {
        TShapeRig g(size.first, size.second);
        const TFrame f = gradient(g, 4, 0);
        // Kind 4 grades by the distance e to the nearest edge over min(w, h) / 2 = 20 steps; for
        // example, (25, 7) on 100 x 40 has e = 7. Both a landscape and a portrait panel are tried.
        const int w = size.first, h = size.second, run = std::min(w, h) / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int e = std::min({x, w - 1 - x, y, h - 1 - y});
                ASSERT_EQ(f.At(x, y), e < run ? TShapes::GradientColour(e, run, start, end) : simfw::ConvertColour(end))
                    << x << "," << y;
            }
    }
    TShapeRig g(100, 40);
    gradient(g, 0, 0);
    // Length 101 exceeds the 100-pixel width and is refused. The kind stays 0 from the accepted
    // call before it.
    EXPECT_EQ(g.Error(Cmd("APG", {1, W16(101), 0, 0, 0, 0, 0, 0})), 1005);
    EXPECT_EQ(g.D().Attributes().gradientKind, 0);
    // Kinds 5 to 255 in steps of 25, with lengths of kind mod 60, must all draw without a row
    // check failing.
    for (int kind = 5; kind < 256; kind += 25)
        gradient(g, kind, kind % 60);
    EXPECT_EQ(g.D().RowCheckFailures(), 0u);
}

TEST(DisplayFills, BlendedGradientsShapesAndViewports)
{
    TShapeRig rig(100, 40);
    // A black-to-white horizontal gradient is blended at weight 100 over white. Each sampled
    // column must equal one blend of its gradient colour.
    rig.Send(Cat(Cmd("AAA", {100}), Cmd("APG", {0, W16(0), 0, 0, 0, 0xFF, 0xFF, 0xFF})));
    rig.Send(Cmd("DF"));
    const TFrame f = rig.Frame();
    for (int x = 0; x < 100; x += 7)
        EXPECT_EQ(f.At(x, 20), simfw::BlendPixel(kWhite, TShapes::GradientColour(x, 100, 0, 0xFFFFFF), 100));

    // A disc with a gradient takes entry (x - cx + r) of a 2r + 1 table.
    TShapeRig disc(64, 40);
    disc.Send(Cat(Cmd("APG", {0, W16(0), 0xF8, 0, 0, 0, 0, 0xF8}), Cmd("CK", {W16(30), W16(20)})));
    // Flags 0x60 fill with the fill style, here the gradient. For r = 10, columns 20..40 of the
    // centre row take entries 0..20 of a 21-step table.
    disc.Send(Cmd("Dc", {0x60, W16(10)}));
    const TFrame d = disc.Frame();
    for (int x = 20; x <= 40; ++x)
        EXPECT_EQ(d.At(x, 20), TShapes::GradientColour(x - 20, 21, 0xF80000, 0x0000F8)) << x;

    // Pens and fills stay with their viewport.
    TShapeRig vp(64, 40);
    // Pen 9 and a gradient are set while viewport 1 is selected. Viewport 0 then shows thickness 1
    // and fillKind 0, and switching back shows 9 and 1 again.
    vp.Send(Cat(Cmd("CVD", {1, 0, W16(30), W16(20)}), Cmd("CVS", {1})));
    vp.Send(Cat(Cmd("ALT", {9}), Cmd("APG", {0, W16(0), 0, 0, 0, 0xFF, 0, 0})));
    vp.Send(Cmd("CVS", {0}));
    EXPECT_EQ(vp.D().Attributes().penThickness, 1);
    EXPECT_EQ(vp.D().Attributes().fillKind, 0);
    vp.Send(Cmd("CVS", {1}));
    EXPECT_EQ(vp.D().Attributes().penThickness, 9);
    EXPECT_EQ(vp.D().Attributes().fillKind, 1);
}

// ----------------------------------------------------------------- safety

TEST(DisplayShapesSafety, NothingLeavesTheViewport)
{
    // The fixed seed makes the 16 combinations of orientation and CVD's second byte repeat the
    // same random shapes on every run.
    std::mt19937 random(3);
    for (int o = 0; o < 4; ++o)
        for (int r = 0; r < 4; ++r) {
            TShapeRig rig(64, 40);
            rig.Send(Cmd("CO", {o}));
            // Mark the whole buffer, then clear the viewport white.
            rig.Send(Cat(Cmd("ACB", {0x08, 0x10, 0x18}), Cmd("DE")));
            const uint16_t marker = simfw::ConvertColour(0x081018u);
            rig.Send(Cat(Cmd("ACB", {0xFF, 0xFF, 0xFF}), Cmd("CK", {W16(20), W16(18)})));
            // The 10 x 8 viewport is defined after the cursor moves to (20, 18) and is cleared
            // white by DE. Only the pixels left with the marker colour are watched afterwards.
            ASSERT_EQ(rig.Send(Cmd("CVD", {1, r, W16(10), W16(8)})), B({0x06}));
            rig.Send(Cat(Cmd("CVS", {1}), Cmd("DE")));
            const TFrame before = rig.Frame();
            // Each of the 200 batches randomises pen, caps, style, mode, blend, shadow offset,
            // gradient and cursor, then draws one shape. Sizes are near the viewport's and
            // sometimes exceed it.
            for (int i = 0; i < 200; ++i) {
                Bytes c = Cat(Cmd("ALT", {1 + int(random() % 64)}), Cmd("ALC", {int(random() % 3)}));
                c = Cat(c, Cmd("ALS", {1 + int(random() % 255)}));
                c = Cat(c, Cmd("ALM", {int(random() % 3)}));
                c = Cat(c, Cmd("AAA", {int(random() % 256)}));
                c = Cat(c, Cmd("AHS", {int(random() % 201) - 100, int(random() % 201) - 100}));
                c = Cat(c, Cmd("APG", {int(random() % 256), W16(int(random() % 10)), int(random() % 256), 1, 2, 3, 4, 5}));
                c = Cat(c, Cmd("CK", {W16(int(random() % 10)), W16(int(random() % 8))}));
                const int kind = int(random() % 5);
                if (kind == 0)
                    c = Cat(c, Cmd("DL", {W16(int(random() % 10)), W16(int(random() % 8))}));
                else if (kind == 1)
                    c = Cat(c, Cmd("DC", {W16(1 + int(random() % 10))}));
                else if (kind == 2)
                    c = Cat(c, Cmd("Dc", {int(random() % 256), W16(1 + int(random() % 10))}));
                else if (kind == 3)
                    c = Cat(c, Cmd("DY", {int(random() % 256), W16(1 + int(random() % 10)), W16(1 + int(random() % 8))}));
                else
                    c = Cat(c, Cmd("Df", {W16(int(random() % 20)), W16(int(random() % 20))}));
                rig.Send(c);
            }
            const TFrame after = rig.Frame();
            // Every pixel that still held the marker after the viewport was cleared must keep it.
            for (size_t k = 0; k < after.pixels.size(); ++k)
                if (before.pixels[k] == marker) {
                    ASSERT_EQ(after.pixels[k], marker) << "o" << o << " r" << r << " pixel " << k;
                }
            EXPECT_EQ(rig.D().RowCheckFailures(), 0u);
        }
}

TEST(DisplayShapesSafety, WideGeometriesDrawInFull)
{
    {
        // A 1280 x 16 panel with other model constants must be filled across every column.
        TShapeRig rig(1280, 16, simfw::kModelQKT6390);
        rig.Send(Cat(Cmd("APC", {0xFF, 0, 0}), Cmd("DF")));
        EXPECT_TRUE(FramesEqual(TFrame(1280, 16, 0, 0xF800), rig.Frame(), "wide-fill"));
    }
    TShapeRig rig(2000, 600);
    rig.Send(Cat(Cmd("ACB", {0, 0, 0}), Cmd("CK", {W16(1000), W16(300)})));
    // Radius 2000 from (1000, 300) reaches past every corner of the 2000 x 600 panel, so no white
    // pixel may remain.
    EXPECT_EQ(rig.Send(Cmd("Dc", {0x48, W16(2000)})), B({0x06}));
    // The disc of the largest radius covers everything.
    TFrame f = rig.Frame();
    EXPECT_EQ(std::count(f.pixels.begin(), f.pixels.end(), kWhite), 0);
    rig.Send(Cmd("DE"));
    // A pen-64 line along row 300, across all 2000 columns, must ink every pixel of that row.
    rig.Send(Cat(Cmd("ALT", {64}), Cmd("CK", {W16(0), W16(300)})));
    rig.Send(Cmd("DL", {W16(1999), W16(300)}));
    f = rig.Frame();
    for (int x = 0; x < 2000; ++x)
        ASSERT_EQ(f.At(x, 300), kInk) << x;
    EXPECT_EQ(rig.D().RowCheckFailures(), 0u);
}

TEST(DisplayShapes, OneRefreshPerShapeOnTheVisibleScreen)
{
    // Each shape command on the display buffer must leave the refresh count at 1. After MD 1, the
    // same commands must leave it at 0.
    TShapeRig rig(64, 40);
    const Bytes shapes[] = {Cmd("DL", {W16(10), W16(10)}), Cmd("DC", {W16(5)}), Cmd("Dc", {0x2A, W16(5)}),
                            Cmd("DY", {0x0A, W16(5), W16(3)}), Cmd("DF"), Cmd("Df", {W16(3), W16(3)})};
    for (const Bytes &s : shapes) {
        rig.Send(Cmd("CK", {W16(20), W16(20)}));
        rig.Send(s);
        EXPECT_EQ(rig.app.refreshes, 1) << s[1];
    }
    rig.Send(Cmd("MD", {1}));
    for (const Bytes &s : shapes) {
        rig.Send(Cmd("CK", {W16(20), W16(20)}));
        rig.Send(s);
        EXPECT_EQ(rig.app.refreshes, 0) << s[1];
    }
}

// ------------------------------------------------------------------ boxes

namespace {
// Gives the one-pixel outline of a w x h rectangle with top-left (x, y). A w or h of 1 collapses
// it to a single row or column.
std::set<std::pair<int, int>> RectEdges(int x, int y, int w, int h)
{
    std::set<std::pair<int, int>> out;
    for (int i = x; i < x + w; ++i) {
        out.insert({i, y});
        out.insert({i, y + h - 1});
    }
    for (int j = y; j < y + h; ++j) {
        out.insert({x, j});
        out.insert({x + w - 1, j});
    }
    return out;
}

// Draws one DR box on a fresh 64 x 40 rig after the setup commands and returns the inked pixels,
// so two calls compare as sets.
std::set<std::pair<int, int>> Box(int flags, int w, int h, const Bytes &setup = {}, int x = 5, int y = 5)
{
    TShapeRig rig(64, 40);
    rig.Send(setup);
    rig.Send(Cat(Cmd("CK", {W16(x), W16(y)}), Cmd("DR", {flags, W16(w), W16(h)})));
    return rig.Inked();
}
} // namespace

TEST(DisplayBoxes, GoldensForSquareBoxes)
{
    {
        TShapeRig rig;
        rig.Send(Cat(Cmd("ACR", {0xF8, 0, 0}), Cmd("CK", {W16(7), W16(3)})));
        // In the raw bytes, 0x44 and 0x52 are the letters D and R, followed by flags 0 and width
        // and height 1, two bytes each, high byte first. A 1 x 1 box is one pixel in the colour
        // set by ACR.
        EXPECT_EQ(rig.Send(B({0xAA, 0x44, 0x52, 0x00, 0x00, 0x01, 0x00, 0x01})), B({0x06}));
        EXPECT_TRUE(FramesEqual(Golden(rig, {{7, 3}}, 0xF800), rig.Frame(), "box-1x1"));
    }
    {
        TShapeRig rig;
        rig.Send(Cat(Cmd("CK", {W16(5), W16(5)}), Cmd("DR", {0, W16(10), W16(6)})));
        EXPECT_TRUE(FramesEqual(Golden(rig, RectEdges(5, 5, 10, 6)), rig.Frame(), "box-pen1"));
    }
    {
        // Pen 2 doubles the top and bottom rows downward (rows 5, 6 and 10, 11) and the right
        // column out to 15. The left pair stops at row 10, plus (6, 11), so (5, 11) stays white.
        TShapeRig rig;
        rig.Send(Cat(Cmd("ALT", {2}), Cmd("CK", {W16(5), W16(5)})));
        rig.Send(Cmd("DR", {0, W16(10), W16(6)}));
        std::set<std::pair<int, int>> expected;
        const int x = 5, y = 5, u = 14, w = 10;
        for (int i = x; i <= u; ++i)
            for (int j : {y, y + 1, w, w + 1})
                expected.insert({i, j});
        for (int j = y; j <= w + 1; ++j)
            expected.insert({u, j}), expected.insert({u + 1, j});
        for (int j = y; j <= w; ++j)
            expected.insert({x, j}), expected.insert({x + 1, j});
        expected.insert({x + 1, w + 1});
        EXPECT_TRUE(FramesEqual(Golden(rig, expected), rig.Frame(), "box-pen2"));
    }
    // Fills without outline: background, foreground, fill style.
    struct TFill {
        int flags;
        uint16_t colour;
    } fills[] = {{0x48, 0x001F}, {0x58, 0x07E0}, {0x60, 0xF800}};
    // Flags 0x48, 0x58 and 0x60 fill with the background, foreground and fill colours set below:
    // 0x001F, 0x07E0 and 0xF800.
    for (const TFill &f : fills) {
        TShapeRig rig;
        rig.Send(Cat(Cmd("ACB", {0, 0, 0xF8}), Cmd("ACF", {0, 0xFC, 0})));
        rig.Send(Cat(Cmd("APC", {0xF8, 0, 0}), Cmd("CK", {W16(5), W16(5)})));
        rig.Send(Cmd("DR", {f.flags, W16(10), W16(6)}));
        TFrame golden(64, 40, 0, kWhite);
        golden.FillLogical(5, 5, 10, 6, f.colour);
        EXPECT_TRUE(FramesEqual(golden, rig.Frame(), "box-fill-" + std::to_string(f.flags)));
    }
    // Margin: the frame around the box in the background colour.
    {
        TShapeRig rig;
        // 0x04 adds a one-pixel frame in the background colour around the outline, from (4, 4)
        // over 12 x 8.
        rig.Send(Cat(Cmd("DE"), Cmd("ACB", {0, 0, 0xF8})));
        rig.Send(Cat(Cmd("CK", {W16(5), W16(5)}), Cmd("DR", {0x04, W16(10), W16(6)})));
        TFrame golden = Golden(rig, RectEdges(5, 5, 10, 6));
        for (const auto &p : RectEdges(4, 4, 12, 8))
            golden.At(p.first, p.second) = 0x001F;
        EXPECT_TRUE(FramesEqual(golden, rig.Frame(), "box-margin"));
    }
    // Shadow at its offset, under the box.
    {
        TShapeRig rig;
        // The shadow outline sits at (5 + 3, 5 + 2) in 0x7BEF, and the box outline wins wherever
        // the two cross.
        rig.Send(Cat(Cmd("AHS", {3, 2}), Cmd("CK", {W16(5), W16(5)})));
        rig.Send(Cmd("DR", {0x02, W16(10), W16(6)}));
        TFrame golden = Golden(rig, RectEdges(8, 7, 10, 6), 0x7BEF);
        for (const auto &p : RectEdges(5, 5, 10, 6))
            golden.At(p.first, p.second) = kInk;
        EXPECT_TRUE(FramesEqual(golden, rig.Frame(), "box-shadow"));
    }
}

TEST(DisplayBoxes, CornerDecisionsAndRoundedBoxes)
{
    // Flag 0x01 asks for round corners. Each check compares that box with one drawn at an explicit
    // radius, or with no round corners at all.
    const Bytes radius1 = Cmd("AHR", {W16(1)});
    const Bytes radius2 = Cmd("AHR", {W16(2)});
    // 8 x 8, pen 1: radius 3, drawn with radius 1.
    EXPECT_EQ(Box(0x01, 8, 8), Box(0x01, 8, 8, radius1));
    // Pen 2: radius 2 above 11, else 1.
    EXPECT_EQ(Box(0x01, 14, 12, Cmd("ALT", {2})), Box(0x01, 14, 12, Cat(Cmd("ALT", {2}), radius2)));
    EXPECT_EQ(Box(0x01, 14, 10, Cmd("ALT", {2})), Box(0x01, 14, 10, Cat(Cmd("ALT", {2}), radius1)));
    // Pens of 3 and more drop round corners.
    EXPECT_EQ(Box(0x01, 20, 12, Cmd("ALT", {3})), Box(0x00, 20, 12, Cmd("ALT", {3})));
    // AHR 3 with pen 1 draws radius 1.
    EXPECT_EQ(Box(0x01, 20, 12, Cmd("AHR", {W16(3)})), Box(0x01, 20, 12, radius1));
    // An even pen with round corners moves the box right and down.
    EXPECT_NE(Box(0x01, 20, 12, Cat(Cmd("ALT", {4}), radius2)), Box(0x01, 20, 12, Cat(Cmd("ALT", {4}), radius2), 4, 4));

    // Each radius is drawn on a 30 x 20 box at (5, 5). The pixels must span 5..34 by 5..24 and
    // mirror about both centre lines. The corner (5, 5) must stay empty, and every edge pixel
    // between the curves must be inked.
    for (int radius : {2, 4, 5}) {
        const auto pixels = Box(0x01, 30, 20, Cmd("AHR", {W16(radius)}));
        int x0 = 99, x1 = -1, y0 = 99, y1 = -1;
        for (const auto &p : pixels) {
            x0 = std::min(x0, p.first);
            x1 = std::max(x1, p.first);
            y0 = std::min(y0, p.second);
            y1 = std::max(y1, p.second);
            EXPECT_TRUE(pixels.count({5 + 34 - p.first, p.second}) && pixels.count({p.first, 5 + 24 - p.second}))
                << radius;
        }
        EXPECT_EQ(std::make_tuple(x0, x1, y0, y1), std::make_tuple(5, 34, 5, 24)) << radius;
        EXPECT_FALSE(pixels.count({5, 5})) << radius;
        for (int x = 5 + radius; x <= 34 - radius; ++x)
            EXPECT_TRUE(pixels.count({x, 5}) && pixels.count({x, 24})) << radius;
        for (int y = 5 + radius; y <= 24 - radius; ++y)
            EXPECT_TRUE(pixels.count({5, y}) && pixels.count({34, y})) << radius;
    }
}

// A dashed outline with the default radius is the eight-segment path whose
// corners are cut: the same pixels as the line commands along that path,
// and blended, each pixel once.
TEST(DisplayBoxes, DashedRoundBoxesAreCutCornerPaths)
{
    // x, y, u and b are the left, top, right and bottom of the path, and cut is how far each
    // corner is cut.
    struct TCase {
        const char *name;
        int pen;
        int x, y, u, b, cut; // the path's box after the corner decisions
    } cases[] = {
        {"pen 1, cut 3", 1, 5, 5, 24, 18, 3},
        {"pen 2 moves the box, cut 1", 2, 6, 6, 24, 18, 1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes setup = Cat(Cmd("ALS", {0xE7}), Cmd("ALT", {c.pen}));
        TShapeRig box;
        box.Send(setup);
        // CK and DR go in one Send, so two acknowledgements come back.
        EXPECT_EQ(box.Send(Cat(Cmd("CK", {W16(5), W16(5)}), Cmd("DR", {0x01, W16(20), W16(14)}))), B({0x06, 0x06}));
        TShapeRig lines;
        lines.Send(setup);
        const int k = c.cut;
        // Eight segments run around the box, each corner cut by k on both sides, and the path
        // closes at its start. For example, pen 1 runs from (8, 5) to (21, 5) and then to (24, 8).
        const std::pair<int, int> path[] = {{c.x + k, c.y}, {c.u - k, c.y}, {c.u, c.y + k}, {c.u, c.b - k},
                                            {c.u - k, c.b}, {c.x + k, c.b}, {c.x, c.b - k}, {c.x, c.y + k},
                                            {c.x + k, c.y}};
        lines.Send(Cmd("CK", {W16(path[0].first), W16(path[0].second)}));
        for (size_t i = 1; i < std::size(path); ++i)
            EXPECT_EQ(lines.Send(Cmd("DL", {W16(path[i].first), W16(path[i].second)})), B({0x06}));
        EXPECT_TRUE(FramesEqual(lines.Frame(), box.Frame(), std::string("dashed-box-pen") + std::to_string(c.pen)));
        EXPECT_FALSE(box.Inked().empty());
        // DR leaves the cursor at the box origin.
        EXPECT_EQ(box.D().CursorX(), 5);

        TShapeRig blended;
        blended.Send(Cat(setup, Cmd("AAA", {128})));
        blended.Send(Cat(Cmd("CK", {W16(5), W16(5)}), Cmd("DR", {0x01, W16(20), W16(14)})));
        // At weight 128 the same pixels are inked, and each must be a single blend of ink over
        // white. A pixel drawn by two segments would show a second blend.
        EXPECT_EQ(blended.Inked(), box.Inked());
        const TFrame f = blended.Frame();
        for (const auto &p : blended.Inked())
            EXPECT_EQ(f.At(p.first, p.second), simfw::BlendPixel(kWhite, kInk, 128)) << p.first << "," << p.second;
    }
    // A solid line style keeps the quarter circles.
    EXPECT_NE(Box(0x01, 20, 14, Cmd("ALS", {0xFF})), Box(0x01, 20, 14, Cmd("ALS", {0xFE})));
}

TEST(DisplayBoxes, BlendingStateAndErrors)
{
    // With a black background at weight 128, the fill inks 10 * 6 = 60 pixels and the outline inks
    // the RectEdges count. Each pixel must be blended once.
    for (int flags : {0x00, 0x48}) {
        TShapeRig rig;
        rig.Send(Cat(Cmd("ACB", {0, 0, 0}), Cmd("AAA", {128})));
        rig.Send(Cat(Cmd("CK", {W16(5), W16(5)}), Cmd("DR", {flags, W16(10), W16(6)})));
        const TFrame f = rig.Frame();
        for (const auto &p : rig.Inked())
            EXPECT_EQ(f.At(p.first, p.second), simfw::BlendPixel(kWhite, 0, 128)) << flags;
        EXPECT_EQ(rig.Inked().size(), flags ? 60u : RectEdges(5, 5, 10, 6).size());
    }
    TShapeRig rig;
    // After a box with flags 0x1B and pen 2, the attributes must read blend weight 200, corner
    // radius 5, a white background and foreground 0, and the cursor must still be (5, 6).
    rig.Send(Cat(Cmd("AAA", {200}), Cmd("ALT", {2})));
    rig.Send(Cat(Cmd("CK", {W16(5), W16(6)}), Cmd("DR", {0x1B, W16(20), W16(14)})));
    const simfw::TDrawingAttributes &a = rig.D().Attributes();
    EXPECT_EQ(a.blendWeight, 200);
    EXPECT_EQ(a.cornerRadius, 5);
    EXPECT_EQ(a.background, kWhite);
    EXPECT_EQ(a.foreground, 0);
    EXPECT_EQ(rig.D().CursorX(), 5);
    EXPECT_EQ(rig.D().CursorY(), 6);

    rig.Send(Cmd("CK", {W16(0), W16(0)}));
    // Width 65 and height 41 are refused, while width 0 is accepted.
    EXPECT_EQ(rig.Error(Cmd("DR", {0, W16(65), W16(1)})), 1007);
    EXPECT_EQ(rig.Error(Cmd("DR", {0, W16(1), W16(41)})), 1008);
    EXPECT_EQ(rig.Send(Cmd("DR", {0, W16(0), W16(5)})), B({0x06}));
    // 0x65 is 101 and 0x9B as a signed byte is -101. Both are refused, with x and y giving
    // different codes. AHR refuses 0 and 65.
    EXPECT_EQ(rig.Error(Cmd("AHS", {0x65, 0x00})), 1002);
    EXPECT_EQ(rig.Error(Cmd("AHS", {0x00, 0x9B})), 1003);
    EXPECT_EQ(rig.Error(Cmd("AHR", {W16(0)})), 1006);
    EXPECT_EQ(rig.Error(Cmd("AHR", {W16(65)})), 1005);
    // After CEC 2, 1, an AHS x of 0xFD (-3 as a signed byte) is stored as -6, twice the given
    // value.
    rig.Send(Cat(Cmd("CEC", {W16(2), W16(1)}), Cmd("AHS", {0xFD, 0x00})));
    EXPECT_EQ(rig.D().Attributes().shadowOffsetX, -6);
}
