// The project's memory-usage figures, the capped flash size and the sizes
// the image compiler allocates from.
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/project/ProjectFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace vylatest;

namespace {

// Every test starts from a fresh device and container; Fill uses items whose sizes the item-size
// tests already fix, so each figure here can be written as a sum of known numbers.
struct MemoryUsageTest : ::testing::Test {
    TDevice device;
    TEEProm eeprom{device};

    void Fill()
    {
        // The monochrome still is added twice, so GraphicCount ends at 4.
        AddGraphic(eeprom, MonoStill(12, 5, 12));
        AddGraphic(eeprom, Animated(3, 16, 16, 32));
        AddGraphic(eeprom, Colour(5000, 1));
        AddGraphic(eeprom, MonoStill(12, 5, 12));
        eeprom.fonts = {UniformFont(0, 96, 8, 8)};
        eeprom.macros = {Item(QStringLiteral("0123456789"), 12)};
        eeprom.messages = {Item(QStringLiteral("abc"), 4), Item(QString(), 0)};
    }
};

} // namespace

TEST_F(MemoryUsageTest, HeaderSizes)
{
    struct Case {
        int model;
        int tables;
        uint32_t device;
        uint32_t file;
    };
    // On model 38 a second table adds 374 bytes, 577 to 951; model 1 stays at 569 whatever the
    // count, while the file form grows by 374 on both.
    const Case cases[] = {{38, 1, 577, 609}, {38, 2, 951, 983}, {10, 1, 577, 609}, {1, 1, 569, 609}, {1, 2, 569, 983}};
    for (const Case &c : cases) {
        // Labels each case as model × 10 + tables, such as 382 for model 38 with two tables.
        SCOPED_TRACE(c.model * 10 + c.tables);
        device.SetProjectModel(c.model);
        eeprom.setup_count = c.tables;
        EXPECT_EQ(eeprom.GetHeaderSize(false), c.device);
        EXPECT_EQ(eeprom.GetHeaderSize(true), c.file);
        // UpdateMemoryUsage stores the device header size only while ImagePresent is set; without
        // an image the header counts as 0.
        eeprom.ImagePresent = true;
        eeprom.UpdateMemoryUsage(false, false);
        EXPECT_EQ(eeprom.HeaderSize, c.device);
        eeprom.ImagePresent = false;
        eeprom.UpdateMemoryUsage(false, false);
        EXPECT_EQ(eeprom.HeaderSize, 0u);
    }
}

TEST_F(MemoryUsageTest, AnEmptyProjectHoldsOnlyItsJavaApp)
{
    // Installed only for this test, the provider's 4321 bytes become the whole used flash and
    // total of a project with no image.
    FixedJavaApp java(true, 4321);
    device.SetProjectModel(38);
    eeprom.UpdateMemoryUsage(false, false);
    EXPECT_EQ(eeprom.HeaderSize, 0u);
    EXPECT_EQ(eeprom.GraphicsSize, 0u);
    EXPECT_EQ(eeprom.FontsSize, 0u);
    EXPECT_EQ(eeprom.MacrosSize, 0u);
    EXPECT_EQ(eeprom.MessagesSize, 0u);
    EXPECT_EQ(eeprom.SdCardSize, 0u);
    EXPECT_EQ(eeprom.JavaSize, 4321u);
    EXPECT_EQ(eeprom.UsedFlashSize, 4321u);
    EXPECT_EQ(eeprom.TotalSize, 4321u);
}

TEST_F(MemoryUsageTest, FiguresWithoutSdCardGraphics)
{
    Fill();
    eeprom.ImagePresent = true;
    device.SetProjectModel(38);
    eeprom.setup.set_sd_card_graphics(0);
    // DataChanged recomputes every figure with the graphics size shown.
    eeprom.DataChanged();
    EXPECT_EQ(eeprom.HeaderSize, 577u);
    EXPECT_EQ(eeprom.GraphicsSize, 65u + 240u + 5567u + 65u);
    EXPECT_EQ(eeprom.GraphicsSizeShown, eeprom.GraphicsSize);
    EXPECT_EQ(eeprom.FontCount, 1);
    EXPECT_EQ(eeprom.FontsSize, 824u);
    EXPECT_EQ(eeprom.MacroCount, 1u);
    EXPECT_EQ(eeprom.MacrosSize, 54u);
    EXPECT_EQ(eeprom.MessageCount, 2u);
    // The empty message costs 42 bytes, the one with 4 compiled bytes 46.
    EXPECT_EQ(eeprom.MessagesSize, 46u + 42u);
    EXPECT_EQ(eeprom.JavaSize, 0u); // no Java IDE: no Java App
    // Without SD-card graphics, used flash and total are both the header plus the four sums.
    const uint32_t sum = 577u + eeprom.GraphicsSize + 824u + 54u + 88u;
    EXPECT_EQ(eeprom.UsedFlashSize, sum);
    EXPECT_EQ(eeprom.TotalSize, sum);
    EXPECT_EQ(eeprom.SdCardSize, 0u);
    EXPECT_EQ(eeprom.GetUsedFlashSize(), sum);
    EXPECT_EQ(eeprom.GetImageSize(false, false), sum);

    // Hiding the graphics size changes only the shown figure.
    eeprom.UpdateMemoryUsage(false, true);
    EXPECT_EQ(eeprom.GraphicsSizeShown, 0u);
    EXPECT_EQ(eeprom.GraphicsSize, 65u + 240u + 5567u + 65u);
    EXPECT_EQ(eeprom.UsedFlashSize, sum);
    eeprom.DataChanged();
    EXPECT_EQ(eeprom.GraphicsSizeShown, eeprom.GraphicsSize);
}

