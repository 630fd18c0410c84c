// Scan-line conversations and stored graphics through the real QKM7550
// plug-in, loaded by TSimulator and talked to over TComm port kind 4,
// byte-exact.
#include "tests/device/SimulatorTestSupport.h"
#include "device/link/Comm.h"
#include "device/sim/Simulator.h"
#include "foundation/MyRegistry.h"
#include "image_compiler/ImageCompiler.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "simulator_plugin/display/Colour.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Keeps only the low byte of each value.
Bytes B(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}
// W writes a big-endian 16-bit word, so W(479) gives 0x01 0xDF. Y keeps the low byte.
Bytes W(int v) { return Bytes{uint8_t(v >> 8), uint8_t(v)}; }
Bytes Y(int v) { return Bytes{uint8_t(v)}; }
// Builds 0xAA, then the letters as bytes, then each argument in order. The reserve covers only the
// prefix and letters, and the arguments grow the vector further.
Bytes Cmd(const std::string &letters, std::initializer_list<Bytes> args = {})
{
    Bytes out;
    out.reserve(1 + letters.size());
    out.push_back(0xAA);
    out.insert(out.end(), letters.begin(), letters.end());
    for (const Bytes &a : args)
        out.insert(out.end(), a.begin(), a.end());
    return out;
}
// Joins the parts in order, so a request and its trailing data bytes go out in one write.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Little-endian 16-bit, so Le(0x1234) gives 0x34 0x12. This matches the byte order the steps
// expect for pixel read-backs.
Bytes Le(uint16_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8)}; }

class SimulatorScanLines : public vylatest::SimulatorOnOnePanel {
protected:
    // A project with one 8 x 4 RGB565 graphic, written and started.
    void Start()
    {
        vylatest::AnsweringUserInteraction ui;
        TDevice device;
        TEEProm project(device, true);
        device.SetProjectModel(55);
        project.macros.push_back(imagetest::MakeItem("start", "", {0xAA, '\''}));
        project.MacroCount = 1;
        // An 8 x 4 graphic, so one row is 8 pixels of two bytes.
        graphic_qkt52xx_t g = imagetest::MakeGraphic("pic", 2, 8, 4);
        project.graphics.push_back(g);
        project.GraphicCount = 1;
        // Kept so a step can compare the first 16 bytes, the graphic's first row, with what the
        // display reads back.
        picture = g.bitmaps[0];
        ASSERT_TRUE(Compile(project, TCompileContext::For(project), false, false, true));
        ASSERT_TRUE(simulator->WriteFlash(project.flash_buffer.get(), project.compiled_size));
        ASSERT_TRUE(simulator->StartFirmware());
        ASSERT_TRUE(WaitReady());
    }


    // Writes the request and reads exactly `length` bytes, then checks
    // that nothing more follows.
    Bytes Ask(const Bytes &request, size_t length)
    {
        // Writes the whole request in one call and reads up to length bytes within 3 s.
        EXPECT_TRUE(comm.Write(request.data(), int(request.size())));
        Bytes reply(length);
        const int n = length ? comm.ReadTimeout(reply.data(), int(length), 3000) : 0;
        // A failed or short read shrinks the reply, so the comparison shows what was missing.
        reply.resize(n > 0 ? size_t(n) : 0);
        uint8_t extra;
        // Probes for one surplus byte: 100 ms when no reply is expected, 20 ms otherwise. One
        // extra byte is enough to fail the comparison.
        if (comm.ReadTimeout(&extra, 1, length == 0 ? 100 : 20) > 0)
            reply.push_back(extra);
        return reply;
    }

    byte_v_t picture;
};

