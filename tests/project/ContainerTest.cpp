// The project container: construction, the image buffer, the modified
// state and its event, clearing, the two reports and the record helpers.
#include "project/Device.h"
#include "platform/crash/Sanitizer.h"
#include "project/EEProm.h"

#include "foundation/Error.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <cstring>
#include <thread>

namespace {

// Each test gets a new device and a container bound to it; device is declared first, so it is
// constructed before eeprom takes a reference to it.
struct ContainerTest : ::testing::Test {
    TDevice device;
    TEEProm eeprom{device};
};

} // namespace

TEST_F(ContainerTest, ConstructionGivesAnEmptyProject)
{
    // A new container has the 0x30000 flash size that the model table gives the family-1 models,
    // base 0, one setup and no image buffer, and it starts unmodified but needing a rebuild.
    EXPECT_EQ(eeprom.flash_size, 0x30000u);
    EXPECT_EQ(eeprom.flash_base, 0u);
    EXPECT_EQ(eeprom.setup_count, 1);
    EXPECT_EQ(eeprom.flash_buffer, nullptr);
    EXPECT_EQ(eeprom.buffer_size, 0u);
    EXPECT_FALSE(eeprom.modified);
    EXPECT_TRUE(eeprom.rebuild_needed);
    EXPECT_FALSE(eeprom.quiet_reports);
    EXPECT_FALSE(eeprom.IsProjectInstance());
    EXPECT_EQ(&eeprom.Device(), &device);
    EXPECT_EQ(eeprom.UsedFlashSize, 0u);
    EXPECT_EQ(eeprom.TotalSize, 0u);
}

// Capacity is the requested size rounded up to a multiple of 64: 65 becomes 128 and 1000 becomes
// 1024; a request of 0 gives capacity 0 but still a non-null buffer.
TEST_F(ContainerTest, AllocateBufferRoundsUpTo64AndZeroFills)
{
    const struct {
        uint32_t size;
        uint64_t capacity;
    } cases[] = {{1, 64}, {64, 64}, {65, 128}, {1000, 1024}, {0, 0}};
    for (const auto &c : cases) {
        eeprom.AllocateBuffer(c.size);
        EXPECT_EQ(eeprom.buffer_size, c.size);
        EXPECT_EQ(eeprom.BufferCapacity(), c.capacity);
        ASSERT_NE(eeprom.flash_buffer, nullptr);
        // The whole capacity must be zeroed, not only the first buffer_size bytes.
        for (uint64_t i = 0; i < c.capacity; ++i)
            ASSERT_EQ(eeprom.flash_buffer[i], 0) << c.size << " at " << i;
        if (c.capacity)
            eeprom.flash_buffer[c.capacity - 1] = 0xAA; // the next allocation must be zero again
    }
}

TEST_F(ContainerTest, BufferSizeNearTheTopNeverWrapsToASmallBlock)
{
    // Rounding is done in 64 bits: 0xFFFFFFC1 plus padding reaches 2^32, which a 32-bit result
    // would wrap to 0; 0xFFFFFFC0 is already a multiple of 64 and stays unchanged.
    EXPECT_EQ(TEEProm::RoundedBufferSize(0xFFFFFFFFu), 0x100000000ull);
    EXPECT_EQ(TEEProm::RoundedBufferSize(0xFFFFFFC1u), 0x100000000ull);
    EXPECT_EQ(TEEProm::RoundedBufferSize(0xFFFFFFC0u), 0xFFFFFFC0ull);
#if !VYLA_ADDRESS_SANITIZER
    // A real 4 GiB request: either the whole block or the program's error.
    try {
        // The request either yields the full 2^32-byte block or throws EVylaError with "Out of
        // memory", leaving no buffer and size 0.
        eeprom.AllocateBuffer(0xFFFFFFC1u);
        EXPECT_GE(eeprom.BufferCapacity(), uint64_t(eeprom.buffer_size));
        EXPECT_EQ(eeprom.BufferCapacity(), 0x100000000ull);
        // Index 0xFFFFFFC0 is the last of the 0xFFFFFFC1 bytes requested.
        eeprom.flash_buffer[0xFFFFFFC0u] = 1; // the last requested byte is ours
    } catch (const EVylaError &e) {
        EXPECT_EQ(e.Text(), "Out of memory");
        EXPECT_EQ(eeprom.buffer_size, 0u);
        EXPECT_EQ(eeprom.flash_buffer, nullptr);
    }
    // Clear releases the large block before the fixture is destroyed.
    eeprom.Clear();
#endif
}

