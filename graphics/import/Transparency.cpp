#include "graphics/import/Transparency.h"

#include "foundation/Error.h"
#include "graphics/convert/Rgb565Conversion.h"
#include "graphics/draw/AColors.h"
#include "graphics/draw/Draw.h"
#include "graphics/files/ImportLimits.h"
#include "graphics/import/PictureChecks.h"
#include "graphics/import/PngDecoder.h"
#include "project/CheckedAccess.h"
#include "project/EEProm.h"

#include <algorithm>
#include <cstring>
#include <vector>

bool SetTransparency(TEEProm &project, int index, int frame, bool allFrames, int x, int y)
{
    graphic_qkt52xx_t &g = At(project.graphics, index);
    graphics_file_info_t &info = At(project.graphic_file_infos, index);
    frame_qkt52xx_t &f = At(g.frames, frame);
    const int mode = g.entry.colour_mode();
    uint32_t value = 0;
    if (mode != COLOUR_MODE_MONO) {
        // The point is the graphic's; the frame's pixels start at its place.
        const int64_t fx = int64_t(x) - f.left(), fy = int64_t(y) - f.top();
        if (fx < 0 || fy < 0 || fx >= f.width() || fy >= f.height())
            return false;
        value = TDraw::GetFramePixel(g, uint32_t(frame), int32_t(fx), int32_t(fy));
    }
    const bool animated = g.entry.animated();
    if (!animated || allFrames) {
        g.entry.set_transparent(true);
        g.entry.set_transparent_color(value);
    }
    f.set_transparent(true);
    f.set_transparent_color(value);
    if (allFrames && animated) {
        const size_t last = std::min<size_t>(g.frames.size(), g.animation.frame_count());
        for (size_t i = 0; i < last; ++i) {
            g.frames[i].set_transparent(true);
            g.frames[i].set_transparent_color(value);
        }
    }
    if (!animated) {
        info.set_transparency_pick_x(x);
        info.set_transparency_pick_y(y);
    }
    project.SetModified(true);
    return true;
}

namespace {

// The RGB565 colour an 8-bit frame's value stands for, from the frame's own
// palette or the graphic's first one; none when the graphic lacks it.
std::optional<uint16_t> NamedColour(const graphic_qkt52xx_t &g, size_t frame, uint32_t value)
{
    const uint32_t own = g.frames[frame].palette_pointer();
    if (own != 0)
        return own <= g.palettes.size() ? std::optional<uint16_t>(g.palettes[own - 1].colour(int(value & 0xFF)))
                                        : std::nullopt;
    if (g.palettes.empty())
        return std::nullopt;
    return g.palettes.front().colour(int(value & 0xFF));
}

size_t MarkedFrames(const graphic_qkt52xx_t &g) { return std::min<size_t>(g.frames.size(), g.animation.frame_count()); }

// Whether the graphic, converted again, can take the mark as it was.
TMarkCarried Hold(const graphic_qkt52xx_t &g, const TAllFramesMark &mark)
{
    if (g.entry.colour_mode() != mark.mode)
        return TMarkCarried::OtherColourMode;
    const size_t frames = MarkedFrames(g);
    if (!g.entry.animated() || frames == 0)
        return TMarkCarried::NotAnimated;
    // A frame the graphic had before must still name the same colour by the
    // value; a frame that came with the new picture simply takes the value,
    // as the command gave it to every frame.
    if (mark.mode == COLOUR_MODE_8BIT)
        for (size_t i = 0; i < frames && i < mark.colours.size(); ++i)
            if (NamedColour(g, i, mark.value) != mark.colours[i])
                return TMarkCarried::OtherColours;
    return TMarkCarried::Kept;
}

} // namespace

std::optional<TAllFramesMark> AllFramesMarkOf(const graphic_qkt52xx_t &g)
{
    const size_t frames = MarkedFrames(g);
    if (!g.entry.animated() || !g.entry.transparent() || frames == 0)
        return std::nullopt;
    TAllFramesMark mark;
    mark.mode = g.entry.colour_mode();
    mark.value = g.entry.transparent_color();
    for (size_t i = 0; i < frames; ++i) {
        const frame_qkt52xx_t &f = g.frames[i];
        if (!f.transparent() || f.transparent_color() != mark.value)
            return std::nullopt;
        if (mark.mode == COLOUR_MODE_8BIT) {
            const std::optional<uint16_t> colour = NamedColour(g, i, mark.value);
            if (!colour)
                return std::nullopt;
            mark.colours.push_back(*colour);
        }
    }
    return mark;
}

