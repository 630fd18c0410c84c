// The flash bytes of single graphics, fonts, macros and messages in each
// form of the image. The image compiler and the image-file writer lay every
// item out in exactly these numbers of bytes.
#include "project/CheckedAccess.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/FigureCheck.h"

namespace {

// Byte counts for a graphic's table entry, its animation header and each frame record in one image
// layout.
struct GraphicLayout {
    uint64_t entry;
    uint64_t animationHeader;
    uint64_t frameRecord;
};

// The compact layout is used only in device form for family 1; every other case uses the full
// layout.
const GraphicLayout CompactLayout = {8, 7, 14};
const GraphicLayout FullLayout = {55, 8, 27};

// Each row is rounded up to whole bytes. For example, 20×10 pixels take 3 × 10 = 30 bytes.
uint64_t RowFormBytes(uint16_t width, uint16_t height)
{
    return (uint64_t(width) + 7) / 8 * height;
}

} // namespace

int32_t TEEProm::CalcGraphSize(int32_t index, int form, bool countDisabled, int family) const
{
    // Only indexes at or above GraphicCount are rejected here; any other index goes to At.
    if (index >= GraphicCount)
        throw EVylaError(QStringLiteral("Found invalid graphic index in CalcGraphSize()"));
    const graphic_qkt52xx_t &g = At(graphics, index);

    const bool deviceForm = form == FORM_DEVICE;
    const GraphicLayout &layout = deviceForm && family == 1 ? CompactLayout : FullLayout;
    uint64_t size = layout.entry;
    // A disabled graphic adds only its table entry to the device image, unless countDisabled asks
    // for its full size.
    if (g.entry.disabled() && deviceForm && !countDisabled)
        return int32_t(size);

    // Monochrome bitmaps travel in row form wherever the image carries
    // them so; there the size follows from the frame, not the stored bytes.
    const bool rowForm = g.entry.colour_mode() == COLOUR_MODE_MONO
        && (form == FORM_IMAGE_FILE || (deviceForm && family != 1));
    const bool animated = g.entry.animated();

    if (rowForm) {
        if (animated) {
            const frame_qkt52xx_t &f = At(g.frames, 0);
            size += RowFormBytes(f.width(), f.height());
        } else {
            size += RowFormBytes(g.entry.width(), g.entry.height());
        }
    } else {
        // Bitmaps that are not in row form take their stored bytes, plus one 16-bit palette for
        // each palette the graphic holds.
        size += At(g.bitmaps, 0).size() + uint64_t(palette_16bit_t::Size) * g.palettes.size();
    }
    if (!animated)
        return FitI32(size, "TEEProm::CalcGraphSize()", "the graphic's size");

    // The animation header and the first frame's record are added once; the loop then adds the
    // bytes and record of every further frame. For example, three frames in the full layout take 8
    // + 3 × 27 bytes besides the entry and the bitmaps.
    size += layout.animationHeader + layout.frameRecord;
    const uint32_t frameCount = g.animation.frame_count();
    for (uint32_t i = 1; i < frameCount; ++i) {
        if (rowForm) {
            const frame_qkt52xx_t &f = At(g.frames, i);
            size += RowFormBytes(f.width(), f.height());
        } else {
            size += At(g.bitmaps, i).size();
        }
        size += layout.frameRecord;
    }
    return FitI32(size, "TEEProm::CalcGraphSize()", "the graphic's size");
}

uint32_t TEEProm::GetGraphicsSize(bool fileForm) const
{
    const int family = Device().target_family;
    uint64_t sum = 0;
    for (int32_t i = 0; i < GraphicCount; ++i)
        sum += uint64_t(CalcGraphSize(i, fileForm ? FORM_FILE : FORM_DEVICE, false, family));
    return FitU32(sum, "TEEProm::GetGraphicsSize()", "the graphics size");
}

