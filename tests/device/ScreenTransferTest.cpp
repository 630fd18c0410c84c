// Pictures to and from the scripted panel's display: the bytes of coded and
// raw lines, chunks, monochrome pages, and screenshots with their events,
// conversation and failures.
#include "tests/device/DisplaySessionFixture.h"

#include "graphics/draw/AColors.h"
#include "protocol/screen_line/ScreenLineCodec.h"

#include <QImage>

using namespace vylatest;

namespace {

QImage Rgb16Picture(int w, int h, const std::vector<uint16_t> &pixels)
{
    // Each 16-bit value is written straight into its scan line, so the sender gets these exact
    // values without a colour conversion. pixels needs w*h values in row order.
    QImage image(w, h, QImage::Format_RGB16);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<quint16 *>(image.scanLine(y))[x] = pixels[size_t(y * w + x)];
    return image;
}

// A picture whose lines code in every way: runs, literals, unchanged
// stretches.
std::vector<uint16_t> Busy(int w, int h, uint32_t seed)
{
    // The same seed always gives the same picture.
    std::vector<uint16_t> p(size_t(w) * size_t(h));
    uint32_t s = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A linear congruential step per pixel. When (s >> 16) % 5 is 0, about one pixel in
            // five, the pixel takes bits of the state. Every other pixel follows a pattern that
            // stays flat over 7 columns and 3 rows, so runs, literals and unchanged stretches all
            // occur.
            s = s * 1103515245u + 12345u;
            uint16_t v = uint16_t((x / 7) * 97 + (y / 3) * 31);
            if ((s >> 16) % 5 == 0)
                v = uint16_t(s >> 8);
            p[size_t(y * w + x)] = v;
        }
    return p;
}

// Cycles of 65 different pixels and two repeats: the codec's worst case.
std::vector<uint16_t> WorstLine(int n)
{
    // For n = 70 the line is 1 to 65, then 65 twice, then 66, 67, 68. The loop bounds stop every
    // cycle early once n values are in.
    std::vector<uint16_t> line;
    uint16_t next = 1;
    while (int(line.size()) < n) {
        for (int k = 0; k < 65 && int(line.size()) < n; ++k)
            line.push_back(next++);
        for (int k = 0; k < 2 && int(line.size()) < n; ++k)
            line.push_back(line.back());
    }
    return line;
}

class ScreenTransferTest : public DisplaySessionFixture {};

TEST_F(ScreenTransferTest, CodedLinesCarryTheWorkedBytes)
{
    ScriptedDisplay &display = UseDisplay(800, 480, true, 3, 38, "4.10");
    // The 3x2 picture is placed at (10, 20). Row 21 differs from row 20 only in its middle pixel,
    // which lands at (11, 21) on the display.
    const QImage picture = Rgb16Picture(3, 2, {0x1234, 0x1234, 0x1234, 0x1234, 0x5678, 0x1234});
    ASSERT_TRUE(session->SendPreviewToPanel(picture, 800, 480, 10, 20, 0xFFFFFF));
    ASSERT_TRUE(WaitFinished());
    // Two line pairs follow the opening requests, one for row 20 and one for row 21.
    EXPECT_EQ(Requests(), QStringList({"AA 41 49 00", "AA 41 43 42 FF FF FF", "AA 44 45",
                                       "AA 43 4B 00 0A 00 14", "AA 44 4E 77 00 00 03 00 03 82 34 12",
                                       "AA 43 4B 00 0A 00 15", "AA 44 4E 77 FF 00 03 00 05 40 00 78 56 40"}));
    const auto frame = display.Frame();
    EXPECT_EQ(frame[20 * 800 + 9], 0xFFFF);
    EXPECT_EQ(frame[20 * 800 + 10], 0x1234);
    EXPECT_EQ(frame[21 * 800 + 11], 0x5678);
    EXPECT_EQ(frame[21 * 800 + 12], 0x1234);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(ui.texts.isEmpty()) << ui.texts.join("|").toStdString();
    EXPECT_EQ(percents.back(), -1);
    EXPECT_FALSE(session->JobRunning());
}

