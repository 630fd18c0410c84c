// Makes the glyph table of the firmware's built-in font from DejaVu Sans
// Mono: every glyph rendered in monochrome, its ink fitted into the width
// the font gives its code and set on one baseline in a 21-row cell, written
// as a C++ source (1-bit rows, most significant bit first).
//
// Run by hand after changing the widths or the fitting rule:
//   build/tools/MakeBuiltinFont simulator_plugin/display/BuiltinFontData.cpp
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kFirst = 32, kCount = 97, kRows = 21, kPixelSize = 16;
// Widths of codes 32..128 in pixels.
constexpr uint8_t kWidths[kCount] = {
    4,  2,  6,  11, 10, 12, 11, 2,  6,  6,  10, 8,  2,  6,  2,  9,  9,  8,  9,  9,  10, 9,  9,  10, 9,
    9,  2,  2,  10, 10, 10, 9,  12, 10, 10, 10, 10, 11, 11, 10, 10, 8,  10, 11, 11, 10, 10, 10, 10, 10,
    10, 10, 10, 10, 10, 12, 10, 10, 11, 6,  9,  6,  10, 13, 5,  10, 10, 10, 10, 10, 10, 10, 10, 9,  9,
    10, 9,  10, 10, 10, 10, 10, 10, 10, 9,  10, 10, 10, 10, 10, 10, 6,  2,  6,  8,  6,  11};

std::string FindFace()
{
    std::string path;
    if (!FcInit())
        return path;
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>("DejaVu Sans Mono:style=Book"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcPattern *match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8 *file = nullptr;
        FcChar8 *family = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch
            && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch
            && std::string(reinterpret_cast<const char *>(family)) == "DejaVu Sans Mono")
            path = reinterpret_cast<const char *>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

// One glyph's ink as a bit matrix of the cell's rows.
struct TInk {
    int left = 0, width = 0; // ink columns in the rendered bitmap
    std::vector<std::vector<bool>> rows = std::vector<std::vector<bool>>(kRows);
};

bool Render(FT_Face face, uint32_t code, int baseline, TInk &ink)
{
    // Code 127 shows the face's missing-glyph box (glyph index 0).
    const FT_UInt index = code == 127 ? 0 : FT_Get_Char_Index(face, code);
    if (code != 127 && index == 0)
        return false;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
        return false;
    const FT_Bitmap &bitmap = face->glyph->bitmap;
    int minX = int(bitmap.width), maxX = -1;
    std::vector<std::vector<bool>> full(kRows, std::vector<bool>(bitmap.width, false));
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        const int row = baseline - face->glyph->bitmap_top + int(y);
        for (unsigned x = 0; x < bitmap.width; ++x) {
            const bool set = (bitmap.buffer[y * unsigned(bitmap.pitch) + x / 8] >> (7 - x % 8)) & 1;
            if (!set)
                continue;
            if (row < 0 || row >= kRows)
                continue;
            full[size_t(row)][x] = true;
            minX = std::min(minX, int(x));
            maxX = std::max(maxX, int(x));
        }
    }
    ink.left = maxX < 0 ? 0 : minX;
    ink.width = maxX < 0 ? 0 : maxX - minX + 1;
    for (int r = 0; r < kRows; ++r) {
        ink.rows[size_t(r)].assign(size_t(ink.width), false);
        for (int x = 0; x < ink.width; ++x)
            ink.rows[size_t(r)][size_t(x)] = full[size_t(r)][size_t(ink.left + x)];
    }
    return true;
}

