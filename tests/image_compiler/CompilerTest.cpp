// The image compiler as a whole: both forms of the empty image, header,
// checksum and digest, date and time, refusals, the live project, Java,
// state, the size accounting and the independent walk of every image.
#include "image_compiler/ImageCompiler.h"

#include "image_compiler/FlashLayout.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/JavaAppProvider.h"
#include "project/LinkState.h"

#include "foundation/Error.h"
#include "tests/image_compiler/ImageWalker.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using imagetest::U16;
using imagetest::U32;

namespace {

// Fixed time returned by every test clock, so the header's date and time fields can be predicted.
const QDateTime BuildTime(QDate(2026, 3, 7), QTime(9, 5, 3));

// A Java source that writes one slot and the bytecode of each binary.
class TestJava : public IJavaAppProvider {
public:
    // Each inner vector is one binary's bytecode.
    std::vector<std::vector<uint8_t>> binaries;
    bool enabled = true;
    // When set, WriteJavaSection refuses after recording its arguments.
    bool fail = false;
    // Address and span of the last WriteJavaSection call, recorded even when it fails.
    uint32_t lastAddress = 0;
    size_t lastSpan = 0;

    bool HasJavaApp() const override { return !binaries.empty(); }
    // Each binary counts its length plus 263; binaries of 10 and 5 bytes give 273 + 268 = 541.
    uint32_t GetJavaBinariesSize() const override
    {
        uint32_t size = 0;
        for (const auto &b : binaries)
            size += uint32_t(b.size()) + 263;
        return size;
    }
    bool IsJavaEnabled() const override { return enabled; }
    bool HasJavaBytecode() const override { return !binaries.empty(); }
    uint32_t CountJavaBinaries() const override { return uint32_t(binaries.size()); }
    // Reserves a 256-byte slot per binary at the start of the section and puts 0xA0 + i in slot
    // i's first byte. The binaries follow all the slots, each with "lpvy" after it. With two
    // binaries the first binary starts at byte 512.
    bool WriteJavaSection(std::span<uint8_t> section, uint32_t address) override
    {
        lastAddress = address;
        lastSpan = section.size();
        if (fail)
            return false;
        size_t data = 256 * binaries.size();
        for (size_t i = 0; i < binaries.size(); ++i) {
            // Checked before each binary, so a section too short for it and its marker fails
            // without writing past the span.
            if (data + binaries[i].size() + 4 > section.size())
                return false;
            section[256 * i] = uint8_t(0xA0 + i);
            std::copy(binaries[i].begin(), binaries[i].end(), section.begin() + data);
            data += binaries[i].size();
            std::copy_n("lpvy", 4, section.begin() + data);
            data += 4;
        }
        return true;
    }
};

// Installs a Java provider for one scope and puts the previous one back in the destructor, even
// when an assertion ends the test early.
struct JavaInstalled {
    explicit JavaInstalled(IJavaAppProvider *p) : previous(SetJavaAppProvider(p)) {}
    ~JavaInstalled() { SetJavaAppProvider(previous); }
    IJavaAppProvider *previous;
};

// Link state that reports a simulator target at flash base 0x40000000.
struct SimulatorLink : ILinkState {
    uint32_t base = 0x40000000;
    bool IsSimulatorTarget() const override { return true; }
    uint32_t SimulatorFlashBase() const override { return base; }
};

struct CompilerTest : ::testing::Test {
    vylatest::AnsweringUserInteraction user;
    TDevice device;
    TEEProm project{device};

    // Every test starts from model 38; tests that change it do so on top of this.
    void SetUp() override { device.SetProjectModel(38); }