TEST_F(SimulatorScanLines, Conversations)
{
    Start();
    // The expected blend is computed with the same helpers the firmware is compared against. The
    // blue written on red at alpha 128 must read back as this value, little-endian.
    const uint16_t red = simfw::ConvertColour(255, 0, 0);
    const uint16_t blended = simfw::BlendPixel(red, 0x001F, 128);
    // Steps run in order and share display state: cursor, paper colour, alpha, scaling and
    // orientation carry forward. For example, "cursor back" expects the 10, 5 set two steps
    // earlier, so reordering steps changes later replies.
    struct TStep {
        const char *name;
        // Sent whole, so a step may carry only the tail of an earlier request, as the 5-byte
        // continuation does.
        Bytes request;
        // The length of this reply decides how many bytes Ask reads. An empty reply means the
        // firmware must stay silent for 100 ms.
        Bytes reply;
    } steps[] = {
        {"red paper", Cmd("ACB", {Y(255), Y(0), Y(0)}), B({0x06})},
        {"erase", Cmd("DE"), B({0x06})},
        {"no pixels", Cmd("DNR", {W(0)}), B({0x06, 0x06})},
        {"four raw", Cmd("DNR", {W(4)}), B({0x06, 0x00, 0xF8, 0x00, 0xF8, 0x00, 0xF8, 0x00, 0xF8, 0x06})},
        {"coded run", Cmd("DNr", {Y(0), W(70)}), B({0x06, 0x00, 0x04, 0xC0, 0x85, 0x00, 0xF8, 0x06})},
        {"row 1", Cmd("CK", {W(0), W(1)}), B({0x06})},
        {"coded copy", Cmd("DNr", {Y(0xFF), W(70)}), B({0x06, 0x00, 0x02, 0xC0, 0x45, 0x06})},
        {"row 0", Cmd("CK", {W(0), W(0)}), B({0x06})},
        {"no row above", Cmd("DNr", {Y(0xFF), W(70)}), B({0x06, 0x00, 0x04, 0xC0, 0x85, 0x00, 0xF8, 0x06})},
        // A raw write in an odd chunk: nothing until the last byte.
        {"at 10, 5", Cmd("CK", {W(10), W(5)}), B({0x06})},
        {"write, 3 bytes", Cat({Cmd("DNW", {W(4)}), B({0x11, 0x22, 0x33})}), B({})},
        {"write, 5 bytes", B({0x44, 0x55, 0x66, 0x77, 0x88}), B({0x06})},
        {"cursor back", Cmd("C?K"), B({0x06, 0x00, 10, 0x00, 5, 0x06})},
        {"read back", Cmd("DNR", {W(5)}), B({0x06, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x00, 0xF8, 0x06})},
        {"doubled 0xAA", Cat({Cmd("DNW", {W(2)}), B({0xAA, 0xAA, 0x12, 0x34, 0xAA, 0xAA})}), B({0x06})},
        {"read 0xAA", Cmd("DNR", {W(2)}), B({0x06, 0xAA, 0x12, 0x34, 0xAA, 0x06})},
        // DNA: one row down, but not below the last.
        {"at 0, 7", Cmd("CK", {W(0), W(7)}), B({0x06})},
        {"advance", Cat({Cmd("DNA", {W(1)}), B({0x01, 0x02})}), B({0x06})},
        {"on row 8", Cmd("C?K"), B({0x06, 0, 0, 0, 8, 0x06})},
        {"last row", Cmd("CK", {W(0), W(479)}), B({0x06})},
        {"advance on the last row", Cat({Cmd("DNA", {W(1)}), B({0x01, 0x02})}), B({0x06})},
        {"stays", Cmd("C?K"), B({0x06, 0, 0, 0x01, 0xDF, 0x06})},
        // Alpha 128 blends what is written.
        {"at 100, 100", Cmd("CK", {W(100), W(100)}), B({0x06})},
        {"half weight", Cmd("AAA", {Y(128)}), B({0x06})},
        {"blue on red", Cat({Cmd("DNW", {W(1)}), B({0x1F, 0x00})}), B({0x06})},
        {"full weight", Cmd("AAA", {Y(255)}), B({0x06})},
        {"blended", Cmd("DNR", {W(1)}), Cat({B({0x06}), Le(blended), B({0x06})})},
        // Coded writes.
        {"at 0, 20", Cmd("CK", {W(0), W(20)}), B({0x06})},
        {"three raw", Cat({Cmd("DNW", {W(3)}), B({1, 0, 2, 0, 3, 0})}), B({0x06})},
        {"at 0, 21", Cmd("CK", {W(0), W(21)}), B({0x06})},
        {"copy from above", Cat({Cmd("DNw", {Y(0xFF), W(3), W(1)}), B({0x42})}), B({0x06})},
        {"copied", Cmd("DNR", {W(4)}), B({0x06, 1, 0, 2, 0, 3, 0, 0x00, 0xF8, 0x06})},
        {"fewer than n", Cat({Cmd("DNw", {Y(0), W(5), W(3)}), B({0x81, 0x09, 0x00})}), B({0x06})},
        {"two drawn", Cmd("DNR", {W(4)}), B({0x06, 9, 0, 9, 0, 3, 0, 0x00, 0xF8, 0x06})},
        {"copy without reference", Cat({Cmd("DNw", {Y(0), W(3), W(1)}), B({0x40})}), B({0x15})},
        {"is 1005", Cmd("?E"), B({0x06, 0x03, 0xED, 0x06})},
        {"more than n", Cat({Cmd("DNw", {Y(0), W(2), W(3)}), B({0x82, 0x09, 0x00})}), B({0x15})},
        {"is 1002", Cmd("?E"), B({0x06, 0x03, 0xEA, 0x06})},
        {"nothing coded", Cmd("DNw", {Y(0), W(2), W(0)}), B({0x06})},
        // An interrupted write draws what came and answers 1001.
        {"at 0, 30", Cmd("CK", {W(0), W(30)}), B({0x06})},
        {"half a write", Cat({Cmd("DNW", {W(4)}), B({5, 0, 6, 0, 7})}), B({})},
        {"interrupted", Cmd("?E"), B({0x15, 0x06, 0x03, 0xE9, 0x06})},
        {"two pixels", Cmd("DNR", {W(3)}), B({0x06, 5, 0, 6, 0, 0x00, 0xF8, 0x06})},
        // Refusals.
        {"scaling", Cmd("CEC", {W(2), W(1)}), B({0x06})},
        {"scaled read", Cmd("DNR", {W(1)}), B({0x15})},
        {"is 1059", Cmd("?E"), B({0x06, 0x04, 0x23, 0x06})},
        {"no scaling", Cmd("CEC", {W(1), W(1)}), B({0x06})},
        {"at 790", Cmd("CK", {W(790), W(0)}), B({0x06})},
        {"past the width", Cmd("DNR", {W(11)}), B({0x15})},
        {"is 1002 again", Cmd("?E"), B({0x06, 0x03, 0xEA, 0x06})},
        {"empty write", Cmd("DNW", {W(0)}), B({0x15})},
        // A stored graphic, and rows read in display coordinates when turned.
        {"at 0, 0", Cmd("CK", {W(0), W(0)}), B({0x06})},
        {"graphic", Cmd("G", {W(0)}), B({0x06})},
        {"graphic row", Cmd("DNR", {W(8)}), Cat({B({0x06}), Bytes(picture.begin(), picture.begin() + 16), B({0x06})})},
        {"turn", Cmd("CO", {Y(1)}), B({0x06})},
        {"turned size", Cmd("C?D"), B({0x06, 0x01, 0xE0, 0x03, 0x20, 0x06})},
        {"turned write", Cat({Cmd("DNW", {W(2)}), B({0x21, 0x43, 0x65, 0x87})}), B({0x06})},
        {"turned read", Cmd("DNR", {W(3)}), B({0x06, 0x21, 0x43, 0x65, 0x87, 0xFF, 0xFF, 0x06})},
        {"turned width", Cmd("DNR", {W(481)}), B({0x15})},
    };
    // Each mismatch is tagged with its step name.
    for (const TStep &step : steps)
        EXPECT_EQ(Ask(step.request, step.reply.size()), step.reply) << step.name;
}

} // namespace
