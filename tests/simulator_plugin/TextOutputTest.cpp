// Text output of the firmware through its commands: the built-in font,
// fonts of compiled projects, glyph drawing against a small reference
// renderer, control characters, escape sequences and terminal mode, text
// boxes and messages, the information screen.
#include "FrameCompare.h"

#include "image_compiler/ImageCompiler.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "simulator_plugin/display/BuiltinFont.h"
#include "simulator_plugin/display/Colour.h"
#include "simulator_plugin/display/Text.h"
#include "simulator_plugin/firmware/BuiltinSetup.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

using namespace simtest;

namespace {

constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kBlack = 0x0000;

// Text followed by a zero byte, which ends the string of DT and C?T.
Bytes Z(const std::string &text) { return Cat(Text(text), B({0})); }

// ---------------------------------------------------------------- fixtures

// A firmware on a fresh simulator (no image: the information screen, then
// the built-in font), erased to white.
struct TTextRig : TFirmwareRig {
    // Booting a fresh simulator shows the information screen, and the DE that follows erases the
    // area. Every frame these tests compare against therefore starts from White().
    explicit TTextRig(int width = 200, int height = 120, const simfw::TModelConstants &model = simfw::kModelQKM7550)
        : TFirmwareRig(model)
    {
        Boot(143, 0xFEBF, uint16_t(width), uint16_t(height));
        EXPECT_EQ(Send(Cmd("DE")), B({0x06}));
    }
    TFrame Frame() { return ReadFrame(*this); }
    // A frame of the display's native size and orientation 0, filled white. It is the base the
    // expected frames are drawn onto.
    TFrame White() { return TFrame(int(firmware.Display().NativeWidth()), int(firmware.Display().NativeHeight()), 0, kWhite); }
    // Returns 0 when the reply is anything but a lone 0x15. Otherwise it returns the code the
    // error query reports, so an accepted command yields 0 and a rejected one yields its code.
    uint16_t Error(const Bytes &command)
    {
        const Bytes reply = Send(command);
        if (reply != B({0x15}))
            return 0;
        return LastErrorViaQuery();
    }
    simfw::TText &T() { return firmware.Text(); }
    uint16_t X() { return firmware.Display().CursorX(); }
    uint16_t Y() { return firmware.Display().CursorY(); }
};

// A firmware whose flash holds a compiled project with these fonts and
// messages.
struct TProjectRig : TFirmwareRig {
    // Compiles a project holding only the given fonts and messages, and copies the image into 1
    // MiB of erased flash.
    explicit TProjectRig(const std::vector<unifont_t> &fonts, const std::vector<message_qkt52xx_t> &messages = {},
                         int width = 200, int height = 120,
                         const std::function<void(std::vector<uint8_t> &, const TEEProm &)> &damage = {})
    {
        vylatest::AnsweringUserInteraction ui;
        TDevice device;
        TEEProm project(device, true);
        device.SetProjectModel(55);
        project.fonts = fonts;
        project.FontCount = int(fonts.size());
        project.messages = messages;
        project.MessageCount = uint32_t(messages.size());
        EXPECT_TRUE(Compile(project, TCompileContext::For(project), false, false, true));
        // 0xFF is the erased value, so flash beyond compiled_size reads as erased.
        flash.assign(0x100000, 0xFF);
        EXPECT_LE(project.compiled_size, flash.size());
        std::memcpy(flash.data(), project.flash_buffer.get(), project.compiled_size);
        // Damage is applied before the flash is mapped and the firmware boots, so the firmware
        // only ever sees the damaged image.
        if (damage)
            damage(flash, project);
        firmware.Memory().SetWindow(simfw::TAddressMap::Flash, simfw::kModelQKM7550.flashBase, uint32_t(flash.size()),
                                    flash.data(), false);
        Boot(143, 0xFEBF, uint16_t(width), uint16_t(height));
        // The damage tests rely on the image still counting as valid, so only the font records
        // themselves are wrong.
        EXPECT_TRUE(firmware.Image().Valid());
        EXPECT_EQ(Send(Cmd("DE")), B({0x06}));
    }
    TFrame Frame() { return ReadFrame(*this); }
    TFrame White() { return TFrame(int(firmware.Display().NativeWidth()), int(firmware.Display().NativeHeight()), 0, kWhite); }
    uint16_t Error(const Bytes &command)
    {
        const Bytes reply = Send(command);
        if (reply != B({0x15}))
            return 0;
        return LastErrorViaQuery();
    }
    uint16_t X() { return firmware.Display().CursorX(); }
    uint16_t Y() { return firmware.Display().CursorY(); }
    // The image address of font n's header as the firmware reads it.
    uint32_t FontHeaderOffset(int n)
    {
        uint8_t header[60];
        if (!firmware.Image().FontEntry(firmware.Memory(), uint32_t(n), header))
            return 0;
        const simfw::TImageDirectory::TEntry &e = firmware.Image().Entry(simfw::TImageDirectory::Fonts);
        return e.pointer + uint32_t(n) * e.size - simfw::kModelQKM7550.flashBase;
    }
};

// ------------------------------------------------------- reference renderer

// One glyph as the reference renderer takes it: rows of ceil(w * bpp / 8)
// bytes, most significant bits first.
struct TRefGlyph {
    int width = 0, rows = 0, bpp = 1;
    std::vector<uint8_t> data; // empty: missing (paper only)
    // Reads two bytes big-endian, so a level that crosses a byte boundary is still whole. For bpp
    // 3 and column 2: bit 6, shift 16 - 3 - 6 = 7, mask 7, giving bits 6 to 8. At a row's last
    // byte the second byte is taken as 0, so it never reads into the next row.
    int Level(int column, int row) const
    {
        const int bytes = (width * bpp + 7) / 8;
        const int bit = column * bpp;
        const int value = (data[size_t(row * bytes + bit / 8)] << 8)
                          | (bit / 8 + 1 < bytes ? data[size_t(row * bytes + bit / 8 + 1)] : 0);
        return (value >> (16 - bpp - bit % 8)) & ((1 << bpp) - 1);
    }
};

// Glyphs 32..128 come from the packed table, where each takes ceil(width / 8) * 21 bytes. The
// offset of a code is the sum over all lower codes; code 34, for example, starts after the bytes
// of 32 and 33.
TRefGlyph BuiltinGlyph(int code)
{
    TRefGlyph g;
    g.rows = 21;
    // Codes outside the table get empty data and width 13. They draw paper only, which gives the
    // 15-wide cell (13 + gap 2) that later tests count on.
    if (code < 32 || code > 128) {
        g.width = 13;
        return g;
    }
    size_t offset = 0;
    for (int c = 32; c < code; ++c)
        offset += size_t((simfw::kBuiltinFontWidths[c - 32] + 7) / 8) * 21;
    g.width = simfw::kBuiltinFontWidths[code - 32];
    g.data.assign(simfw::kBuiltinFontGlyphs + offset, simfw::kBuiltinFontGlyphs + offset + size_t((g.width + 7) / 8) * 21);
    return g;
}

// The level depth is bits 4 and 5 of the properties plus one, so properties 0x20 give 3 bpp. A
// code without a record gets the header's width and no data, so it draws as paper.
TRefGlyph FontGlyph(const unifont_t &font, int code)
{
    TRefGlyph g;
    g.rows = font.header.height();
    g.bpp = int((font.header.properties() >> 4) & 3) + 1;
    for (const unichar_data_t &c : font.chars)
        if (c.code == code) {
            g.width = c.width;
            g.data.assign(c.data.begin(), c.data.end());
            return g;
        }
    g.width = font.header.width();
    return g;
}

struct TRefStyle {
    int zoom = 1;
    int gapX = 0; // spacing x zoom (+ bold extra)
    uint16_t ink = kBlack, paper = kWhite;
    bool transparent = false;
    bool bold = false;
};

// Draws at (x, y) of a logical frame; returns the advance.
int RenderGlyph(TFrame &f, int x, int y, const TRefGlyph &g, const TRefStyle &s)
{
    // Bold adds one zoom step to the gap. A 1-bit glyph is drawn z + 1 times, each pass one pixel
    // further right; an anti-aliased glyph is drawn once.
    const int z = s.zoom;
    const int levels = (1 << g.bpp) - 1;
    const int gx = s.gapX + (s.bold ? z : 0);
    const int passes = g.bpp == 1 && s.bold ? z + 1 : 1;
    // The paper span covers the glyph and its gap but is cut at the frame's right edge. Rows past
    // the bottom stop the loop.
    const int spanEnd = std::min(f.LogicalWidth(), x + z * g.width + gx);
    for (int r = 0; r < g.rows * z; ++r) {
        const int py = y + r;
        if (py >= f.LogicalHeight())
            break;
        if (!s.transparent)
            for (int px = x; px < spanEnd; ++px)
                f.At(px, py) = s.paper;
        if (g.data.empty())
            continue;
        for (int c = 0; c < g.width; ++c) {
            const int level = g.Level(c, r / z);
            if (level == 0)
                continue;
            // The top level is full ink (255). Lower levels scale by 255 / levels in integer
            // arithmetic. For 2 bpp, levels is 3, so level 1 gives 85 and level 2 gives 170.
            const int weight = level == levels ? 255 : level * (255 / levels);
            for (int p = 0; p < passes; ++p)
                for (int k = 0; k < z; ++k) {
                    const int px = x + c * z + k + p;
                    if (px >= spanEnd)
                        continue;
                    uint16_t &pixel = f.At(px, py);
                    // Transparent grey pixels blend over what is already in the frame. Opaque ones
                    // blend over the paper colour just written.
                    if (g.bpp == 1)
                        pixel = s.ink;
                    else if (s.transparent)
                        pixel = simfw::BlendPixel(pixel, s.ink, uint8_t(weight));
                    else
                        pixel = simfw::BlendPixel(s.paper, s.ink, uint8_t(weight));
                }
        }
    }
    // The advance is the zoomed width plus the gap; 'H' at zoom 1 with gap 2 advances 12.
    return z * g.width + gx;
}

// The bytes as a std::string, so replies can be compared with escape-sequence strings.
std::string Decimal(const Bytes &b) { return std::string(b.begin(), b.end()); }

} // namespace