    TCompileContext Context()
    {
        TCompileContext c = TCompileContext::For(project);
        // Replaces the context's clock with the fixed build time.
        c.clock = [] { return BuildTime; };
        return c;
    }
    // Builds; every image built is walked.
    bool Build(bool fileForm, bool sd = false, bool twoSetups = true, bool simulatorBase = true)
    {
        // The project keeps its graphic count equal to its list.
        project.GraphicCount = int32_t(project.graphics.size());
        const bool built = Compile(project, Context(), fileForm, sd, twoSetups, simulatorBase);
        // Only a successful build is walked, since a refused one keeps the previous image.
        if (built)
            Walk(fileForm, sd);
        return built;
    }
    void Walk(bool fileForm, bool sd)
    {
        IJavaAppProvider *java = GetJavaAppProvider();
        imagetest::TWalkOptions options;
        options.fileForm = fileForm;
        options.base = project.flash_base;
        // Java size is counted only when a provider is installed, enabled and has bytecode, the
        // same three checks the walker is told about.
        options.javaSize = java && java->IsJavaEnabled() && java->HasJavaBytecode() ? java->GetJavaBinariesSize() : 0;
        options.sdCardGraphics = sd;
        // An empty list means the walker found no problem in the image.
        EXPECT_EQ(imagetest::WalkImage(Image(), options), QStringList());
        // The allocation's rounding bytes stay zero too.
        for (uint64_t i = project.buffer_size; i < project.BufferCapacity(); ++i)
            EXPECT_EQ(project.flash_buffer[i], 0) << i;
    }
    std::vector<uint8_t> Image() const
    {
        // Copies buffer_size bytes, not the rounded capacity.
        return std::vector<uint8_t>(project.flash_buffer.get(), project.flash_buffer.get() + project.buffer_size);
    }
    std::vector<uint8_t> BuildAndWalk(bool fileForm, bool sd = false, bool twoSetups = true)
    {
        EXPECT_TRUE(Build(fileForm, sd, twoSetups)) << project.report_detail.toStdString();
        // Empty when no image exists, as after a refusal with no earlier build.
        return project.ImagePresent ? Image() : std::vector<uint8_t>();
    }
    // The slot table starts at byte 135. The file form uses 12 bytes a slot with three 32-bit
    // fields. The device form uses 8 bytes a slot: a 32-bit field 0, then 16-bit fields 1 and 2 at
    // +4 and +6. For example, device slot 3 field 2 is at 135 + 16 + 6 = 157.
    static uint32_t Slot(const std::vector<uint8_t> &b, bool fileForm, int slot, int field)
    {
        if (fileForm)
            return U32(b, 135 + 12 * (slot - 1) + 4 * field);
        const uint64_t at = 135 + 8 * (slot - 1);
        return field == 0 ? U32(b, at) : U16(b, at + 2 + 2 * field);
    }
    void AddMixedContent()
    {
        project.graphics = {imagetest::MakeGraphic("mono", 0, 10, 12), imagetest::MakeGraphic("pal", 1, 5, 4),
                            imagetest::MakeGraphic("anim", 1, 3, 3, 3, 3), imagetest::MakeGraphic("rgb", 2, 4, 2, 2)};
        // A fifth graphic, disabled, so the builds also cover a graphic that is switched off.
        graphic_qkt52xx_t off = imagetest::MakeGraphic("off", 2, 3, 3);
        off.entry.set_disabled(true);
        project.graphics.push_back(off);
        project.fonts = {imagetest::MakePlainFont("plain", 0x20, 10, 6, 8),
                         imagetest::MakeFont("prop", FONT_PROPORTIONAL, 2, 5, {{0x41, 3}, {0x42, 0}, {0x43, 7}}),
                         imagetest::MakeFont("uni", FONT_UNICODE_FILTERS | (65001u << 16), 4, 3, {{0x20, 2}, {0x4E00, 9}})};
        project.macros = {imagetest::MakeItem("m1", "abc", {1, 2, 3}), imagetest::MakeItem("m2", "", {})};
        // The message text has one non-ASCII character; its bytes are E4 78 00.
        project.messages = {imagetest::MakeItem("msg", QString::fromUtf16(u"\u00E4x"), {0xE4, 0x78, 0})};
    }
};

} // namespace

// The two 374-byte setup tables start at 231 and end at 231 + 2 × 374 = 979. The empty sections
// all point there, where the "lpvy" trailer starts. The image is therefore 979 + 4 = 983 bytes.
TEST_F(CompilerTest, EmptyProjectFileForm)
{
    const std::vector<uint8_t> b = BuildAndWalk(true);
    const uint32_t expected[8][3] = {{231, 374, 2}, {979, 55, 0}, {979, 60, 0}, {}, {}, {}, {}, {}};
    for (int slot = 1; slot <= 8; ++slot)
        for (int field = 0; field < 3; ++field)
            EXPECT_EQ(Slot(b, true, slot, field), expected[slot - 1][field]) << slot << "/" << field;
    EXPECT_EQ(U32(b, 12), 979u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(b.data() + 979), 4), "lpvy");
    EXPECT_EQ(project.compiled_size, 983u);
    EXPECT_EQ(project.buffer_size, 983u);
    EXPECT_EQ(project.setup_count, 2);
}

