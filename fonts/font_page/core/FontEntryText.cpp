/*
 * Turns a font record and the project setup into what its list entry shows: a caption, a
 * three-line description, and a caption colour chosen by which setup indices name the font. The
 * setup's two role fields are read and written only through the four accessor pairs defined here,
 * which the colour choice and the record moves use.
 */
#include "fonts/font_page/core/FontEntryText.h"

#include "fonts/engine/FontConvert.h"
#include "foundation/FileNames.h"
#include "project/SetupRecord.h"

// The setup record calls the system font the font of the system messages.
uint32_t GetSystemFontIndex(const setup_record_t &setup) { return setup.sysmsg_font(); }
void SetSystemFontIndex(setup_record_t &setup, uint32_t index) { setup.set_sysmsg_font(index); }
uint32_t GetStartupFontIndex(const setup_record_t &setup) { return setup.startup_font(); }
void SetStartupFontIndex(setup_record_t &setup, uint32_t index) { setup.set_startup_font(index); }

// A count of 0 or below gives the bare "Font Items".
QString FontListCaption(int count)
{
    QString text = QStringLiteral("Font Items");
    if (count == 1)
        text += QStringLiteral(" (%1 Entry)").arg(count);
    else if (count > 1)
        text += QStringLiteral(" (%1 Entries)").arg(count);
    return text;
}

QString FontCaptionText(const QString &name, bool withNoName)
{
    if (name.isEmpty() && withNoName)
        return QStringLiteral("(No Name)");
    return name;
}

// A negative index returns black before the unsigned comparisons, so it cannot match any stored
// role value.
QColor FontRoleColour(int index, const setup_record_t &setup)
{
    if (index < 0)
        return QColor(0, 0, 0);
    const bool system = GetSystemFontIndex(setup) == uint32_t(index);
    const bool startup = GetStartupFontIndex(setup) == uint32_t(index);
    if (system && startup)
        return QColor(160, 0, 160);
    if (startup)
        return QColor(255, 0, 0);
    if (system)
        return QColor(0, 0, 255);
    return QColor(0, 0, 0);
}

QString FontDescription(const unifont_t &font, int charCount, uint32_t fontSize, const QLocale &locale)
{
    const uint32_t properties = font.header.properties();
    const bool proportional = properties & FONT_PROPORTIONAL;
    const bool symbol = properties & FONT_SYMBOL;
    const int bpp = font.header.BitsPerPixel();
    const uint16_t codePage = font.header.code_page_field();
    const bool hasInfo = font.info.valid() != 0;

    // The first line collects point size, bold and italic from the info block, then the code page.
    // Only when none of these added anything does the line fall back to proportional or
    // monospaced.
    QString line1;
    if (hasInfo) {
        line1 += QString::number(font.info.point_size()) + QStringLiteral(" pt, ");
        if (font.info.bold())
            line1 += QStringLiteral("bold, ");
        if (font.info.italic())
            line1 += QStringLiteral("italic, ");
    }
    if (codePage != 0)
        line1 += codePage == 65001 ? QStringLiteral("Unicode") : QStringLiteral("CP%1").arg(codePage);
    if (line1.isEmpty()) {
        line1 = proportional ? QStringLiteral(", Proportional") : QStringLiteral(", Monospaced");
        if (symbol)
            line1 += QStringLiteral(" + Symbol");
    }

    QString line2 = QStringLiteral("%1 x %2, %3 bpp").arg(font.header.width()).arg(font.header.height()).arg(bpp);
    // The anti-aliasing mode name is shown only for depths above 1 and only when the info block is
    // valid, because only then is a mode stored.
    if (bpp > 1 && hasInfo)
        line2 += QStringLiteral(" (") + GetAntiAliasModeName(font.info.aa_mode()) + QStringLiteral(")");

    // From 1000 up, the thousands are split off with the locale's group separator and three
    // zero-padded digits. For example, 12005 becomes "12,005 chars, " in an English locale, while
    // 1234567 becomes "1234,567".
    QString line3;
    if (charCount == 1)
        line3 = QStringLiteral("1 char, ");
    else if (charCount < 1000)
        line3 = QStringLiteral("%1 chars, ").arg(charCount);
    else
        line3 = QStringLiteral("%1%2%3 chars, ")
                    .arg(charCount / 1000)
                    .arg(locale.groupSeparator())
                    .arg(charCount % 1000, 3, 10, QLatin1Char('0'));
    line3 += FormatByteSize(fontSize, false, true, locale);
    return line1 + QLatin1Char('\n') + line2 + QLatin1Char('\n') + line3;
}