TEST_F(ContainerTest, SetModifiedFiresOnlyOnAChange)
{
    int fired = 0;
    eeprom.OnModifiedChange = [&](TEEProm &sender) {
        EXPECT_EQ(&sender, &eeprom);
        ++fired;
    };
    // rebuild_needed is cleared by hand before each call to show which calls set it again.
    eeprom.rebuild_needed = false;
    // SetModified(true) sets rebuild_needed even when modified was already true, but the event
    // fires only when the value changes; SetModified(false) fires on a change and leaves
    // rebuild_needed alone.
    eeprom.SetModified(true);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(eeprom.rebuild_needed);
    eeprom.rebuild_needed = false;
    eeprom.SetModified(true);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(eeprom.rebuild_needed);

    eeprom.SetModified(false);
    EXPECT_EQ(fired, 2);
    eeprom.rebuild_needed = false;
    eeprom.SetModified(false);
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(eeprom.rebuild_needed);
}

TEST_F(ContainerTest, ClearEmptiesFontsAndGraphicsOnly)
{
    eeprom.old_fonts.resize(1);
    eeprom.flash_fonts.resize(2);
    eeprom.fonts.resize(3);
    eeprom.old_graphics.resize(1);
    eeprom.graphics.resize(2);
    eeprom.messages.resize(4);
    eeprom.macros.resize(5);
    eeprom.graphic_file_infos.resize(2);
    eeprom.old_panel_info[0] = 7;
    eeprom.GraphicCount = 2;
    eeprom.FontCount = 3;
    eeprom.setup_count = 2;
    eeprom.ImagePresent = true;
    eeprom.rebuild_needed = false;
    eeprom.SetModified(true);
    eeprom.rebuild_needed = false;
    eeprom.AllocateBuffer(100);
    int fired = 0;
    // The handler is installed after the setup, so only Clear's own change of modified is counted.
    eeprom.OnModifiedChange = [&](TEEProm &) { ++fired; };

    // Clear drops fonts, graphics and the buffer, resets the counts, sets setup_count to 1 and
    // clears ImagePresent, and clears modified with one event and a rebuild request; messages,
    // macros, graphic file infos and the old panel info survive.
    eeprom.Clear();

    EXPECT_TRUE(eeprom.old_fonts.empty());
    EXPECT_TRUE(eeprom.flash_fonts.empty());
    EXPECT_TRUE(eeprom.fonts.empty());
    EXPECT_TRUE(eeprom.old_graphics.empty());
    EXPECT_TRUE(eeprom.graphics.empty());
    EXPECT_EQ(eeprom.messages.size(), 4u);
    EXPECT_EQ(eeprom.macros.size(), 5u);
    EXPECT_EQ(eeprom.graphic_file_infos.size(), 2u);
    EXPECT_EQ(eeprom.old_panel_info[0], 7);
    EXPECT_EQ(eeprom.GraphicCount, 0);
    EXPECT_EQ(eeprom.FontCount, 0);
    EXPECT_EQ(eeprom.setup_count, 1);
    EXPECT_FALSE(eeprom.ImagePresent);
    EXPECT_FALSE(eeprom.modified);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(eeprom.rebuild_needed);
    EXPECT_EQ(eeprom.flash_buffer, nullptr);
    EXPECT_EQ(eeprom.buffer_size, 0u);
}

TEST_F(ContainerTest, ReportsAreStoredWhenQuietAndShownOtherwise)
{
    // The helper records each text shown to the user, so the test can tell whether a report was
    // displayed.
    vylatest::AnsweringUserInteraction user;
    eeprom.quiet_reports = true;
    // Both report methods return false; in quiet mode they only store the head and the detail,
    // with the head ending in a form feed.
    EXPECT_FALSE(eeprom.ReportInvalidData("Checksum error."));
    EXPECT_TRUE(user.texts.isEmpty());
    EXPECT_EQ(eeprom.report_detail, "Checksum error.");
    EXPECT_EQ(eeprom.report_head, "Found invalid flash data\f");
    EXPECT_FALSE(eeprom.ReportConversionError("Too big."));
    EXPECT_EQ(eeprom.report_detail, "Too big.");
    EXPECT_EQ(eeprom.report_head, "Error on converting data\f");
    EXPECT_TRUE(user.texts.isEmpty());

    eeprom.quiet_reports = false;
    // A shown report joins the head and the detail into one text.
    EXPECT_FALSE(eeprom.ReportInvalidData("Checksum error."));
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_EQ(user.texts[0], "Found invalid flash data\fChecksum error.");
    EXPECT_EQ(user.lastFlags, 0x10u);
    EXPECT_EQ(user.keys[0], "");
    EXPECT_FALSE(eeprom.ReportConversionError("Bad size."));
    ASSERT_EQ(user.texts.size(), 2);
    EXPECT_EQ(user.texts[1], "Error on converting data\fBad size.");
    EXPECT_EQ(user.lastFlags, 0x10u);
}

