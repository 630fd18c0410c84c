// The graphics section of an image back into the project's graphics: one
// record per table entry with its frames, bitmaps in the project's layout
// and palettes; placeholders for graphics whose data the image does not
// hold.
#include "image_compiler/ImageReader.h"
#include "image_compiler/ImageView.h"

#include "project/BitmapCodec.h"
#include "project/Device.h"
#include "project/EEProm.h"

using namespace flashlayout;

TImageView::TImageView(const TEEProm &project, bool fileForm)
    : data_(project.flash_buffer.get()),
      size_(project.flash_buffer ? std::min<uint64_t>(project.buffer_size, project.BufferCapacity()) : 0),
      budget_(size_),
      blank_budget_(TEEProm::MaxFlashSize),
      form_(fileForm ? TImageForm::File : TImageForm::Device),
      base_(project.flash_base)
{
}

namespace {

constexpr uint16_t PlaceholderWidth = 122;
constexpr uint16_t PlaceholderHeight = 32;

bool BadGraphic(TEEProm &project, uint64_t index)
{
    return project.ReportInvalidData(QStringLiteral("Invalid data of graphic %1.").arg(index));
}

// Bytes of one frame's bitmap as the image holds it.
uint64_t StoredBitmapSize(int mode, bool fileForm, uint64_t w, uint64_t h)
{
    switch (mode) {
    case COLOUR_MODE_MONO: return fileForm ? (h + 7) / 8 * w : (w + 7) / 8 * h;
    case COLOUR_MODE_RGB565: return 2 * w * h;
    default: return w * h; // modes 1 and 3, one byte per pixel
    }
}

// A palette pointer of this form to a range of 512 bytes.
std::optional<uint64_t> PaletteAt(const TImageView &view, uint32_t pointer)
{
    if (!view.FileForm() && pointer == 0)
        return std::nullopt;
    return view.Range(pointer, PaletteSize);
}

} // namespace

bool IsRepresentableGraphic(const graphic_qkt52xx_t &g)
{
    const bool animated = g.entry.animated();
    const uint64_t frames = g.animation.frame_count();
    if (frames == 0 || g.frames.size() < frames || g.bitmaps.size() < frames)
        return false;
    if (g.entry.colour_mode() == COLOUR_MODE_8BIT) {
        if (g.palettes.empty() || (g.palettes.size() > 1 && g.palettes.size() < frames))
            return false;
    }
    if (g.entry.colour_mode() == COLOUR_MODE_MONO) {
        // Monochrome bitmaps in memory are pages of 8 rows.
        for (uint64_t i = 0; i < frames; ++i) {
            const uint64_t width = animated ? g.frames[i].width() : g.entry.width();
            const uint64_t height = animated ? g.frames[i].height() : g.entry.height();
            if (g.bitmaps[i].size() < (height + 7) / 8 * width)
                return false;
        }
    }
    return true;
}

