// What the dialog shows of its state: character classes and memo styles,
// the status-bar texts, the size estimate and the Character Set text.
#include "fonts/convert_model/FilterPictures.h"
#include "fonts/convert_model/FontFormModel.h"

#include "fonts/engine/FontConvert.h"
#include "foundation/Characters.h"
#include "foundation/FileNames.h"

#include <algorithm>

namespace {

// Returns "s" for every count but exactly 1, so 0 also reads as plural ("0 characters").
QString Plural(int64_t n)
{
    return n == 1 ? QString() : QStringLiteral("s");
}

// The colour is cut to its low 24 bits and written as six upper-case hex digits, zero-padded; for
// example 0xDF771A gives <FONT color="#DF771A">.
QString ColoredHtml(const QString &text, uint32_t rgb)
{
    const QString hex = QStringLiteral("%1").arg(rgb & 0xFFFFFF, 6, 16, QChar('0')).toUpper();
    return QStringLiteral("<FONT color=\"#") + hex + QStringLiteral("\">") + text + QStringLiteral("</FONT>");
}

bool IsControlUnit(char16_t c)
{
    return c == 0 || c == 9 || c == 10 || c == 13;
}

} // namespace

// ---------------------------------------------------------------- classes

uint8_t TFontFormModel::CodePageByte(uint16_t code) const
{
    // NUL and either surrogate half give 0 without asking the code page, and 0 doubles as "no
    // one-byte code" for every caller.
    if (code == 0 || QChar::isSurrogate(code))
        return 0;
    return UnicodeToCodePageChar(char16_t(code), CodePage);
}

// In code-page mode a character counts as included only through its byte: with StartChar 0x20 and
// EndChar 0xFF, a character whose byte is 0x41 is included. A character without a byte (b == 0)
// can never fall in the range, because StartChar stays at least 1.
uint8_t TFontFormModel::GetCharClass(uint16_t code) const
{
    uint8_t cls = 0;
    int b = 0;
    if (!UnicodeMode) {
        b = CodePageByte(code);
        if (b == 0)
            cls |= CLASS_NOT_IN_CODEPAGE;
    }
    // Surrogates return here with only the surrogate bit (plus the code-page bit in that mode);
    // glyph and class-table bits are never added for them.
    if (code >= 0xD800 && code <= 0xDFFF)
        return uint8_t(cls | GLYPH_SURROGATE);
    if (HasGlyph(code))
        cls |= GLYPH_PRESENT;
    // Unicode mode takes the included, excluded and shown bits from the class table that
    // UpdateFilterTable built, so that table must be current.
    if (UnicodeMode)
        cls |= ClassTable[code];
    else if (b >= StartChar && b <= EndChar)
        cls |= CLASS_INCLUDED;
    return cls;
}

TCharStyle TFontFormModel::StyleOfClass(uint8_t cls, bool charsetMemo)
{
    // Exclusion is checked first, so an excluded character never shows the code-page or glyph
    // warning styles; ShowExcluded needs both the excluded and the shown bit.
    if (!(cls & CLASS_INCLUDED))
        return (cls & CLASS_EXCLUDED) && (cls & CLASS_SHOWN) ? TCharStyle::ShowExcluded : TCharStyle::Excluded;
    if (cls & CLASS_NOT_IN_CODEPAGE)
        return TCharStyle::NotInCharSet;
    if (!(cls & GLYPH_PRESENT))
        return TCharStyle::NotInGlyphSet;
    (void)charsetMemo; // both memos: included and shown is highlighted
    return (cls & CLASS_SHOWN) ? TCharStyle::ShowIncluded : TCharStyle::Included;
}

// A run grows while the whole class byte stays equal, not the style, so two included characters
// that differ only in, say, the shown bit end the run. Example: "ab" with equal classes from pos 0
// gives Start 0, End 2.
TStyleRun TFontFormModel::SampleTextStyleRun(const QString &text, int pos) const
{
    TStyleRun run;
    run.Start = pos;
    if (!Ready || pos < 0 || pos >= text.size())
        return run;
    // The class of the character (with a following mark: the mark's) and
    // how many units it takes.
    auto classAt = [&](int p, int &length) {
        length = 1;
        uint16_t c = text[p].unicode();
        // A base followed by a combining mark takes the mark's class and both units are consumed
        // together, so a run never starts or ends between them.
        if (p + 1 < text.size() && IsCombiningChar(text[p + 1])) {
            c = text[p + 1].unicode();
            length = 2;
        }
        return GetCharClass(c);
    };
    int length = 0;
    const uint8_t first = classAt(pos, length);
    int end = pos + length;
    while (end < text.size()) {
        int l = 0;
        if (classAt(end, l) != first)
            break;
        end += l;
    }
    run.Style = StyleOfClass(first, false);
    run.End = end;
    return run;
}