// ------------------------------------------------------------ built-in font

TEST(TextBuiltinFont, CheckedInTableHasTheWidthsAndOneBaseline)
{
    size_t total = 0;
    // These hold the lowest ink row of 'H', 'x' and '0'. Equal values show that capitals, lower
    // case and digits share one baseline.
    int bottom[3] = {-1, -1, -1};
    for (int code = 32; code <= 128; ++code) {
        const TRefGlyph g = BuiltinGlyph(code);
        total += g.data.size();
        int ink = 0, lowest = -1;
        bool outside = false;
        const int bytes = (g.width + 7) / 8;
        // The scan covers every bit of the padded bytes, so ink in the padding beyond the glyph's
        // width is caught.
        for (int r = 0; r < 21; ++r)
            for (int c = 0; c < bytes * 8; ++c) {
                const bool set = (g.data[size_t(r * bytes + c / 8)] >> (7 - c % 8)) & 1;
                if (!set)
                    continue;
                if (c >= g.width)
                    outside = true;
                ++ink;
                lowest = r;
            }
        EXPECT_FALSE(outside) << code;
        if (code == ' ')
            EXPECT_EQ(ink, 0);
        else
            EXPECT_GT(ink, 0) << code;
        if (code == 'H')
            bottom[0] = lowest;
        if (code == 'x')
            bottom[1] = lowest;
        if (code == '0')
            bottom[2] = lowest;
    }
    // 3612 bytes matching kBuiltinFontGlyphBytes shows that the offsets BuiltinGlyph sums end
    // exactly at the table's end.
    EXPECT_EQ(total, 3612u);
    EXPECT_EQ(simfw::kBuiltinFontGlyphBytes, 3612u);
    EXPECT_EQ(bottom[0], bottom[1]);
    EXPECT_EQ(bottom[0], bottom[2]);
}

TEST(TextBuiltinFont, GeneratorReproducesTheCheckedInFile)
{
    // The generator writes into a temporary directory within 60 seconds; its output must match the
    // checked-in source byte for byte.
    const QString tool = QStringLiteral(VYLA_TOOLS_DIR "/MakeBuiltinFont");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("BuiltinFontData.cpp"));
    QProcess process;
    process.start(tool, {out});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    auto read = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    EXPECT_EQ(read(out.toStdString()), read(VYLA_SOURCE_DIR "/simulator_plugin/display/BuiltinFontData.cpp"))
        << "the checked-in glyph table is out of date; regenerate it with\n"
           "  build/tools/MakeBuiltinFont simulator_plugin/display/BuiltinFontData.cpp";
    // Only the file itself is left (written under a temporary name first).
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// --------------------------------------------------- glyphs of the built-in

TEST(TextOutput, HelloMeasuresAndDrawsInTheBuiltInFont)
{
    TTextRig rig;
    // C?T answers 0x06, width 0x0038 = 56, height 0x0016 = 22 and 0x06. The height is the 21 glyph
    // rows plus one row of line gap.
    EXPECT_EQ(rig.Send(Cat(Cmd("C?T"), Z("Hello"))), B({0x06, 0x00, 0x38, 0x00, 0x16, 0x06}));
    // Measuring draws nothing and moves nothing.
    EXPECT_TRUE(FramesEqual(rig.White(), rig.Frame(), "text-measure-draws-nothing"));

    // DT "AB" and DU 00 41 00 42 draw the same two glyphs.
    EXPECT_EQ(rig.Send(Cat(Cmd("DT"), Z("AB"))), B({0x06}));
    // The built-in font's gap is 2, so the expected cursor is the sum of both advances.
    TFrame expected = rig.White();
    TRefStyle style;
    style.gapX = 2;
    int x = RenderGlyph(expected, 0, 0, BuiltinGlyph('A'), style);
    x += RenderGlyph(expected, x, 0, BuiltinGlyph('B'), style);
    EXPECT_TRUE(FramesEqual(expected, rig.Frame(), "text-dt-ab"));
    EXPECT_EQ(rig.X(), x);

    // A fresh rig is needed because the first one's cursor has moved. DU takes big-endian 16-bit
    // codes ended by 0, 0.
    TTextRig unicode;
    EXPECT_EQ(unicode.Send(Cat(Cmd("DU"), B({0, 'A', 0, 'B', 0, 0}))), B({0x06}));
    EXPECT_TRUE(FramesEqual(expected, unicode.Frame(), "text-du-ab"));
}

TEST(TextOutput, ZoomBoldTransparentAndInverse)
{
    struct TCase {
        const char *name;
        Bytes setup;
        TRefStyle style;
        uint16_t background;
    };
    // The gap grows with zoom: 2 at zoom 1, 6 at zoom 3 and 4 at zoom 2. Bold adds its extra zoom
    // step inside RenderGlyph.
    TRefStyle zoom3;
    zoom3.zoom = 3;
    zoom3.gapX = 6;
    TRefStyle bold2;
    bold2.zoom = 2;
    bold2.gapX = 4;
    bold2.bold = true;
    TRefStyle transparent;
    transparent.gapX = 2;
    transparent.transparent = true;
    TRefStyle inverse;
    inverse.gapX = 2;
    inverse.ink = kWhite;
    inverse.paper = kBlack;
    const TCase cases[] = {
        {"zoom3", Cmd("CEF", {3}), zoom3, kWhite},
        {"bold-zoom2", Cat(Cmd("CEF", {2}), Cmd("AB", {1})), bold2, kWhite},
        {"transparent", Cat(Cat(Cmd("ACB", {255, 0, 0}), Cmd("AT", {1})), Cmd("ACB", {255, 255, 255})), transparent,
         kWhite},
        {"inverse", Cmd("AI", {1}), inverse, kWhite},
    };
    for (const TCase &c : cases) {
        TTextRig rig;
        // A red background first, to see what transparent text leaves.
        ASSERT_EQ(rig.Send(Cat(Cmd("ACB", {255, 0, 0}), Cmd("DE"))), Cat(B({0x06}), B({0x06})));
        // The background is set back to white, so opaque glyphs draw white paper on the red area.
        ASSERT_EQ(rig.Send(Cmd("ACB", {255, 255, 255})), B({0x06}));
        // The setup is split at each 0xAA byte; none of the parameters used here equals 0xAA, so
        // each split is one command with its own 0x06.
        for (size_t i = 0; i < c.setup.size();) {
            // Each command alone, each answered.
            size_t j = i + 1;
            while (j < c.setup.size() && c.setup[j] != 0xAA)
                ++j;
            ASSERT_EQ(rig.Send(Bytes(c.setup.begin() + long(i), c.setup.begin() + long(j))), B({0x06})) << c.name;
            i = j;
        }
        ASSERT_EQ(rig.Send(Cat(Cmd("DT"), Z("Hi"))), B({0x06})) << c.name;
        TFrame expected = rig.White();
        // The expectation starts red everywhere, matching the erased area.
        expected.FillLogical(0, 0, expected.LogicalWidth(), expected.LogicalHeight(), 0xF800);
        int x = RenderGlyph(expected, 0, 0, BuiltinGlyph('H'), c.style);
        x += RenderGlyph(expected, x, 0, BuiltinGlyph('i'), c.style);
        EXPECT_TRUE(FramesEqual(expected, rig.Frame(), std::string("text-style-") + c.name));
        EXPECT_EQ(rig.X(), x) << c.name;
    }

    TTextRig rig;
    for (int bad : {0, 17}) {
        // A zoom outside the accepted range is rejected and the zoom stays 1.
        EXPECT_EQ(rig.Error(Cmd("CEF", {bad})), 1005);
        EXPECT_EQ(rig.firmware.Display().Attributes().text.zoom, 1);
    }
    EXPECT_EQ(rig.Error(Cmd("Co", {4})), 1005);
    EXPECT_EQ(rig.Error(Cmd("AB", {2})), 1004);
    EXPECT_EQ(rig.Error(Cmd("CS", {0})), 1005);
    EXPECT_EQ(rig.Error(Cmd("AS", {16, 0})), 1002);
    EXPECT_EQ(rig.Error(Cmd("AS", {0, 16})), 1003);
}

