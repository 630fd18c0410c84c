// Hostile images: every truncation of small images of both layouts and
// forms, and every field set to the values that break careless readers.
// Each case either succeeds, or ends with false and the reader's report,
// or with an exception whose text the caller shows; none crashes (the
// sanitizer build runs the same sweep).
#include "tests/image_compiler/OldImageBuilder.h"
#include "tests/image_compiler/ReaderSupport.h"

#include "image_compiler/FlashLayout.h"
#include "image_compiler/ImageCompiler.h"
#include "java/model/JavaIDECore.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>
#include <cstring>
#include <exception>
#include <string>

using namespace imagetest;
using namespace flashlayout;

namespace {

const QString Head = QStringLiteral("Found invalid flash data\f");

// Words of the standard library's own exception texts, which mean nothing
// to a user.
bool IsLibraryText(const std::string &text)
{
    for (const char *word : {"subscript", "vector", "_M_", "std::", "bad_alloc", "basic_string", "out_of_range"})
        if (text.find(word) != std::string::npos)
            return true;
    return false;
}

struct TSweepResult {
    int succeeded = 0;
    int refused = 0;
    int raised = 0;
};

struct HostileTest : ::testing::Test {
    vylatest::AnsweringUserInteraction user;
    TInterpretCommand codec;
    TDevice device;
    TEEProm project{device};
    TDevice readerDevice;
    TEEProm reader{readerDevice};

    void SetUp() override
    {
        codec.InstallCommandTextCodec();
        device.SetProjectModel(38);
        readerDevice.SetConnectedModel(38);
        project.quiet_reports = true;
        reader.quiet_reports = true;
    }

    // A small project with a bit of every section.
    void SmallProject()
    {
        graphic_qkt52xx_t anim = MakeGraphic("anim", 0, 9, 8, 2, 1, 1);
        anim.frames[1].set_width(3);
        anim.frames[1].set_height(4);
        anim.bitmaps[1].assign(3, 0x0F);
        graphic_qkt52xx_t colour = MakeGraphic("colour", 1, 2, 2, 2, 2, 2);
        // Small palettes keep the sweep short: only the first bytes differ.
        project.graphics = {MakeGraphic("still", 0, 5, 3, 1, 1, 3), anim, colour, MakeGraphic("rgb", 2, 2, 1)};
        project.GraphicCount = int32_t(project.graphics.size());
        project.fonts = {MakePlainFont("plain", 0x41, 2, 3, 4),
                         MakeFont("prop", FONT_PROPORTIONAL | FONT_NONCONTIGUOUS, 1, 3, {{0x30, 2}, {0x40, 5}})};
        project.macros = {CodecItem(device, "m", QStringLiteral("\\iDL"), 0, 1252)};
        project.messages = {CodecItem(device, "n", QStringLiteral("Hi"), 1, 1252)};
    }

    TImage Compile(bool fileForm)
    {
        TCompileContext c = TCompileContext::For(project);
        EXPECT_TRUE(BuildFlashImage(project, c, fileForm, false, true));
        return TakeImage(project, fileForm);
    }

