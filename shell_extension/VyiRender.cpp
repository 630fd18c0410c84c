#include "shell_extension/VyiRender.h"

#include "graphics/files/ImageFileReader.h"
#include "graphics/files/ImportLimits.h"
#include "platform/CodePages.h"

#include <algorithm>
#include <cstring>

namespace {

// The name runs into the graphic number: the title takes up to 34 bytes.
constexpr qsizetype TitleBytes = 34;
// A graphic without data stands for a blank screen of this size.
constexpr int BlankWidth = 1024;
constexpr int BlankHeight = 600;
constexpr int TitleCodePage = 1252;

constexpr uint32_t Ink = 0xFF000000u;
constexpr uint32_t Paper = 0xFFFFFFFFu;

constexpr uint32_t Rgb(int red, int green, int blue)
{
    return 0xFF000000u | (uint32_t(red) << 16) | (uint32_t(green) << 8) | uint32_t(blue);
}

QString EntryTitle(const QByteArray &data)
{
    const QByteArray name = data.left(TitleBytes);
    const qsizetype end = name.indexOf('\0');
    QString title = CodePageBytesToUnicode(end < 0 ? name : name.left(end), TitleCodePage);
    // A line break in a name must not start a line of its own in the details.
    for (QChar &c : title)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('?');
    return title;
}

uint32_t BitDepthOf(int colourMode)
{
    switch (colourMode) {
    case COLOUR_MODE_MONO:
        return 1;
    case COLOUR_MODE_8BIT:
        return 8;
    case COLOUR_MODE_RGB565:
        return 16;
    default:
        return 24;
    }
}

// Full-scale channels reach 255; 8c and 4c alone would stop at 248 and 252.
uint32_t ExpandRgb565(uint16_t v)
{
    const int red = v >> 11, green = (v >> 5) & 0x3F, blue = v & 0x1F;
    return Rgb(red == 31 ? 255 : red * 8, green == 63 ? 255 : green * 4, blue == 31 ? 255 : blue * 8);
}

uint16_t U16At(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }

// The first frame's size of a 24-bit graphic, which the decoder does not
// take: the details still show it, straight from the checked data.
bool FirstFrameSize(const QByteArray &data, uint64_t dataOffset, const graphic_table_t &entry, QSize &size)
{
    if (!entry.animated()) {
        size = QSize(entry.width(), entry.height());
        return true;
    }
    const uint64_t table = entry.data_pointer();
    if (table < dataOffset)
        return false;
    const uint64_t at = table - dataOffset;
    const uint64_t needed = animation_header_t::Size + frame_qkt52xx_t::Size;
    if (at > uint64_t(data.size()) || needed > uint64_t(data.size()) - at)
        return false;
    const uint8_t *head = reinterpret_cast<const uint8_t *>(data.constData()) + at;
    if (U16At(head + 4) == 0)
        return false;
    frame_qkt52xx_t first;
    std::memcpy(first.bytes.data(), head + animation_header_t::Size, frame_qkt52xx_t::Size);
    if (first.colour_mode() != entry.colour_mode())
        return false;
    size = QSize(first.width(), first.height());
    return true;
}

// What the decoder leaves open: every frame in the graphic's colour mode,
// with a size and a bitmap.
bool FramesHoldUp(const graphic_qkt52xx_t &g, int colourMode)
{
    if (g.frames.empty() || g.bitmaps.size() != g.frames.size())
        return false;
    return std::all_of(g.frames.begin(), g.frames.end(), [colourMode](const frame_qkt52xx_t &f) {
        return f.colour_mode() == colourMode && f.width() > 0 && f.height() > 0;
    });
}

const palette_16bit_t *FramePalette(const graphic_qkt52xx_t &g, const frame_qkt52xx_t &frame)
{
    const uint64_t number = frame.palette_pointer();
    if (number == 0)
        return g.palettes.empty() ? nullptr : &g.palettes.front();
    return number <= g.palettes.size() ? &g.palettes[size_t(number - 1)] : nullptr;
}

// Frame 0 at its own size; the bitmap's length is checked against the size
// before a pixel is read.
bool DrawFirstFrame(const graphic_qkt52xx_t &g, int colourMode, TVyiPicture &out)
{
    const frame_qkt52xx_t &frame = g.frames.front();
    const byte_v_t &bits = g.bitmaps.front();
    const int w = frame.width(), h = frame.height();
    const uint64_t pixels = uint64_t(w) * uint64_t(h);
    const palette_16bit_t *palette = nullptr;
    switch (colourMode) {
    case COLOUR_MODE_MONO:
        if (bits.size() < uint64_t((h + 7) / 8) * uint64_t(w))
            return false;
        break;
    case COLOUR_MODE_8BIT:
        palette = FramePalette(g, frame);
        if (!palette || bits.size() < pixels)
            return false;
        break;
    case COLOUR_MODE_RGB565:
        if (bits.size() < pixels * 2)
            return false;
        break;
    default:
        return false;
    }

    TVyiPicture image;
    image.Width = w;
    image.Height = h;
    image.Pixels.resize(size_t(pixels));
    uint32_t colours[256];
    if (palette)
        for (int i = 0; i < 256; ++i)
            colours[i] = ExpandRgb565(palette->colour(i));
    const uint8_t *source = bits.data();
    for (int y = 0; y < h; ++y) {
        uint32_t *line = image.Pixels.data() + size_t(y) * size_t(w);
        if (colourMode == COLOUR_MODE_MONO) {
            // Page form: eight rows to a byte, bit 0 the page's top row.
            const uint8_t *page = source + size_t(y / 8) * size_t(w);
            const uint8_t bit = uint8_t(1u << (y % 8));
            for (int x = 0; x < w; ++x)
                line[x] = (page[x] & bit) ? Ink : Paper;
        } else if (colourMode == COLOUR_MODE_8BIT) {
            const uint8_t *row = source + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x)
                line[x] = colours[row[x]];
        } else {
            const uint8_t *row = source + size_t(y) * size_t(w) * 2;
            for (int x = 0; x < w; ++x)
                line[x] = ExpandRgb565(U16At(row + 2 * x));
        }
    }
    out = std::move(image);
    return true;
}