TEST(TextOutput, UnderlineStaysInsideTheArea)
{
    TTextRig rig;
    // Only two replies come back: DT has no terminated text yet, so its 0x06 arrives with the "A"
    // sent next.
    ASSERT_EQ(rig.Send(Cat(Cat(Cmd("AU", {1}), Cmd("AI", {1})), Cmd("DT"))), B({0x06, 0x06}));
    ASSERT_EQ(rig.Send(Z("A")), B({0x06}));
    TFrame expected = rig.White();
    TRefStyle inverse;
    inverse.gapX = 2;
    inverse.ink = kWhite;
    inverse.paper = kBlack;
    RenderGlyph(expected, 0, 0, BuiltinGlyph('A'), inverse);
    // Row y + gap y + (offset + rows): 0 + 1 + 21, in the foreground colour
    // whatever the inverse.
    expected.FillLogical(0, 22, simfw::kBuiltinFontWidths['A' - 32] + 2, 1, kBlack);
    EXPECT_TRUE(FramesEqual(expected, rig.Frame(), "text-underline-inverse"));

    // An offset far above: no underline, nothing written above the area.
    TTextRig high;
    // Three commands, three replies: here DT's text is in the same send.
    ASSERT_EQ(high.Send(Cat(Cat(Cmd("AU", {1}), Cmd("Au", {0x80})), Cat(Cmd("DT"), Z("A")))), B({0x06, 0x06, 0x06}));
    TFrame plain = high.White();
    TRefStyle style;
    style.gapX = 2;
    RenderGlyph(plain, 0, 0, BuiltinGlyph('A'), style);
    EXPECT_TRUE(FramesEqual(plain, high.Frame(), "text-underline-above"));
}

TEST(TextOutput, ControlCharactersWrapScrollAndOverflow)
{
    // TAB: cell 13 + 2 = 15, tab 8 -> stops at multiples of 120.
    {
        TTextRig rig(300, 120);
        // CK takes x and then y as big-endian 16-bit pairs, here (85, 0). A tab stop every 8 cells
        // of 15 pixels falls on multiples of 120.
        ASSERT_EQ(rig.Send(Cmd("CK", {0, 85, 0, 0})), B({0x06}));
        ASSERT_EQ(rig.Send(Cat(Cmd("DT"), B({9, 0}))), B({0x06}));
        EXPECT_EQ(rig.X(), 120);
        // Tab width 8 with a 10-wide cell: 85 -> 160.
        ASSERT_EQ(rig.Send(Cat(Cmd("AS", {0, 1}), Cmd("CK", {0, 85, 0, 0}))), B({0x06, 0x06}));
        ASSERT_EQ(rig.Send(Cmd("AY", {0})), B({0x06}));
        // CR alone returns to x 0 on the same row; BS moves one cell back.
        ASSERT_EQ(rig.Send(Cat(Cmd("CF", {0}), Cmd("CK", {0, 40, 0, 10}))), B({0x06, 0x06}));
        ASSERT_EQ(rig.Send(Cat(Cmd("DT"), B({13, 0}))), B({0x06}));
        EXPECT_EQ(rig.X(), 0);
        EXPECT_EQ(rig.Y(), 10);
        // BS from x 40 lands on 27, that is 13 pixels back.
        ASSERT_EQ(rig.Send(Cat(Cmd("CK", {0, 40, 0, 10}), Cat(Cmd("DT"), B({8, 0})))), B({0x06, 0x06}));
        EXPECT_EQ(rig.X(), 27);
        // LF moves one line (21 + 1) down.
        ASSERT_EQ(rig.Send(Cat(Cmd("DT"), B({10, 0}))), B({0x06}));
        // One line is 22 pixels, so y goes from 10 to 32.
        EXPECT_EQ(rig.Y(), 32);
    }
    // Wrap: a glyph that does not fit goes to the next line.
    {
        TTextRig rig(34, 100);
        // 'H' advances 12. A third one at 24 would end at 36, past the width of 34, so it goes to
        // (0, 22) and the cursor ends at x 12.
        ASSERT_EQ(rig.Send(Cat(Cmd("DT"), Z("HHH"))), B({0x06}));
        EXPECT_EQ(rig.Y(), 22);
        EXPECT_EQ(rig.X(), 12);
        TFrame expected = rig.White();
        TRefStyle style;
        style.gapX = 2;
        RenderGlyph(expected, 0, 0, BuiltinGlyph('H'), style);
        RenderGlyph(expected, 12, 0, BuiltinGlyph('H'), style);
        RenderGlyph(expected, 0, 22, BuiltinGlyph('H'), style);
        EXPECT_TRUE(FramesEqual(expected, rig.Frame(), "text-wrap"));
    }
    // Without wrap the glyph is cut at the edge and output stops until the
    // cursor moves.
    {
        TTextRig rig(30, 100);
        ASSERT_EQ(rig.Send(Cmd("CW", {0, 0})), B({0x06}));
        ASSERT_EQ(rig.Send(Cat(Cmd("DT"), Z("HHHH"))), B({0x06}));
        TFrame expected = rig.White();
        TRefStyle style;
        style.gapX = 2;
        RenderGlyph(expected, 0, 0, BuiltinGlyph('H'), style);
        RenderGlyph(expected, 12, 0, BuiltinGlyph('H'), style);
        RenderGlyph(expected, 24, 0, BuiltinGlyph('H'), style);
        EXPECT_TRUE(FramesEqual(expected, rig.Frame(), "text-clip"));
        // The cut third glyph is drawn, but the cursor stays at its start, 24, and the fourth 'H'
        // is dropped.
        EXPECT_EQ(rig.X(), 24);
        EXPECT_EQ(rig.Y(), 0);
        // Moving the cursor resumes output: one 'H' from x 0 brings it to 12.
        ASSERT_EQ(rig.Send(Cmd("CK", {0, 0, 0, 30})), B({0x06}));
        ASSERT_EQ(rig.Send(Cat(Cmd("DT"), Z("H"))), B({0x06}));
        EXPECT_EQ(rig.X(), 12);
    }
    // Scroll: the content moves up by a line at the bottom.
    {
        // Lines at 0 and 22 fit in 50 rows; a line at 44 would reach 66, so the third line scrolls
        // 'A' out.
        TTextRig rig(60, 50);
        // CR is CR LF by the setup.
        ASSERT_EQ(rig.Send(Cat(Cmd("DT"), B({'A', 13, 'B', 13, 'C', 0}))), B({0x06}));
        TFrame expected = rig.White();
        TRefStyle style;
        style.gapX = 2;
        RenderGlyph(expected, 0, 0, BuiltinGlyph('B'), style);
        RenderGlyph(expected, 0, 22, BuiltinGlyph('C'), style);
        EXPECT_TRUE(FramesEqual(expected, rig.Frame(), "text-scroll"));
        EXPECT_EQ(rig.Y(), 22);
        // Scroll off: a line still fits at 44; past the bottom the output
        // stops.
        ASSERT_EQ(rig.Send(Cat(Cmd("CW", {1, 0}), Cat(Cmd("DT"), B({10, 10, 'D', 0})))), B({0x06, 0x06}));
        EXPECT_EQ(rig.Y(), 44);
        // The frame is unchanged, so 'D' is not drawn although the cursor reaches 44.
        EXPECT_TRUE(FramesEqual(expected, rig.Frame(), "text-overflow"));
    }
}

