// Preview pages and the small queries of the font page and the conversion
// dialog.
#include "fonts/engine/FontConvert.h"

#include "foundation/UserInteraction.h"
#include "project/CheckedAccess.h"
#include "project/EEProm.h"

// Unknown modes give an empty string; note that smooth maps to "AA3" and hinted to "AA2".
QString GetAntiAliasModeName(int32_t mode)
{
    switch (mode) {
    case AA_MODE_MONO:
        return QStringLiteral("AA1");
    case AA_MODE_SMOOTH:
        return QStringLiteral("AA3");
    case AA_MODE_HINTED:
        return QStringLiteral("AA2");
    default:
        return QString();
    }
}

// ------------------------------------------------------------ preview pages

void TFontConvert::GetPageRange(const unifont_t &font, int32_t width, int32_t height, uint16_t &first,
                                uint16_t &last)
{
    const font_table_t &h = font.header;
    // Symbol fonts are laid out with no horizontal or vertical spacing between characters.
    const bool symbol = h.properties() & FONT_SYMBOL;
    const int64_t hs = symbol ? 0 : h.horz_spacing();
    const int64_t vs = symbol ? 0 : h.vert_spacing();
    const int64_t lineHeight = h.height();

    // A start code outside the font's first..last range falls back to the font's first character.
    uint16_t start = first;
    if (start < h.first_char() || start > h.last_char())
        start = h.first_char();
    first = 0;
    last = 0;
    // When the start code has no character, the next existing one begins the page; if there is
    // none, first and last both stay 0.
    int index = TEEProm::GetCharIndex(font, start);
    if (index < 0)
        index = TEEProm::GetNextCharIndex(font, start);
    if (index < 0)
        return;

    int64_t x = 0, y = 0;
    // Characters are laid out left to right. One that does not fit strictly inside width starts a
    // new line, and the page ends once that line's bottom would reach height. Example: width 20,
    // widths 8, spacing 2: x goes 0, 10, 20; the third character wraps and x becomes 10.
    for (size_t i = size_t(index); i < font.chars.size(); ++i) {
        const int64_t w = font.chars[i].width;
        if (x + w < width) {
            x += w + hs;
        } else {
            y += lineHeight + vs;
            x = w + hs;
            if (y + lineHeight >= height) {
                first = start;
                // If the previous code is below first, the wrapping character was the page's
                // first, so the page holds only first.
                if (i == 0 || font.chars[i - 1].code < first)
                    last = first;
                else
                    last = font.chars[i - 1].code;
                return;
            }
        }
        KeepUserInterfaceAlive();
    }
    // Everything fit on the page, so the page runs to the font's last character.
    if (first == 0) {
        first = start;
        last = h.last_char();
    }
}

std::vector<TCharsFromTo> TFontConvert::GetCharRanges(int32_t n, int32_t width, int32_t height)
{
    const unifont_t &font = FontAt(n);
    // Codes and widths only: the pages stay as they were measured even when
    // the font changes while the user interface is kept alive.
    unifont_t copy;
    CopyFontCodes(copy, font);
    const uint16_t lastChar = copy.header.last_char();

    std::vector<TCharsFromTo> pages;
    uint16_t from = copy.header.first_char();
    uint16_t to = 0;
    for (;;) {
        GetPageRange(copy, width, height, from, to);
        // A zero bound means GetPageRange found no character to start a page.
        if (from == 0 || to == 0)
            break;
        pages.push_back({from, to});
        if (to >= lastChar)
            break;
        // A page of a single code (to == from) moves on by one code, so the loop always advances.
        // Example: 65..65 leads to 66.
        const uint32_t next = to > from ? uint32_t(to) : uint32_t(to) + 1;
        if (next > lastChar)
            break;
        from = uint16_t(next);
        to = 0;
    }
    return pages;
}

// ------------------------------------------------------------ queries

int32_t TFontConvert::GetCharCount(int32_t n) const
{
    // An invalid font index counts as zero characters.
    return IsValidFont(n) ? int32_t(FFonts[size_t(n)].chars.size()) : 0;
}

bool TFontConvert::IsUnicode(int32_t n) const
{
    return IsValidFont(n) && (FFonts[size_t(n)].header.properties() & FONT_UNICODE_FILTERS);
}

// Returns true only when code exists in the current font. Otherwise code moves to the next
// existing code (or the last char when there is none), or, with previous, to the code before that
// one, and the result is false.
bool TFontConvert::SnapToExistingChar(uint16_t &code, bool previous) const
{
    if (!IsValidFont(FCurrFontIndex))
        return false;
    const unifont_t &font = FFonts[size_t(FCurrFontIndex)];
    if (TEEProm::GetCharIndex(font, code) >= 0)
        return true;
    uint16_t candidate = TEEProm::GetNextCharCode(font, code);
    if (candidate == 0)
        candidate = font.header.last_char();
    if (previous && candidate > font.header.first_char()) {
        const int index = TEEProm::GetCharIndex(font, candidate);
        // index > 0 keeps index - 1 inside the list.
        if (index > 0 && size_t(index) <= font.chars.size())
            candidate = font.chars[size_t(index - 1)].code;
    }
    if (candidate != 0)
        code = candidate;
    return false;
}

// Builds a sample of up to three inked characters, starting at 'A' (0x41) when the font's range
// holds it.
QString TFontConvert::GetCharString(int32_t n)
{
    uint16_t first = 0, last = 0;
    if (!GetCharRange(n, first, last))
        return QString();
    const unifont_t &font = FFonts[size_t(n)];
    const int32_t height = font.header.height();
    const int32_t bpp = GetBitsPerPixelOf(font);
    const auto valid = [&](int index) { return index >= 0 && size_t(index) < font.chars.size(); };

    uint16_t start = 0x41;
    if (start < first || start > last)
        start = first;
    int index = TEEProm::GetCharIndex(font, start);
    if (index < 0)
        index = TEEProm::GetNextCharIndex(font, start);
    // With at most three characters left from start, the sample starts over at the first
    // character. Example: 10 characters with 'A' at index 7 gives 10 <= 10.
    if (valid(index) && font.chars.size() <= size_t(index) + 3)
        start = first;
    index = TEEProm::GetCharIndex(font, start);
    if (index < 0)
        index = TEEProm::GetNextCharIndex(font, first);

    QString text;
    while (text.size() < 3 && valid(index)) {
        const unichar_data_t &ch = font.chars[size_t(index)];
        int32_t left, right, top, bottom, width;
        // Characters without ink are skipped, so the sample may be shorter than three.
        if (GetCharInkBox(&ch, left, right, top, bottom, width, height, bpp, false))
            text.append(QChar(ch.code));
        const int next = TEEProm::GetNextCharIndex(font, ch.code);
        // A list whose codes do not follow its positions must not loop.
        if (next <= index)
            break;
        index = next;
    }
    return text;
}
