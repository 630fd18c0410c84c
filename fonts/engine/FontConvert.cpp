/*
 * Edits the project's font list in place: header fields such as name, code page, spacing and the
 * symbol and proportional flags, the cell size, and the first and last character of contiguous
 * fonts. New or replaced characters are restored from a parallel backup list indexed like the
 * fonts. Many operations call SelectFont and then work through the current-font helpers, so they
 * leave font n selected; SetProportional restores the earlier selection. Each pixel row takes
 * (width * bits-per-pixel + 7) / 8 bytes, and resizing keeps every character's data equal to that
 * many bytes times the header height. Long per-character loops call KeepUserInterfaceAlive after
 * each step.
 */
#include "fonts/engine/FontConvert.h"

#include "fonts/filters/CharFilterTables.h"
#include "foundation/Characters.h"
#include "foundation/Error.h"
#include "foundation/UserInteraction.h"
#include "graphics/draw/Draw.h"
#include "project/CheckedAccess.h"
#include "project/EEProm.h"

#include <stdexcept>

namespace {

// The spacing setters ignore values outside 0..15.
constexpr int32_t MaxSpacing = 15;
constexpr int32_t MaxField16 = 0xFFFF;

// Rejects anything a 16-bit header field cannot hold; 70000 raises an error naming the field and
// "not 70000".
void CheckField16(int32_t value, const char *origin, const char *what)
{
    if (value < 0 || value > MaxField16)
        ThrowError(QString::fromLatin1(origin), QStringLiteral("the %1 must lie between 0 and 65535, not %2")
                                                    .arg(QString::fromLatin1(what))
                                                    .arg(value));
}

} // namespace

// Both tables start as CharTableSize zeros; the leading and trailing blank tables are taken from
// the draw object.
TFontConvert::TFontConvert(std::vector<unifont_t> &fonts, std::vector<unifont_t> &backup, TDraw &draw)
    : GlyphTable(CharTableSize, 0), FilterTable(CharTableSize, 0), FFonts(fonts), FBackup(backup), FDraw(draw)
{
    FLeadingTable = draw.MsbBlanks;
    FTrailingTable = draw.LsbBlanks;
}

TFontConvert::TFontConvert(TEEProm &project, std::vector<unifont_t> &backup, TDraw &draw)
    : TFontConvert(project.fonts, backup, draw)
{
}

TFontConvert::~TFontConvert() = default;

unifont_t &TFontConvert::FontAt(int32_t n) { return At(FFonts, n); }
const unifont_t &TFontConvert::FontAt(int32_t n) const { return At(FFonts, n); }

// ------------------------------------------------------------ current font

void TFontConvert::SelectFont(int32_t n)
{
    // An invalid index is ignored and the current font stays as it was.
    if (IsValidFont(n))
        FCurrFontIndex = n;
}

// Reports -1 when the stored index no longer names a font, e.g. after the list shrank.
int32_t TFontConvert::GetCurrFontIndex() const { return IsValidFont(FCurrFontIndex) ? FCurrFontIndex : -1; }

bool TFontConvert::IsValidFont(int32_t n) const { return n >= 0 && size_t(n) < FFonts.size(); }

unifont_t *TFontConvert::GetFont(int32_t n) { return IsValidFont(n) ? &FFonts[size_t(n)] : nullptr; }

// ------------------------------------------------------- blank characters

unichar_data_t TFontConvert::MakeBlankChar(uint16_t code, int32_t width, int32_t height, int32_t bitsPerPixel)
{
    unichar_data_t ch;
    ch.code = code;
    ch.width = uint16_t(width);
    // Width 5 at 2 bits per pixel gives (10 + 7) / 8 = 2 bytes per row; height 8 then gives 16
    // zero bytes. The 64-bit product cannot overflow, and a negative result is clamped to 0.
    const int64_t rowBytes = (int64_t(bitsPerPixel) * width + 7) / 8;
    ch.data.assign(size_t(std::max<int64_t>(0, int64_t(height) * rowBytes)), 0);
    return ch;
}

unichar_data_t TFontConvert::MakeBlankCharFor(const unifont_t &font, uint16_t code)
{
    return MakeBlankChar(code, font.header.width(), font.header.height(), GetBitsPerPixelOf(font));
}

// -------------------------------------------------------- header accessors

bool TFontConvert::GetCharRange(int32_t n, uint16_t &first, uint16_t &last) const
{
    first = 0;
    last = 0;
    if (!IsValidFont(n))
        return false;
    const font_table_t &h = FFonts[size_t(n)].header;
    first = h.first_char();
    last = h.last_char();
    return true;
}