TEST(TextOutput, TextOrientationTurnsTheGlyphs)
{
    // The same text with Co 0 and Co 1: the same ink, its extent transposed.
    auto extent = [](TTextRig &rig, int &w, int &h, int &count) {
        const TFrame f = rig.Frame();
        int x0 = 9999, y0 = 9999, x1 = -1, y1 = -1;
        count = 0;
        for (int y = 0; y < f.LogicalHeight(); ++y)
            for (int x = 0; x < f.LogicalWidth(); ++x)
                if (f.At(x, y) != kWhite) {
                    ++count;
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        w = x1 - x0 + 1;
        h = y1 - y0 + 1;
    };
    TTextRig straight;
    ASSERT_EQ(straight.Send(Cat(Cmd("CK", {0, 60, 0, 60}), Cat(Cmd("DT"), Z("AB")))), B({0x06, 0x06}));
    TTextRig turned;
    ASSERT_EQ(turned.Send(Cat(Cmd("Co", {1}), Cmd("CK", {0, 60, 0, 60}))), B({0x06, 0x06}));
    ASSERT_EQ(turned.Send(Cat(Cmd("DT"), Z("AB"))), B({0x06}));
    int w0, h0, n0, w1, h1, n1;
    extent(straight, w0, h0, n0);
    extent(turned, w1, h1, n1);
    // The same ink count with width and height swapped shows the glyphs turned, not cut.
    EXPECT_EQ(n0, n1);
    EXPECT_EQ(w0, h1);
    EXPECT_EQ(h0, w1);
    EXPECT_EQ(turned.Error(Cmd("Co", {4})), 1005);
    // The rejected Co leaves the orientation set earlier.
    EXPECT_EQ(turned.firmware.Display().Attributes().textOrientation, 1);
}

TEST(TextOutput, LinesTallerThanTheAreaStopAtTheTop)
{
    // Zoom 3: a line of 66 rows in a 40-row area. The cursor never goes
    // above the area, nothing is written outside it.
    TTextRig rig(64, 40);
    ASSERT_EQ(rig.Send(Cmd("CEF", {3})), B({0x06}));
    // At zoom 3 each line is 66 rows, taller than the 40-row area, so every new line clears the
    // area and starts again at the top.
    ASSERT_EQ(rig.Send(Cat(Cmd("DT"), B({'A', 10, 'B', 10, 10, 'C', 0}))), B({0x06}));
    EXPECT_EQ(rig.Y(), 0);
    // Zero row-check failures means no write went past the area's rows.
    EXPECT_EQ(rig.firmware.Display().RowCheckFailures(), 0u);
    // The last glyph is drawn at the top of a cleared area.
    TFrame expected = rig.White();
    TRefStyle style;
    style.zoom = 3;
    style.gapX = 6;
    RenderGlyph(expected, 0, 0, BuiltinGlyph('C'), style);
    EXPECT_TRUE(FramesEqual(expected, rig.Frame(), "text-tall-line"));
}

TEST(TextOutput, Utf8DecodingTable)
{
    TTextRig rig;
    struct TCase {
        Bytes bytes;
        std::vector<uint32_t> codes;
    } cases[] = {
        {B({0x41}), {0x41}},
        {B({0xE2, 0x82, 0xAC}), {0x20AC}},
        {B({0xC3, 0xA9}), {0xE9}},
        {B({0xF0, 0x9F, 0x98, 0x80, 0x41}), {0x41}},
        {B({0x80, 0x41}), {0x41}},
    };
    for (const TCase &c : cases) {
        // The decoder is reset for each case, so a sequence cut short in one case cannot run into
        // the next.
        rig.T().ResetUtf8();
        std::vector<uint32_t> codes;
        for (uint8_t b : c.bytes) {
            uint32_t code = 0;
            if (rig.T().DecodeUtf8Byte(b, code))
                codes.push_back(code);
        }
        // The four-byte sequence yields no code, only the 'A' after it, and the stray continuation
        // byte 0x80 is dropped.
        EXPECT_EQ(codes, c.codes);
    }
}

TEST(TextOutput, AttributesFollowViewportsAndCursorSlots)
{
    TTextRig rig;
    ASSERT_EQ(rig.Send(Cat(Cmd("AB", {1}), Cmd("CEF", {2}))), B({0x06, 0x06}));
    // Slot 0 saves bold and zoom 2. MCC 0 restores them after they were changed to plain and zoom
    // 1.
    ASSERT_EQ(rig.Send(Cmd("MCS", {0})), B({0x06}));
    ASSERT_EQ(rig.Send(Cat(Cmd("AB", {0}), Cmd("CEF", {1}))), B({0x06, 0x06}));
    ASSERT_EQ(rig.Send(Cmd("MCC", {0})), B({0x06}));
    EXPECT_TRUE(rig.firmware.Display().Attributes().text.bold);
    EXPECT_EQ(rig.firmware.Display().Attributes().text.zoom, 2);
    // Slot 8 of the commands does not exist (the text box has its own).
    EXPECT_EQ(rig.Error(Cmd("MCS", {8})), 1042);
}

// ------------------------------------------------------- fonts of projects

TEST(TextFonts, ImageFontsDrawFromTheirOwnRecords)
{
    // 0: fixed 8 x 12 of 0x20..0x7F; 1: proportional 3-bit; 2: non-contiguous
    // (search table) 4-bit; 3: contiguous proportional 0x20..0x17F (352).
    std::vector<std::pair<uint16_t, uint16_t>> sparse;
    // Glyph widths follow the code, for example 0x41 gives 5 + 1 = 6, so neighbouring glyphs
    // differ in width.
    for (uint16_t code : {0x41, 0x42, 0x100, 0x20AC, 0x4E00})
        sparse.emplace_back(code, uint16_t(5 + code % 4));
    std::vector<std::pair<uint16_t, uint16_t>> wide;
    for (uint16_t code = 0x20; code <= 0x17F; ++code)
        wide.emplace_back(code, uint16_t(3 + code % 6));
    std::vector<std::pair<uint16_t, uint16_t>> grey;
    for (uint16_t code = 0x20; code <= 0x7F; ++code)
        grey.emplace_back(code, uint16_t(4 + code % 5));
    const std::vector<unifont_t> fonts = {
        imagetest::MakePlainFont("plain", 0x20, 0x60, 8, 12),
        imagetest::MakeFont("grey3", 0x01, 3, 14, grey),
        imagetest::MakeFont("sparse", 0x05, 4, 11, sparse),
        imagetest::MakeFont("wide", 0x01, 1, 9, wide),
    };
    TProjectRig rig(fonts, {}, 240, 140);

    struct TCase {
        int font;
        std::vector<int> codes;
        bool transparent;
        int zoom;
    } cases[] = {
        {0, {'A', 'z'}, false, 1},
        {0, {'A'}, false, 3},
        {1, {'A', 'q'}, false, 1},
        {1, {'A', 'q'}, true, 1},
        {2, {0x41, 0x4E00, 0x20AC, 0x100, 0x43}, false, 1},
        {3, {0x20, 0x100, 0x17F, 0x180}, false, 1},
        {2, {0x41, 0x4E00}, false, 2},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.font);
        // A blue area with white paper makes the paper of missing codes and the transparent
        // background both visible.
        ASSERT_EQ(rig.Send(Cmd("ACB", {0, 0, 255})), B({0x06}));
        ASSERT_EQ(rig.Send(Cmd("DE")), B({0x06}));
        ASSERT_EQ(rig.Send(Cat(Cmd("AF", {0, c.font}), Cmd("CEF", {c.zoom}))), B({0x06, 0x06}));
        ASSERT_EQ(rig.Send(Cmd("AT", {c.transparent ? 1 : 0})), B({0x06}));
        ASSERT_EQ(rig.Send(Cmd("ACB", {255, 255, 255})), B({0x06}));
        Bytes text = Cmd("DU");
        // Codes are sent as big-endian 16-bit values, ended by the 0, 0 appended below.
        for (int code : c.codes)
            text = Cat(text, B({code >> 8, code & 0xFF}));
        ASSERT_EQ(rig.Send(Cat(text, B({0, 0}))), B({0x06}));
        TFrame expected = rig.White();
        expected.FillLogical(0, 0, expected.LogicalWidth(), expected.LogicalHeight(), 0x001F);
        TRefStyle style;
        style.zoom = c.zoom;
        // Image fonts here have a gap of 1 per zoom step, unlike the built-in font's 2.
        style.gapX = 1 * c.zoom;
        style.transparent = c.transparent;
        int x = 0;
        for (int code : c.codes)
            x += RenderGlyph(expected, x, 0, FontGlyph(fonts[size_t(c.font)], code), style);
        EXPECT_TRUE(FramesEqual(expected, rig.Frame(), "text-font-" + std::to_string(c.font)));
        EXPECT_EQ(rig.X(), x);
        // The cursor goes back to the origin for the next case.
        ASSERT_EQ(rig.Send(Cmd("CK", {0, 0, 0, 0})), B({0x06}));
    }

    // An unknown font: 1009, whatever is current.
    EXPECT_EQ(rig.Error(Cmd("AF", {0, 9})), 1009);
    // 0xFF 0xFE selects a font by name; an unknown name is rejected like an unknown number.
    EXPECT_EQ(rig.Error(Cat(Cat(Cmd("AF", {0xFF, 0xFE}), Text("nothing")), B({0}))), 1009);
    EXPECT_EQ(rig.Error(Cmd("AF", {0xFF, 0xFF})), 1009);
    // By name.
    EXPECT_EQ(rig.Send(Cat(Cat(Cmd("AF", {0xFF, 0xFE}), Text("wide")), B({0}))), B({0x06}));
    EXPECT_EQ(rig.firmware.Display().Attributes().text.fontPosition, 3);
    // Selecting the current font again reads nothing from the image.
    const uint64_t reads = rig.firmware.Memory().ReadCount();
    rig.firmware.Text().SelectFont(3);
    EXPECT_EQ(rig.firmware.Memory().ReadCount(), reads);
}