TEST_F(CompilerTest, EmptyProjectDeviceForm)
{
    // Device form with one setup table.
    const std::vector<uint8_t> b = BuildAndWalk(false, false, false);
    // Device addresses add the flash base: 0x90000000 + 199 = 0x900000C7. The single table ends at
    // 199 + 374 = 573 = 0x23D, where slots 2 and 3 point, and 573 + 4 = 577 bytes in all.
    EXPECT_EQ(Slot(b, false, 1, 0), 0x900000C7u);
    EXPECT_EQ(Slot(b, false, 1, 1), 374u);
    EXPECT_EQ(Slot(b, false, 1, 2), 1u);
    EXPECT_EQ(Slot(b, false, 2, 0), 0x9000023Du);
    EXPECT_EQ(Slot(b, false, 2, 1), 55u);
    EXPECT_EQ(Slot(b, false, 3, 0), 0x9000023Du);
    EXPECT_EQ(Slot(b, false, 3, 1), 56u);
    EXPECT_EQ(Slot(b, false, 3, 2), 0u);
    EXPECT_EQ(U32(b, 12), 0x9000023Du);
    EXPECT_EQ(project.compiled_size, 577u);
    // The digest: 199 zero bytes, then the setup table.
    QByteArray body(199, '\0');
    body.append(reinterpret_cast<const char *>(project.target_setup[0].data()), 374);
    // The 16 bytes at 119 hold the MD5 of the first 199 bytes as zeros followed by the setup
    // table.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(b.data() + 119), 16),
              QCryptographicHash::hash(body, QCryptographicHash::Md5));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(b.data() + 199), 374), body.mid(199));
    // The kept header copy is the buffer's header.
    EXPECT_TRUE(std::equal(project.device_header.begin(), project.device_header.end(), b.begin()));

    // Family 2 keeps one table even when two are asked for.
    device.SetProjectModel(10);
    const std::vector<uint8_t> f2 = BuildAndWalk(false, false, true);
    EXPECT_EQ(Slot(f2, false, 1, 0), 0x200C7u);
    EXPECT_EQ(Slot(f2, false, 1, 2), 1u);
}

// Header byte 20 + i mirrors panel_info[i]: byte 25 is panel_info[5], the categories at 109 are
// panel_info[89], and the date at 54 is panel_info[34].
TEST_F(CompilerTest, HeaderFields)
{
    project.setup_categories = 0x12345;
    project.panel_info[5] = 0x77; // carried unchanged
    for (bool fileForm : {true, false}) {
        const std::vector<uint8_t> b = BuildAndWalk(fileForm);
        const uint8_t prefix[] = {'l', 'p', 'v', 'y', 20, 1, 4};
        // Only the first 7 bytes are compared; byte 7 is the checksum, and bytes 12 to 15 hold the
        // trailer pointer.
        EXPECT_TRUE(std::equal(prefix, prefix + 7, b.begin()));
        for (int i = 8; i < 20; ++i)
            if (i < 12 || i >= 16) {
                EXPECT_EQ(b[i], 0) << i;
            }
        EXPECT_EQ(b[20], 115);
        EXPECT_EQ(b[25], 0x77);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(b.data() + 111), 8), QByteArray("QKT6380\0", 8));
        // Only the low 16 bits of 0x12345 are stored.
        EXPECT_EQ(U16(b, 109), 0x2345);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(b.data() + 54), 9), QByteArray("03/07/26\0", 9));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(b.data() + 68), 9), QByteArray("09:05:03\0", 9));
        // The project's own copy takes size, name and categories.
        EXPECT_EQ(project.panel_info[0], 115);
        EXPECT_EQ(U16(std::vector<uint8_t>(project.panel_info.begin(), project.panel_info.end()), 89), 0x2345);
    }
    // A family-1 file form names the family.
    device.SetProjectModel(5);
    const std::vector<uint8_t> old = BuildAndWalk(true);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(old.data() + 111), 8), QByteArray("QKT41xx\0", 8));
    EXPECT_EQ(Slot(old, true, 1, 2), 1u);
}

// The simulator base is used only when the link reports a simulator and the caller asks for it;
// the file form keeps its offsets.
TEST_F(CompilerTest, SimulatorBaseOnlyWhenAsked)
{
    SimulatorLink link;
    ILinkState *previous = SetLinkState(&link);
    const std::vector<uint8_t> simulated = BuildAndWalk(false);
    // Simulator base 0x40000000 + 199.
    EXPECT_EQ(Slot(simulated, false, 1, 0), 0x400000C7u);
    ASSERT_TRUE(Build(false, false, true, false));
    EXPECT_EQ(Slot(Image(), false, 1, 0), 0x900000C7u);
    ASSERT_TRUE(Build(true));
    EXPECT_EQ(Slot(Image(), true, 1, 0), 231u);
    // Puts the previous link state back for the tests that follow.
    SetLinkState(previous);
}