TEST_F(ScreenTransferTest, RawLinesBeforeFirmware410)
{
    UseDisplay(800, 480, true, 3, 38, "4.09");
    // The first pixel, 0x12AA, contains the byte 0xAA that the link must escape.
    const QImage picture = Rgb16Picture(3, 1, {0x12AA, 0x0001, 0x0002});
    ASSERT_TRUE(session->SendPreviewToPanel(picture, 800, 480, 0, 0, 0));
    ASSERT_TRUE(WaitFinished());
    // Here the pixel shows as AA 12 with a single AA. The raw writes checked below carry the AA
    // twice.
    EXPECT_EQ(Requests({"DNW", "DNw"}), QStringList({"AA 44 4E 57 00 03 AA 12 01 00 02 00"}));
    // On the wire the 0xAA of the pixel is doubled.
    bool doubled = false;
    // Writes keeps the bytes exactly as the controller received them, before it merges each
    // doubled 0xAA. The test looks for a raw-line write that contains AA AA 12.
    for (const QByteArray &w : panel.Writes())
        doubled |= w.startsWith(QByteArray("\xAA" "DNW", 4)) && w.contains(QByteArray("\xAA\xAA\x12", 3));
    EXPECT_TRUE(doubled);
}

TEST_F(ScreenTransferTest, WholePictureClippedToTheDisplayArrivesExactly)
{
    // Coded lines (4.10) and raw lines (4.09) must each reproduce a 900x500 picture clipped to
    // 800x480. That means one CK request per visible row, 480 in all, and every visible pixel
    // equal to the source pixel at the same x and y of its 900-wide rows.
    for (const char *firmware : {"4.10", "4.09"}) {
        SCOPED_TRACE(firmware);
        // finished counts completed jobs across passes, so each firmware starts again from 0.
        finished = 0;
        ScriptedDisplay &display = UseDisplay(800, 480, true, 3, 38, firmware);
        const auto pixels = Busy(900, 500, 5);
        const QImage picture = Rgb16Picture(900, 500, pixels);
        ASSERT_TRUE(session->SendPreviewToPanel(picture, 800, 480, 0, 0, 0xFFFFFF));
        ASSERT_TRUE(WaitFinished());
        EXPECT_EQ(Requests({"CK"}).size(), 480);
        const auto frame = display.Frame();
        int wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 800; ++x)
                wrong += frame[size_t(y * 800 + x)] != pixels[size_t(y * 900 + x)];
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(ui.texts.isEmpty());
    }
}

TEST_F(ScreenTransferTest, OtherFormatsConvertByTheProgramsRule)
{
    ScriptedDisplay &display = UseDisplay(16, 4, true, 3, 38, "4.10");
    // An RGB888 picture goes through the program's own conversion. The expected values therefore
    // come from TAColors::RGB24ToRGB565, not from fixed numbers.
    QImage picture(2, 1, QImage::Format_RGB888);
    picture.setPixel(0, 0, qRgb(0x12, 0x34, 0x56));
    picture.setPixel(1, 0, qRgb(0xFF, 0xFE, 0x03));
    ASSERT_TRUE(session->SendPreviewToPanel(picture, 16, 4, 0, 0, 0));
    ASSERT_TRUE(WaitFinished());
    const auto frame = display.Frame();
    EXPECT_EQ(frame[0], TAColors::RGB24ToRGB565(0x123456));
    EXPECT_EQ(frame[1], TAColors::RGB24ToRGB565(0xFFFE03));
}

TEST_F(ScreenTransferTest, ChunksTooBusyForTheOldBoundGoRaw)
{
    // A line that codes above 2n + 4 bytes is sent raw; the next line is
    // still coded against it and the panel ends with the exact picture.
    ScriptedDisplay &display = UseDisplay(1024, 2, true, 3, 38, "4.10");
    // Two rows of the worst pattern, the second differing only at x = 500. The first row must go
    // raw; the second, nearly unchanged against it, still goes coded.
    std::vector<uint16_t> pixels = WorstLine(1024);
    std::vector<uint16_t> second = pixels;
    second[500] = 0x7777;
    pixels.insert(pixels.end(), second.begin(), second.end());
    ASSERT_TRUE(session->SendPreviewToPanel(Rgb16Picture(1024, 2, pixels), 1024, 2, 0, 0, 0));
    ASSERT_TRUE(WaitFinished());
    const QStringList raw = Requests({"DNW"});
    const QStringList coded = Requests({"DNw"});
    ASSERT_EQ(raw.size(), 1);
    EXPECT_TRUE(raw[0].startsWith("AA 44 4E 57 04 00"));
    ASSERT_EQ(coded.size(), 1);
    EXPECT_TRUE(coded[0].startsWith("AA 44 4E 77 FF 04 00"));
    EXPECT_EQ(display.Frame(), pixels);
}