TEST(TextFonts, ZoomAndSelectionOrderGiveTheSamePixels)
{
    const std::vector<unifont_t> fonts = {imagetest::MakePlainFont("plain", 0x20, 0x60, 8, 12)};
    TProjectRig first(fonts);
    TProjectRig second(fonts);
    ASSERT_EQ(first.Send(Cat(Cmd("CEF", {3}), Cmd("AF", {0, 0}))), B({0x06, 0x06}));
    ASSERT_EQ(second.Send(Cat(Cmd("AF", {0, 0}), Cmd("CEF", {3}))), B({0x06, 0x06}));
    for (TProjectRig *rig : {&first, &second})
        ASSERT_EQ(rig->Send(Cat(Cmd("DT"), Z("Ab"))), B({0x06}));
    EXPECT_TRUE(FramesEqual(first.Frame(), second.Frame(), "text-zoom-order"));
    // 8 x 12 at zoom 3: 24 x 36 and a gap of 3.
    EXPECT_EQ(first.X(), 2 * (24 + 3));
}

TEST(TextFonts, DamagedFontsDrawPaperAndNeverReadOutside)
{
    std::vector<std::pair<uint16_t, uint16_t>> sparse;
    for (uint16_t code : {0x41, 0x42, 0x43, 0x100})
        sparse.emplace_back(code, uint16_t(6));
    const std::vector<unifont_t> fonts = {imagetest::MakeFont("sparse", 0x05, 1, 10, sparse),
                                          imagetest::MakePlainFont("plain", 0x20, 0x60, 8, 12)};
    // Draws 'A', 0x100, 'C' and a space in the chosen font on a freshly booted rig with the given
    // damage.
    auto draw = [&](const std::function<void(std::vector<uint8_t> &, const TEEProm &)> &damage, int font) {
        TProjectRig rig(fonts, {}, 200, 120, damage);
        EXPECT_EQ(rig.Send(Cmd("AF", {0, font})), B({0x06}));
        EXPECT_EQ(rig.Send(Cat(Cmd("DU"), B({0, 0x41, 0x01, 0x00, 0, 0x43, 0, 0x20, 0, 0}))), B({0x06}));
        return rig.Frame();
    };
    // The directory entry holds a 4-byte pointer and then a 2-byte entry size. Font n's header is
    // n sizes past the pointer, converted to an index into the flash vector.
    auto header = [](std::vector<uint8_t> &flash, int n) -> uint8_t * {
        // The font directory: entry 3 of the image's directory at 135.
        const uint32_t pointer = imagetest::U32(flash, 135 + 2 * 8) - simfw::kModelQKM7550.flashBase;
        const uint16_t size = imagetest::U16(flash, 135 + 2 * 8 + 4);
        return flash.data() + pointer + uint32_t(n) * size;
    };
    const TFrame sound = draw({}, 0);
    // The search table's header words damaged: the entries alone.
    const TFrame entriesOnly = draw(
        [&](std::vector<uint8_t> &flash, const TEEProm &) {
            // The search table's address is the 4-byte value at byte 56 of font 0's header; its
            // first byte is flipped.
            const uint32_t table = imagetest::U32(Bytes(header(flash, 0), header(flash, 0) + 60), 56)
                                   - simfw::kModelQKM7550.flashBase;
            flash[table] ^= 0xFF;
        },
        0);
    // The frame must match the undamaged one: the entries alone are enough to find each glyph.
    EXPECT_TRUE(FramesEqual(sound, entriesOnly, "text-font-search-table-damaged"));

    // Count 0 and last below first: every code is paper.
    for (int damage = 0; damage < 3; ++damage) {
        TProjectRig rig(fonts, {}, 200, 120, [&](std::vector<uint8_t> &flash, const TEEProm &) {
            // Damage 0 hits the sparse font; damages 1 and 2 hit the plain one.
            uint8_t *h = header(flash, damage == 0 ? 0 : 1);
            if (damage == 0) {
                h[38] = h[39] = 0; // count
            } else if (damage == 1) {
                // First 0x007F and last 0x0020, both little-endian.
                h[40] = 0x7F; // first above last
                h[41] = 0;
                h[42] = 0x20;
                h[43] = 0;
            } else {
                // Data address outside every window, cell width 0.
                h[34] = h[35] = 0;
                h[36] = 0xF0;
                h[37] = 0x0F;
                h[44] = h[45] = 0;
            }
        });
        ASSERT_EQ(rig.Send(Cmd("AF", {0, damage == 0 ? 0 : 1})), B({0x06}));
        ASSERT_EQ(rig.Send(Cat(Cmd("DT"), B({'A', 9, 'B', 0}))), B({0x06}));
        TFrame frame = rig.Frame();
        // Every pixel stays white: with the paper colour white, only paper was drawn and nothing
        // else.
        for (uint16_t pixel : frame.pixels)
            ASSERT_EQ(pixel, kWhite) << damage;
    }
}

// ----------------------------------------------------- escapes and terminal

TEST(TextTerminal, EscapeSequencesInBothDialects)
{
    struct TCase {
        const char *name;
        std::string text;
        int x, y;       // cursor afterwards; -1: not checked
        std::string reply;
    } cases[] = {
        {"cell", "\x1B[5;3H", 60, 44, ""},
        {"cell-report", "\x1B[5;3H\x1B[6n", 60, 44, "\x1B[5;3R"},
        {"home-report", "\x1B[6n", 0, 0, "\x1B[1;1R"},
        {"pixel", "\x1B{100;50H", 99, 49, ""},
        {"pixel-report", "\x1B{100;50H\x1B{6n", 99, 49, "\x1B{100;50R"},
        {"other-report", "\x1B[5n", 0, 0, ""},
        {"column-only", "\x1B[3H", 30, 0, ""},
        {"move", "\x1B[2;2H\x1B[2C\x1B[1B", 45, 44, ""},
        {"move-past-edge", "\x1B[20D\x1B[30A", 0, 0, ""},
        {"out-of-range", "\x1B{9999;60000H", 0, 0, ""},
        // The sequence ends; what follows is text.
        {"sixth-digit", "\x1B{123456H", 12, 0, ""},
        {"fourth-parameter", "\x1B{1;2;3;4H", 24, 0, ""},
        {"save-restore", "\x1B{20;20H\x1B[s\x1B{1;1H\x1B[u", 19, 19, ""},
        {"restore-unsaved", "\x1B{20;20H\x1B[3u", 19, 19, ""},
        {"save-slot-9", "\x1B{20;20H\x1B[8s", 19, 19, ""},
        {"identification", "\x1B{!M", 0, 0, "\x06Vyla Firmware\x06"},
        {"ack", "\x1B{!a", 0, 0, "\x06"},
    };
    for (const TCase &c : cases) {
        TTextRig rig;
        const Bytes reply = rig.Send(Cat(Cmd("DT"), Z(c.text)));
        // Every reply ends with DT's own 0x06 after whatever the sequences sent.
        EXPECT_EQ(Decimal(reply), c.reply + "\x06") << c.name;
        if (c.x >= 0) {
            EXPECT_EQ(rig.X(), c.x) << c.name;
            EXPECT_EQ(rig.Y(), c.y) << c.name;
        }
        // Nothing drawn by a sequence.
        if (c.reply.empty() && c.x != 12 && c.x != 24) {
            EXPECT_TRUE(FramesEqual(rig.White(), rig.Frame(), std::string("text-escape-") + c.name));
        }
    }

    // m: 1 bold, 4 underline, 7 inverse; 0 all off.
    TTextRig rig;
    ASSERT_EQ(rig.Send(Cat(Cmd("DT"), Z("\x1B[1;4;7m"))), B({0x06}));
    // The reference follows the live attributes, so the second check sees the state after [m.
    const simfw::TDrawingAttributes &a = rig.firmware.Display().Attributes();
    EXPECT_TRUE(a.text.bold && a.text.underline && a.inverse);
    ASSERT_EQ(rig.Send(Cat(Cmd("DT"), Z("\x1B[m"))), B({0x06}));
    EXPECT_FALSE(a.text.bold || a.text.underline || a.inverse);

    // J erases only with 2; K erases the rest of the row.
    ASSERT_EQ(rig.Send(Cat(Cmd("DT"), Z("AB"))), B({0x06}));
    const TFrame drawn = rig.Frame();
    ASSERT_EQ(rig.Send(Cat(Cmd("DT"), Z("\x1B[J"))), B({0x06}));
    EXPECT_TRUE(FramesEqual(drawn, rig.Frame(), "text-escape-j-nothing"));
    // Pixel (5, 1) puts the cursor at (4, 0). K then clears from x 4 to the right edge over the 22
    // rows of the line.
    ASSERT_EQ(rig.Send(Cat(Cmd("DT"), Z("\x1B{5;1H\x1B[K"))), B({0x06}));
    TFrame cut = drawn;
    cut.FillLogical(4, 0, 200, 22, kWhite);
    EXPECT_TRUE(FramesEqual(cut, rig.Frame(), "text-escape-k"));
    ASSERT_EQ(rig.Send(Cat(Cmd("DT"), Z("\x1B[2J"))), B({0x06}));
    EXPECT_TRUE(FramesEqual(rig.White(), rig.Frame(), "text-escape-2j"));
    // 2J also returns the cursor to x 0.
    EXPECT_EQ(rig.X(), 0);

    // With CA 0 the bytes are drawn as text.
    TTextRig plain;
    ASSERT_EQ(plain.Send(Cmd("CA", {0})), B({0x06}));
    ASSERT_EQ(plain.Send(Cat(Cmd("DT"), Z("\x1B[2J"))), B({0x06}));
    // With escapes off, the sequence's four bytes are drawn as glyphs, moving the cursor past 30.
    EXPECT_GT(plain.X(), 30);
    EXPECT_EQ(plain.Error(Cmd("CA", {2})), 1004);
}