TStyleRun TFontFormModel::CharsetStyleRun(const QString &text, int pos) const
{
    // Code-page mode styles the panel exactly like the preview memo.
    if (!UnicodeMode)
        return SampleTextStyleRun(text, pos);
    TStyleRun run;
    run.Start = pos;
    if (!Ready || pos < 0 || pos >= text.size())
        return run;
    auto classAt = [&](int p, int &length) {
        length = 1;
        uint16_t c = text[p].unicode();
        // Only a space before a mark is paired here, matching the " " + mark pieces that
        // BuildCharsetText writes; the class comes straight from the two tables, without code-page
        // bits.
        if (c == ' ' && p + 1 < text.size() && IsCombiningChar(text[p + 1])) {
            c = text[p + 1].unicode();
            length = 2;
        }
        return uint8_t(GlyphTable[c] | ClassTable[c]);
    };
    int length = 0;
    int end = pos;
    // Line breaks at the start take the class of what follows them.
    while (end < text.size() && (GlyphTable[text[end].unicode()] & GLYPH_REJECTED))
        ++end;
    // Text that holds nothing but such units from pos on becomes one Excluded run to the end.
    if (end >= text.size()) {
        run.Style = TCharStyle::Excluded;
        run.End = end;
        return run;
    }
    const uint8_t first = classAt(end, length);
    end += length;
    while (end < text.size()) {
        if (GlyphTable[text[end].unicode()] & GLYPH_REJECTED) {
            ++end; // the panel's line breaks continue the run
            continue;
        }
        int l = 0;
        if (classAt(end, l) != first)
            break;
        end += l;
    }
    run.Style = StyleOfClass(first, true);
    run.End = end;
    return run;
}

uint16_t TFontFormModel::CharAtCaret(const QString &text, int pos, bool charsetMemo)
{
    if (pos < 0 || pos >= text.size())
        return 0;
    const char16_t c = text[pos].unicode();
    if (IsControlUnit(c) || QChar::isSurrogate(c))
        return 0;
    if (charsetMemo && pos + 1 < text.size() && IsCombiningChar(text[pos + 1]))
        return text[pos + 1].unicode();
    return c;
}

// ---------------------------------------------------------------- status

QString TFontFormModel::CharStatusHtml(uint16_t c) const
{
    // NUL, TAB, LF, CR and surrogates skip the character description and fall through to the glyph
    // warning below.
    if (c != 0 && !IsControlUnit(c) && !QChar::isSurrogate(c)) {
        QString ch = QString(QChar(c)).toHtmlEscaped();
        if (IsCombiningChar(QChar(c)))
            ch = QStringLiteral(" ") + ch + QStringLiteral(" ");
        QString codes;
        if (UnicodeMode) {
            const QString script = ScriptNameOf(c).toHtmlEscaped();
            codes = HexBase ? QString::asprintf(" (%s 0x%04X)", qUtf8Printable(script), c)
                            : QString::asprintf(" (%s %d)", qUtf8Printable(script), c);
        } else {
            const int b = CodePageByte(c);
            if (b != 0)
                codes = HexBase ? QString::asprintf(" (0x%02X/0x%04X)", b, c) : QString::asprintf(" (%d/%d)", b, c);
            else
                codes = HexBase ? QString::asprintf(" (\?\?\?/0x%04X)", c) : QString::asprintf(" (\?\?\?/%d)", c);
        }
        QString html = QStringLiteral("<IMG src=\"CursorPosImage\" align=\"middle\"> ") + ch + codes;
        const uint8_t cls = GetCharClass(c);
        // The three warnings are independent and can all be appended to one status line.
        if (!(cls & CLASS_INCLUDED))
            html += QStringLiteral(" - ") + ColoredHtml(QStringLiteral("Excluded"), 0x808080);
        if (cls & CLASS_NOT_IN_CODEPAGE)
            html += QStringLiteral(" - ") + ColoredHtml(QStringLiteral("Not in character set"), 0xFF0000);
        if (!(cls & GLYPH_PRESENT))
            html += QStringLiteral(" - ") + ColoredHtml(QStringLiteral("Not in glyph set"), 0xDF771A);
        return html;
    }
    // For example, IncludedWithoutGlyph 3 gives "...glyphs for 3 included characters"; code-page
    // mode never shows this warning.
    if (UnicodeMode && IncludedWithoutGlyph > 0)
        return QStringLiteral("<IMG src=\"Information\" align=\"middle\"> ") +
               QStringLiteral("The currently selected font does not have glyphs for %1 included character%2")
                   .arg(IncludedWithoutGlyph)
                   .arg(Plural(IncludedWithoutGlyph));
    return QString();
}