TEST_F(ContainerTest, RecordHelpers)
{
    eeprom.graphic_file_infos.resize(2);
    eeprom.graphic_file_infos[0].set_has_source_file(1);
    // Resizing resets every entry to the default, including entries that already existed, as the
    // cleared source flag on entry 0 shows.
    eeprom.ResizeGraphicFileInfos(3);
    ASSERT_EQ(eeprom.graphic_file_infos.size(), 3u);
    for (const graphics_file_info_t &info : eeprom.graphic_file_infos)
        EXPECT_EQ(info, TEEProm::DefaultGraphicFileInfo());
    eeprom.ResizeGraphicFileInfos(0);
    EXPECT_TRUE(eeprom.graphic_file_infos.empty());

    TEEProm::ClearFontInfo(nullptr); // nothing happens

    unifont_t font;
    font.header.set_font_name("Big");
    font.header.set_height(16);
    font.chars.push_back({65, 8, {1, 2}});
    font.info.bytes.fill(0x33);
    font.filters.resize(2);
    // ClearFont keeps the header and the glyphs but resets the file info to its default and
    // empties the filters.
    TEEProm::ClearFont(font);
    EXPECT_EQ(font.header.font_name(), QByteArray("Big"));
    EXPECT_EQ(font.header.height(), 16);
    EXPECT_EQ(font.chars.size(), 1u);
    EXPECT_EQ(font.info, font_file_info_t{});
    EXPECT_TRUE(font.filters.empty());

    // Bit counts are rounded up to whole bytes: 9 bits need 2.
    EXPECT_EQ(TEEProm::BytesPerRow(0), 0);
    EXPECT_EQ(TEEProm::BytesPerRow(9), 2);
    EXPECT_EQ(TEEProm::BytesForBits(8), 1);

    // The description holds at most 31 characters starting at panel_info[57]; the terminator at 57
    // + 31 and the byte after it are zero.
    eeprom.SetDescription(QString(40, QLatin1Char('d')));
    EXPECT_EQ(eeprom.GetDescription(), QString(31, QLatin1Char('d')));
    EXPECT_EQ(eeprom.panel_info[57 + 31], 0);
    EXPECT_EQ(eeprom.panel_info[57 + 32], 0);
}

TEST_F(ContainerTest, EventsRaisedOnAWorkerRunOnTheMainThread)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    QThread *handlerThread = nullptr;
    int calls = 0;
    eeprom.OnChange = [&](TEEProm &) {
        handlerThread = QThread::currentThread();
        ++calls;
    };
    eeprom.OnModifiedChange = eeprom.OnChange;
    std::thread worker([&] {
        // Both events are raised on a worker thread; their handlers must not run there but be
        // queued for the main thread.
        eeprom.FireChange();
        eeprom.SetModified(true);
    });
    worker.join();
    EXPECT_EQ(calls, 0); // queued, not run on the worker
    QElapsedTimer timer;
    timer.start();
    // Pumps the main thread's events for up to five seconds, until both queued handlers have run.
    while (calls < 2 && timer.elapsed() < 5000)
        QCoreApplication::processEvents();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(handlerThread, QCoreApplication::instance()->thread());

    // An event queued for a container that is gone is dropped.
    auto temporary = std::make_unique<TEEProm>(device);
    bool ran = false;
    temporary->OnChange = [&](TEEProm &) { ran = true; };
    // The worker queues the event, and the container is destroyed before the queue is processed.
    std::thread([&] { temporary->FireChange(); }).join();
    temporary.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST_F(ContainerTest, AllocatingTheSameSizeAgainGivesAZeroBlock)
{
    // Reallocating, even at the same rounded size, must give a zeroed block; 1000 and 990 both
    // round to 1024.
    eeprom.AllocateBuffer(1000);
    std::memset(eeprom.flash_buffer.get(), 0xAA, 1024);
    eeprom.AllocateBuffer(1000);
    EXPECT_EQ(eeprom.buffer_size, 1000u);
    EXPECT_EQ(eeprom.BufferCapacity(), 1024u);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(eeprom.flash_buffer[i], 0) << i;
    eeprom.AllocateBuffer(990); // same rounded size, new requested size
    EXPECT_EQ(eeprom.buffer_size, 990u);
    EXPECT_EQ(eeprom.BufferCapacity(), 1024u);
}