TEST(TextTerminal, TerminalModeTakesEveryByteAsText)
{
    TTextRig rig;
    EXPECT_EQ(rig.Send(Cmd("CG=")), B({0x06}));
    // 0xAA 0x27 is text now: nothing answers.
    EXPECT_TRUE(rig.Send(B({0xAA, 0x27})).empty());
    EXPECT_GT(rig.X(), 0);
    EXPECT_TRUE(rig.T().TerminalCursorShown());
    // 0xAA (no glyph: a 15-wide cell) and 0x27 (4): column 2.
    EXPECT_EQ(Decimal(rig.Send(Text("\x1B[6n"))), "\x1B[2;1R");
    // Only the leave sequence answers with 0x06 and ends terminal mode.
    EXPECT_EQ(rig.Send(Text("\x1B{!eNd")), B({0x06}));
    EXPECT_FALSE(rig.T().TerminalCursorShown());
    EXPECT_EQ(rig.Send(B({0xAA, '\''})), B({0x06}));

    // XON/XOFF: a ring filled past half sends one XOFF.
    TTextRig flow;
    ASSERT_EQ(flow.Send(Cmd("CX", {1})), B({0x06}));
    ASSERT_EQ(flow.Send(Cmd("CG=")), B({0x06}));
    // The recorded host output is cleared, so only what the 700 bytes cause is counted.
    flow.app.Clear();
    const Bytes lots(700, 'x');
    // The bytes go straight into the receive path and are processed by Pump, so the ring fills
    // before any of them is handled.
    ASSERT_TRUE(flow.firmware.ReceiveHostBytes(lots.data(), uint32_t(lots.size()), 0));
    flow.Pump();
    const Bytes sent = flow.app.Channel(0);
    // 0x13 is the XOFF byte; it is sent exactly once.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x13), 1);
    EXPECT_EQ(flow.Error(Cmd("CX", {2})), 0); // still text in terminal mode
}

TEST(TextTerminal, AStrayEscapeNeverSwallowsTheNextSequence)
{
    // Text ending in a stray ESC, or in any unfinished sequence, then the
    // leave sequence: terminal mode ends, and no byte of it is drawn.
    const char *const unfinished[] = {"abc\x1B", "abc\x1B[", "abc\x1B{12;", "abc\x1B{!e", "\x1B\x1B\x1B"};
    for (const char *text : unfinished) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        TTextRig rig;
        ASSERT_EQ(rig.Send(Cmd("CG=")), B({0x06}));
        EXPECT_TRUE(rig.Send(Text(text)).empty());
        // The cursor is recorded so the check below can show the leave sequence drew nothing.
        const int64_t x = rig.X();
        EXPECT_EQ(rig.Send(Text("\x1B{!eNd")), B({0x06}));
        EXPECT_FALSE(rig.T().TerminalCursorShown());
        EXPECT_EQ(rig.X(), x);
        // A command works again.
        EXPECT_EQ(rig.Send(B({0xAA, '\''})), B({0x06}));
    }
    // An ESC inside a sequence starts a new one that runs as usual.
    TTextRig rig;
    ASSERT_EQ(rig.Send(Cmd("CG=")), B({0x06}));
    // The second ESC drops the unfinished [5. Only [6n runs, reporting the home position 1;1.
    EXPECT_EQ(Decimal(rig.Send(Text("\x1B[5\x1B[6n"))), "\x1B[1;1R");
}

TEST(TextTerminal, StartupInTerminalModeByTheSetup)
{
    uint8_t setup[simfw::kSetupTableSize];
    // A copy of the built-in setup with only the terminal-mode byte changed.
    std::memcpy(setup, simfw::kBuiltinSetup1, sizeof setup);
    setup[simfw::setup::TerminalMode] = 1;
    TFirmwareRig rig(simfw::kModelQKM7550, setup);
    rig.Boot(143, 0xFEBF, 200, 120);
    // No 0x06 at start; the command introducer is text.
    EXPECT_TRUE(rig.Send(B({0xAA, '\''})).empty());
    EXPECT_EQ(rig.Send(Text("\x1B{!eNd")), B({0x06}));
    EXPECT_EQ(rig.Send(B({0xAA, '\''})), B({0x06}));
}

// ------------------------------------------------------ text boxes, messages

TEST(TextBoxes, LayoutCases)
{
    // Widths in the built-in font (spacing 2): "abc" = 10+10+10+2*2 = 34.
    struct TCase {
        // For example "abc abc" is 34, then gap 2, the space 4 and gap 2, then 34, which is 76 in
        // all. A box one pixel narrower takes two lines; one pixel wider takes one.
        const char *name;
        std::string text;
        int width;      // box width
        int lines;      // expected line count (height / 22)
        int widest;     // -1: not checked
    } cases[] = {
        {"two-words-narrow", "abc abc", 34 + 2 + 4 + 2 + 34 - 1, 2, 34},
        {"two-words-fit", "abc abc", 34 + 2 + 4 + 2 + 34 + 1, 1, 34 + 2 + 4 + 2 + 34},
        {"long-word-breaks", "abcdefgh", 50, 2, -1},
        {"cr-lf-once", "a\r\nb", 100, 2, -1},
        {"cr-cr-twice", "a\r\rb", 100, 3, -1},
        {"lf-cr-once", "a\n\rb", 100, 2, -1},
    };
    for (const TCase &c : cases) {
        TTextRig rig(400, 2000);
        // CT takes a flag byte and then the box width and height as big-endian 16-bit values.
        ASSERT_EQ(rig.Send(Cmd("CT", {0x80, W16(c.width), W16(1000)})), B({0x06})) << c.name;
        const Bytes reply = rig.Send(Cat(Cmd("C?T"), Z(c.text)));
        ASSERT_EQ(reply.size(), 6u) << c.name;
        // The C?T reply carries the width at bytes 1 and 2 and the height at bytes 3 and 4, both
        // big-endian.
        const int width = reply[1] << 8 | reply[2], height = reply[3] << 8 | reply[4];
        EXPECT_EQ(height, c.lines * 22) << c.name;
        if (c.widest >= 0) {
            EXPECT_EQ(width, c.widest) << c.name;
        }
    }

    // 60 lines separated by CR: 48 drawn.
    {
        TTextRig rig(400, 2000);
        std::string text;
        for (int i = 0; i < 60; ++i)
            text += "a\r";
        const Bytes reply = rig.Send(Cat(Cmd("C?T"), Z(text)));
        ASSERT_EQ(reply.size(), 6u);
        // Only 48 lines are counted: 48 * 22 = 1056.
        EXPECT_EQ(reply[3] << 8 | reply[4], 48 * 22);
    }
    // A long text without spaces measured ends at line 48.
    {
        TTextRig rig(100, 100);
        ASSERT_EQ(rig.Send(Cmd("CT", {0x80, W16(30), W16(0)})), B({0x06}));
        // 2000 letters in a 30-wide box would need far more than 48 lines, so the height must stop
        // at that cap.
        const Bytes reply = rig.Send(Cat(Cmd("C?T"), Z(std::string(2000, 'a'))));
        ASSERT_EQ(reply.size(), 6u);
        EXPECT_LE(reply[3] << 8 | reply[4], 48 * 22);
    }
    // Sizes beyond the area.
    TTextRig rig(200, 120);
    // A box wider than the 200-pixel area and one taller than its 120 rows are rejected with
    // different codes.
    EXPECT_EQ(rig.Error(Cmd("CT", {0x80, W16(201), W16(10)})), 1007);
    EXPECT_EQ(rig.Error(Cmd("CT", {0x80, W16(10), W16(121)})), 1008);
}

