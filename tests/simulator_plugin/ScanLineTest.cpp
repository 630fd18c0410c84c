// Scan-line transfer on the firmware core: the buffer limits of each build,
// the encoder's worst row, interrupted writes and a fuzz of random
// transfers (run it under -DSANITIZE=ON as well).
#include "GraphicsFixture.h"

#include "protocol/screen_line/ScreenLineCodec.h"

#include <random>

namespace simtest {
namespace {

// The encoder's most expensive row: literal stretches of 65 pixels, each
// followed by a pixel equal to the reference row (a one-pixel copy).
std::vector<uint16_t> WorstRow(int n, std::vector<uint16_t> &reference)
{
    // Pixel i of the row is 2i+1, so the values are odd and rise along the row; the reference row
    // is built in the same pass and is filled over whatever the vector held before.
    std::vector<uint16_t> row(static_cast<size_t>(n));
    reference.assign(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        row[size_t(i)] = uint16_t(i * 2 + 1);
        // The reference matches the row only where i % 66 == 65, that is at 65, 131, 197 and so
        // on. Elsewhere 2i+1 = 0xFFFF - i would need 3i = 65534, which has no integer solution, so
        // the two rows differ. This leaves runs of 65 literal pixels, each ended by a single
        // matching pixel.
        reference[size_t(i)] = (i % 66 == 65) ? row[size_t(i)] : uint16_t(0xFFFF - i);
    }
    return row;
}

// Writes the row into SDRAM at line y as little-endian 16-bit pixels, starting at x 0, with a
// stride of DisplayWidth pixels. For example, y 11, width 1280 and x 3 give byte (11 * 1280 + 3) *
// 2 = 28166.
void PutRow(TFirmwareRig &rig, int y, const std::vector<uint16_t> &row)
{
    const size_t width = rig.firmware.DisplayWidth();
    for (size_t x = 0; x < row.size(); ++x) {
        const size_t at = (size_t(y) * width + x) * 2;
        rig.sdram[at] = uint8_t(row[x]);
        rig.sdram[at + 1] = uint8_t(row[x] >> 8);
    }
}

TEST(SimScanLines, EachBuildChecksEveryBufferItUses)
{
    struct TCase {
        const simfw::TModelConstants *model;
        Bytes command;
        uint16_t error; // 0: accepted
    } cases[] = {
        {&simfw::kModelQKT6390, Cmd("DNR", {W(1100)}), 1040},
        {&simfw::kModelQKT6390, Cmd("DNR", {W(1030)}), 0},
        {&simfw::kModelQKT6390, Cmd("DNR", {W(1031)}), 1040},
        {&simfw::kModelQKT6390, Cmd("DNr", {Y(0), W(1025)}), 1040},
        {&simfw::kModelQKT6390, Cmd("DNr", {Y(0), W(1024)}), 0},
        {&simfw::kModelQKT6390, Cmd("DNW", {W(1025)}), 1040},
        {&simfw::kModelQKT6390, Cmd("DNA", {W(1025)}), 1040},
        {&simfw::kModelQKT6390, Cmd("DNw", {Y(0), W(1025), W(3)}), 1040},
        {&simfw::kModelQKM7550, Cmd("DNR", {W(1100)}), 0},
        {&simfw::kModelQKM7550, Cmd("DNR", {W(1280)}), 0},
        {&simfw::kModelQKM7550, Cmd("DNR", {W(1281)}), 1002},
        {&simfw::kModelQKM7550, Cmd("DNr", {Y(0), W(1280)}), 0},
    };
    // Each case gets a freshly booted rig, so an error latched by one case cannot show up in the
    // next one's query.
    for (const TCase &c : cases) {
        // Bytes 1 to 3 of the command are the three letters after its first byte, for example
        // "DNr".
        SCOPED_TRACE(std::string(c.model->modelName) + " " + std::string(c.command.begin() + 1, c.command.begin() + 4));
        TFirmwareRig rig(*c.model);
        rig.Boot(143, 0xFEBF, 1280, 800);
        // The area is 1280 wide on both builds, so any rejection below comes from the build's own
        // buffer limit and not from the display width.
        ASSERT_EQ(rig.firmware.DisplayWidth(), 1280);
        const Bytes reply = rig.Send(c.command);
        // A rejected command answers a single 0x15, and the code is then read back with a separate
        // query.
        if (c.error != 0) {
            ASSERT_EQ(reply, B({0x15}));
            EXPECT_EQ(rig.LastErrorViaQuery(), c.error);
        } else {
            // An accepted command answers with data framed by 0x06 at both ends.
            ASSERT_GE(reply.size(), 2u);
            EXPECT_EQ(reply.front(), 0x06);
            EXPECT_EQ(reply.back(), 0x06);
        }
    }
    // Writes of the full width work on QKM7550.
    TFirmwareRig rig(simfw::kModelQKM7550);
    rig.Boot(143, 0xFEBF, 1280, 800);
    // Each of the 1280 pixels is 0x1234, sent low byte first.
    Bytes write = Cmd("DNW", {W(1280)});
    for (int i = 0; i < 1280; ++i)
        write = Cat(write, B({0x34, 0x12}));
    EXPECT_EQ(rig.Send(write), B({0x06}));
    // Sampling every 97th pixel of row 0 checks the high byte across the whole width, including
    // pixel 1261 near the end.
    for (int x = 0; x < 1280; x += 97)
        EXPECT_EQ(rig.sdram[size_t(x) * 2 + 1], 0x12);
}

TEST(SimScanLines, TheWorstRowCodesWithinItsBufferAndBack)
{
    for (const simfw::TModelConstants *model : {&simfw::kModelQKM7550, &simfw::kModelQKT6390}) {
        SCOPED_TRACE(model->modelName);
        // The row is as long as the build's line buffer, which is the most pixels the encoder is
        // ever asked to code at once.
        const int n = int(model->lineBufferPixels);
        TFirmwareRig rig(*model);
        rig.Boot(143, 0xFEBF, 1280, 800);
        std::vector<uint16_t> reference;
        const std::vector<uint16_t> row = WorstRow(n, reference);
        // Row 10 holds the reference and row 11 the worst row. Y(0xFF) in the read below takes the
        // reference from the row above the cursor.
        PutRow(rig, 10, reference);
        PutRow(rig, 11, row);
        ASSERT_EQ(rig.Send(Cmd("CK", {W(0), W(11)})), B({0x06}));
        const Bytes reply = rig.Send(Cmd("DNr", {Y(0xFF), W(n)}));
        ASSERT_GE(reply.size(), 4u);
        // The reply is 0x06, a big-endian 16-bit coded length, that many coded bytes and a closing
        // byte, hence size = length + 4.
        const int length = reply[1] << 8 | reply[2];
        ASSERT_EQ(reply.size(), size_t(length) + 4);
        EXPECT_LE(length, MaxCodedLineBytes(n));
        EXPECT_GT(length, 2 * n); // longer than the raw row: the old bound broke here
        std::vector<uint16_t> decoded(static_cast<size_t>(n));
        // The decoder needs the same reference row, so that copy codes resolve to the pixels the
        // encoder compared against.
        TScreenLineDecoder decoder(n, decoded, reference.data());
        // Every coded byte must be accepted, and Complete() afterwards shows that exactly n pixels
        // were produced.
        for (int i = 0; i < length; ++i)
            ASSERT_EQ(decoder.Feed(reply[size_t(3 + i)]), TScreenLineDecoder::Result::ok);
        EXPECT_TRUE(decoder.Complete());
        EXPECT_EQ(decoded, row);

        // The same coded row written back two rows further down.
        ASSERT_EQ(rig.Send(Cmd("CK", {W(0), W(12)})), B({0x06}));
        PutRow(rig, 11, reference); // the reference of row 12 is row 11
        // The header carries both the pixel count n and the count of coded bytes, counted before
        // escaping.
        Bytes write = Cmd("DNw", {Y(0xFF), W(n), W(length)});
        for (int i = 0; i < length; ++i) {
            write.push_back(reply[size_t(3 + i)]);
            // A 0xAA inside the data is sent twice, so the firmware does not take it as the start
            // of a new command.
            if (write.back() == 0xAA)
                write.push_back(0xAA);
        }
        EXPECT_EQ(rig.Send(write), B({0x06}));
        for (int x = 0; x < n; ++x) {
            const size_t at = (size_t(12) * rig.firmware.DisplayWidth() + size_t(x)) * 2;
            ASSERT_EQ(uint16_t(rig.sdram[at] | rig.sdram[at + 1] << 8), row[size_t(x)]) << x;
        }
    }
}

TEST(SimScanLines, InterruptedWritesDrawWhatArrived)
{
    TFirmwareRig rig;
    rig.Boot();
    // The first 20 pixels are marked 0x5A5A, so any pixel the interrupted write did not reach can
    // be told apart.
    const uint16_t before = 0x5A5A;
    for (size_t i = 0; i < 40; i += 2) {
        rig.sdram[i] = 0x5A;
        rig.sdram[i + 1] = 0x5A;
    }
    // Three of eight pixels (and half of a fourth), then a new command.
    Bytes first = Cmd("DNW", {W(8)});
    // Pixels 0x1001, 0x2002 and 0x3003 are sent low byte first, then the lone low byte 0x04 of a
    // fourth pixel.
    first = Cat(first, B({0x01, 0x10, 0x02, 0x20, 0x03, 0x30, 0x04}));
    rig.Send(first);
    // The NOP ends the transfer: its reply is 0x15 for the cut DNW, then 0x06 for the NOP itself.
    EXPECT_EQ(rig.Send(Cmd("'")), B({0x15, 0x06}));
    for (int x = 0; x < 8; ++x) {
        const uint16_t v = uint16_t(rig.sdram[size_t(x) * 2] | rig.sdram[size_t(x) * 2 + 1] << 8);
        // Pixel x < 3 gets (x+1) * 0x1001, for example x 0 from bytes 0x01 and 0x10. The half-sent
        // fourth pixel and all later pixels keep the marker.
        EXPECT_EQ(v, x < 3 ? uint16_t((x + 1) * 0x1001) : before) << x;
    }
    EXPECT_EQ(rig.firmware.Display().CursorX(), 0);
}

// Random transfers with random counts and data never crash, hang or write
// outside a buffer, and the firmware answers a plain command afterwards.
TEST(SimScanLines, RandomTransfersStayInsideTheirBuffers)
{
    // A fixed seed makes any failing round repeat exactly.
    std::mt19937 random(20261214);
    for (const simfw::TModelConstants *model : {&simfw::kModelQKM7550, &simfw::kModelQKT6390}) {
        TFirmwareRig rig(*model);
        // A height of 64 matches the row range 0..63 used for the cursor below.
        rig.Boot(143, 0xFEBF, 1280, 64);
        const char *letters[] = {"DNW", "DNA", "DNw", "DNr", "DNR"};
        for (int round = 0; round < 300; ++round) {
            const std::string which = letters[random() % 5];
            const int x = int(random() % 1400);
            Bytes stream = Cmd("CK", {W(x % 1280), W(int(random() % 64))});
            // One draw in four gives a count of up to 69999, far past any line buffer; the others
            // stay below 1400, around the display width.
            const int n = int(random() % 4) == 0 ? int(random() % 70000) : int(random() % 1400);
            // The reference offset is -1, 0 or 1.
            const int offset = int(random() % 3) - 1;
            if (which == "DNW" || which == "DNA")
                stream = Cat(stream, Cmd(which, {W(n)}));
            else if (which == "DNw")
                stream = Cat(stream, Cmd(which, {Y(offset), W(n), W(int(random() % 3000))}));
            else if (which == "DNr")
                stream = Cat(stream, Cmd(which, {Y(offset), W(n)}));
            else
                stream = Cat(stream, Cmd(which, {W(n)}));
            const int data = int(random() % 3000);
            for (int i = 0; i < data; ++i) {
                const uint8_t b = uint8_t(random());
                stream.push_back(b);
                // Only 0xAA needs doubling here; every other byte value may appear as data.
                if (b == 0xAA)
                    stream.push_back(0xAA); // a lone one would start random commands

            }
            // Replies are ignored here; the round only has to leave the firmware working.
            rig.Send(stream);
        }
        // A final NOP shows the firmware still parses commands after 300 random rounds on this
        // build.
        const Bytes reply = rig.Send(Cmd("'"));
        ASSERT_FALSE(reply.empty());
        EXPECT_EQ(reply.back(), 0x06);
        EXPECT_EQ(rig.firmware.Display().RowCheckFailures(), 0u);
    }
}

} // namespace
} // namespace simtest