TEST_F(ScreenTransferTest, MonochromePagesStartOnWholePages)
{
    // Each page byte holds 8 rows of one column, lowest bit on top, as the check loop below reads
    // it. The picture covers rows 3 to 12, so it touches pages 0 and 1 and there is one group of
    // three requests per page. Column 2 has ink at rows 3 and 7, giving bits 3 and 7, which is 88.
    // Column 3 on page 1 has ink at rows 8 and 12, giving bits 0 and 4, which is 11.
    ScriptedDisplay &display = UseDisplay(16, 16, false, 2, 20, "3.00");
    // A 4-wide, 10-row picture, black on its diagonal-ish, at (2, 3).
    QImage picture(4, 10, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 10; ++y)
        picture.setPixel(y % 4, y, 0xFF000000u);
    ASSERT_TRUE(session->SendPreviewToPanel(picture, 16, 16, 2, 3, 0xFFFFFF));
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(Requests({"CP", "CC", "DwN"}),
              QStringList({"AA 43 50 00", "AA 43 43 00 02", "AA 44 77 4E 00 04 88 10 20 40",
                           "AA 43 50 01", "AA 43 43 00 02", "AA 44 77 4E 00 04 08 11 02 04"}));
    const auto pages = display.Pages();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool ink = (pages[size_t((y / 8) * 16 + x)] >> (y % 8)) & 1;
            const bool expected = y >= 3 && y < 13 && x >= 2 && x < 6 && (x - 2) == (y - 3) % 4;
            EXPECT_EQ(ink, expected) << x << "," << y;
        }
}

TEST_F(ScreenTransferTest, SendFailuresAndCancel)
{
    ScriptedDisplay &display = UseDisplay(32, 16, true, 3, 38, "4.10");
    display.nackAtLine = 5;
    ASSERT_TRUE(session->SendPreviewToPanel(Rgb16Picture(8, 10, Busy(8, 10, 1)), 32, 16, 0, 0, 0));
    ASSERT_TRUE(WaitFinished());
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_EQ(ui.texts[0], "Error sending screendump\fEncountered data transfer error while sending.");
    EXPECT_EQ(Requests({"CK"}).size(), 6);

    // A cancel after the first line: no box, the transfer still ends.
    display.nackAtLine = -1;
    ui.texts.clear();
    // Empties the panel's recorded writes and frames before the second transfer.
    panel.ClearLog();
    display.onLineWritten = [this](int y) {
        if (y == 2)
            session->RequestCancel();
    };
    ASSERT_TRUE(session->SendPreviewToPanel(Rgb16Picture(8, 10, Busy(8, 10, 1)), 32, 16, 0, 0, 0));
    // finished is already 1 from the first transfer, so this waits for the second one.
    ASSERT_TRUE(WaitFinished(2));
    EXPECT_TRUE(ui.texts.isEmpty());
    EXPECT_EQ(Requests({"CK"}).size(), 3);
    EXPECT_EQ(finished, 2);
}

// ---- screenshots ----------------------------------------------------------

QImage Screenshot(int w, int h)
{
    // Mid grey, so any pixel the read leaves alone differs from the panel's frame.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(0xFF808080u);
    return image;
}