bool TFontConvert::GetCurrCharRange(uint16_t &first, uint16_t &last) const
{
    return GetCharRange(FCurrFontIndex, first, last);
}

uint16_t TFontConvert::GetCodePage(int32_t n) const
{
    if (!IsValidFont(n))
        return 0;
    // The code page is the top 16 bits of properties: 0x12340031 gives 0x1234. SetCodePage keeps
    // the low 16 bits.
    return uint16_t(FFonts[size_t(n)].header.properties() >> 16);
}

void TFontConvert::SetCodePage(int32_t n, uint16_t codePage)
{
    if (!IsValidFont(n))
        return;
    font_table_t &h = FFonts[size_t(n)].header;
    h.set_properties((h.properties() & 0xFFFFu) | (uint32_t(codePage) << 16));
}

uint16_t TFontConvert::GetHeightOf(const unifont_t &font) { return font.header.height(); }
uint16_t TFontConvert::GetHeight(int32_t n) const { return FontAt(n).header.height(); }
uint16_t TFontConvert::GetWidthOf(const unifont_t &font) { return font.header.width(); }
uint16_t TFontConvert::GetWidth(int32_t n) const { return FontAt(n).header.width(); }

QString TFontConvert::GetFontName(int32_t n) const
{
    if (!IsValidFont(n))
        return QString();
    // At most the 32 bytes of the field: a name from a file may fill it.
    return CodePageToUnicode(FFonts[size_t(n)].header.font_name(), 0);
}

bool TFontConvert::SetFontName(int32_t n, const QString &name)
{
    if (!IsValidFont(n))
        return false;
    // An unchanged name returns false; true means the field was rewritten.
    if (name == GetFontName(n))
        return false;
    const QByteArray ansi = UnicodeToCodePage(name, 0);
    uint8_t *field = FFonts[size_t(n)].header.bytes.data();
    constexpr int FieldSize = 32;
    // An empty conversion zeroes only the first byte; otherwise the 32-byte field is copied and
    // zero-padded. The last byte is always zeroed, so a 40-byte name keeps 31 bytes.
    if (ansi.isEmpty()) {
        field[0] = 0;
    } else {
        for (int i = 0; i < FieldSize; ++i)
            field[i] = i < ansi.size() ? uint8_t(ansi[i]) : 0;
    }
    field[FieldSize - 1] = 0;
    return true;
}

bool TFontConvert::IsProportional(int32_t n) const { return FontAt(n).header.properties() & FONT_PROPORTIONAL; }
bool TFontConvert::IsCurrProportional() const { return IsProportional(FCurrFontIndex); }
bool TFontConvert::IsSymbol(int32_t n) const { return FontAt(n).header.properties() & FONT_SYMBOL; }

void TFontConvert::SetSymbol(int32_t n, bool symbol)
{
    font_table_t &h = FontAt(n).header;
    h.set_properties(symbol ? (h.properties() | FONT_SYMBOL) : (h.properties() & ~uint32_t(FONT_SYMBOL)));
}

bool TFontConvert::GetSpacing(int32_t n, bool &symbol, int32_t &horizontal, int32_t &vertical) const
{
    symbol = false;
    horizontal = 0;
    vertical = 0;
    if (!IsValidFont(n))
        return false;
    const font_table_t &h = FFonts[size_t(n)].header;
    // A symbol font reports its spacings as 0.
    symbol = h.properties() & FONT_SYMBOL;
    if (symbol)
        return true;
    vertical = h.vert_spacing();
    horizontal = h.horz_spacing();
    return true;
}

uint16_t TFontConvert::GetHorzSpacing(int32_t n) const
{
    return IsValidFont(n) ? FFonts[size_t(n)].header.horz_spacing() : 0;
}

void TFontConvert::SetHorzSpacing(int32_t n, int32_t spacing)
{
    // Out-of-range values such as 16 or -1 are dropped silently.
    if (!IsValidFont(n) || spacing < 0 || spacing > MaxSpacing)
        return;
    FFonts[size_t(n)].header.set_horz_spacing(uint16_t(spacing));
}

uint16_t TFontConvert::GetVertSpacing(int32_t n) const
{
    return IsValidFont(n) ? FFonts[size_t(n)].header.vert_spacing() : 0;
}

void TFontConvert::SetVertSpacing(int32_t n, int32_t spacing)
{
    if (!IsValidFont(n) || spacing < 0 || spacing > MaxSpacing)
        return;
    FFonts[size_t(n)].header.set_vert_spacing(uint16_t(spacing));
}