TEST_F(CompilerTest, ChecksumAndDigest)
{
    AddMixedContent();
    project.SetModified(true);
    const std::vector<uint8_t> first = BuildAndWalk(false);
    // Another day changes the header and its checksum, not the digest.
    TCompileContext later = Context();
    // Forty days later changes the date bytes and the checksum but not the digest, which covers
    // the image with its header zeroed.
    later.clock = [] { return BuildTime.addDays(40); };
    ASSERT_TRUE(Compile(project, later, false, false, true));
    Walk(false, false);
    const std::vector<uint8_t> second = Image();
    EXPECT_NE(QByteArray(reinterpret_cast<const char *>(first.data() + 54), 8),
              QByteArray(reinterpret_cast<const char *>(second.data() + 54), 8));
    EXPECT_TRUE(std::equal(first.begin() + 119, first.begin() + 135, second.begin() + 119));

    // md5sum over the digest range, header area zero.
    std::vector<uint8_t> range(first.begin(), first.begin() + (project.buffer_size - 4));
    std::fill(range.begin(), range.begin() + 199, 0);
    const QString path = vylatest::MakeScratchDir("digest") + "/range.bin";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char *>(range.data()), qint64(range.size()));
    file.close();
    QProcess md5sum;
    // The system md5sum tool gives an independent hash; its first 32 characters are the hex
    // digest.
    md5sum.start("md5sum", {path});
    ASSERT_TRUE(md5sum.waitForFinished(10000));
    const QByteArray hex = md5sum.readAllStandardOutput().left(32);
    EXPECT_EQ(hex, QByteArray(reinterpret_cast<const char *>(first.data() + 119), 16).toHex());

    // The file form keeps the project's digest bytes.
    for (int i = 0; i < 16; ++i)
        project.panel_info[99 + i] = uint8_t(0xC0 + i);
    const std::vector<uint8_t> file2 = BuildAndWalk(true);
    EXPECT_TRUE(std::equal(project.panel_info.begin() + 99, project.panel_info.end(), file2.begin() + 119));
}

// The clock's date and time go into the header when the project is modified; otherwise only empty
// fields are filled, each on its own. The date is written month/day/two-digit year.
TEST_F(CompilerTest, DateAndTimeOnlyForModifiedProjectsOrEmptyFields)
{
    struct Case {
        bool modified;
        const char *date;
        const char *time;
        const char *expectDate;
        const char *expectTime;
    } cases[] = {
        {true, "01/02/03", "04:05:06", "03/07/26", "09:05:03"},
        {false, "01/02/03", "04:05:06", "01/02/03", "04:05:06"},
        {false, "", "", "03/07/26", "09:05:03"},
        {false, "12/31/99", "", "12/31/99", "09:05:03"},
    };
    for (const Case &c : cases) {
        // Clears panel_info 34 to 56, which holds both the date field and the time field.
        std::fill(project.panel_info.begin() + 34, project.panel_info.begin() + 57, 0);
        std::copy_n(c.date, strlen(c.date), project.panel_info.begin() + 34);
        std::copy_n(c.time, strlen(c.time), project.panel_info.begin() + 48);
        project.SetModified(c.modified);
        for (bool fileForm : {true, false}) {
            const std::vector<uint8_t> b = BuildAndWalk(fileForm);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(b.data() + 54)), QByteArray(c.expectDate));
            EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(b.data() + 68)), QByteArray(c.expectTime));
        }
        // Only the image's header takes them.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(project.panel_info.data() + 34)), QByteArray(c.date));
    }
}