// The ink fitted into `width` columns: squeezed when wider (every source
// column lands in one target column), centred when narrower.
std::vector<uint8_t> Fit(const TInk &ink, int width)
{
    const int bytes = (width + 7) / 8;
    std::vector<uint8_t> out(size_t(bytes * kRows), 0);
    for (int r = 0; r < kRows; ++r) {
        for (int x = 0; x < ink.width; ++x) {
            if (!ink.rows[size_t(r)][size_t(x)])
                continue;
            const int target = ink.width > width ? x * width / ink.width : (width - ink.width) / 2 + x;
            out[size_t(r * bytes + target / 8)] |= uint8_t(0x80 >> (target % 8));
        }
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeBuiltinFont <output.cpp>\n");
        return 2;
    }
    const std::string face = FindFace();
    if (face.empty()) {
        std::fprintf(stderr, "DejaVu Sans Mono not found (install fonts-dejavu-core)\n");
        return 1;
    }
    FT_Library library;
    FT_Face ftFace;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, face.c_str(), 0, &ftFace) != 0
        || FT_Set_Pixel_Sizes(ftFace, 0, kPixelSize) != 0) {
        std::fprintf(stderr, "cannot load %s\n", face.c_str());
        return 1;
    }
    // The baseline: the face's ascender, so that descenders keep their rows.
    const int baseline = int((ftFace->size->metrics.ascender + 63) / 64);

    std::string text;
    text += "// Glyphs of the firmware's built-in font \"Vyla Mono 16pt\": 97 characters\n"
            "// (codes 32..128), 21 rows each, 1 bit per pixel, rows of ceil(width / 8)\n"
            "// bytes, most significant bit first, one glyph after the other.\n"
            "//\n"
            "// Generated by simulator_plugin/tools/MakeBuiltinFont.cpp from DejaVu Sans\n"
            "// Mono (fonts-dejavu-core; licence in DejaVuFonts-LICENSE.txt beside this\n"
            "// file), rendered with FreeType in monochrome at 16 pixels, each glyph's\n"
            "// ink fitted into its width and set on one baseline; U+20AC for code 128,\n"
            "// the face's missing-glyph box for 127. Do not edit: regenerate with\n"
            "//   build/tools/MakeBuiltinFont simulator_plugin/display/BuiltinFontData.cpp\n"
            "#include \"simulator_plugin/display/BuiltinFont.h\"\n\nnamespace simfw {\n\n";
    text += "const uint8_t kBuiltinFontWidths[kBuiltinFontCount] = {";
    for (int i = 0; i < kCount; ++i)
        text += (i % 20 == 0 ? "\n    " : " ") + std::to_string(kWidths[i]) + (i + 1 < kCount ? "," : "");
    text += "};\n\nconst uint8_t kBuiltinFontGlyphs[kBuiltinFontGlyphBytes] = {\n";
    size_t total = 0;
    for (int i = 0; i < kCount; ++i) {
        const uint32_t code = i + kFirst == 128 ? 0x20AC : uint32_t(i + kFirst);
        TInk ink;
        if (!Render(ftFace, code, baseline, ink)) {
            std::fprintf(stderr, "no glyph for U+%04X\n", code);
            return 1;
        }
        const std::vector<uint8_t> rows = Fit(ink, kWidths[i]);
        char line[64];
        std::snprintf(line, sizeof line, "    // %d\n    ", i + kFirst);
        text += line;
        for (size_t b = 0; b < rows.size(); ++b) {
            std::snprintf(line, sizeof line, "0x%02X,%s", rows[b], (b + 1) % 16 == 0 ? "\n    " : " ");
            text += line;
        }
        while (!text.empty() && (text.back() == ' '))
            text.pop_back();
        if (text.back() != '\n')
            text += "\n";
        total += rows.size();
    }
    text += "};\n\n} // namespace simfw\n";
    FT_Done_Face(ftFace);
    FT_Done_FreeType(library);
    if (total != 3612) {
        std::fprintf(stderr, "glyph table holds %zu bytes, expected 3612\n", total);
        return 1;
    }

    // A temporary name first, so that a failed run leaves the old file.
    const std::string target = argv[1];
    const std::string temporary = target + ".tmp";
    FILE *file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        std::perror(temporary.c_str());
        return 1;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::perror(target.c_str());
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