namespace {

bool ReadGraphic(TEEProm &project, TImageView &view, uint64_t index, uint64_t entryAt, graphic_qkt52xx_t &g)
{
    const bool fileForm = view.FileForm();
    std::copy_n(view.At(entryAt), GraphicEntrySize, g.entry.bytes.begin());
    // The name field is read up to its last byte later on.
    g.entry.bytes[31] = 0;

    uint64_t dataAt = 0;
    const uint32_t dataPointer = g.entry.data_pointer();
    if (dataPointer != 0) {
        std::optional<uint64_t> at = view.Offset(dataPointer);
        if (!at)
            return BadGraphic(project, index);
        dataAt = *at;
    }
    if (!fileForm && dataAt == 0) {
        g.entry.set_flags(GRAPHIC_DISABLED);
        g.entry.set_width(PlaceholderWidth);
        g.entry.set_height(PlaceholderHeight);
    }
    const int mode = g.entry.colour_mode();

    if (dataAt == 0) {
        g.animation = animation_header_t();
        g.animation.set_frame_count(1);
        frame_qkt52xx_t frame;
        frame.set_width(g.entry.width());
        frame.set_height(g.entry.height());
        g.frames.assign(1, frame);
        // The device form's placeholder is re-laid below like every
        // monochrome device bitmap; the file form's blank is already in the
        // project's layout.
        const uint64_t size = StoredBitmapSize(mode, fileForm, g.entry.width(), g.entry.height());
        if (!view.SpendBlank(size))
            return BadGraphic(project, index);
        g.bitmaps.assign(1, byte_v_t(size_t(size), 0));
        // An 8-bit graphic always has its palette: the blank gets a black
        // one, so that the blank can be saved like any graphic.
        if (mode == COLOUR_MODE_8BIT) {
            if (!view.SpendBlank(PaletteSize))
                return BadGraphic(project, index);
            g.palettes.assign(1, palette_16bit_t());
            g.entry.set_palette_pointer(1);
            g.frames[0].set_palette_pointer(1);
        }
    } else {
        uint32_t graphicPalette = 0;
        if (mode == COLOUR_MODE_8BIT) {
            graphicPalette = g.entry.palette_pointer();
            std::optional<uint64_t> at = PaletteAt(view, graphicPalette);
            if (!at || !view.Spend(PaletteSize))
                return BadGraphic(project, index);
            palette_16bit_t palette;
            std::copy_n(view.At(*at), PaletteSize, palette.bytes.begin());
            g.palettes.push_back(palette);
            g.entry.set_palette_pointer(1);
        }

        if (g.entry.animated()) {
            if (!view.Contains(dataAt, AnimationHeaderSize))
                return BadGraphic(project, index);
            animation_header_t header;
            std::copy_n(view.At(dataAt), AnimationHeaderSize, header.bytes.begin());
            g.animation = header;
            const uint64_t frames = header.frame_count();
            // Every size and the compiler start from the first frame: an
            // animation without frames has no form the project can hold.
            if (frames == 0)
                return BadGraphic(project, index);
            const uint64_t framesAt = dataAt + AnimationHeaderSize;
            if (!view.ContainsTable(framesAt, frames, FrameRecordSize, FrameRecordSize))
                return BadGraphic(project, index);
            g.frames.reserve(size_t(frames));
            for (uint64_t j = 0; j < frames; ++j) {
                frame_qkt52xx_t frame;
                std::copy_n(view.At(framesAt + FrameRecordSize * j), FrameRecordSize, frame.bytes.begin());
                uint32_t number = 0;
                if (graphicPalette != 0) {
                    if (j == 0 || frame.palette_pointer() == graphicPalette) {
                        number = 1;
                    } else {
                        std::optional<uint64_t> at = PaletteAt(view, frame.palette_pointer());
                        if (!at || !view.Spend(PaletteSize))
                            return BadGraphic(project, index);
                        palette_16bit_t palette;
                        std::copy_n(view.At(*at), PaletteSize, palette.bytes.begin());
                        g.palettes.push_back(palette);
                        number = uint32_t(g.palettes.size());
                    }
                }
                frame.set_palette_pointer(number);
                g.frames.push_back(frame);
            }
        } else {
            g.animation = animation_header_t();
            g.animation.set_frame_count(1);
            frame_qkt52xx_t frame;
            frame.set_bitmap_pointer(dataPointer);
            frame.set_palette_pointer(mode == COLOUR_MODE_8BIT ? 1 : 0);
            frame.set_transparent_color(g.entry.transparent_color());
            frame.set_flags(g.entry.flags());
            frame.set_width(g.entry.width());
            frame.set_height(g.entry.height());
            g.frames.assign(1, frame);
        }

        // Frames that share the graphic's palette while others have their
        // own: the project holds either one palette or one per frame, so
        // the shared one is repeated for each frame that uses it.
        if (g.palettes.size() > 1 && g.palettes.size() < g.frames.size()) {
            std::vector<palette_16bit_t> perFrame;
            perFrame.reserve(g.frames.size());
            for (frame_qkt52xx_t &frame : g.frames) {
                const uint32_t number = frame.palette_pointer();
                if (number == 0 || number > g.palettes.size() || !view.Spend(PaletteSize))
                    return BadGraphic(project, index);
                perFrame.push_back(g.palettes[number - 1]);
                frame.set_palette_pointer(uint32_t(perFrame.size()));
            }
            g.palettes = std::move(perFrame);
        }

        g.bitmaps.reserve(g.frames.size());
        for (const frame_qkt52xx_t &frame : g.frames) {
            const uint64_t size = StoredBitmapSize(mode, fileForm, frame.width(), frame.height());
            std::optional<uint64_t> at = view.Range(frame.bitmap_pointer(), size);
            if (!at || !view.Spend(size))
                return BadGraphic(project, index);
            g.bitmaps.push_back(view.Copy(*at, size));
        }
    }

    if (!fileForm && mode == COLOUR_MODE_MONO)
        g = DecodeGraphic(g);
    if (!IsRepresentableGraphic(g))
        return BadGraphic(project, index);
    return true;
}

} // namespace

bool ReadGraphicsTable(TEEProm &project, bool fileForm)
{
    TImageView view(project, fileForm);
    // Blanks are made up, not read: no image of the model the reading
    // settled on needs more of them than the model's flash holds.
    const TDevice &device = project.Device();
    uint32_t base = 0;
    const uint32_t flash = GetFlashLayout(device.target_family, device.project_model, base);
    if (flash != 0)
        view.LimitBlanks(flash);
    const uint8_t *header = fileForm ? project.file_header.data() : project.device_header.data();
    const TDirectoryEntry entry = GetDirectoryEntry(header, view.Form(), SlotGraphics);
    const uint64_t count = entry.count;
    // Whatever ends the reading, the count is the list's length, so that
    // the sizes and the file-information block can walk the list.
    struct TKeepCountsAgreed {
        TEEProm &project;
        ~TKeepCountsAgreed()
        {
            project.GraphicCount = int32_t(project.graphics.size());
            project.ResizeGraphicFileInfos(project.graphics.size());
        }
    } agreed{project};
    project.graphics.clear();

    uint64_t table = 0;
    if (count > 0) {
        std::optional<uint64_t> at = view.Offset(entry.pointer);
        if (!at || !view.ContainsTable(*at, count, GraphicEntrySize, GraphicEntrySize))
            return project.ReportInvalidData(QStringLiteral("Graphics table exceeds image size."));
        table = *at;
    }

    project.graphics.reserve(size_t(count));
    for (uint64_t i = 0; i < count; ++i) {
        graphic_qkt52xx_t g;
        if (!ReadGraphic(project, view, i, table + GraphicEntrySize * i, g))
            return false;
        project.graphics.push_back(std::move(g));
    }
    return true;
}