// Model 1 is refused only in the device form, and model 32 refuses Unicode fonts, messages and
// macros in the device form. Quiet reports fill report_head and report_detail, while loud ones
// show one message box. Either way the previous image stays.
TEST_F(CompilerTest, Refusals)
{
    struct Case {
        int model;
        const char *what;
        bool fileForm;
        const char *detail; // null: not refused
    } cases[] = {
        {1, "", false, "QKT41xx Vyla controller are not supported anymore."},
        {1, "", true, nullptr},
        {32, "font", false, "The target Vyla controller does not support Unicode fonts and messages."},
        {32, "message", false, "The target Vyla controller does not support Unicode fonts and messages."},
        {32, "macro", false, "The target Vyla controller does not support Unicode fonts and messages."},
        {32, "font", true, nullptr},
        {35, "font", false, nullptr},
        {35, "macro", false, nullptr},
    };
    for (const Case &c : cases)
        for (bool quiet : {false, true}) {
            SCOPED_TRACE(QStringLiteral("model %1 %2 file %3 quiet %4").arg(c.model).arg(c.what).arg(c.fileForm).arg(quiet).toStdString());
            // A good build at model 38 with empty lists gives the image the refusal must keep.
            device.SetProjectModel(38);
            project.fonts.clear();
            project.macros.clear();
            project.messages.clear();
            ASSERT_TRUE(Build(c.fileForm));
            const std::vector<uint8_t> before = Image();
            const uint8_t *buffer = project.flash_buffer.get();
            // Pointer and size are kept to show that a refused build neither reallocates nor
            // resizes.
            const uint32_t size = project.compiled_size;

            device.SetProjectModel(c.model);
            if (QByteArray(c.what) == "font")
                project.fonts = {imagetest::MakeFont("u", FONT_UNICODE_FILTERS, 1, 2, {{0x20, 2}})};
            if (QByteArray(c.what) == "message")
                project.messages = {imagetest::MakeItem("u", "x", {0, 0x78}, 65001)};
            if (QByteArray(c.what) == "macro")
                project.macros = {imagetest::MakeItem("u", "x", {0, 0x78}, 65001)};
            project.quiet_reports = quiet;
            project.report_head.clear();
            project.report_detail.clear();
            user.texts.clear();
            const bool built = Build(c.fileForm);
            // Reset, so the next round's reference build reports normally.
            project.quiet_reports = false;
            if (c.detail == nullptr) {
                EXPECT_TRUE(built);
                continue;
            }
            EXPECT_FALSE(built);
            const QString detail = QString::fromLatin1(c.detail);
            if (quiet) {
                EXPECT_EQ(project.report_head, QStringLiteral("Error on converting data\f"));
                EXPECT_EQ(project.report_detail, detail);
                EXPECT_TRUE(user.texts.isEmpty());
            } else {
                EXPECT_EQ(user.texts, QStringList{QStringLiteral("Error on converting data\f") + detail});
                EXPECT_EQ(user.lastFlags, MB_OK | MB_ICONHAND);
            }
            // The previous image stays.
            EXPECT_TRUE(project.ImagePresent);
            EXPECT_EQ(project.flash_buffer.get(), buffer);
            EXPECT_EQ(project.compiled_size, size);
            EXPECT_EQ(Image(), before);
        }
}