// The picture at w x h: each output pixel averages the part of the source
// it covers (area sampling), which keeps thin lines of a shrunk picture as
// shades instead of dropping them; a grown picture repeats its pixels.
TVyiPicture Scaled(const TVyiPicture &source, int w, int h)
{
    TVyiPicture out;
    out.Width = w;
    out.Height = h;
    out.Pixels.resize(size_t(w) * size_t(h));
    const int sw = source.Width, sh = source.Height;
    if (w >= sw && h >= sh) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out.Pixels[size_t(y) * size_t(w) + size_t(x)] =
                    source.At(int(int64_t(x) * sw / w), int(int64_t(y) * sh / h));
        return out;
    }
    // Spans in units of 1 / (w * h) source pixel: exact integer weights.
    std::vector<uint64_t> sums(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        const int64_t top = int64_t(y) * sh, bottom = int64_t(y + 1) * sh; // in units of 1/h rows
        uint64_t rowWeight = 0;
        for (int64_t sy = top / h; sy * h < bottom && sy < sh; ++sy) {
            const int64_t from = std::max(top, sy * h), to = std::min(bottom, (sy + 1) * h);
            const uint64_t wy = uint64_t(to - from);
            rowWeight += wy;
            const uint32_t *line = source.Pixels.data() + size_t(sy) * size_t(sw);
            for (int x = 0; x < w; ++x) {
                const int64_t left = int64_t(x) * sw, right = int64_t(x + 1) * sw; // in units of 1/w columns
                uint64_t r = 0, g = 0, b = 0;
                for (int64_t sx = left / w; sx * w < right && sx < sw; ++sx) {
                    const uint64_t wx = uint64_t(std::min(right, (sx + 1) * w) - std::max(left, sx * w));
                    const uint32_t p = line[sx];
                    r += wx * ((p >> 16) & 0xFF);
                    g += wx * ((p >> 8) & 0xFF);
                    b += wx * (p & 0xFF);
                }
                sums[size_t(x) * 3] += wy * r;
                sums[size_t(x) * 3 + 1] += wy * g;
                sums[size_t(x) * 3 + 2] += wy * b;
            }
        }
        for (int x = 0; x < w; ++x) {
            const uint64_t total = rowWeight * uint64_t(sw), half = total / 2;
            out.Pixels[size_t(y) * size_t(w) + size_t(x)] =
                Rgb(int((sums[size_t(x) * 3] + half) / total), int((sums[size_t(x) * 3 + 1] + half) / total),
                    int((sums[size_t(x) * 3 + 2] + half) / total));
        }
    }
    return out;
}