TEST_F(MemoryUsageTest, SdCardGraphicsLeaveTheirTableInFlash)
{
    Fill();
    eeprom.ImagePresent = true;
    eeprom.setup.set_sd_card_graphics(1);
    device.SetProjectModel(38);
    eeprom.DataChanged();
    // SD-card graphics leave flash except for their four 55-byte table entries, 220 bytes; the
    // rest counts as SdCardSize and appears only in the total.
    const uint32_t inFlash = 577u + 824u + 54u + 88u;
    EXPECT_EQ(eeprom.UsedFlashSize, inFlash + 220u);
    EXPECT_EQ(eeprom.SdCardSize, eeprom.GraphicsSize);
    EXPECT_EQ(eeprom.TotalSize, eeprom.UsedFlashSize + eeprom.GraphicsSize);
    // With true as its second argument GetImageSize leaves out those table entries as well.
    EXPECT_EQ(eeprom.GetImageSize(false, true), eeprom.UsedFlashSize - 55u * uint32_t(eeprom.GraphicCount));

    // A model without SD-card graphics gets no split, whatever the caller
    // asks for.
    device.SetProjectModel(35);
    eeprom.DataChanged();
    EXPECT_EQ(eeprom.SdCardSize, 0u);
    EXPECT_EQ(eeprom.UsedFlashSize, eeprom.TotalSize);
    EXPECT_EQ(eeprom.UsedFlashSize, inFlash + eeprom.GraphicsSize);
    // Even a true first argument gives no split on this model.
    eeprom.UpdateMemoryUsage(true, false);
    EXPECT_EQ(eeprom.SdCardSize, 0u);
    EXPECT_EQ(eeprom.UsedFlashSize, eeprom.TotalSize);
}

TEST_F(MemoryUsageTest, TheFirstUpdateSettlesTheTarget)
{
    int changes = 0;
    device.OnChange = [&](TDevice &) { ++changes; };
    // On a fresh device the first update settles family 3, model 38 and the flash size, and fires
    // the device's OnChange.
    eeprom.UpdateMemoryUsage(false, false);
    EXPECT_EQ(device.target_family, 3);
    EXPECT_EQ(device.project_model, 38);
    EXPECT_EQ(eeprom.flash_size, 0x1FF4000u);
    EXPECT_EQ(eeprom.GetFlashSize(), 0x1FF4000u);
    EXPECT_GE(changes, 1);

    TDevice connected;
    TEEProm other(connected);
    // A connected model becomes the project model before the flash size is chosen.
    connected.SetConnectedModel(39);
    other.UpdateMemoryUsage(false, false);
    EXPECT_EQ(connected.project_model, 39);
    EXPECT_EQ(other.flash_size, 133824512u);
    EXPECT_EQ(other.GetFlashSize(), 133824512u);

    // GetFlashSize caps the stored size at 133824512 for this model, whether it is 1 byte over or
    // near the top of 32 bits.
    other.flash_size = 0xFFFFFFF0u;
    EXPECT_EQ(other.GetFlashSize(), 133824512u);
    other.flash_size = 133824513u;
    EXPECT_EQ(other.GetFlashSize(), 133824512u);

    // An unknown layout leaves a flash size of 0 and the figures computed.
    device.target_family = 4;
    device.project_model = 0;
    eeprom.UpdateMemoryUsage(false, false);
    EXPECT_EQ(eeprom.flash_size, 0u);
}