uint16_t TFontConvert::GetCurrCharWidth(uint16_t code) const { return GetCharWidth(FCurrFontIndex, code); }

// Bits 4-5 of properties plus one give 1..4 bits per pixel; bits 01 mean 2.
int32_t TFontConvert::GetBitsPerPixelOf(const unifont_t &font) { return int32_t((font.header.properties() >> 4) & 3) + 1; }

int32_t TFontConvert::GetBitsPerPixel(int32_t n) const
{
    return IsValidFont(n) ? GetBitsPerPixelOf(FFonts[size_t(n)]) : 1;
}

// ---------------------------------------------------------------- cell size

void TFontConvert::SetHeight(int32_t n, int32_t height)
{
    // Height changes trim or pad every character's trailing rows. At width 10 and 1 bit per pixel
    // a row is 2 bytes, so going from 12 to 8 rows erases bytes 16..23.
    unifont_t &font = FontAt(n);
    // A negative height would cut bytes before the pixel data.
    CheckField16(height, "TFontConvert::SetHeight()", "height");
    const int32_t oldHeight = font.header.height();
    if (height == oldHeight)
        return;
    const int32_t bpp = GetBitsPerPixelOf(font);
    SelectFont(n);
    for (size_t i = 0; i < font.chars.size(); ++i) {
        unichar_data_t &ch = font.chars[i];
        const size_t rowBytes = (size_t(ch.width) * size_t(bpp) + 7) / 8;
        if (height < oldHeight) {
            const size_t keep = rowBytes * size_t(height);
            const size_t end = rowBytes * size_t(oldHeight);
            if (end > ch.data.size())
                ThrowSubscriptError();
            ch.data.erase(ch.data.begin() + ptrdiff_t(keep), ch.data.begin() + ptrdiff_t(end));
        } else {
            // Growing appends zeroed rows after the existing ones.
            ch.data.insert(ch.data.end(), rowBytes * size_t(height - oldHeight), 0);
        }
        KeepUserInterfaceAlive();
    }
    // Font n was selected above, so CurrFont here is that font.
    CurrFont().header.set_height(uint16_t(height));
}

void TFontConvert::SetWidth(int32_t n, int32_t width)
{
    FontAt(n);
    CheckField16(width, "TFontConvert::SetWidth()", "width");
    SelectFont(n);
    const bool wasProportional = IsProportional(n);
    if (FontAt(n).header.width() == width)
        return;
    if (FontAt(n).chars.empty()) {
        // Nothing to fit: the width is all there is to change.
        FontAt(n).header.set_width(uint16_t(width));
        return;
    }
    // A monospaced font first tries the one-pass path. If it declines, the font is made
    // proportional with automatic widths, each character in the range is fitted, and the font is
    // made monospaced again, which repacks and centres.
    if (!wasProportional && FitMonospacedWidth(n, width))
        return;
    if (!wasProportional)
        SetProportional(n, true, true);
    unifont_t &font = FontAt(n);
    const int32_t height = font.header.height();
    const int32_t bpp = GetBitsPerPixelOf(font);
    font.header.set_width(uint16_t(width));
    SelectCurrCharRange(true);
    for (int32_t i = RangeFirstIndex; i <= RangeLastIndex; ++i) {
        FitCharWidthOf(&At(FontAt(n).chars, i), width, height, bpp);
        KeepUserInterfaceAlive();
    }
    if (!wasProportional)
        SetProportional(n, false);
}