int TFontFormModel::FilterImageIndex(const TCharFilterObject *filter)
{
    if (!filter)
        return -1;
    switch (filter->Kind()) {
    case FILTER_KIND_GLYPHS:
        return PICTURE_GLYPHS;
    case FILTER_KIND_TEXT_MESSAGES:
        return PICTURE_TEXT_MESSAGES;
    case FILTER_KIND_TEXT_FILE:
        return PICTURE_TEXT_FILE;
    case FILTER_KIND_SCRIPT:
        // A script's Region is used directly as its picture index, and -1 results when it lies
        // outside the picture list.
        return filter->Region() >= 0 && filter->Region() < FilterPictureCount ? filter->Region() : -1;
    case FILTER_KIND_USER_INCLUDE:
        return PICTURE_USER_INCLUDE;
    case FILTER_KIND_USER_EXCLUDE:
        return PICTURE_USER_EXCLUDE;
    case FILTER_KIND_SURROGATES:
        return PICTURE_SURROGATES;
    case FILTER_KIND_MACRO_STRINGS:
        return PICTURE_MACRO_STRINGS;
    default:
        return -1;
    }
}

QString TFontFormModel::FilterStatusText(const TCharFilterObject *filter, int &imageIndex) const
{
    imageIndex = -1;
    if (!filter)
        return QString();
    const int n = filter->CharCount();
    const char *format = nullptr;
    switch (filter->Kind()) {
    case FILTER_KIND_GLYPHS:
        format = "Selected font has %1 character%2 with glyphs";
        break;
    case FILTER_KIND_TEXT_MESSAGES:
        format = "Messages contain a total of %1 unique character%2";
        break;
    case FILTER_KIND_TEXT_FILE:
        format = "Text file contains a total of %1 unique character%2";
        break;
    case FILTER_KIND_SCRIPT:
        format = "Language filter script contains %1 character%2";
        break;
    case FILTER_KIND_USER_INCLUDE:
        format = "User include range contains %1 character%2";
        break;
    case FILTER_KIND_USER_EXCLUDE:
        format = "User exclude range contains %1 character%2";
        break;
    case FILTER_KIND_SURROGATES:
        format = "Surrogate filter (excludes non-basic multilingual plane) has %1 values";
        break;
    case FILTER_KIND_MACRO_STRINGS:
        format = "Strings in macros contain a total of %1 unique character%2";
        break;
    default:
        return QString();
    }
    // arg(n) fills only %1 and leaves %2 in place; the surrogate text has no %2, so the plural
    // step is skipped for it.
    QString text = QString::fromLatin1(format).arg(n);
    if (text.contains(QStringLiteral("%2")))
        text = text.arg(Plural(n));
    imageIndex = FilterImageIndex(filter);
    // The leading space separates the text from the picture the status panel shows before it.
    if (imageIndex >= 0)
        text.prepend(' ');
    return text;
}

int64_t TFontFormModel::IncludedCharCount() const
{
    // Code-page mode counts the whole range whether or not glyphs exist, e.g. 0x20..0xFF gives
    // 224; Unicode mode counts only included characters that have a glyph.
    return UnicodeMode ? int64_t(IncludedWithGlyph) : int64_t(EndChar) - int64_t(StartChar) + 1;
}

QString TFontFormModel::CharCountText() const
{
    const int64_t n = IncludedCharCount();
    return QStringLiteral("%1 character%2 included").arg(n).arg(Plural(n));
}

QString TFontFormModel::FormatText() const
{
    QString text = QStringLiteral("%1 bpp").arg(Bpp);
    const QString name = GetAntiAliasModeName(AntiAliasMode);
    if (Bpp > 1 && !name.isEmpty())
        text += QStringLiteral(" (") + name + QStringLiteral(")");
    return text;
}

