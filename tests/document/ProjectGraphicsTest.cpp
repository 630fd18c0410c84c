// Graphics through the project file and back: a project with graphics of
// every colour mode, an animation and a start-up picture is saved to a real
// file, opened into a fresh project by the real image reader, and every
// frame renders the same pixels as before.
#include "command_editor/codec/InterpretCommand.h"
#include "document/Project.h"
#include "graphics/draw/Draw.h"
#include "graphics/table/MyGraphics.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/graphics/RenderEveryFrame.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace imagetest;

namespace {

// Renders every frame of every graphic the given data holds, in one fixed order, so that two
// projects' renders can be compared image by image.
std::vector<QImage> RenderAll(TEEProm &eeprom)
{
    // Both projects are rendered with the same colours, so any difference between the images must
    // come from the graphics themselves.
    return tabletest::RenderEveryFrame(eeprom, [](TMyGraphics &t) { t.SetColors(0x336699, 0x102030, 0x0000FF); });
}

} // namespace

TEST(ProjectGraphics, EveryFrameRendersTheSameAfterSaveAndOpen)
{
    vylatest::AnsweringUserInteraction user;
    TInterpretCommand codec;
    codec.InstallCommandTextCodec();
    TDevice device;
    TEEProm eeprom(device, true);
    TProject project(eeprom);
    device.SetProjectModel(38);
    project.is_open = true;
    eeprom.setup = TDevice::DefaultSetup();

    graphic_qkt52xx_t mono = MakeGraphic("mono", COLOUR_MODE_MONO, 21, 13, 1, 1, 3);
    mono.entry.set_transparent(true);
    graphic_qkt52xx_t eight = MakeGraphic("eight", COLOUR_MODE_8BIT, 9, 6, 1, 2, 5);
    graphic_qkt52xx_t anim = MakeGraphic("anim", COLOUR_MODE_RGB565, 12, 7, 3, 1, 7);
    anim.frames[1].set_transparent(true);
    // The second frame's transparent colour is built from the first two bytes of that frame's
    // bitmap, low byte first.
    anim.frames[1].set_transparent_color(uint32_t(anim.bitmaps[1][0] | (anim.bitmaps[1][1] << 8)));
    anim.frames[0].set_restore_background(true);
    graphic_qkt52xx_t monoAnim = MakeGraphic("mono anim", COLOUR_MODE_MONO, 10, 9, 2, 1, 9);
    eeprom.graphics = {mono, eight, anim, monoAnim};
    // The count and the file infos are kept the same size as the graphics list.
    eeprom.GraphicCount = int32_t(eeprom.graphics.size());
    eeprom.ResizeGraphicFileInfos(eeprom.graphics.size());
    {
        // The table exists only inside this block; the start-up picture is set through it before
        // DataChanged is called.
        TDraw draw;
        TMyGraphics table(eeprom, draw, std::make_unique<tabletest::TIdleAnimationTimer>());
        table.SetStartupPicture({2, 5, 6, 1, 2});
    }
    eeprom.DataChanged();

    const QString file = vylatest::MakeScratchDir(QStringLiteral("project-graphics")) + "/Pictures.vylp-flash";
    // If saving fails, the texts that the user interaction collected are printed with the failure.
    ASSERT_TRUE(project.Save(file)) << user.texts.join(u'|').toStdString();

    // A new device and a new data set, so nothing from the first project can carry over into the
    // reopened one.
    TDevice device2;
    TEEProm eeprom2(device2, true);
    TProject project2(eeprom2);
    ASSERT_TRUE(project2.Open(file, TProject::KIND_FILE)) << user.texts.join(u'|').toStdString();
    ASSERT_EQ(eeprom2.GraphicCount, eeprom.GraphicCount);
    for (int g = 0; g < eeprom.GraphicCount; ++g)
        EXPECT_EQ(eeprom2.graphics[size_t(g)].entry.graphic_name(), eeprom.graphics[size_t(g)].entry.graphic_name());
    EXPECT_EQ(eeprom2.setup.startup_picture(), 2);
    EXPECT_EQ(eeprom2.setup.startup_picture_x(), 5u);
    EXPECT_EQ(eeprom2.setup.startup_picture_y(), 6u);

    const std::vector<QImage> before = RenderAll(eeprom);
    const std::vector<QImage> after = RenderAll(eeprom2);
    // Gives 14 images: seven frames (one each for the two stills, three and two for the
    // animations) rendered twice each.
    ASSERT_EQ(before.size(), 2u * (1 + 1 + 3 + 2));
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i]) << "render " << i;
}