TEST_F(MemoryUsageTest, TheControllerNameGoesIntoThePanelInformation)
{
    // Filling with 0xEE shows exactly which bytes the update writes.
    eeprom.panel_info.fill(0xEE);
    device.SetProjectModel(39);
    eeprom.UpdateMemoryUsage(false, false);
    // The 8 bytes from offset 91 take the controller name with its terminator; for model 55 the
    // name is empty, a single 0 at 91, and byte 90 stays as it was.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(eeprom.panel_info.data() + 91), 8),
              QByteArray("QKT63xx\0", 8));
    device.SetProjectModel(55);
    eeprom.UpdateMemoryUsage(false, false);
    EXPECT_EQ(eeprom.panel_info[91], 0);
    EXPECT_EQ(eeprom.panel_info[90], 0xEE);
}

TEST_F(MemoryUsageTest, DataChangedFiresOnceAndAFailureStopsHalfway)
{
    int changes = 0;
    eeprom.OnChange = [&](TEEProm &) { ++changes; };
    device.SetProjectModel(38);
    // Each DataChanged fires OnChange once, while GetUsedFlashSize computes without firing it.
    eeprom.DataChanged();
    EXPECT_EQ(changes, 1);
    eeprom.DataChanged();
    EXPECT_EQ(changes, 2);
    eeprom.GetUsedFlashSize();
    EXPECT_EQ(changes, 2);

    // A colour graphic without its bitmap: the graphics step fails.
    eeprom.ImagePresent = true;
    eeprom.fonts = {UniformFont(0, 96, 8, 8)};
    graphic_qkt52xx_t broken = Colour(10, 0);
    broken.bitmaps.clear();
    AddGraphic(eeprom, broken);
    const uint32_t oldFonts = eeprom.FontsSize;
    EXPECT_THROW(eeprom.DataChanged(), std::out_of_range);
    EXPECT_EQ(eeprom.HeaderSize, 577u);   // before the failing step: new
    EXPECT_EQ(eeprom.FontsSize, oldFonts); // after it: as it was
    EXPECT_EQ(eeprom.FontCount, 0);
    EXPECT_EQ(changes, 2);

    eeprom.OnChange = nullptr;
    eeprom.graphics.clear();
    eeprom.GraphicCount = 0;
    // With no handler DataChanged still computes every figure.
    eeprom.DataChanged(); // no handler: computes and calls nothing
    EXPECT_EQ(eeprom.FontsSize, 824u);
}

TEST_F(MemoryUsageTest, TheProjectsOwnClearUpdatesTheFigures)
{
    TDevice projectDevice;
    // The true argument makes a project container, which is cleared on construction and settles
    // the target as a first update does.
    TEEProm project(projectDevice, true);
    // Construction clears, and the project's own clear settles the target.
    EXPECT_EQ(projectDevice.project_model, 38);
    EXPECT_EQ(project.flash_size, 0x1FF4000u);

    project.macros = {Item(QStringLiteral("0123456789"), 12)};
    AddGraphic(project, MonoStill(12, 5, 12));
    project.ImagePresent = true;
    project.UpdateMemoryUsage(false, false);
    EXPECT_EQ(project.GraphicsSize, 65u);
    // Clear resets the header and graphics figures but keeps the macros, so used flash is just the
    // macro's 54 bytes.
    project.Clear();
    EXPECT_EQ(project.HeaderSize, 0u);
    EXPECT_EQ(project.GraphicsSize, 0u);
    EXPECT_EQ(project.MacrosSize, 54u); // Clear keeps the macros
    EXPECT_EQ(project.UsedFlashSize, 54u);

    // A temporary container is not updated by its clear.
    eeprom.macros = project.macros;
    eeprom.Clear();
    EXPECT_EQ(eeprom.MacrosSize, 0u);
    EXPECT_EQ(device.target_family, 0);
}

TEST_F(MemoryUsageTest, AnUpdateOnAWorkerDeliversTheTargetChangeOnTheGuiThread)
{
    QThread *thread = nullptr;
    int changes = 0;
    device.OnChange = [&](TDevice &) {
        thread = QThread::currentThread();
        ++changes;
    };
    // The update finishes on another thread: the model is set at once, but both OnChange calls
    // wait for the GUI thread's event loop, so neither has run when the worker is joined.
    std::thread([&] { eeprom.UpdateMemoryUsage(false, false); }).join();
    EXPECT_EQ(device.project_model, 38);
    EXPECT_EQ(changes, 0);
    QElapsedTimer timer;
    timer.start();
    // Pumps events for up to 5 seconds until both notifications arrive.
    while (changes < 2 && timer.elapsed() < 5000)
        QCoreApplication::processEvents();
    EXPECT_EQ(changes, 2); // the family, then the model
    EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}