// Counts and lengths up to 65535 are accepted and 65536 is refused with a detail naming the item.
// A graphic count of 65536 in the file form is still accepted.
TEST_F(CompilerTest, SixteenBitLimits)
{
    project.quiet_reports = true;
    struct Case {
        const char *list;
        bool fileForm;
        bool grow; // 65536 instead of 65535
        const char *detail;
    } cases[] = {
        {"macros", true, false, nullptr},
        {"macros", true, true, "Too many macros in the project (65536). The flash image holds at most 65535."},
        {"messages", false, true, "Too many messages in the project (65536). The flash image holds at most 65535."},
        {"graphics", false, true, "Too many graphics in the project (65536). The flash image holds at most 65535."},
        {"graphics", true, true, nullptr},
        {"macro text", true, false, nullptr},
        {"macro text", true, true, "The macro \"long\" is too long for the flash image (65536; at most 65535)."},
        {"message bytes", false, false, nullptr},
        {"message bytes", false, true, "The message \"long\" is too long for the flash image (65536; at most 65535)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.list) + (c.grow ? " 65536" : " 65535"));
        project.graphics.clear();
        project.macros.clear();
        project.messages.clear();
        // Cleared, so a refusal cannot be hidden by an image left from the previous case.
        project.ImagePresent = false;
        project.report_detail.clear();
        const size_t n = c.grow ? 65536 : 65535;
        const QByteArray list(c.list);
        if (list == "macros")
            project.macros.assign(n, imagetest::MakeItem("m", "", {}));
        if (list == "messages")
            project.messages.assign(n, imagetest::MakeItem("m", "", {}));
        if (list == "graphics") {
            // A minimal RGB graphic with one frame and one empty bitmap keeps 65536 copies small.
            graphic_qkt52xx_t tiny;
            tiny.entry.set_colour_mode(2);
            tiny.frames.resize(1);
            tiny.bitmaps.resize(1);
            project.graphics.assign(n, tiny);
        }
        if (list == "macro text")
            project.macros = {imagetest::MakeItem("long", QString(qsizetype(n), QChar('x')), {})};
        if (list == "message bytes")
            project.messages = {imagetest::MakeItem("long", "", std::vector<uint8_t>(n, 0x41))};
        const bool built = Build(c.fileForm);
        if (c.detail == nullptr) {
            EXPECT_TRUE(built);
            // For accepted builds the bytes accounted equal the bytes written.
            EXPECT_EQ(project.compiled_size, project.buffer_size);
        } else {
            EXPECT_FALSE(built);
            EXPECT_FALSE(project.ImagePresent);
            EXPECT_EQ(project.report_detail, QString::fromLatin1(c.detail));
        }
    }
}

// Building in any form, with or without card graphics, must leave the graphics, fonts, macros and
// messages exactly as they were.
TEST_F(CompilerTest, LiveRecordsStayAsTheyWere)
{
    AddMixedContent();
    const auto graphics = project.graphics;
    const auto fonts = project.fonts;
    const auto macros = project.macros;
    const auto messages = project.messages;
    for (bool fileForm : {true, false})
        for (bool sd : {false, true}) {
            BuildAndWalk(fileForm, sd);
            EXPECT_EQ(project.graphics, graphics);
            EXPECT_EQ(project.fonts, fonts);
            EXPECT_EQ(project.macros, macros);
            EXPECT_EQ(project.messages, messages);
        }
    // Frame palette numbers and the 1/0 palette flag in particular.
    EXPECT_EQ(project.graphics[2].frames[2].palette_pointer(), 3u);
    EXPECT_EQ(project.graphics[1].entry.palette_pointer(), 1u);
    // The mono bitmap keeps its 20 bytes.
    EXPECT_EQ(project.graphics[0].bitmaps[0].size(), 20u);
}

TEST_F(CompilerTest, FontsInTheImage)
{
    // With no fonts, slot 3 points at the macro section.
    project.macros = {imagetest::MakeItem("m", "ab", {1, 2})};
    const std::vector<uint8_t> none = BuildAndWalk(false);
    // With no fonts, slot 3 has the macro section's address and a count of zero.
    EXPECT_EQ(Slot(none, false, 3, 0), Slot(none, false, 4, 0));
    EXPECT_EQ(Slot(none, false, 3, 2), 0u);

    // Second and fourth font with search tables, in font order.
    project.fonts = {imagetest::MakePlainFont("a", 0x20, 2, 8, 2),
                     imagetest::MakeFont("b", FONT_NONCONTIGUOUS, 1, 2, {{1, 3}, {5, 3}}),
                     imagetest::MakeFont("c", FONT_PROPORTIONAL, 1, 2, {{1, 3}}),
                     imagetest::MakeFont("d", FONT_UNICODE_FILTERS, 1, 2, {{7, 3}, {9, 3}, {11, 3}})};
    const std::vector<uint8_t> device = BuildAndWalk(false);
    const uint32_t table = Slot(device, false, 3, 0) - project.flash_base;
    // Four fonts take 60 bytes in field 1.
    EXPECT_EQ(Slot(device, false, 3, 1), 60u);
    // Entries are 60 bytes apart, with the search-table address at +56. Font b (entry 1) has its
    // table right after the 4 × 60 = 240 entry bytes, and font d (entry 3) has its table 2058
    // bytes later.
    EXPECT_EQ(U32(device, table + 60 + 56), project.flash_base + table + 240);
    EXPECT_EQ(U32(device, table + 180 + 56), project.flash_base + table + 240 + 2058);
    EXPECT_EQ(U16(device, table + 240 + 2058 + 12), 9);
    EXPECT_EQ(project.FontCount, 4);
    const std::vector<uint8_t> file = BuildAndWalk(true);
    EXPECT_EQ(Slot(file, true, 3, 1), 60u);
    // The file form is 2 x 2058 bytes shorter in its font section.
    EXPECT_EQ(Slot(device, false, 4, 0) - project.flash_base - table,
              Slot(file, true, 4, 0) - Slot(file, true, 3, 0) + 2 * 2058);
}

TEST_F(CompilerTest, JavaSection)
{
    TestJava java;
    java.binaries = {std::vector<uint8_t>(10, 0x11), std::vector<uint8_t>(5, 0x22)};
    JavaInstalled installed(&java);
    const uint32_t javaSize = java.GetJavaBinariesSize();
    // The sections end at 573 = 4k + 1: three padding bytes.
    std::vector<uint8_t> b = BuildAndWalk(false, false, false);
    // The sections end at 573, and the Java section starts at the next multiple of 4, 576.
    EXPECT_EQ(Slot(b, false, 6, 0), 0x90000000u + 576);
    EXPECT_EQ(Slot(b, false, 6, 1), 256u);
    EXPECT_EQ(Slot(b, false, 6, 2), 2u);
    EXPECT_EQ(java.lastAddress, 0x90000000u + 576);
    // The span runs from 576 to 573 + 541, that is 538 bytes.
    EXPECT_EQ(java.lastSpan, size_t(573 + javaSize - 576));
    EXPECT_EQ(b[576], 0xA0);
    // The first binary's bytes start after the two 256-byte slots.
    EXPECT_EQ(b[576 + 512], 0x11);
    EXPECT_EQ(project.compiled_size, project.buffer_size);
    const std::vector<uint8_t> digest(b.begin() + 119, b.begin() + 135);

    // A macro of one byte ends the sections at 616 = 4k: no padding.
    project.macros = {imagetest::MakeItem("m", "x", {9})};
    b = BuildAndWalk(false, false, false);
    EXPECT_EQ(Slot(b, false, 6, 0), 0x90000000u + 616);
    project.macros.clear();

    // Another binary alone leaves the digest.
    java.binaries[0].assign(10, 0x33);
    b = BuildAndWalk(false, false, false);
    // Changing only the binary's bytes leaves the digest unchanged.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 119, b.begin() + 135), digest);

    // The Java flag clear: no section, slot 6 zero, the image ends early.
    java.enabled = false;
    b = BuildAndWalk(false, false, false);
    EXPECT_EQ(Slot(b, false, 6, 0), 0u);
    // The image is the empty one of 577 bytes, while the buffer stays larger.
    EXPECT_LT(project.compiled_size, project.buffer_size);
    EXPECT_EQ(project.compiled_size, 577u);

    // A failed write fails the build.
    java.enabled = true;
    java.fail = true;
    EXPECT_FALSE(Build(false));
    EXPECT_FALSE(project.ImagePresent);
}

// A file-form build leaves rebuild_needed set, while a device-form build clears it. An exception
// inside a section propagates and leaves no image.
TEST_F(CompilerTest, ImageState)
{
    project.rebuild_needed = true;
    ASSERT_TRUE(Build(true));
    EXPECT_TRUE(project.rebuild_needed);
    EXPECT_TRUE(project.ImagePresent);
    ASSERT_TRUE(Build(false));
    EXPECT_FALSE(project.rebuild_needed);

    // An exception in a section leaves no image.
    project.graphics = {imagetest::MakeGraphic("broken", 1, 2, 2)};
    // A palette graphic without palettes makes its section throw out_of_range.
    project.graphics[0].palettes.clear();
    EXPECT_THROW(Build(false), std::out_of_range);
    EXPECT_FALSE(project.ImagePresent);
}

// In every form the compiled size equals the buffer size. In the device form with card graphics
// the buffer is GetImageSize(false, true) plus 55 bytes per graphic.
TEST_F(CompilerTest, AccountingAgreesWithTheBytesWritten)
{
    struct Case {
        const char *name;
        std::function<void(TEEProm &)> fill;
    } cases[] = {
        {"mono", [](TEEProm &p) { p.graphics = {imagetest::MakeGraphic("m", 0, 13, 9), imagetest::MakeGraphic("a", 0, 7, 17, 3)}; }},
        {"palettes", [](TEEProm &p) { p.graphics = {imagetest::MakeGraphic("a", 1, 3, 3, 4, 4), imagetest::MakeGraphic("b", 1, 3, 3, 4, 1)}; }},
        {"rgb and disabled",
         [](TEEProm &p) {
             p.graphics = {imagetest::MakeGraphic("a", 2, 3, 5, 2), imagetest::MakeGraphic("b", 2, 9, 1)};
             p.graphics[1].entry.set_disabled(true);
         }},
        {"fonts",
         [](TEEProm &p) {
             p.fonts = {imagetest::MakePlainFont("plain", 0x20, 95, 8, 8),
                        imagetest::MakeFont("prop", FONT_PROPORTIONAL, 3, 7, {{1, 0}, {2, 5}, {3, 11}})};
         }},
        {"unicode fonts",
         [](TEEProm &p) {
             p.fonts = {imagetest::MakePlainFont("plain", 0x20, 5, 8, 8),
                        imagetest::MakeFont("uni", FONT_UNICODE_FILTERS | (65001u << 16), 2, 4, {{0x20, 3}, {0x3042, 12}}),
                        imagetest::MakeFont("gap", FONT_NONCONTIGUOUS, 1, 4, {{0x20, 3}, {0x40, 0}})};
         }},
        {"items",
         [](TEEProm &p) {
             p.macros = {imagetest::MakeItem("a", "hello", {1, 2, 3, 4, 5, 6, 7}), imagetest::MakeItem("b", "", {})};
             p.messages = {imagetest::MakeItem("c", "x", {0x78, 0}), imagetest::MakeItem("d", QString(300, 'q'), std::vector<uint8_t>(301, 0x71))};
         }},
    };
    for (const Case &c : cases)
        for (bool fileForm : {true, false})
            for (bool sd : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1 file %2 sd %3").arg(c.name).arg(fileForm).arg(sd).toStdString());
                project.graphics.clear();
                project.fonts.clear();
                project.macros.clear();
                project.messages.clear();
                c.fill(project);
                BuildAndWalk(fileForm, sd);
                EXPECT_EQ(project.compiled_size, project.buffer_size);
                if (sd && !fileForm) {
                    const uint32_t table = 55 * uint32_t(project.graphics.size());
                    EXPECT_EQ(project.buffer_size, project.GetImageSize(false, true) + table);
                }
            }
    // Everything at once.
    AddMixedContent();
    for (bool fileForm : {true, false}) {
        BuildAndWalk(fileForm);
        EXPECT_EQ(project.compiled_size, project.buffer_size);
    }
}

TEST_F(CompilerTest, CompileDoesNotRaiseTheBeforeCompileEvent)
{
    std::vector<std::string> order;
    std::thread::id handlerThread;
    // Records the order and the handler's thread, so the test can show that Compile itself never
    // calls the handler.
    project.OnBeforeCompile = [&](TEEProm &) {
        order.push_back("event");
        handlerThread = std::this_thread::get_id();
    };
    // The caller's road: the event on the GUI thread, then the job.
    project.FireBeforeCompile();
    bool built = false;
    std::thread job([&] {
        TCompileContext c = Context();
        // The clock is called only by Compile, so its "build" entry marks when compiling ran.
        c.clock = [&] {
            order.push_back("build");
            return BuildTime;
        };
        built = Compile(project, c, false, false, true);
    });
    job.join();
    // Any event queued by Compile would be delivered here and show up in `order`.
    QCoreApplication::processEvents();
    EXPECT_TRUE(built);
    EXPECT_EQ(order, (std::vector<std::string>{"event", "build"}));
    EXPECT_EQ(handlerThread, std::this_thread::get_id());

    // A refused compile raises nothing either.
    device.SetProjectModel(1);
    order.clear();
    project.quiet_reports = true;
    // Model 1 in the device form is refused, and the order stays empty: no event and no clock
    // call.
    EXPECT_FALSE(Build(false));
    QCoreApplication::processEvents();
    EXPECT_TRUE(order.empty());
}

TEST_F(CompilerTest, OwnProjectUpdatesItsMemoryUsage)
{
    // A project constructed with the second argument true reports own_project in its context.
    TEEProm own(device, true);
    own.macros = {imagetest::MakeItem("m", "ab", {1, 2, 3})};
    TCompileContext c = TCompileContext::For(own);
    EXPECT_TRUE(c.own_project);
    ASSERT_TRUE(Compile(own, c, false, false, false));
    // Walked by hand in the device form, with no Java and no card graphics.
    EXPECT_EQ(imagetest::WalkImage(std::vector<uint8_t>(own.flash_buffer.get(), own.flash_buffer.get() + own.buffer_size),
                                   {false, own.flash_base, 0, false}),
              QStringList());
    // The own project's macro usage is updated to 45 bytes, while the fixture's project keeps 0
    // for the same macro.
    EXPECT_EQ(own.MacrosSize, 45u);
    EXPECT_NE(own.UsedFlashSize, 0u);

    project.macros = own.macros;
    ASSERT_TRUE(Build(false));
    EXPECT_EQ(project.MacrosSize, 0u);
}

TEST_F(CompilerTest, TheWalkerSeesBrokenImages)
{
    AddMixedContent();
    const std::vector<uint8_t> good = BuildAndWalk(false);
    // Device form, no Java, no card graphics.
    const imagetest::TWalkOptions options{false, project.flash_base, 0, false};
    const uint32_t graphics = Slot(good, false, 2, 0) - project.flash_base;
    struct Case {
        const char *what;
        uint64_t at;
        uint8_t delta;
    } cases[] = {
        {"checksum", 7, 1},
        {"a setup byte (digest)", 250, 1},
        {"a graphic's data pointer", graphics + 55 + 34, 1},
        {"the trailer pointer", 12, 4},
        {"the font slot", 135 + 16, 1},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.at] = uint8_t(bad[c.at] + c.delta);
        EXPECT_FALSE(imagetest::WalkImage(bad, options).isEmpty()) << c.what;
    }
}