TEST_F(ScreenTransferTest, ColourScreenshotsRawAndCoded)
{
    for (const char *firmware : {"4.09", "4.10"}) {
        SCOPED_TRACE(firmware);
        finished = 0;
        progress.clear();
        ScriptedDisplay &display = UseDisplay(40, 12, true, 3, 38, firmware);
        display.mvAnswer = 5;
        const auto pixels = Busy(40, 12, 9);
        display.SetFrame(pixels);
        QImage picture = Screenshot(40, 12);
        ASSERT_TRUE(session->ReadScreenshot(picture, 40, 12));
        ASSERT_TRUE(WaitFinished());
        // Each pixel read back must be the 16-bit frame value widened by RGB565ToRGB24, with alpha
        // set to 0xFF.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(picture.pixel(x, y), 0xFF000000u | TAColors::RGB565ToRGB24(pixels[size_t(y * 40 + x)]))
                    << x << "," << y;
        // One {0, row, 1} event for each of the 12 rows, then a single {1, 0, 0} at the end.
        std::vector<Progress> expected;
        for (int y = 0; y < 12; ++y)
            expected.push_back({0, y, 1});
        expected.push_back({1, 0, 0});
        EXPECT_EQ(progress, expected);
        EXPECT_FALSE(offGuiEvents);
        const bool coded = QByteArray(firmware) == "4.10";
        // 4.10 reads every row with DNr and 4.09 with DNR, never mixing the two.
        EXPECT_EQ(Requests({"DNr"}).size(), coded ? 12 : 0);
        EXPECT_EQ(Requests({"DNR"}).size(), coded ? 0 : 12);
        // The conversation around the lines.
        const QStringList all = Requests();
        ASSERT_GE(all.size(), 6);
        EXPECT_EQ(all.mid(0, 6), QStringList({"AA 67 73", "AA 4D 3F 56", "AA 4D 44 05", "AA 43 56 53 00",
                                              "AA 43 45 43 00 01 00 01", "AA 43 45 52 00 01 00 01"}));
        EXPECT_EQ(all.back(), "AA 67 72");
        EXPECT_EQ(display.AnimationLog(), "sr");
        EXPECT_TRUE(ui.texts.isEmpty());
    }
}

TEST_F(ScreenTransferTest, BusyScreensReadBackBeyondTheOldReplyBound)
{
    // The panel codes a line to 2064 bytes, above the old 2n + 2 limit.
    ScriptedDisplay &display = UseDisplay(1024, 2, true, 3, 20, "4.10");
    // Both rows are the same worst-case line, so row 1's last pixel equals pixels[1023].
    std::vector<uint16_t> pixels = WorstLine(1024);
    pixels.insert(pixels.end(), pixels.begin(), pixels.end());
    display.SetFrame(pixels);
    QImage picture = Screenshot(1024, 2);
    ASSERT_TRUE(session->ReadScreenshot(picture, 1024, 2));
    ASSERT_TRUE(WaitFinished());
    EXPECT_TRUE(ui.texts.isEmpty());
    EXPECT_EQ(picture.pixel(1023, 1), 0xFF000000u | TAColors::RGB565ToRGB24(pixels[1023]));
    // Model 20: no M?V.
    EXPECT_TRUE(Requests({"M?V", "MD"}).isEmpty());
}

TEST_F(ScreenTransferTest, WideDisplaysReadInChunksOf1024)
{
    ScriptedDisplay &display = UseDisplay(1280, 2, true, 4, 40, "4.10");
    const auto pixels = Busy(1280, 2, 3);
    display.SetFrame(pixels);
    QImage picture(1280, 2, QImage::Format_RGB888);
    ASSERT_TRUE(session->ReadScreenshot(picture, 1280, 2));
    ASSERT_TRUE(WaitFinished());
    // Each 1280-pixel row is read as a 1024-pixel chunk followed by the remaining 256. That gives
    // two position-and-read pairs per row, four for the two rows.
    EXPECT_EQ(Requests({"CK", "DNr"}),
              QStringList({"AA 43 4B 00 00 00 00", "AA 44 4E 72 00 04 00", "AA 43 4B 04 00 00 00",
                           "AA 44 4E 72 00 01 00", "AA 43 4B 00 00 00 01", "AA 44 4E 72 FF 04 00",
                           "AA 43 4B 04 00 00 01", "AA 44 4E 72 FF 01 00"}));
    // x = 1023 and 1024 sit on either side of the chunk boundary; 0 and 1279 are the row's ends.
    for (int x : {0, 1023, 1024, 1279})
        EXPECT_EQ(picture.pixel(x, 1) & 0xFFFFFF, TAColors::RGB565ToRGB24(pixels[size_t(1280 + x)])) << x;
}

