// The graphic table object: construction, display size, selection and
// names; frame transparency; names, descriptions, frames, repetitions and
// the disabled flag; the start-up picture and the order of graphics.
#include "GraphicTableKit.h"

#include "foundation/Characters.h"
#include "foundation/FileNames.h"

#include <QLocale>

#include <stdexcept>

using namespace tabletest;

namespace {

using Table = TableTest;

// ------------------------------------------------------------ the object

TEST_F(Table, Construction)
{
    // The image is checked on a grid every 37 rows and 41 columns rather than at every pixel; a
    // white image is expected.
    EXPECT_EQ(table->Image.size(), QSize(640, 480));
    EXPECT_EQ(table->Image.format(), QImage::Format_RGB32);
    for (int y = 0; y < 480; y += 37)
        for (int x = 0; x < 640; x += 41)
            ASSERT_EQ(table->Image.pixel(x, y), 0xFFFFFFFFu);
    EXPECT_EQ(table->DisplayWidth, 640);
    EXPECT_EQ(table->DisplayHeight, 480);
    EXPECT_EQ(table->BackgroundColor, 0xFFFFFFu);
    EXPECT_EQ(table->ForegroundColor, 0u);
    EXPECT_EQ(table->FrameColor, 255u);
    EXPECT_EQ(draw.FrameColor, 255u);
    EXPECT_FALSE(table->Proof);
    EXPECT_FALSE(table->Animate);
    EXPECT_EQ(table->FrameRect, TFrameRect{});
    EXPECT_EQ(draw.Image, &table->Image);
    // The constructor installs its own handler on the timer it was given.
    EXPECT_TRUE(static_cast<bool>(timer->OnTimer));

    // Destroying the table resets the drawing surface's image pointer when that pointer still
    // names the table's image.
    table.reset();
    EXPECT_EQ(draw.Image, nullptr);
    // The timer was stopped (the object still exists only here).
}

TEST_F(Table, DestroyingStopsTheTimerAndLeavesOtherTargets)
{
    // A timer that reports its Stop to the test, as it goes with the object.
    struct ReportingTimer final : TAnimationTimer {
        bool *stopped;
        explicit ReportingTimer(bool *s) : stopped(s) {}
        void Start(unsigned) override {}
        void ClearInterval() override {}
        void Stop() override { *stopped = true; }
    };
    bool stopped = false;
    QImage elsewhere(3, 3, QImage::Format_RGB32);
    {
        TMyGraphics other(eeprom, draw, std::make_unique<ReportingTimer>(&stopped));
        EXPECT_EQ(draw.Image, &other.Image);
        // draw.Image now points at another image, so destruction must leave that pointer alone
        // while still stopping the timer.
        draw.Image = &elsewhere; // the font page borrowed the surface
    }
    EXPECT_TRUE(stopped);
    EXPECT_EQ(draw.Image, &elsewhere);
}

TEST_F(Table, ImageAndDisplaySize)
{
    table->Image.setPixel(3, 3, 0xFF00FF00u);
    const QImage before = table->Image;
    // The same size with false keeps the content, and with true clears it to white. A new size
    // keeps the same QImage object, so draw.Image stays valid. The pixel at (3, 3), inside the 20
    // x 10 image, keeps its value.
    table->SetImageSize(640, 480, false);
    EXPECT_EQ(table->Image, before);
    table->SetImageSize(640, 480, true);
    EXPECT_EQ(table->Image.pixel(3, 3), 0xFFFFFFFFu);
    const QImage *address = &table->Image;
    table->Image.setPixel(3, 3, 0xFF00FF00u);
    table->SetImageSize(20, 10, false);
    EXPECT_EQ(&table->Image, address);
    EXPECT_EQ(draw.Image, address);
    EXPECT_EQ(table->Image.size(), QSize(20, 10));
    EXPECT_EQ(table->Image.pixel(3, 3), 0xFF00FF00u);

    // A zero, negative or above-65535 side is ignored and the previous 640 x 480 stays. 65535 x 1
    // is accepted, so each side ranges from 1 to 65535.
    for (auto [w, h] : {std::pair{0, 480}, {320, -1}, {70000, 480}, {320, 65536}}) {
        table->SetDisplaySize(w, h);
        EXPECT_EQ(table->DisplayWidth, 640);
        EXPECT_EQ(table->DisplayHeight, 480);
    }
    table->SetDisplaySize(65535, 1);
    EXPECT_EQ(table->DisplayWidth, 65535);
    EXPECT_EQ(table->DisplayHeight, 1);
}

TEST_F(Table, SelectionAndNames)
{
    EXPECT_EQ(table->GetGraphicCount(), 0);
    // With no graphics, selecting leaves CurrentGraphic at 65535 and the name empty.
    table->SelectGraphic(0);
    EXPECT_EQ(table->CurrentGraphic, 65535);
    EXPECT_TRUE(table->GetCurrentGraphicName().isEmpty());
    Add(Still("a"));
    Add(Still("b"));
    Add(Animation({1, 2}, "c"));
    for (uint16_t index : {7, 65535}) {
        table->CurrentFrame = 1;
        // An index past the end selects the last graphic, and any selection resets the frame to 0.
        table->SelectGraphic(index);
        EXPECT_EQ(table->CurrentGraphic, 2);
        EXPECT_EQ(table->CurrentFrame, 0);
    }
    EXPECT_EQ(table->GetCurrentGraphicName(), "c");
    EXPECT_TRUE(table->GetGraphicName(-1).isEmpty());
    EXPECT_TRUE(table->GetGraphicName(3).isEmpty());
}

TEST_F(Table, NamesInTheAnsiCodePage)
{
    Add(Still());
    struct Case {
        int page;
        QString name;
    } cases[] = {{1252, QStringLiteral("Gr\u00FC\u00DFe \u00E9t\u00E9 \u20AC")},
                 {1251, QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442")}};
    for (const Case &c : cases) {
        // Names are stored in the entry as bytes of the current ANSI code page and are converted
        // back when read. The page is set back to 1252 at the end so later tests do not run under
        // 1251.
        ASSERT_TRUE(SetAnsiCodePage(c.page));
        table->SetGraphicName(0, c.name);
        EXPECT_EQ(table->GetGraphicName(0), c.name) << c.page;
        EXPECT_EQ(eeprom.graphics[0].entry.graphic_name(), UnicodeToCodePage(c.name, c.page));
    }
    ASSERT_TRUE(SetAnsiCodePage(1252));
}

// ------------------------------------------------------------ transparency

graphic_qkt52xx_t ThreeFrames(int transparentFrame, bool graphicBit)
{
    // Builds three one-tick frames. graphicBit sets the graphic's own transparent bit, and a
    // non-negative transparentFrame also marks that one frame.
    graphic_qkt52xx_t g = Animation({1, 1, 1});
    g.entry.set_transparent(graphicBit);
    if (transparentFrame >= 0)
        g.frames[size_t(transparentFrame)].set_transparent(true);
    return g;
}

TEST_F(Table, TransparencyQueries)
{
    graphic_qkt52xx_t still = Still();
    still.entry.set_transparent(true);
    Add(still);
    Add(ThreeFrames(1, false));
    Add(ThreeFrames(-1, true));

    // A still graphic's own bit answers for every frame index, even 7, beyond its single frame.
    table->SelectGraphic(0);
    for (uint32_t j : {0u, 1u, 7u})
        EXPECT_TRUE(table->FrameHasTransparency(j)) << j;
    EXPECT_TRUE(table->AnyFrameHasTransparency());
    EXPECT_TRUE(table->AllFramesHaveTransparency());

    table->SelectGraphic(1);
    EXPECT_TRUE(table->AnyFrameHasTransparency());
    EXPECT_FALSE(table->AllFramesHaveTransparency());
    EXPECT_TRUE(table->FrameHasTransparency(1));
    EXPECT_FALSE(table->FrameHasTransparency(2));
    // An animated graphic checks its frame list, and index 3 is past the three frames.
    EXPECT_THROW(table->FrameHasTransparency(3), std::out_of_range);
    table->SelectFrame(1);
    EXPECT_TRUE(table->CurrentFrameHasTransparency());

    // The bit is set on the graphic's entry only, and no frame has one.
    table->SelectGraphic(2); // only the animated graphic's own bit
    EXPECT_FALSE(table->AnyFrameHasTransparency());
    EXPECT_FALSE(table->CurrentFrameHasTransparency());
}

TEST_F(Table, RemovingTransparency)
{
    graphic_qkt52xx_t still = Still();
    still.entry.set_transparent_color(0x1234);
    still.frames[0].set_transparent_color(0x1234);
    Add(still);
    graphic_qkt52xx_t anim = ThreeFrames(1, true);
    anim.frames[0].set_transparent(true);
    anim.frames[1].set_transparent_color(77);
    Add(anim);
    for (graphics_file_info_t &info : eeprom.graphic_file_infos) {
        info.set_transparency_pick_x(5);
        info.set_transparency_pick_y(6);
    }

    // Not transparent, still marked modified; nothing else changes.
    table->SelectGraphic(0);
    const graphic_qkt52xx_t before = eeprom.graphics[0];
    eeprom.modified = false;
    table->RemoveFrameTransparency(0);
    EXPECT_TRUE(eeprom.modified);
    EXPECT_EQ(eeprom.graphics[0], before);

    table->SelectGraphic(1);
    const graphic_qkt52xx_t animBefore = eeprom.graphics[1];
    // Only frame 1's bit goes. Its colour, the bitmaps and the pick point stay.
    table->RemoveFrameTransparency(1);
    EXPECT_FALSE(eeprom.graphics[1].frames[1].transparent());
    EXPECT_TRUE(eeprom.graphics[1].frames[0].transparent());
    EXPECT_EQ(eeprom.graphics[1].frames[1].transparent_color(), 77u);
    EXPECT_EQ(eeprom.graphics[1].bitmaps, animBefore.bitmaps);
    EXPECT_EQ(eeprom.graphic_file_infos[1].transparency_pick_x(), 5);

    // Every frame of the current graphic loses its bit, while the entry's bit stays. Only this
    // graphic's pick point resets to -1, and graphic 0 keeps 5.
    table->RemoveAllTransparency();
    for (const frame_qkt52xx_t &f : eeprom.graphics[1].frames)
        EXPECT_FALSE(f.transparent());
    EXPECT_TRUE(eeprom.graphics[1].entry.transparent());
    EXPECT_EQ(eeprom.graphic_file_infos[1].transparency_pick_x(), -1);
    EXPECT_EQ(eeprom.graphic_file_infos[1].transparency_pick_y(), -1);
    EXPECT_EQ(eeprom.graphic_file_infos[0].transparency_pick_x(), 5);
}

// ------------------------------------------------------------ table operations

TEST_F(Table, Names)
{
    Add(Still("old"));
    eeprom.modified = false;
    table->SelectGraphic(0);
    // A 40-character name keeps its first 31 characters, followed by a zero byte.
    table->SetCurrentGraphicName(QString(40, QLatin1Char('n')));
    EXPECT_EQ(table->GetCurrentGraphicName(), QString(31, QLatin1Char('n')));
    EXPECT_EQ(eeprom.graphics[0].entry.bytes[31], 0);
    EXPECT_TRUE(eeprom.modified);

    table->SetCurrentGraphicName("Logo");
    eeprom.modified = false;
    // Setting the same name again is not a change, but a change of letter case is.
    table->SetCurrentGraphicName("Logo");
    EXPECT_FALSE(eeprom.modified);
    table->SetCurrentGraphicName("LOGO");
    EXPECT_TRUE(eeprom.modified);
    table->SetCurrentGraphicName("");
    EXPECT_TRUE(table->GetCurrentGraphicName().isEmpty());
    EXPECT_EQ(eeprom.graphics[0].entry.bytes[0], 0);

    eeprom.modified = false;
    // Index 1 is past the single graphic and -1 is below the start; neither changes anything.
    table->SetGraphicName(1, "x");
    table->SetGraphicName(-1, "x");
    EXPECT_FALSE(eeprom.modified);
}

TEST_F(Table, InfoTexts)
{
    // The C locale fixes the number format of the size texts, and the system locale is restored at
    // the end.
    QLocale::setDefault(QLocale::c());
    graphic_qkt52xx_t mono = Graphic(COLOUR_MODE_MONO, 128, 64, false);
    AddFrame(mono, Frame(COLOUR_MODE_MONO, 128, 64), byte_v_t(128 * 8, 0));
    Add(mono);
    graphic_qkt52xx_t anim = Graphic(COLOUR_MODE_RGB565, 120, 80, true);
    for (int i = 0; i < 12; ++i)
        AddFrame(anim, Frame(COLOUR_MODE_RGB565, 120, 80), byte_v_t(120 * 80 * 2, 0));
    Add(anim);
    graphic_qkt52xx_t deep = Graphic(COLOUR_MODE_24BIT, 4, 4, false);
    AddFrame(deep, Frame(COLOUR_MODE_24BIT, 4, 4), byte_v_t(48, 0));
    Add(deep);

    // The expected size text uses the same CalcGraphSize and FormatByteSize calls as the table, so
    // the test follows the computed size rather than fixed numbers.
    auto sizeText = [&](int i) {
        return FormatByteSize(uint32_t(eeprom.CalcGraphSize(i, 0, true, device.target_family)), false, false);
    };
    table->SelectGraphic(0);
    EXPECT_EQ(table->GetGraphicInfoText(), "Monochrome\n128 x 64 px\n" + sizeText(0));
    table->SelectGraphic(1);
    EXPECT_EQ(table->GetGraphicInfoText(), "16 bit color animated\n120 x 80 px, 12 frames\n" + sizeText(1));
    EXPECT_TRUE(sizeText(1).endsWith("kByte"));
    table->SelectGraphic(2);
    // The 24-bit mode is reported as unknown colours.
    EXPECT_TRUE(table->GetGraphicInfoText().startsWith("Unknown colors\n4 x 4 px\n"));

    // A disabled graphic's size text is its enabled one.
    table->SelectGraphic(1);
    const QString enabled = table->GetGraphicSizeText(1);
    table->SetGraphicDisabled(true);
    EXPECT_EQ(table->GetGraphicSizeText(1), enabled);
    QLocale::setDefault(QLocale::system());
}

TEST_F(Table, FramesRepetitionsAndDisabling)
{
    graphic_qkt52xx_t still = Still();
    still.animation.set_repetitions(9);
    Add(still);
    Add(Animation({1, 1, 1}));

    table->SelectGraphic(1);
    // A frame past the end selects the last frame: 2 for three frames and 0 for the still.
    table->SelectFrame(5);
    EXPECT_EQ(table->CurrentFrame, 2);
    table->SelectGraphic(0);
    table->SelectFrame(3);
    EXPECT_EQ(table->CurrentFrame, 0);

    eeprom.modified = false;
    // The still reports 0 repetitions despite its stored 9, and setting them is ignored without
    // marking the project modified.
    EXPECT_EQ(table->GetRepetitions(), 0);
    table->SetRepetitions(4);
    EXPECT_EQ(eeprom.graphics[0].animation.repetitions(), 9);
    EXPECT_FALSE(eeprom.modified);
    table->SelectGraphic(1);
    table->SetRepetitions(4);
    EXPECT_EQ(table->GetRepetitions(), 4);
    EXPECT_TRUE(eeprom.modified);

    int changes = 0;
    eeprom.OnChange = [&](TEEProm &) { ++changes; };
    eeprom.modified = false;
    // Setting the flag to the value it already has neither marks the project modified nor calls
    // OnChange. A real change does both once and leaves the animated flag alone.
    table->SetGraphicDisabled(false);
    EXPECT_FALSE(eeprom.modified);
    EXPECT_EQ(changes, 0);
    table->SetGraphicDisabled(true);
    EXPECT_TRUE(table->IsGraphicDisabled());
    EXPECT_TRUE(eeprom.modified);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(eeprom.graphics[1].entry.animated());

    // The selection still names graphic 1 after the list is emptied. IsGraphicDisabled throws
    // out_of_range, while GetRepetitions answers 0.
    eeprom.graphics.clear();
    eeprom.GraphicCount = 0;
    EXPECT_THROW(table->IsGraphicDisabled(), std::out_of_range);
    EXPECT_EQ(table->GetRepetitions(), 0);
}

// ------------------------------------------------------------ start-up picture

TEST_F(Table, StartupPictureSettings)
{
    for (int i = 0; i < 5; ++i)
        Add(Still());
    EXPECT_EQ(table->GetStartupPicture(), startup_picture_t{});
    EXPECT_EQ(table->GetStartupPicture().index, -1);

    eeprom.modified = false;
    eeprom.setup_categories = 0;
    const startup_picture_t value{2, 10, 20, 1, 3};
    // Setting the picture stores the index and fields in the setup, sets setup_categories to 8 and
    // marks the project modified. The same value again touches neither.
    table->SetStartupPicture(value);
    EXPECT_EQ(table->GetStartupPicture(), value);
    EXPECT_EQ(eeprom.setup.startup_picture(), 2);
    EXPECT_EQ(eeprom.setup.startup_picture_x(), 10u);
    EXPECT_EQ(eeprom.setup_categories, 8u);
    EXPECT_TRUE(eeprom.modified);
    eeprom.modified = false;
    eeprom.setup_categories = 0;
    table->SetStartupPicture(value); // the same again changes nothing
    EXPECT_FALSE(eeprom.modified);
    EXPECT_EQ(eeprom.setup_categories, 0u);

    // Index 7 lies past the five graphics, so the previous value is kept.
    table->SetStartupPicture({7, 1, 1, 0, 0});
    EXPECT_EQ(table->GetStartupPicture(), value);

    // Index -1 clears every setup field to zero and reads back as none.
    table->SetStartupPicture({-1, 5, 5, 1, 5});
    EXPECT_EQ(eeprom.setup.startup_picture(), -1);
    EXPECT_EQ(eeprom.setup.startup_picture_x(), 0u);
    EXPECT_EQ(eeprom.setup.startup_picture_mode(), 0);
    EXPECT_EQ(table->GetStartupPicture(), startup_picture_t{});
    // 0xFFFF from a table or an older file also reads as none.
    eeprom.setup.set_startup_picture(0xFFFF);
    EXPECT_EQ(table->GetStartupPicture().index, -1);
}

TEST_F(Table, MovesCarryTheStartupPictureAndFileInformation)
{
    struct Case {
        int from, to;
        const char *order;
        int startup;
    } cases[] = {{0, 3, "BCDA", 1}, {2, 0, "CABD", 0}, {3, 1, "ADBC", 3}, {0, 9, "BCDA", 1}, {1, 1, "ABCD", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "->" << c.to);
        eeprom.graphics.clear();
        eeprom.graphic_file_infos.clear();
        for (const char *n : {"A", "B", "C", "D"}) {
            Add(Still(n));
            eeprom.graphic_file_infos.back().set_transparency_pick_x(n[0]);
        }
        table->SetStartupPicture({2, 1, 1, 0, 0});
        table->OnFrameChange = [](TMyGraphics &) {};
        table->SetAnimate(true);
        table->SelectGraphic(uint16_t(c.from));
        eeprom.modified = false;
        // MoveGraphic moves the selected graphic, the one chosen by SelectGraphic(c.from).
        table->MoveGraphic(c.to);
        QString order;
        for (size_t i = 0; i < 4; ++i) {
            order += table->GetGraphicName(int(i));
            EXPECT_EQ(eeprom.graphic_file_infos[i].transparency_pick_x(), table->GetGraphicName(int(i)).at(0).unicode());
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(table->GetStartupPicture().index, c.startup);
        EXPECT_EQ(eeprom.modified, c.from != c.to);
        EXPECT_EQ(table->Animate, c.from == c.to);
        table->SetAnimate(false);
    }
    // Without a start-up picture it stays none.
    table->SetStartupPicture({-1, 0, 0, 0, 0});
    table->SelectGraphic(0);
    table->MoveGraphic(2);
    EXPECT_EQ(table->GetStartupPicture().index, -1);
    EXPECT_EQ(eeprom.setup.startup_picture(), -1);
    // A selection outside the lists: the range error, nothing moved.
    eeprom.graphic_file_infos.pop_back();
    table->SelectGraphic(3);
    const auto before = eeprom.graphics;
    EXPECT_THROW(table->MoveGraphic(0), std::out_of_range);
    EXPECT_EQ(eeprom.graphics, before);
}

} // namespace