// SetWidth's steps on a monospaced font (automatic widths, fitting to the
// new cell, back to monospaced, centring) taken per character instead of one
// step over the whole font after the other: each character passes through
// the cache once, not four times. The steps read nothing of the other
// characters, so the bytes are the same; the window is kept alive as often.
// Only where no character is short of its rows, so that no step can stop
// half-way and leave the font in a state the step-wise order would not.
bool TFontConvert::FitMonospacedWidth(int32_t n, int32_t width)
{
    unifont_t &font = FontAt(n);
    const int32_t oldWidth = font.header.width();
    const int32_t height = font.header.height();
    const int32_t bpp = GetBitsPerPixelOf(font);
    // The precheck needs rows times row bytes in every character: height 8, width 5, 2 bits per
    // pixel needs 16 bytes. A character holding 15 returns false before anything is changed.
    const uint64_t rows = uint64_t(std::max(height, 0));
    for (const unichar_data_t &ch : font.chars)
        if (rows * ((uint64_t(ch.width) * uint64_t(bpp) + 7) / 8) > ch.data.size())
            return false;
    SelectFont(n);
    // The range the fitting step walks, checked as its element access does.
    SelectCurrCharRange(true);
    // A non-empty range lying outside the chars vector also declines here, before any change.
    if (RangeFirstIndex <= RangeLastIndex && (RangeFirstIndex < 0 || size_t(RangeLastIndex) >= font.chars.size()))
        return false;
    // The proportional flag is set for the duration, as the step-wise path would set it.
    font.header.set_properties(font.header.properties() | FONT_PROPORTIONAL);
    font.header.set_width(uint16_t(width));
    for (size_t i = 0; i < font.chars.size(); ++i) {
        unichar_data_t *ch = &font.chars[i];
        // Only characters inside the range get the fitting step, like the step-wise loop over
        // RangeFirstIndex..RangeLastIndex.
        const bool fitted = int32_t(i) >= RangeFirstIndex && int32_t(i) <= RangeLastIndex;
        // When the one-pass refit succeeds, the separate steps are skipped. Otherwise automatic
        // width, fitting, repacking and centring run one after another on this character.
        if (RefitCharInOnePass(ch, width, height, bpp)) {
            // As often as the steps below.
            for (int k = fitted ? 4 : 3; k > 0; --k)
                KeepUserInterfaceAlive();
            continue;
        }
        AutoWidthOf(ch, oldWidth, height, bpp);
        KeepUserInterfaceAlive();
        if (fitted) {
            FitCharWidthOf(ch, width, height, bpp);
            KeepUserInterfaceAlive();
        }
        RepackCharRows(*ch, width, height, bpp);
        KeepUserInterfaceAlive();
        CenterCharOf(ch, height, bpp);
        KeepUserInterfaceAlive();
    }
    // Clearing the flag and the extra keep-alive match what SetProportional does after repacking.
    font.header.set_properties(font.header.properties() & ~uint32_t(FONT_PROPORTIONAL));
    KeepUserInterfaceAlive();
    SelectFont(n);
    return true;
}

// Does nothing when the flag already matches. Becoming monospaced repacks every character to the
// cell width, clears the flag and centres. SelectFont ignores an invalid previous index, so a
// previous -1 leaves font n selected.
void TFontConvert::SetProportional(int32_t n, bool proportional, bool adjustWidths)
{
    const int32_t previous = FCurrFontIndex;
    unifont_t &font = FontAt(n);
    if (bool(font.header.properties() & FONT_PROPORTIONAL) == proportional)
        return;
    const int32_t cellWidth = font.header.width();
    const int32_t height = font.header.height();
    const int32_t bpp = GetBitsPerPixelOf(font);
    SelectFont(n);
    if (proportional) {
        font.header.set_properties(font.header.properties() | FONT_PROPORTIONAL);
        if (adjustWidths)
            AutoWidthAllChars();
    } else {
        for (size_t i = 0; i < CurrFont().chars.size(); ++i) {
            RepackCharRows(CurrFont().chars[i], cellWidth, height, bpp);
            KeepUserInterfaceAlive();
        }
        unifont_t &current = CurrFont();
        current.header.set_properties(current.header.properties() & ~uint32_t(FONT_PROPORTIONAL));
        KeepUserInterfaceAlive();
        CenterAllChars();
    }
    SelectFont(previous);
}

// ------------------------------------------------- first and last character

void TFontConvert::SetFirstChar(int32_t n, uint16_t code)
{
    if (!IsValidFont(n))
        return;
    SelectFont(n);
    unifont_t &font = CurrFont();
    // Only contiguous fonts can be resized this way; an error is thrown otherwise.
    if (font.header.properties() & FONT_NONCONTIGUOUS)
        throw EVylaError(QStringLiteral("SetFirstChar() can't be done on non-contiguous fonts!"));
    const uint16_t first = font.header.first_char();
    if (code > font.header.last_char())
        ThrowError(QStringLiteral("TFontConvert::SetFirstChar()"),
                   QStringLiteral("the first character must not lie above the last character"));
    // Lowering the first character inserts blanks at the front, e.g. first 0x20 and code 0x1E add
    // 0x1E and 0x1F. Each is then restored from the backup, and restore failures are ignored.
    if (code < first) {
        unichar_data_t blank = MakeBlankCharFor(font, 0);
        std::vector<unichar_data_t> added(size_t(first - code), blank);
        for (size_t i = 0; i < added.size(); ++i)
            added[i].code = uint16_t(code + i);
        font.chars.insert(font.chars.begin(), added.begin(), added.end());
        font.header.set_first_char(code);
        font.header.set_no_of_chars(uint16_t(font.chars.size()));
        QString message;
        for (uint32_t c = code; c < first; ++c)
            RestoreChar(uint16_t(c), message);
    } else if (code > first) {
        const size_t remove = size_t(code - first);
        if (remove > font.chars.size())
            ThrowSubscriptError();
        font.chars.erase(font.chars.begin(), font.chars.begin() + ptrdiff_t(remove));
        font.header.set_first_char(code);
        font.header.set_no_of_chars(uint16_t(font.chars.size()));
    }
}

