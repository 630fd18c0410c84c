// The C-source export of a font for the controller firmware: the pixel
// bytes as byte arrays, a character table for a proportional font, and a
// disabled font-table entry to copy into the firmware's sources.
#include "fonts/file/FontFile.h"

#include "fonts/engine/FontConvert.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Prefix for every generated array, per-character array and table reference, so all of them stay
// consistent.
const char *const SymbolName = "ROM_Font";

void AppendF(QByteArray &out, const char *format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the full length it wanted, even when it truncated to 255 characters, so
    // the append is clamped to the buffer minus its terminator; zero or an error appends nothing.
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length > 0)
        out.append(buffer, std::min<int>(length, int(sizeof buffer) - 1));
}

// A comment that can neither end in a line continuation nor carry a raw
// control byte into the source.
QByteArray CharComment(uint16_t code)
{
    // Only the low byte is shown, so code 0x141 is commented as "A"; a trailing backslash would
    // splice the next source line into the comment, and control bytes become U+ notation.
    const uint8_t low = uint8_t(code & 0xFF);
    QByteArray out;
    if (low == 92)
        return QByteArrayLiteral("// backslash");
    if (low < 32 || low == 127) {
        AppendF(out, "// U+%04X", unsigned(code));
        return out;
    }
    out = "// ";
    out.append(char(low));
    return out;
}

// The font name as the contents of a C string literal.
QByteArray EscapedName(const QByteArray &name)
{
    QByteArray out;
    for (char c : name) {
        const uint8_t u = uint8_t(c);
        if (c == '"' || c == '\\') {
            out.append('\\');
            out.append(c);
        } else if (u < 32 || u == 127) {
            // Three-digit octal, so a following digit in the name cannot extend the escape; a tab
            // becomes \011.
            AppendF(out, "\\%03o", unsigned(u));
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace

QByteArray BuildFontCSource(const unifont_t &font)
{
    // Empty fonts yield nothing; the table entry below also reads front() and back(), which need a
    // character.
    if (font.chars.empty())
        return QByteArray();
    const bool proportional = font.header.properties() & FONT_PROPORTIONAL;
    const int64_t n = int64_t(font.chars.size());
    const int64_t bpp = TFontConvert::GetBitsPerPixelOf(font);
    const int64_t height = font.header.height();

    QByteArray out;
    out += "#include \"flash.h\"\r\n\r\n";
    if (!proportional)
        AppendF(out, "const byte %s[] = \r\n{\r\n", SymbolName);

    for (int64_t k = 0; k < n; ++k) {
        const unichar_data_t &ch = font.chars[size_t(k)];
        const QByteArray comment = CharComment(ch.code);
        if (proportional)
            AppendF(out, "static const byte %s_%02d[] = \t%s\r\n{\r\n\t", SymbolName, int(k), comment.constData());
        else
            out += "\t";
        // Each row is padded to whole bytes: width 10 at 1 bit per pixel gives 2 bytes per row,
        // times height 16 gives 32; shorter data is padded with zeros.
        const int64_t count = height * ((int64_t(ch.width) * bpp + 7) / 8);
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t value = i < int64_t(ch.data.size()) ? ch.data[size_t(i)] : 0;
            AppendF(out, "0x%02X", unsigned(value));
            const bool lastByte = i == count - 1;
            // Every byte is followed by a comma except the final byte of a proportional
            // character's array or of a fixed font's last character; a line break follows every
            // sixteenth byte unless it is the last.
            if (!lastByte || (!proportional && k != n - 1)) {
                out += ", ";
                if (i % 16 == 15 && !lastByte)
                    out += "\r\n\t";
            } else {
                out += "  ";
            }
        }
        if (proportional) {
            out += "\r\n};\r\n";
        } else {
            // A fixed font writes one row per character inside the single array, so the
            // character's comment trails its bytes.
            out += comment;
            out += "\r\n";
        }
    }

    if (!proportional) {
        out += "};\r\n\r\n";
    } else {
        AppendF(out, "\r\n\r\nconst character_data_t %s[] = \r\n{\r\n", SymbolName);
        for (int64_t k = 0; k < n; ++k) {
            const unichar_data_t &ch = font.chars[size_t(k)];
            char pointer[64];
            // %02d pads only to two digits, so index 100 names ROM_Font_100, matching the array
            // name written above.
            std::snprintf(pointer, sizeof pointer, "(__packed byte *) %s_%02d", SymbolName, int(k));
            AppendF(out, "\t{ %3d, %3d, %s }", int(ch.code), int(ch.width), pointer);
            if (k != n - 1)
                out += ",";
            out += "\r\n";
        }
        out += "};\r\n\r\n";
    }

    // The block is disabled so it does not compile here; it is a template for the firmware's font
    // table.
    out += "#if 0\r\n";
    if (proportional)
        AppendF(out, "extern const character_data_t %s[];\t\t// include this line in flash.c\r\n\r\n", SymbolName);
    else
        AppendF(out, "extern const byte %s[];\t\t// include this line in flash.c\r\n\r\n", SymbolName);
    out += "const font_table_t rom_fonts[] = \r\n";
    out += "{\r\n";
    out += "\t// --- copy this part into flash.c ---\r\n";
    out += "\t{\r\n";
    out += "\t\t\"";
    out += EscapedName(font.header.font_name());
    out += "\",\t// char font_name[]\r\n";
    out += "\t\t0xFFFF,\t\t\t\t// word font_number\r\n";
    AppendF(out, "\t\t(byte *) %s,\r\n", SymbolName);
    AppendF(out, "\t\t%d,\t\t\t\t\t// word no_of_chars\r\n", int(n));
    // First and last codes come from the ends of the list rather than from the header, so they
    // match the exported characters.
    AppendF(out, "\t\t%d,\t\t\t\t\t// word first_char\r\n", int(font.chars.front().code));
    AppendF(out, "\t\t%d,\t\t\t\t\t// word last_char\r\n", int(font.chars.back().code));
    AppendF(out, "\t\t%d,\t\t\t\t\t// word width\r\n", int(font.header.width()));
    AppendF(out, "\t\t%d,\t\t\t\t\t// word height\r\n", int(font.header.height()));
    AppendF(out, "\t\t0x%02X,\t\t\t// dword properties\r\n", unsigned(font.header.properties()));
    AppendF(out, "\t\t%d,\t\t\t\t\t\t// word horz_spacing\r\n", int(font.header.horz_spacing()));
    AppendF(out, "\t\t%d,\t\t\t\t\t\t// word vert_spacing\r\n", int(font.header.vert_spacing()));
    out += "\t\tNULL\t\t\t\t\t// byte *extras\r\n";
    out += "\t}\r\n";
    out += "\t// --- end of copying ---\r\n";
    out += "};\r\n";
    out += "#endif\r\n";
    return out;
}