    // One reading; records how it ended.
    void ReadOne(const std::vector<uint8_t> &bytes, bool fileForm, int version, TSweepResult &result,
                 const char *what, uint64_t at)
    {
        TImage image;
        image.bytes = bytes;
        image.fileForm = fileForm;
        LoadImage(reader, image);
        reader.report_head.clear();
        if (!fileForm)
            readerDevice.SetProjectModel(version == 2 ? 5 : 38);
        bool read = false;
        try {
            read = InterpretFlashImage(reader, TInterpretContext::For(reader), fileForm, version, false);
            if (read) {
                ++result.succeeded;
            } else {
                EXPECT_EQ(reader.report_head, Head) << what << " at " << at;
                EXPECT_FALSE(reader.report_detail.isEmpty()) << what << " at " << at;
                EXPECT_FALSE(reader.ImagePresent);
                ++result.refused;
            }
        } catch (const std::exception &e) {
            EXPECT_NE(std::strlen(e.what()), 0u) << what << " at " << at;
            EXPECT_FALSE(IsLibraryText(e.what())) << e.what() << ": " << what << " at " << at;
            ++result.raised;
        }
        // Read or refused, the counts describe the lists: the change event
        // that follows every open works.
        EXPECT_EQ(size_t(reader.GraphicCount), reader.graphics.size()) << what << " at " << at;
        EXPECT_EQ(size_t(reader.FontCount), reader.fonts.size()) << what << " at " << at;
        try {
            reader.DataChanged();
        } catch (const std::exception &e) {
            ADD_FAILURE() << "DataChanged: " << e.what() << ": " << what << " at " << at;
        }
        // What was read can be compiled again in both forms, or is refused
        // in the program's words.
        if (read)
            for (bool form : {true, false}) {
                reader.report_detail.clear();
                try {
                    TCompileContext c = TCompileContext::For(reader);
                    if (!BuildFlashImage(reader, c, form, false, true)) {
                        EXPECT_FALSE(IsLibraryText(reader.report_detail.toStdString()))
                            << reader.report_detail.toStdString() << ": " << what << " at " << at;
                    }
                } catch (const std::exception &e) {
                    // The program's own refusals (a figure that does not fit)
                    // may end a compile; a library's range error may not.
                    EXPECT_FALSE(IsLibraryText(e.what()))
                        << "compile " << form << ": " << e.what() << ": " << what << " at " << at;
                }
            }
    }

    TSweepResult Truncations(const std::vector<uint8_t> &image, bool fileForm, int version)
    {
        TSweepResult result;
        for (size_t length = 0; length < image.size(); ++length)
            ReadOne(std::vector<uint8_t>(image.begin(), image.begin() + ptrdiff_t(length)), fileForm, version, result,
                    "length", length);
        return result;
    }