void TFontConvert::SetLastChar(int32_t n, uint16_t code)
{
    if (!IsValidFont(n))
        return;
    SelectFont(n);
    unifont_t &font = CurrFont();
    if (font.header.properties() & FONT_NONCONTIGUOUS)
        throw EVylaError(QStringLiteral("SetLastChar() can't be done on non-contiguous fonts!"));
    const uint16_t last = font.header.last_char();
    const uint16_t first = font.header.first_char();
    if (code < first)
        ThrowError(QStringLiteral("TFontConvert::SetLastChar()"),
                   QStringLiteral("the last character must not lie below the first character"));
    if (code > last) {
        unichar_data_t blank = MakeBlankCharFor(font, 0);
        // The 32-bit counter keeps c <= code from wrapping when code is 0xFFFF.
        for (uint32_t c = uint32_t(last) + 1; c <= code; ++c) {
            blank.code = uint16_t(c);
            font.chars.push_back(blank);
        }
        font.header.set_last_char(code);
        font.header.set_no_of_chars(uint16_t(font.chars.size()));
        QString message;
        for (uint32_t c = uint32_t(last) + 1; c <= code; ++c)
            RestoreChar(uint16_t(c), message);
    } else if (code < last) {
        // With first 0x20, last 0x7E and code 0x7A, indexes 0x5B..0x5E are erased: the four
        // characters 0x7B..0x7E.
        const size_t from = size_t(code - first) + 1;
        const size_t to = size_t(last - first) + 1; // one past the last index removed
        if (to > font.chars.size())
            ThrowSubscriptError();
        font.chars.erase(font.chars.begin() + ptrdiff_t(from), font.chars.begin() + ptrdiff_t(to));
        font.header.set_last_char(code);
        font.header.set_no_of_chars(uint16_t(font.chars.size()));
    }
}

// ------------------------------------------------------------------ restore

bool TFontConvert::RestoreChar(uint16_t code, QString &message)
{
    // With no backup for the current font there is nothing to restore, and the result is true with
    // an empty message.
    message.clear();
    if (FCurrFontIndex < 0 || FBackup.size() <= size_t(FCurrFontIndex))
        return true;
    const unifont_t &backup = FBackup[size_t(FCurrFontIndex)];
    unifont_t &font = CurrFont();
    // The message joins a heading and the reason with a form feed; the lambda returns false.
    auto fail = [&message](const QString &reason) {
        message = QStringLiteral("Unable to restore character\f") + reason;
        return false;
    };
    // The code must have a slot in the current font and an entry in the backup; both failures give
    // the same reason.
    const int32_t slot = TEEProm::GetCharIndex(font, code);
    if (slot < 0)
        return fail(QStringLiteral("Character does not exist in the backup set."));
    const unichar_data_t *source = TEEProm::FindChar(backup, code);
    if (!source)
        return fail(QStringLiteral("Character does not exist in the backup set."));
    if (backup.header.height() != font.header.height())
        return fail(QStringLiteral("Backup character set has different height."));
    // The pixel bytes are copied as they are: another depth would garble them.
    if (GetBitsPerPixelOf(backup) != GetBitsPerPixelOf(font))
        return fail(QStringLiteral("Backup character set has different bits per pixel."));

    // The whole character, width included, is copied. It is then given the current height, aligned
    // left and clamped to the cell width; monospaced fonts also get the cell width and are
    // centred.
    At(font.chars, slot) = *source;
    SetCurrCharRowCount(code, font.header.height());
    AlignCharLeft(code);
    const uint16_t cellWidth = font.header.width();
    const unichar_data_t *restored = TEEProm::FindChar(font, code);
    if (restored && restored->width > cellWidth)
        SetCurrCharWidth(code, cellWidth);
    if (!IsCurrProportional()) {
        SetCurrCharWidth(code, cellWidth);
        CenterOneChar(code);
    }
    return true;
}