TMarkCarried CarryAllFramesMark(TEEProm &project, int index, const TAllFramesMark &mark)
{
    graphic_qkt52xx_t &g = At(project.graphics, index);
    const TMarkCarried held = Hold(g, mark);
    if (held != TMarkCarried::Kept) {
        // A picture whose own transparent colour covers every frame keeps
        // that: the graphic is still transparent on all its frames.
        return AllFramesMarkOf(g) ? TMarkCarried::Kept : held;
    }
    const size_t frames = MarkedFrames(g);
    g.entry.set_transparent(true);
    g.entry.set_transparent_color(mark.value);
    for (size_t i = 0; i < frames; ++i) {
        g.frames[i].set_transparent(true);
        g.frames[i].set_transparent_color(mark.value);
    }
    project.SetModified(true);
    return TMarkCarried::Kept;
}

namespace {

uint32_t BigEndian32(const uchar *p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// The first tRNS chunk (its data cut to 256 bytes); empty when there is
// none before the end of the chunks or the file.
QByteArray FindTransparencyChunk(const QByteArray &png)
{
    if (!IsPngData(png))
        return {};
    const auto *data = reinterpret_cast<const uchar *>(png.constData());
    uint64_t pos = 8;
    const uint64_t size = uint64_t(png.size());
    while (pos + 12 <= size) {
        const uint64_t length = BigEndian32(data + pos);
        if (length > size - pos - 12)
            return {};
        if (std::memcmp(data + pos + 4, "tRNS", 4) == 0)
            return png.mid(qsizetype(pos + 8), qsizetype(std::min<uint64_t>(length, 256)));
        if (std::memcmp(data + pos + 4, "IEND", 4) == 0)
            return {};
        pos += 12 + length;
    }
    return {};
}

} // namespace

bool PngToBitmap(const QByteArray &png, bool whiteTransparency, TSourcePicture &out)
{
    const QByteArray alpha = FindTransparencyChunk(png);
    const int n = int(alpha.size());
    if (n == 0)
        return false;
    int t = -1;
    for (int i = 0; i < n && t < 0; ++i)
        if (uchar(alpha[i]) == 0)
            t = i;
    for (int i = 0; i < n && t < 0; ++i)
        if (uchar(alpha[i]) < 128)
            t = i;
    if (t < 0)
        return false;
    TPngIndices decoded;
    if (!DecodePngIndices(png, decoded))
        return false;

    QImage image(int(decoded.width), int(decoded.height), QImage::Format_Indexed8);
    if (decoded.width > 0 && decoded.height > 0 && image.isNull())
        throw EVylaError(QStringLiteral("Out of memory"));
    QList<QRgb> table = decoded.colours;
    if (table.isEmpty())
        table.push_back(qRgb(0, 0, 0));
    image.setColorTable(table);

    palette_16bit_t palette;
    Create16bitPalette(image, palette, 0, false);
    std::vector<uint8_t> used(65536, 0);
    for (int j = 0; j < 256; ++j)
        used[palette.colour(j)] = 1;
    uint16_t v = 0xFFFF;
    if (!whiteTransparency) {
        int free = 0;
        for (int c = 0xFFFF; c >= 0; --c)
            if (!used[size_t(c)]) {
                free = c;
                break;
            }
        v = uint16_t(free);
    }
    const TColor c = TAColors::RGB565ToColor(v);
    const QRgb cRgb = 0xFF000000u | TAColors::SwapRedBlue(c);

    for (uint32_t y = 0; y < decoded.height; ++y) {
        uchar *row = image.scanLine(int(y));
        std::memcpy(row, decoded.indices.data() + size_t(y) * decoded.width, decoded.width);
        for (uint32_t x = 0; x < decoded.width; ++x)
            if (row[x] < n && uchar(alpha[row[x]]) < 128)
                row[x] = uchar(t);
    }
    for (int j = 0; j < table.size(); ++j)
        if (j < n && uchar(alpha[j]) < 128)
            table[j] = cRgb;
    // The transparent index must name the transparent colour even when the
    // palette is shorter than the chunk.
    while (table.size() <= t)
        table.push_back(cRgb);
    image.setColorTable(table);
    out.image = std::move(image);
    out.transparent = true;
    out.transparentColor = c;
    return true;
}