    // Every offset, as a field of 1, 2, 3 and 4 bytes, set to each value;
    // the byte sum is restored so that the sections are reached.
    template <class Fix>
    TSweepResult Fields(const std::vector<uint8_t> &image, bool fileForm, int version, uint32_t base, Fix fix)
    {
        const uint32_t values[] = {0, 1, uint32_t(image.size()), 0xFFFF, 0xFFFFFFFFu, base - 1};
        TSweepResult result;
        for (size_t at = 0; at < image.size(); ++at)
            for (int width : {1, 2, 3, 4}) {
                if (at + size_t(width) > image.size())
                    continue;
                for (uint32_t value : values) {
                    std::vector<uint8_t> bytes = image;
                    for (int k = 0; k < width; ++k)
                        bytes[at + size_t(k)] = uint8_t(value >> (8 * k));
                    fix(bytes);
                    ReadOne(bytes, fileForm, version, result, "field", at);
                }
            }
        return result;
    }
};

TEST_F(HostileTest, NewerFamiliesBothForms)
{
    SmallProject();
    for (bool fileForm : {true, false}) {
        SCOPED_TRACE(fileForm);
        const TImage image = Compile(fileForm);
        // The untouched image reads.
        TSweepResult sound;
        ReadOne(image.bytes, fileForm, 34, sound, "sound", 0);
        ASSERT_EQ(sound.succeeded, 1) << reader.report_detail.toStdString();

        const TSweepResult cut = Truncations(image.bytes, fileForm, 34);
        EXPECT_EQ(cut.succeeded, 0);
        const TSweepResult fields = Fields(image.bytes, fileForm, 34, image.base, [&](std::vector<uint8_t> &bytes) {
            TImage changed{bytes, fileForm, image.base};
            FixChecksum(changed);
            bytes = std::move(changed.bytes);
        });
        RecordProperty(fileForm ? "file_form_sweep" : "device_form_sweep", QStringLiteral("%1 bytes: %2 read, %3 refused, %4 raised")
                                                          .arg(image.bytes.size()).arg(fields.succeeded)
                                                          .arg(fields.refused).arg(fields.raised).toStdString());
        // The sweep reached the sections: many changes pass, many are refused.
        EXPECT_GT(fields.succeeded, 100);
        EXPECT_GT(fields.refused, 100);
    }
}

TEST_F(HostileTest, OldestFamilyBothForms)
{
    for (bool fileForm : {true, false}) {
        SCOPED_TRACE(fileForm);
        TOldImageBuilder b(fileForm);
        TOldImageBuilder::Graphic still;
        still.width = 3;
        still.height = 9;
        still.bitmap = std::vector<uint8_t>(6, 0x11);
        TOldImageBuilder::Graphic anim;
        anim.width = 2;
        anim.height = 8;
        anim.flags = 0x01;
        anim.frames = {{2, 8, 0, 0, 5, {1, 2}}, {1, 3, 1, 1, 6, {3}}};
        TOldImageBuilder::Graphic empty;
        empty.width = 4;
        empty.height = 4;
        empty.withoutData = true;
        b.graphics = {still, anim, empty};
        TOldImageBuilder::Font fixed;
        fixed.first = 0x41;
        fixed.last = 0x42;
        fixed.height = 8;
        fixed.width = 2;
        fixed.bitmap = {1, 2, 3, 4};
        TOldImageBuilder::Font prop;
        prop.first = 0x30;
        prop.last = 0x31;
        prop.height = 8;
        prop.flags = 0x01;
        prop.offsets = {0, 1, 3};
        prop.bitmap = {5, 6, 7};
        b.fonts = {fixed, prop};
        if (fileForm)
            b.macros = {{"m", {'\\', 'i', 'D', 'L'}}};
        else
            b.macros = {{"m", {0xAA, 0x44, 0x4C}}};
        b.messages = {{"n", {'H', 'i', 0}}};
        // A small setup table keeps the sweep short.
        const std::vector<uint8_t> image = b.Build();

        TSweepResult sound;
        ReadOne(image, fileForm, 2, sound, "sound", 0);
        ASSERT_EQ(sound.succeeded, 1) << reader.report_detail.toStdString();

        const TSweepResult cut = Truncations(image, fileForm, 2);
        EXPECT_EQ(cut.succeeded, 0);
        const TSweepResult fields =
            Fields(image, fileForm, 2, 0, [](std::vector<uint8_t> &bytes) { TOldImageBuilder::FixChecksum(bytes); });
        EXPECT_GT(fields.succeeded, 100);
        EXPECT_GT(fields.refused + fields.raised, 100);
    }
}

// The Java section read by the Java App model itself. Every cut of the
// section it is handed and every changed byte of its slot, its bytecode,
// its signature and its directory entry either gives back the very
// bytecode that was written (a change in bytes nobody reads) or no binary
// and the reader's box; the project itself still loads.
TEST_F(HostileTest, JavaSectionWithTheJavaAppModel)
{
    TJavaIDECore java;
    java.SetJavaAvailableQuery([] { return true; });
    IJavaAppProvider *const previous = SetJavaAppProvider(&java);
    struct Restore {
        IJavaAppProvider *previous;
        ~Restore() { SetJavaAppProvider(previous); }
    } restore{previous};

    std::vector<uint8_t> code(40);
    for (size_t i = 0; i < code.size(); ++i)
        code[i] = uint8_t(i * 13 + 5);
    const QString bin = vylatest::MakeScratchDir("hostile-java") + "/App.bin";
    {
        QFile file(bin);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char *>(code.data()), qsizetype(code.size()));
    }
    ASSERT_TRUE(java.Binaries().At(0).LoadBytecodeFile(bin, true));
    SmallProject();
    const QString box = QStringLiteral("Java Binary could not be loaded\fBinary data cannot be read.");