int64_t TFontFormModel::EstimatedBytes() const
{
    const int64_t n = IncludedCharCount();
    if (n <= 0 || Font.Name.isEmpty())
        return 0;
    try {
        TFontSpec spec = Font;
        spec.Underline = spec.StrikeOut = false;
        const TFontFace face(spec, 1, QStringLiteral("TFontForm::UpdateSizeEstimate"));
        // Bpp is clamped so that an unchecked value cannot shrink or inflate the estimate.
        const int64_t bpp = std::clamp(Bpp, 1, 4);
        int64_t bytes = 0;
        if (UnicodeMode) {
            const int64_t w = int64_t(face.TextWidth(QStringLiteral("B"), TFaceMode::Mono));
            const int64_t h = face.TextHeight();
            // Every character is sized as a monospaced 'B' cell; for example w 10, bpp 4 and h 16
            // give (40 + 7) / 8 = 5 bytes per row, 80 per character, 8000 for n 100.
            bytes = n * ((w * bpp + 7) / 8) * h;
        } else {
            int64_t width = 0;
            const int64_t height = face.TextHeight();
            // The code-page strip is one bitmap as wide as all characters side by side, with NUL,
            // TAB, LF and CR measured as 'W'; its row bytes are rounded up once for the whole
            // strip.
            for (int j = StartChar; j <= EndChar; ++j) {
                char16_t c = CodePageCharToUnicode(uint8_t(j), CodePage);
                if (IsControlUnit(c))
                    c = u'W';
                width += int64_t(face.TextWidth(QString(QChar(c)), TFaceMode::Mono));
            }
            bytes = height * ((width * bpp + 7) / 8);
        }
        return std::max<int64_t>(bytes, 0);
    } catch (const std::exception &) {
        return 0;
    }
}

QString TFontFormModel::SizeEstimateText() const
{
    return QStringLiteral("Estimated size: ") + FormatByteSize64(uint64_t(EstimatedBytes()), true, false);
}

// ---------------------------------------------------------------- panel

QString TFontFormModel::BuildCharsetText(const std::function<double(const QString &)> &widthOf, double lineLimit)
{
    QString text;
    if (UnicodeMode) {
        UpdateFilterTable();
        text.reserve(4096);
        double running = 0;
        // Each code is kept only when it has a glyph and, with FilteredOnly, an included class;
        // below 32 only printable characters pass.
        auto take = [&](uint32_t code) {
            if (!(GlyphTable[code] & GLYPH_PRESENT))
                return;
            if (FilteredOnly && !(ClassTable[code] & CLASS_INCLUDED))
                return;
            const QChar ch{char16_t(code)};
            if (code < 32 && !IsPrintableChar(ch))
                return;
            // Marks get a leading space so they have a base of their own and are measured as the
            // two-unit piece that CharsetStyleRun later recognises.
            const bool combining = code >= 32 && IsCombiningChar(ch);
            const QString piece = combining ? QString(QChar(' ')) + ch : QString(ch);
            const double w = widthOf ? widthOf(piece) : 0.0;
            // A character that does not fit starts the next line; the line
            // it starts already holds its width.
            if (running > 0 && running + w > lineLimit) {
                text += QChar('\n');
                running = 0;
            }
            running += w;
            text += piece;
        };
        // The loops start at 1 so NUL is never written, and they skip 0xD800..0xDFFF so no lone
        // surrogate enters the text.
        for (uint32_t c = 1; c < 32; ++c)
            take(c);
        for (uint32_t c = 32; c <= 0xD7FF; ++c)
            take(c);
        for (uint32_t c = 0xE000; c <= 0xFFFF; ++c)
            take(c);
        return text;
    }
    // Code-page mode ignores widthOf and lineLimit and builds no line breaks; bytes without a
    // printable Unicode character are left out before the conversion back.
    QByteArray bytes;
    for (int b = 1; b <= 255; ++b) {
        const char16_t u = CodePageCharToUnicode(uint8_t(b), CodePage);
        if (u == 0 || !IsPrintableChar(QChar(u)))
            continue;
        // With GlyphLessShown, characters the font lacks are listed too, and they are then styled
        // NotInGlyphSet.
        if (GlyphLessShown || HasGlyph(u))
            bytes.append(char(b));
    }
    return CodePageToUnicode(bytes, CodePage);
}
