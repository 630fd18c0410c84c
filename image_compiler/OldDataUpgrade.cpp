// The oldest family's records into the current ones: fonts into flash
// fonts, graphics with their frames, the panel block and the setup table.
// One way only; the old lists are only read.
#include "image_compiler/ImageReader.h"

#include "image_compiler/FlashLayout.h"
#include "project/EEProm.h"

#include "foundation/Characters.h"

using namespace flashlayout;

namespace {

// Big-endian: bytes 0x12 0x34 give 0x1234.
uint16_t GetBE16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }

// An all-zero banked pointer means no data and stays 0 instead of going through PagedToLinear.
uint32_t PagedOffset(const uint8_t *p)
{
    if (p[0] == 0 && p[1] == 0 && p[2] == 0)
        return 0;
    return PagedToLinear(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
}

} // namespace

void UpgradeOldFonts(TEEProm &project, std::vector<font_qkt52xx_t> &fonts, const std::vector<font_t> &oldFonts)
{
    (void)project;
    fonts.clear();
    // The ANSI code page's low 16 bits go into the upper half of every font's properties.
    const uint32_t codePage = uint32_t(GetAnsiCodePage()) & 0xFFFF;
    for (size_t i = 0; i < oldFonts.size(); ++i) {
        const font_t &old = oldFonts[i];
        font_qkt52xx_t font;
        font_header56_t &h = font.header;
        // Bytes 10 to 41 of the old record open the new header; the last copied byte is cleared.
        std::copy_n(old.bytes.begin() + 10, 32, h.bytes.begin());
        h.bytes[31] = 0;
        h.set_font_number(uint16_t(i));
        h.set_character_table(PagedToLinear(old.data_pointer()));
        // Inclusive range: first 32 and last 126 give 95 characters.
        h.set_no_of_chars(uint16_t(old.last_char() - old.first_char() + 1));
        h.set_first_char(old.first_char());
        h.set_last_char(old.last_char());
        h.set_width(old.width());
        h.set_height(old.height());
        h.set_properties(uint32_t(old.properties()) | (codePage << 16));
        h.set_horz_spacing(old.horz_spacing());
        h.set_vert_spacing(old.vert_spacing());
        font.bitmap = old.bitmap;

        const size_t n = old.offsets.size();
        const uint32_t column = (uint32_t(old.height()) + 7) / 8;
        // n offsets bound n - 1 characters; with no offsets the font gets no character records.
        for (size_t j = 0; j + 1 < n; ++j) {
            character_data_qkt52xx_t c;
            c.set_code(uint16_t(old.first_char() + j));
            c.set_offset(old.offsets[j]);
            uint32_t width = old.width();
            if (old.properties() & FONT_PROPORTIONAL)
                // A column size of 0 (height 0) gives width 0, not a crash.
                width = column == 0 ? 0 : (old.offsets[j + 1] - old.offsets[j]) / column;
            c.set_width(uint16_t(width));
            font.chars.push_back(c);
        }
        fonts.push_back(std::move(font));
    }
}

void UpgradeOldGraphics(TEEProm &project, std::vector<graphic_qkt52xx_t> &graphics,
                        const std::vector<graphic_t> &oldGraphics)
{
    (void)project;
    graphics.clear();
    for (size_t i = 0; i < oldGraphics.size(); ++i) {
        const graphic_t &old = oldGraphics[i];
        graphic_qkt52xx_t g;
        g.entry.set_graphic_number(uint16_t(i));
        // The old entry's first three bytes are its banked data pointer.
        g.entry.set_data_pointer(PagedOffset(old.bytes.data()));
        g.entry.set_flags(old.flags());
        g.entry.set_width(old.width());
        g.entry.set_height(old.height());
        g.animation.set_first_bitmap_pointer(0);
        g.animation.set_frame_count(old.frame_count());
        g.animation.set_repetitions(old.repetitions());
        for (const frame_t &f : old.frames) {
            frame_qkt52xx_t frame;
            frame.set_bitmap_pointer(PagedOffset(f.bytes.data()));
            frame.set_width(f.width());
            frame.set_height(f.height());
            frame.set_left(f.left());
            frame.set_top(f.top());
            frame.set_delay(f.delay());
            g.frames.push_back(frame);
        }
        g.bitmaps = old.bitmaps;
        graphics.push_back(std::move(g));
    }
}

void ConvertOldPanelInfo(TEEProm &project, std::array<uint8_t, 115> &panelInfo,
                         const std::array<uint8_t, 110> &oldPanelInfo)
{
    (void)project;
    // Zeroed first, so every byte not copied below is 0.
    panelInfo.fill(0);
    // The first 34 bytes keep their place; the date and time texts, the description and the
    // big-endian setup categories move to their new offsets.
    std::copy_n(oldPanelInfo.begin(), 34, panelInfo.begin());
    std::copy_n(oldPanelInfo.begin() + 34, 9, panelInfo.begin() + panelinfo::DateText);
    std::copy_n(oldPanelInfo.begin() + 43, 9, panelInfo.begin() + panelinfo::TimeText);
    std::copy_n(oldPanelInfo.begin() + 52, 32, panelInfo.begin() + panelinfo::Description);
    PutU16(panelInfo.data() + panelinfo::SetupCategories, GetBE16(oldPanelInfo.data() + 84));
}

void UpgradeOldData(TEEProm &project)
{
    // Fonts and graphics are upgraded into flash_fonts and graphics; the old lists are only read.
    UpgradeOldFonts(project, project.flash_fonts, project.old_fonts);
    UpgradeOldGraphics(project, project.graphics, project.old_graphics);
    // The first target setup table becomes the project's setup before the panel block is
    // converted.
    project.SetupFromTarget(project.setup, project.target_setup[0], 1);
    ConvertOldPanelInfo(project, project.panel_info, project.old_panel_info);
    // Read back from the converted panel block, so both hold the same value.
    project.setup_categories = GetU16(project.panel_info.data() + panelinfo::SetupCategories);
}
