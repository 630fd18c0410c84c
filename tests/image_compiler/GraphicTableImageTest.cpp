// The graphic table over a project that went through the flash image
// compiler and back: every frame renders the same pixels, and the start-up
// picture that followed a move is the one the image holds.
#include "tests/image_compiler/ReaderSupport.h"

#include "graphics/draw/Draw.h"
#include "graphics/table/MyGraphics.h"
#include "image_compiler/ImageCompiler.h"
#include "tests/graphics/RenderEveryFrame.h"
#include "tests/image_compiler/TestProjects.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace imagetest;

namespace {

// project is the source that gets compiled. reader, on its own device set to the same model 38,
// receives the image and interprets it back.
struct GraphicTableImageTest : ::testing::Test {
    vylatest::AnsweringUserInteraction user;
    TInterpretCommand codec;
    TestJavaSource java;
    TDevice device;
    TEEProm project{device};
    TDevice readerDevice;
    TEEProm reader{readerDevice, true};

    void SetUp() override
    {
        codec.InstallCommandTextCodec();
        device.SetProjectModel(38);
        readerDevice.SetConnectedModel(38);
        project.quiet_reports = true;
        reader.quiet_reports = true;
        project.setup = TDevice::DefaultSetup();
        graphic_qkt52xx_t mono = MakeGraphic("mono", COLOUR_MODE_MONO, 21, 13, 1, 1, 3);
        mono.entry.set_transparent(true);
        graphic_qkt52xx_t eight = MakeGraphic("eight", COLOUR_MODE_8BIT, 9, 6, 1, 2, 5);
        graphic_qkt52xx_t anim = MakeGraphic("anim", COLOUR_MODE_RGB565, 12, 7, 3, 1, 7);
        anim.frames[1].set_transparent(true);
        // The transparent colour is taken from the first two bytes of frame 1, read little-endian,
        // so at least one pixel of that frame matches it and transparency is exercised.
        anim.frames[1].set_transparent_color(uint32_t(anim.bitmaps[1][0] | (anim.bitmaps[1][1] << 8)));
        anim.frames[0].set_restore_background(true);
        graphic_qkt52xx_t monoAnim = MakeGraphic("mono anim", COLOUR_MODE_MONO, 10, 9, 2, 1, 9);
        project.graphics = {mono, eight, anim, monoAnim};
        // The count and the file-info list are kept the same length as the graphics vector.
        project.GraphicCount = int32_t(project.graphics.size());
        project.ResizeGraphicFileInfos(project.graphics.size());
    }

    bool CompileAndRead()
    {
        TCompileContext c = TCompileContext::For(project);
        // A fixed clock makes the compiled image the same on every run. A failed compile reports
        // its detail and stops before the image is read.
        c.clock = [] { return QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3)); };
        c.java = &java;
        if (!BuildFlashImage(project, c, true, false, true)) {
            ADD_FAILURE() << project.report_detail.toStdString();
            return false;
        }
        LoadImage(reader, TakeImage(project, true));
        TInterpretContext r = TInterpretContext::For(reader);
        r.java = &java;
        const bool read = InterpretFlashImage(reader, r, true, 34, false);
        EXPECT_TRUE(read) << reader.report_detail.toStdString();
        return read;
    }

    static std::vector<QImage> RenderAll(TEEProm &eeprom)
    {
        // Both projects render with the same colours, so any difference comes from the graphic
        // data itself.
        return tabletest::RenderEveryFrame(eeprom, [](TMyGraphics &t) { t.SetColors(0x336699, 0x102030, 0x0000FF); });
    }
};

TEST_F(GraphicTableImageTest, FramesRenderTheSameAfterTheImageRoundTrip)
{
    ASSERT_TRUE(CompileAndRead());
    ASSERT_EQ(reader.GraphicCount, project.GraphicCount);
    const std::vector<QImage> before = RenderAll(project);
    const std::vector<QImage> after = RenderAll(reader);
    // Each frame is rendered twice: 2 * (1 + 1 + 3 + 2) = 14 images.
    ASSERT_EQ(before.size(), 2u * (1 + 1 + 3 + 2));
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i]) << "render " << i;
}

TEST_F(GraphicTableImageTest, TheCompiledStartupPictureFollowsItsGraphic)
{
    TDraw draw;
    TMyGraphics table(project, draw, std::make_unique<tabletest::TIdleAnimationTimer>());
    // The startup picture points at index 2 (anim). Moving graphic 0 to the end shifts anim to
    // index 1, and the startup index must follow it.
    table.SetStartupPicture({2, 5, 6, 1, 2});
    table.SelectGraphic(0);
    table.MoveGraphic(3); // mono eight anim monoAnim -> eight anim monoAnim mono
    ASSERT_EQ(table.GetStartupPicture().index, 1);
    ASSERT_TRUE(CompileAndRead());
    EXPECT_EQ(reader.setup.startup_picture(), 1);
    EXPECT_EQ(reader.setup.startup_picture_x(), 5u);
    EXPECT_EQ(reader.setup.startup_picture_mode(), 1);
    // Index 1 in the read image must really be anim, not just the number 1.
    EXPECT_EQ(reader.graphics[1].entry.graphic_name(), "anim");

    // None is written as 0xFFFF and reads back as none.
    table.SetStartupPicture({-1, 0, 0, 0, 0});
    TEEProm::TargetTable t{};
    // An index of -1 is written as 0xFFFF in bytes 9 and 10, little-endian.
    TEEProm::SetupToTarget(t, project.setup, 2);
    EXPECT_EQ(t[9] | (t[10] << 8), 0xFFFF);
    ASSERT_TRUE(CompileAndRead());
    TDraw draw2;
    TMyGraphics readTable(reader, draw2, std::make_unique<tabletest::TIdleAnimationTimer>());
    // After the round trip, the none value reads back as a default startup picture.
    EXPECT_EQ(readTable.GetStartupPicture(), startup_picture_t{});
}

} // namespace