    for (bool fileForm : {true, false}) {
        SCOPED_TRACE(fileForm);
        ASSERT_TRUE(java.Binaries().At(0).LoadBytecodeFile(bin, true));
        const TImage image = Compile(fileForm);
        const TImageForm form = fileForm ? TImageForm::File : TImageForm::Device;
        const TDirectoryEntry entry = GetDirectoryEntry(image.bytes.data(), form, SlotJava);
        ASSERT_EQ(entry.count, 1u);
        const size_t start = size_t(entry.pointer - image.base);
        const size_t end = start + 256 + code.size() + 4;
        ASSERT_LE(end, image.bytes.size());

        // How one changed image ended for the Java part.
        int kept = 0;
        int dropped = 0;
        auto readJava = [&](const std::vector<uint8_t> &bytes, const char *what, uint64_t at) {
            user.texts.clear();
            TSweepResult result;
            ReadOne(bytes, fileForm, 34, result, what, at);
            if (result.succeeded != 1)
                return;
            const bool boxed = user.texts.contains(box);
            if (java.HasJavaBytecode()) {
                EXPECT_FALSE(boxed) << what << " at " << at;
                EXPECT_EQ(java.Binaries().At(0).Bytecode(), code) << what << " at " << at;
                ++kept;
            } else {
                // A directory that counts no binary holds none: no box.
                EXPECT_EQ(boxed, GetDirectoryEntry(bytes.data(), form, SlotJava).count != 0) << what << " at " << at;
                ++dropped;
            }
        };
        ASSERT_EQ(entry.entry_size, 256u);
        readJava(image.bytes, "sound", 0);
        ASSERT_EQ(kept, 1);
        EXPECT_EQ(std::memcmp(image.bytes.data() + end - 4, "lpvy", 4), 0);

        // The image cut inside or after the section: refused as a whole.
        TSweepResult cut;
        for (size_t length = start; length < image.bytes.size(); ++length)
            ReadOne(std::vector<uint8_t>(image.bytes.begin(), image.bytes.begin() + ptrdiff_t(length)), fileForm, 34,
                    cut, "length", length);
        EXPECT_EQ(cut.succeeded, 0);

        // The model handed a section that ends early.
        const std::span<const uint8_t> section(image.bytes.data() + start, end - start);
        ASSERT_TRUE(java.ReadJavaBinariesFromImage(section, 1, 256));
        EXPECT_EQ(std::memcmp(java.Binaries().At(0).StoredHeader().data(), section.data(), 101), 0);
        for (size_t length = 0; length < section.size(); ++length) {
            EXPECT_FALSE(java.ReadJavaBinariesFromImage(section.first(length), 1, 256)) << length;
            EXPECT_FALSE(java.HasJavaBytecode()) << length;
        }

        // Every byte of the section and of its directory entry.
        const size_t slot = DirectoryEntryOffset(form, SlotJava);
        std::vector<size_t> offsets;
        for (size_t at = slot; at < slot + DirectoryEntrySize(form); ++at)
            offsets.push_back(at);
        for (size_t at = start; at < end; ++at)
            offsets.push_back(at);
        for (size_t at : offsets)
            for (int width : {1, 2, 4}) {
                if (at + size_t(width) > image.bytes.size())
                    continue;
                for (uint32_t value : {0u, 1u, uint32_t(image.bytes.size()), 0xFFFFFFFFu}) {
                    TImage changed = image;
                    for (int k = 0; k < width; ++k)
                        changed.bytes[at + size_t(k)] = uint8_t(value >> (8 * k));
                    FixChecksum(changed);
                    readJava(changed.bytes, "java field", at);
                }
            }
        RecordProperty(fileForm ? "file_form_java" : "device_form_java",
                       QStringLiteral("%1 kept, %2 dropped").arg(kept).arg(dropped).toStdString());
        EXPECT_GT(dropped, 500);
    }

    // Java not available on the target: no section, slot 6 all zero.
    java.SetJavaAvailableQuery([] { return false; });
    for (bool fileForm : {true, false}) {
        ASSERT_TRUE(java.Binaries().At(0).LoadBytecodeFile(bin, true));
        const TImage image = Compile(fileForm);
        EXPECT_EQ(GetDirectoryEntry(image.bytes.data(), fileForm ? TImageForm::File : TImageForm::Device, SlotJava),
                  TDirectoryEntry{});
    }
}

} // namespace
