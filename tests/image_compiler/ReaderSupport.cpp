/*
 * Builds, patches and inspects compiled flash images for the reader tests. FillProject fills a
 * TEEProm with graphics, fonts, macros and messages whose contents survive a compile followed by a
 * read. TakeImage captures the compiler's buffer as a TImage, which tests patch in place, repair
 * with FixChecksum (it finds the trailer through TrailerOffset) and then put into a reading
 * project with LoadImage. During the compile, TestJavaSource writes a Java section with marked
 * slots, and during the read it records what the reader hands back. NormaliseForCompare runs on
 * both projects before they are compared.
 */
#include "tests/image_compiler/ReaderSupport.h"

#include "image_compiler/FlashLayout.h"
#include "tests/image_compiler/TestProjects.h"

#include <cstring>

using namespace flashlayout;

namespace imagetest {

// Reads the trailer pointer from the header and turns it into a buffer offset for the image's form
// and base; the signature that starts there must also lie inside the buffer.
int64_t TrailerOffset(const TImage &image)
{
    // An image too short to hold the trailer pointer field is treated as having no trailer.
    if (image.bytes.size() < 16)
        return -1;
    const uint32_t pointer = GetU32(image.bytes.data() + TrailerPointerOffset);
    const std::optional<uint64_t> at =
        PointerOffset(image.fileForm ? TImageForm::File : TImageForm::Device, image.base, pointer);
    // Rejects pointers that PointerOffset cannot map, and pointers whose signature would run past
    // the last byte.
    if (!at || *at + SignatureSize > image.bytes.size())
        return -1;
    return int64_t(*at);
}

// Used after a test patches bytes, so that the image passes the byte-sum check and the reader
// reaches the check under test.
void FixChecksum(TImage &image)
{
    const int64_t trailer = TrailerOffset(image);
    // Does nothing when there is no valid trailer, or when the checksum byte lies outside the
    // range being summed, because writing it could then not change the sum.
    if (trailer < 0 || trailer + SignatureSize <= ChecksumOffset)
        return;
    // Zeroes the old checksum first, so that the sum covers every byte except the checksum's own
    // value, and the new value is computed from that.
    image.bytes[ChecksumOffset] = 0;
    image.bytes[ChecksumOffset] = ChecksumFor(ByteSum(image.bytes.data(), size_t(trailer + SignatureSize)));
}

// Sums each binary's length plus a fixed 263 per binary; for {1,2,3} and {4,5} that is 3+263+2+263
// = 531.
uint32_t TestJavaSource::GetJavaBinariesSize() const
{
    uint32_t size = 0;
    for (const auto &b : binaries)
        size += uint32_t(b.size()) + 263;
    return size;
}

// Lays out one JavaSlotSize slot per binary, then appends the binaries back to back after the last
// slot; the address argument is ignored.
bool TestJavaSource::WriteJavaSection(std::span<uint8_t> section, uint32_t)
{
    size_t data = JavaSlotSize * binaries.size();
    for (size_t i = 0; i < binaries.size(); ++i) {
        // Stops with false as soon as the next binary's bytes would run past the section.
        if (data + binaries[i].size() > section.size())
            return false;
        // Marks slot i's first byte as 0xA0+i, so a test can tell that the reader handed back this
        // same layout; for two binaries, slot 0 holds 0xA0 and slot 1 holds 0xA1.
        section[JavaSlotSize * i] = uint8_t(0xA0 + i);
        std::copy(binaries[i].begin(), binaries[i].end(), section.begin() + ptrdiff_t(data));
        data += binaries[i].size();
    }
    return true;
}

// Stores the count, the entry size and a copy of the section, counts the call, and returns the
// answer the test preset.
bool TestJavaSource::ReadJavaBinariesFromImage(std::span<const uint8_t> section, uint32_t count, uint32_t entrySize)
{
    ++reads;
    lastCount = count;
    lastEntrySize = entrySize;
    lastSection.assign(section.begin(), section.end());
    return answer;
}

// Takes the text through the codec three times: compile, format the bytes back to text, then
// compile that text again.
message_qkt52xx_t CodecItem(const TDevice &device, const QByteArray &name, const QString &text, int kind,
                            uint16_t codePage)
{
    message_qkt52xx_t item;
    item.set_name(name);
    item.set_code_page(codePage);
    item.text = text;
    device.CompileCommandString(item, kind);
    // Clearing the text before formatting makes the final text come only from the bytes, and
    // clearing the bytes before the last compile makes the bytes come only from that text. The
    // item therefore holds a pair that the reader can rebuild exactly.
    item.text.clear();
    device.FormatCommandString(item, kind);
    item.data.clear();
    device.CompileCommandString(item, kind);
    return item;
}

// Only pointers are zeroed here; names, sizes, bitmaps and palettes still take part in the
// comparison.
void NormaliseForCompare(TEEProm &project)
{
    for (graphic_qkt52xx_t &g : project.graphics) {
        g.entry.set_data_pointer(0);
        g.animation.set_first_bitmap_pointer(0);
        for (frame_qkt52xx_t &f : g.frames)
            f.set_bitmap_pointer(0);
        // Frames of a static graphic are dropped, so the comparison does not depend on whether a
        // frame list exists for it.
        if (!g.entry.animated())
            g.frames.clear();
    }
    for (unifont_t &font : project.fonts) {
        font.header.set_character_table(0);
        font.header.set_extras(0);
    }
}

namespace {
// Clears the bits of the last page below the height.
void CleanPadding(graphic_qkt52xx_t &g)
{
    // Each bitmap j pairs with frame j of an animated graphic, or with the entry's own size when
    // the graphic is static.
    for (size_t j = 0; j < g.bitmaps.size(); ++j) {
        const int w = g.entry.animated() ? g.frames[j].width() : g.entry.width();
        const int h = g.entry.animated() ? g.frames[j].height() : g.entry.height();
        if (h % 8 == 0)
            continue;
        // Monochrome bitmaps are stored in pages of 8 rows with w bytes per page. For h = 20: h%8
        // = 4, mask = 0x0F, lastPage = 27/8-1 = 2, so bytes 2w to 3w-1 keep only their low 4 bits.
        const uint8_t mask = uint8_t((1u << (h % 8)) - 1);
        const size_t lastPage = size_t((h + 7) / 8 - 1);
        for (int x = 0; x < w; ++x)
            g.bitmaps[j][lastPage * size_t(w) + size_t(x)] &= mask;
    }
}
} // namespace

// Six graphics cover monochrome, 8-bit and 16-bit in static, animated, shared-palette and
// per-frame-palette shapes. Four fonts cover plain, proportional, non-contiguous and Unicode
// layouts, and code pages 1252, 1251 and 65001 appear among the items.
void FillProject(TEEProm &project, const TDevice &device)
{
    // The code page is kept in the upper 16 bits of a font's properties word.
    constexpr uint32_t CodePage1252 = 1252u << 16;
    project.graphics.clear();
    project.graphics.push_back(MakeGraphic("mono static", 0, 10, 20, 1, 1, 1));
    // Monochrome animated, frames of different sizes.
    graphic_qkt52xx_t monoAnim = MakeGraphic("mono anim", 0, 12, 16, 2, 1, 2);
    // Frame 1 is 5 wide and 9 high, which needs 2 pages of 8 rows, so its bitmap is 5*2 = 10
    // bytes.
    monoAnim.frames[1].set_width(5);
    monoAnim.frames[1].set_height(9);
    monoAnim.frames[1].set_top(3);
    monoAnim.bitmaps[1].assign(size_t(5 * 2), 0x5A);
    project.graphics.push_back(monoAnim);
    project.graphics.push_back(MakeGraphic("8-bit static", 1, 7, 3, 1, 1, 3));
    // 8-bit animated sharing the graphic's palette: every frame number 1.
    graphic_qkt52xx_t shared = MakeGraphic("8-bit shared", 1, 4, 4, 3, 1, 4);
    for (frame_qkt52xx_t &f : shared.frames)
        f.set_palette_pointer(1);
    project.graphics.push_back(shared);
    project.graphics.push_back(MakeGraphic("8-bit per frame", 1, 3, 2, 3, 3, 5));
    project.graphics.push_back(MakeGraphic("16-bit", 2, 5, 3, 1, 1, 6));
    // Padding bits and repetitions are cleared so that the project matches what the reader
    // produces, and the round trip can compare the two directly.
    for (graphic_qkt52xx_t &g : project.graphics) {
        if (g.entry.colour_mode() == 0)
            CleanPadding(g);
        // A static graphic has no repetitions.
        if (!g.entry.animated())
            g.animation.set_repetitions(0);
    }
    // The counts are set from the list sizes, so they stay in step with the lists.
    project.GraphicCount = int32_t(project.graphics.size());

    project.fonts.clear();
    unifont_t plain = MakePlainFont("plain", 0x41, 4, 6, 9);
    plain.header.set_properties(plain.header.properties() | CodePage1252);
    project.fonts.push_back(plain);
    unifont_t proportional = MakeFont("proportional", FONT_PROPORTIONAL, 1, 10, {{0x30, 3}, {0x31, 9}, {0x32, 12}});
    proportional.header.set_properties(proportional.header.properties() | CodePage1252);
    project.fonts.push_back(proportional);
    unifont_t sparse = MakeFont("sparse", FONT_NONCONTIGUOUS, 2, 7, {{0x21, 4}, {0x40, 6}, {0x7E, 5}});
    sparse.header.set_properties(sparse.header.properties() | CodePage1252);
    project.fonts.push_back(sparse);
    unifont_t wide = MakeFont("unicode", FONT_UNICODE_FILTERS | FONT_PROPORTIONAL, 4, 5,
                              {{0x0410, 3}, {0x0411, 4}, {0x20AC, 6}});
    // 65001 goes into the same upper 16 bits as the 1252 code pages above.
    wide.header.set_properties(wide.header.properties() | (65001u << 16));
    project.fonts.push_back(wide);
    for (unifont_t &font : project.fonts)
        font.header.set_extras(0);
    project.FontCount = int32_t(project.fonts.size());

    project.macros.clear();
    project.messages.clear();
    project.macros.push_back(CodecItem(device, "first", QStringLiteral("\\iDL"), 0, 1252));
    project.macros.push_back(CodecItem(device, "second", QStringLiteral("\\iDT\u00C4 b\\0 \\iDL"), 0, 1252));
    project.messages.push_back(CodecItem(device, "hello", QStringLiteral("Hello"), 1, 1252));
    project.messages.push_back(CodecItem(device, "cyrillic", QStringLiteral("\u0410 b"), 1, 1251));
    project.messages.push_back(CodecItem(device, "wide", QStringLiteral("Hi \u20AC"), 1, 65001));
    // Item numbers follow the list order, starting at 0.
    for (size_t i = 0; i < project.macros.size(); ++i)
        project.macros[i].set_item_number(uint16_t(i));
    for (size_t i = 0; i < project.messages.size(); ++i)
        project.messages[i].set_item_number(uint16_t(i));
}

// Copies buffer_size bytes from the project's flash buffer. The device form keeps the project's
// flash_base, so pointers in the image can be turned into offsets; the file form uses base 0.
TImage TakeImage(const TEEProm &project, bool fileForm)
{
    TImage image;
    image.fileForm = fileForm;
    image.base = fileForm ? 0 : project.flash_base;
    image.bytes.assign(project.flash_buffer.get(), project.flash_buffer.get() + project.buffer_size);
    return image;
}

// Resizes the project's buffer to the image length, so even an empty image leaves an empty buffer.
void LoadImage(TEEProm &project, const TImage &image)
{
    project.AllocateBuffer(uint32_t(image.bytes.size()));
    // An empty image copies nothing, so a zero-length memcpy on a buffer that may have no storage
    // is never made.
    if (!image.bytes.empty())
        std::memcpy(project.flash_buffer.get(), image.bytes.data(), image.bytes.size());
}

} // namespace imagetest