TEST(TextBoxes, AlignedDrawingMatchesPlainOutput)
{
    // A centred box with margins: "Hi" at the centre of 100 x 60 from (10, 10).
    TTextRig rig(200, 120);
    ASSERT_EQ(rig.Send(Cmd("CK", {0, 10, 0, 10})), B({0x06}));
    ASSERT_EQ(rig.Send(Cmd("CT", {0x80 | 0x01 | 0x02 | 0x20 | 0x40, W16(100), W16(60)})), B({0x06}));
    ASSERT_EQ(rig.Send(Cat(Cmd("DT"), Z("Hi"))), B({0x06}));
    const int w = simfw::kBuiltinFontWidths['H' - 32] + 2 + simfw::kBuiltinFontWidths['i' - 32];
    // Margins of 2 on each side leave 96 x 56 inside the 100 x 60 box.
    const int inner = 96, innerH = 56;
    TFrame expected = rig.White();
    TRefStyle style;
    style.gapX = 2;
    // The text is centred within the inner area and offset by the box corner (10, 10) plus the
    // margin of 2.
    const int x0 = 10 + 2 + (inner - w) / 2, y0 = 10 + 2 + (innerH - 22) / 2;
    const int x1 = x0 + RenderGlyph(expected, x0, y0, BuiltinGlyph('H'), style);
    RenderGlyph(expected, x1, y0, BuiltinGlyph('i'), style);
    EXPECT_TRUE(FramesEqual(expected, rig.Frame(), "text-box-centred"));

    // Right and bottom.
    TTextRig right(200, 120);
    ASSERT_EQ(right.Send(Cmd("CT", {0x80 | 0x04 | 0x08, W16(100), W16(60)})), B({0x06}));
    ASSERT_EQ(right.Send(Cat(Cmd("DT"), Z("Hi"))), B({0x06}));
    TFrame expectedRight = right.White();
    // Without margins the text ends at the box's right edge, and its line sits on the bottom, at
    // 60 - 22 = 38.
    const int rx = 100 - w;
    const int rx1 = rx + RenderGlyph(expectedRight, rx, 60 - 22, BuiltinGlyph('H'), style);
    RenderGlyph(expectedRight, rx1, 60 - 22, BuiltinGlyph('i'), style);
    EXPECT_TRUE(FramesEqual(expectedRight, right.Frame(), "text-box-right-bottom"));
}

TEST(TextBoxes, EscapesInBoxesActOnceAndMeasuringIsAbandoned)
{
    TTextRig rig(200, 120);
    ASSERT_EQ(rig.Send(Cmd("CT", {0x80, W16(0), W16(0)})), B({0x06}));
    // The report is sent once, not once for measuring and once for drawing, and the box is off
    // after the text.
    EXPECT_EQ(Decimal(rig.Send(Cat(Cmd("DT"), Z("A\x1B[6n")))), "\x1B[1;1R\x06");
    EXPECT_FALSE(rig.T().TextBoxActive());

    // Measuring reports nothing of its sequences.
    EXPECT_EQ(rig.Send(Cat(Cmd("C?T"), Z("\x1B[6n\x1B{!aAB"))).size(), 6u);

    // A new command during C?T: 0x15 (1001), the box is off.
    TTextRig abandon(200, 120);
    // C?T without a terminator gets no reply yet.
    EXPECT_TRUE(abandon.Send(Cat(Cmd("C?T"), Text("abc"))).empty());
    // ?E first answers 0x15 for the abandoned C?T, then 0x06, the code 0x03E9 and 0x06.
    EXPECT_EQ(abandon.Send(Cmd("?E")), B({0x15, 0x06, 0x03, 0xE9, 0x06}));
    EXPECT_FALSE(abandon.T().TextBoxActive());
    EXPECT_FALSE(abandon.T().Measuring());
}

TEST(TextBoxes, MessagesAndMessageBoxes)
{
    // Big-endian 16-bit characters: 'A', 'B' and 0x20AC.
    std::vector<uint8_t> wide = {0, 'A', 0, 'B', 0x20, 0xAC};
    const std::vector<message_qkt52xx_t> messages = {
        imagetest::MakeItem("hello", "Hi", {'H', 'i'}),
        imagetest::MakeItem("wide", "AB", wide, 65001),
    };
    TProjectRig rig({}, messages);
    EXPECT_EQ(rig.Send(Cmd("Dt", {0, 0})), B({0x06}));
    TFrame expected = rig.White();
    TRefStyle style;
    style.gapX = 2;
    int x = RenderGlyph(expected, 0, 0, BuiltinGlyph('H'), style);
    x += RenderGlyph(expected, x, 0, BuiltinGlyph('i'), style);
    EXPECT_TRUE(FramesEqual(expected, rig.Frame(), "text-message"));
    // A 65001 message of length 6: three characters.
    ASSERT_EQ(rig.Send(Cmd("CK", {0, 0, 0, 0})), B({0x06}));
    ASSERT_EQ(rig.Send(Cat(Cat(Cmd("Dt", {0xFF, 0xFE}), Text("wide")), B({0}))), B({0x06}));
    // 0x20AC has no glyph in the built-in font: a cell of 13 and the gap.
    EXPECT_EQ(rig.X(), 12 + 12 + 15);
    // Measured: C?t.
    EXPECT_EQ(rig.Send(Cmd("C?t", {0, 0})), B({0x06, 0, 10 + 2 + 9, 0, 22, 0x06}));
    EXPECT_EQ(rig.Error(Cmd("Dt", {0, 5})), 1010);
    EXPECT_EQ(rig.Error(Cmd("C?t", {0, 5})), 1010);

    // Position kind 3 at (99, 49), 40 x 20: the corner is (60, 30).
    TTextRig box(200, 120);
    // The position kind and shape flags are set on the text state directly, not by a command.
    box.T().messagePosition = 3;
    box.T().messageShapeFlags = 0x08;
    ASSERT_EQ(box.Send(Cmd("CK", {0, 99, 0, 49})), B({0x06}));
    box.firmware.Display().Attributes().fillColour = 0xF800;
    // ShowMessageBox is called directly, so it is bracketed by BeginDraw and EndDraw as command
    // drawing would be.
    box.firmware.Display().BeginDraw();
    box.T().ShowMessageBox("");
    box.firmware.Display().EndDraw();
    // An empty text with both margins measures 4 x 26: the box is 24 x 36
    // at (76, 14).
    const TFrame frame = box.Frame();
    // The pixels are probed at the box's top-left corner (76, 14) and bottom-right corner (99,
    // 49), and one pixel outside each.
    EXPECT_NE(frame.At(76, 14), kWhite);
    EXPECT_EQ(frame.At(75, 14), kWhite);
    EXPECT_EQ(frame.At(76, 13), kWhite);
    EXPECT_NE(frame.At(99, 49), kWhite);
    EXPECT_EQ(frame.At(100, 49), kWhite);
}