uint32_t TEEProm::FontSize(const unifont_t &font, bool fileForm, bool unicodeHeader) const
{
    const uint32_t properties = font.header.properties();
    const uint64_t height = font.header.height();
    uint64_t size = 0;

    // Family 1 device form: a 42-byte header, 3 bytes per character + 3 for proportional fonts,
    // and width × pages bitmap bytes. For example, 96 proportional characters add 291 bytes before
    // the bitmap.
    if (!fileForm && Device().target_family == 1) {
        size = 42;
        if (properties & FONT_PROPORTIONAL)
            size += 3 * uint64_t(font.chars.size()) + 3;
        const uint64_t pages = (height + 7) / 8;
        for (const unichar_data_t &c : font.chars)
            size += uint64_t(c.width) * pages;
        return FitU32(size, "TEEProm::GetFontSize()", "the font's size");
    }

    // Other forms: a 60- or 56-byte header, 8-byte entries per character when any listed property
    // is set, a 2058-byte table in device form, and height × ceil(width × bits per pixel / 8)
    // bytes per character. For example, width 10 at 2 bits and height 16 take 48 bytes.
    size = fileForm || unicodeHeader ? 60 : 56;
    if (properties & (FONT_PROPORTIONAL | FONT_NONCONTIGUOUS | FONT_UNICODE_FILTERS))
        size += 8 * uint64_t(font.chars.size());
    if (!fileForm && (properties & (FONT_NONCONTIGUOUS | FONT_UNICODE_FILTERS)))
        size += 2058;
    const uint64_t bitsPerPixel = uint64_t(font.header.BitsPerPixel());
    for (const unichar_data_t &c : font.chars)
        size += height * ((uint64_t(c.width) * bitsPerPixel + 7) / 8);
    return FitU32(size, "TEEProm::GetFontSize()", "the font's size");
}

uint32_t TEEProm::GetFontSize(const unifont_t &font, bool fileForm) const
{
    // The larger Unicode header applies only in device form and only when FontsUseUnicode is true.
    return FontSize(font, fileForm, !fileForm && FontsUseUnicode());
}

uint32_t TEEProm::GetFontsSize(bool fileForm) const
{
    // One question for the whole sum: the header size of every font depends
    // on all fonts, and asking per font would grow with the square of them.
    const bool unicodeHeader = !fileForm && FontsUseUnicode();
    uint64_t sum = 0;
    for (const unifont_t &font : fonts)
        sum += FontSize(font, fileForm, unicodeHeader);
    return FitU32(sum, "TEEProm::GetFontsSize()", "the fonts size");
}

uint32_t TEEProm::ItemSize(const std::vector<message_qkt52xx_t> &list, int64_t index, bool fileForm,
                           const char *origin) const
{
    // The file form takes 42 bytes plus 2 per unit of text, so 10 units take 62. The device form
    // takes a 39-byte entry on family 1, else 42, plus the data bytes.
    const message_qkt52xx_t &item = At(list, index);
    if (fileForm)
        return FitU32(42 + 2 * uint64_t(item.text.size()), origin, "the item's size");
    const uint64_t entry = Device().target_family == 1 ? 39 : 42;
    return FitU32(entry + item.data.size(), origin, "the item's size");
}

uint32_t TEEProm::GetMacroSize(int64_t index, bool fileForm) const { return ItemSize(macros, index, fileForm, "TEEProm::GetMacroSize()"); }
uint32_t TEEProm::GetMessageSize(int64_t index, bool fileForm) const { return ItemSize(messages, index, fileForm, "TEEProm::GetMessageSize()"); }

uint32_t TEEProm::GetMacrosSize(bool fileForm) const
{
    uint64_t sum = 0;
    for (size_t i = 0; i < macros.size(); ++i)
        sum += GetMacroSize(int64_t(i), fileForm);
    return FitU32(sum, "TEEProm::GetMacrosSize()", "the macros size");
}

uint32_t TEEProm::GetMessagesSize(bool fileForm) const
{
    uint64_t sum = 0;
    for (size_t i = 0; i < messages.size(); ++i)
        sum += GetMessageSize(int64_t(i), fileForm);
    return FitU32(sum, "TEEProm::GetMessagesSize()", "the messages size");
}