TEST_F(ScreenTransferTest, MonochromeScreenshotPages)
{
    ScriptedDisplay &display = UseDisplay(8, 16, false, 2, 20, "3.00");
    // 16 bytes make two pages of 8 columns. Byte 9 is page 1, column 1, and its bit 7 is row 8 + 7
    // = 15.
    std::vector<uint8_t> pages(16, 0);
    pages[0] = 0x01;  // (0, 0)
    pages[9] = 0x80;  // (1, 15)
    display.SetPages(pages);
    QImage picture = Screenshot(8, 16);
    ASSERT_TRUE(session->ReadScreenshot(picture, 8, 16));
    ASSERT_TRUE(WaitFinished());
    // One progress event per 8-row page, then the final event.
    EXPECT_EQ(progress, (std::vector<Progress>{{0, 0, 8}, {0, 8, 8}, {1, 0, 0}}));
    // Ink reads back as opaque black; every clear bit reads back as white.
    EXPECT_EQ(picture.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(picture.pixel(0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(picture.pixel(1, 15), 0xFF000000u);
    EXPECT_EQ(picture.pixel(1, 14), 0xFFFFFFFFu);
    EXPECT_EQ(Requests({"D?r"}), QStringList({"AA 44 3F 72 00 08", "AA 44 3F 72 00 08"}));
}

TEST_F(ScreenTransferTest, ScreenshotFailures)
{
    struct Case {
        const char *name;
        // A pointer to an int member of ScriptedDisplay, so one loop can set a different fault in
        // each pass.
        int ScriptedDisplay::*fault;
    };
    const Case cases[] = {
        {"length above the bound", &ScriptedDisplay::overlongAtLine},
        {"decodes short", &ScriptedDisplay::shortAtLine},
        {"decodes long", &ScriptedDisplay::longAtLine},
        {"silence", &ScriptedDisplay::silentAtLine},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        finished = 0;
        progress.clear();
        ui.texts.clear();
        ScriptedDisplay &display = UseDisplay(30, 6, true, 3, 38, "4.10");
        display.SetFrame(Busy(30, 6, 2));
        display.*(c.fault) = 2;
        QImage picture = Screenshot(30, 6);
        ASSERT_TRUE(session->ReadScreenshot(picture, 30, 6));
        ASSERT_TRUE(WaitFinished());
        EXPECT_EQ(progress, (std::vector<Progress>{{0, 0, 1}, {0, 1, 1}, {2, 0, 0}}));
        ASSERT_EQ(ui.texts.size(), 1);
        EXPECT_EQ(ui.texts[0], "Error reading screenshot\fEncountered data transfer error while reading.");
        EXPECT_EQ(display.AnimationLog(), "sr");
    }

    // A cancel: no final event, the animations run again.
    finished = 0;
    progress.clear();
    ui.texts.clear();
    ScriptedDisplay &display = UseDisplay(30, 6, true, 3, 38, "4.10");
    // The cancel comes from the progress event for row 1. Only the two row events appear, and no
    // final event follows.
    onProgress = [this](int kind, int top) {
        if (kind == 0 && top == 1)
            session->RequestCancel();
    };
    QImage picture = Screenshot(30, 6);
    ASSERT_TRUE(session->ReadScreenshot(picture, 30, 6));
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(progress, (std::vector<Progress>{{0, 0, 1}, {0, 1, 1}}));
    EXPECT_TRUE(ui.texts.isEmpty());
    EXPECT_EQ(display.AnimationLog(), "sr");
}

TEST_F(ScreenTransferTest, OneConversationAtATime)
{
    ScriptedDisplay &display = UseDisplay(30, 4, true, 3, 38, "4.10");
    bool nop = true, keys = true, another = true;
    qsizetype framesBefore = 0, framesAfter = 0;
    // Runs inside the progress event for row 1, while the screenshot is still running. Every other
    // request must be refused, and no frame may reach the panel.
    onProgress = [&](int kind, int top) {
        if (kind != 0 || top != 1)
            return;
        framesBefore = panel.Frames().size();
        nop = session->SendNopQuietly();
        keys = session->SetKeyboardScan(1, 0);
        QImage other = Screenshot(30, 4);
        // || stops at the first true, so another is false only if all four calls returned false.
        another = session->ReadScreenshot(other, 30, 4) || session->SendCommands("x", true) ||
                  session->CallMacro(1) || session->TestPanel();
        framesAfter = panel.Frames().size();
    };
    QImage picture = Screenshot(30, 4);
    ASSERT_TRUE(session->ReadScreenshot(picture, 30, 4));
    ASSERT_TRUE(WaitFinished());
    EXPECT_FALSE(nop);
    EXPECT_FALSE(keys);
    EXPECT_FALSE(another);
    // An equal frame count shows that none of the refused calls wrote to the panel.
    EXPECT_EQ(framesAfter, framesBefore);
    EXPECT_TRUE(display.KeyboardLog().isEmpty());
    EXPECT_EQ(finished, 1);
}

} // namespace