TEST(TextBoxes, WatchdogShowsTheSystemMessageBox)
{
    TTextRig rig(320, 240);
    ASSERT_EQ(rig.Send(Cmd("PW", {0, 100})), B({0x06}));
    // 101 ticks run one past the 100 given to PW, so the watchdog has expired.
    for (int i = 0; i < 101; ++i)
        rig.TickOnce();
    rig.Pump();
    const TFrame frame = rig.Frame();
    // "Watchdog Reset" measured; the error box's text has both margins (4
    // each way), the box 20 and 10 more.
    const Bytes extent = rig.Send(Cat(Cmd("C?T"), Z("Watchdog Reset")));
    ASSERT_EQ(extent.size(), 6u);
    // The text's measured extent plus margins of 4, plus 20 across and 10 down, gives the box
    // size; it is centred in 320 x 240.
    const int w = (extent[1] << 8 | extent[2]) + 4 + 20, h = (extent[3] << 8 | extent[4]) + 4 + 10;
    const int bx = (320 - w) / 2, by = (240 - h) / 2;
    int inside = 0, outside = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            // The box's shadow may reach one pixel further.
            const bool in = x >= bx && x <= bx + w && y >= by && y <= by + h;
            if (frame.At(x, y) != kWhite)
                ++(in ? inside : outside);
        }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
}

// -------------------------------------------------------- information screen

TEST(TextInfoScreen, FreshSimulatorShowsTheControllerInformation)
{
    TFirmwareRig rig;
    rig.Boot(143, 0xFEBF, 800, 480);
    const TFrame frame = ReadFrame(rig);
    // The background gradient: black at the top and bottom, cyan in the middle.
    EXPECT_EQ(frame.At(0, 0), 0x0000);
    EXPECT_EQ(frame.At(0, 479), 0x0000);
    EXPECT_EQ(frame.At(0, 239), 0x07FF);
    EXPECT_EQ(frame.At(0, 240), 0x07FF);
    // White text in the line bands at x 10.
    auto whiteIn = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 10; x < 400; ++x)
                n += frame.At(x, y) == kWhite;
        return n;
    };
    // Each band is the 21 rows of a text line, at y 10 and then every 24 rows from 50.
    for (int y : {10, 50, 74, 98, 122, 146, 170})
        EXPECT_GT(whiteIn(y, y + 21), 30) << y;
    // Below the last line, the band from 194 to 220 holds no text.
    EXPECT_EQ(whiteIn(194, 220), 0);
    // The message box in the middle of the area.
    EXPECT_NE(frame.At(400, 240), 0x07FF);
    // The built-in font is current afterwards.
    EXPECT_EQ(rig.firmware.Display().Attributes().text.fontKind, simfw::TTextState::BuiltinFont);
}

// Every pixel of a line's band at (10, y) is white exactly where the
// reference draws ink (the gradient is never white).
::testing::AssertionResult InfoLine(const TFrame &frame, int y, const std::string &text, bool bold = false)
{
    // Ink is drawn white on black and transparently, so only glyph pixels become white and gaps
    // stay black.
    TFrame ink(frame.width, frame.height, frame.orientation, 0x0000);
    TRefStyle style;
    style.transparent = true;
    style.ink = kWhite;
    style.gapX = 2;
    style.bold = bold;
    int x = 10;
    for (char c : text)
        x += RenderGlyph(ink, x, y, BuiltinGlyph(uint8_t(c)), style);
    // The comparison runs from x 10 to the end of the drawn text, clipped at the frame width.
    for (int py = y; py < y + 21; ++py)
        for (int px = 10; px < x && px < frame.LogicalWidth(); ++px)
            if ((frame.At(px, py) == kWhite) != (ink.At(px, py) == kWhite))
                return ::testing::AssertionFailure() << "\"" << text << "\" differs at (" << px << ", " << py << ")";
    return ::testing::AssertionSuccess();
}

TEST(TextInfoScreen, LinesOfBothBuilds)
{
    struct TCase {
        const simfw::TModelConstants *model;
        uint8_t panel;
        uint16_t flags;
        std::vector<std::pair<int, std::string>> lines;
    } cases[] = {
        {&simfw::kModelQKM7550, 143, 0xFFBF,
         {{50, "Controller: QKM7550"}, {74, "LCD Resolution: 800x480"}, {98, "Touchscreen: resistive"},
          {122, "Number of Screens: 8"}, {146, "Flash Size: 32 MByte"}, {170, "EEPROM Size: 4016 Byte"}}},
        {&simfw::kModelQKT6390, 153, 0xFFBF,
         {{50, "Controller: QKT6390"}, {98, "Touchscreen: PCAP"}, {146, "Flash Size: 128 MByte"}}},
        {&simfw::kModelQKT6390, 153, 0xFEBF, {{98, "Touchscreen: none"}}},
    };
    for (const TCase &c : cases) {
        TFirmwareRig rig(*c.model);
        rig.Boot(c.panel, c.flags, 800, 480);
        const TFrame frame = ReadFrame(rig);
        for (const auto &[y, text] : c.lines)
            EXPECT_TRUE(InfoLine(frame, y, text)) << c.model->modelName;
    }
    // The title: bold, the name without 'x' unchanged.
    TFirmwareRig rig;
    rig.Boot(143, 0xFFBF, 800, 480);
    EXPECT_TRUE(InfoLine(ReadFrame(rig), 10, "Vyla Panel QKP070-800480R", true));
}

TEST(TextInfoScreen, TitleRule)
{
    struct TCase {
        const char *name;
        int touch;
        const char *title;
    } cases[] = {
        {"800x480", 1, "Vyla Panel 800T480"},
        {"800x480", 2, "Vyla Panel 800480"},
        {"800x480", 0, "Vyla Panel 800480"},
        {"Plain", 1, "Vyla Panel Plain"},
        {"axbx", 1, "Vyla Panel aTbx"},
    };
    // The first 'x' becomes 'T' with touch 1 and is removed otherwise, so "800x480" gives
    // "800T480" or "800480". Later 'x's stay ("axbx" gives "aTbx"), and a name without 'x' is
    // unchanged.
    for (const TCase &c : cases)
        EXPECT_EQ(simfw::InfoScreenTitle("Vyla Panel ", c.name, c.touch), c.title);
}

TEST(TextInfoScreen, NarrowAreaErasedFlashAndUnknownPanel)
{
    // A narrow area: the message box below the text.
    TFirmwareRig narrow;
    // In a 240-wide area the message box goes below the text; the top-left pixel must still be the
    // gradient's black.
    narrow.Boot(143, 0xFEBF, 240, 320);
    const TFrame frame = ReadFrame(narrow);
    EXPECT_EQ(frame.At(0, 0), 0x0000);
    // An erased flash and an unknown panel.
    TFirmwareRig erased;
    // With the flash erased the firmware still draws the information screen, with its gradient
    // black at the top.
    erased.flash.assign(erased.flash.size(), 0xFF);
    erased.Boot(143, 0xFEBF, 320, 240);
    EXPECT_EQ(ReadFrame(erased).At(0, 0), 0x0000);
    TFirmwareRig unknown;
    unknown.Boot(200, 0xFEBF, 320, 240);
    // With panel 200 no pixel is the cyan of the gradient's middle.
    for (uint16_t pixel : ReadFrame(unknown).pixels)
        ASSERT_NE(pixel, 0x07FF);
}

// ------------------------------------------------------------------ bounds

TEST(TextBounds, RandomStreamsNeverCrash)
{
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        // Widths of 64 or 200 and heights of 40 or 120 alternate, so narrow and short areas are
        // both covered.
        TTextRig rig(round % 2 ? 64 : 200, round % 3 ? 40 : 120);
        const int kind = round % 4;
        // The stream starts with DT, C?T, terminal mode, or a text box of 50 x 30 with flags 0x80
        // plus the round's low bits followed by DT.
        Bytes stream = kind == 0 ? Cmd("DT") : kind == 1 ? Cmd("C?T") : kind == 2 ? Cmd("CG=") : Cmd("CT", {0x80 | (round & 0x7F), 0, 50, 0, 30});
        if (kind == 3)
            stream = Cat(stream, Cmd("DT"));
        for (int i = 0; i < 3000; ++i) {
            uint8_t b = uint8_t(random());
            // Mostly text and escape pieces.
            static constexpr char kPieces[] = "\x1B[{;0123456789HfJKmnsuABCDFG!\r\n\t\b";
            // Every fifth byte is taken from the escape pieces, so sequences form often among the
            // random bytes.
            if (i % 5 == 0)
                b = kPieces[random() % (sizeof kPieces - 1)];
            // A 0 would end the text and a 0xAA would start a command, so both are replaced by 'x'
            // and the whole stream stays one text.
            if (b == 0 || b == 0xAA)
                b = 'x';
            stream.push_back(b);
        }
        stream.push_back(0);
        rig.Send(stream);
        // Zero row-check failures means no glyph or escape wrote past the area.
        EXPECT_EQ(rig.firmware.Display().RowCheckFailures(), 0u);
    }
}