bool FitIntoBox(TVyiPicture drawn, QSize box, TVyiPicture &picture)
{
    const QSize size = FitVyiPicture(QSize(drawn.Width, drawn.Height), box);
    if (size.isEmpty())
        return false;
    picture = size == QSize(drawn.Width, drawn.Height) ? std::move(drawn) : Scaled(drawn, size.width(), size.height());
    return true;
}

bool Render(const QString &path, TVyiInfo &info, TVyiPicture *picture, QSize box)
{
    image_file_header_t header;
    QByteArray data;
    if (!ReadImageFile(path, IMAGE_FILE_CONTENTS_GRAPHIC, header, data, true))
        return false;
    if (uint64_t(data.size()) < graphic_table_t::Size)
        return false;
    graphic_table_t entry;
    std::memcpy(entry.bytes.data(), data.constData(), graphic_table_t::Size);

    TVyiInfo found;
    found.Title = EntryTitle(data);
    // No data: the SD-card form of a graphic kept elsewhere shows a blank screen.
    if (entry.data_pointer() == 0) {
        found.Width = BlankWidth;
        found.Height = BlankHeight;
        found.BitDepth = 1;
        info = found;
        if (!picture)
            return true;
        // White at any size: no need to draw it large first.
        const QSize size = FitVyiPicture(QSize(BlankWidth, BlankHeight), box);
        picture->Width = size.width();
        picture->Height = size.height();
        picture->Pixels.assign(size_t(size.width()) * size_t(size.height()), Paper);
        return true;
    }

    const int colourMode = entry.colour_mode();
    found.BitDepth = BitDepthOf(colourMode);
    if (colourMode == COLOUR_MODE_24BIT) {
        QSize size;
        if (!FirstFrameSize(data, header.data_offset(), entry, size) || size.isEmpty())
            return false;
        found.Width = uint32_t(size.width());
        found.Height = uint32_t(size.height());
        info = found;
        return picture == nullptr;
    }

    graphic_qkt52xx_t g;
    if (!DecodeImageFile(data, header, g))
        return false;
    data = QByteArray();
    if (!FramesHoldUp(g, colourMode))
        return false;
    const frame_qkt52xx_t &first = g.frames.front();
    found.Width = first.width();
    found.Height = first.height();
    info = found;
    if (!picture)
        return true;
    if (!importlimits::PictureSizeAllowed(first.width(), first.height()))
        return false;
    TVyiPicture drawn;
    return DrawFirstFrame(g, colourMode, drawn) && FitIntoBox(std::move(drawn), box, *picture);
}

} // namespace

QSize FitVyiPicture(QSize picture, QSize box)
{
    if (picture.isEmpty() || box.isEmpty())
        return QSize();
    const double byWidth = double(box.width()) / picture.width();
    const double byHeight = double(box.height()) / picture.height();
    const double scale = byWidth < byHeight ? byWidth : byHeight;
    // Truncated as the old renderer did, but a hair-thin picture keeps a row.
    return QSize(std::max(1, int(picture.width() * scale)), std::max(1, int(picture.height() * scale)));
}

bool RenderVyiImage(const QString &path, TVyiInfo &info, TVyiPicture *picture, QSize box)
{
    if (picture && (box.width() < 1 || box.height() < 1 || box.width() > MaxVyiBox || box.height() > MaxVyiBox))
        return false;
    // Nothing from a hostile file may end the process: a failure anywhere
    // below is a refusal.
    try {
        return Render(path, info, picture, box);
    } catch (...) {
        return false;
    }
}
