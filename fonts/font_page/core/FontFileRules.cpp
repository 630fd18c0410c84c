/*
 * Decides whether a font cell fits the selected controller family and builds the mark-up texts for
 * refusals, fallbacks, exports and batch refreshes. Both cell checks share one size-then-depth
 * test; the conversion check first rejects an empty cell. The matching limit-text function turns
 * each verdict into a message, and family 1's size text carries a link to the project settings.
 * The file also fills a font's stored source-information block, either from a loaded file or from
 * a converted face. In both cases the path and face name are limited to 256 units.
 */
#include "fonts/font_page/core/FontFileRules.h"

#include "foundation/FileNames.h"
#include "graphics/files/ExportNames.h"

namespace {

// This link text is the shared ending of the family-1 size text and of both anti-aliasing
// refusals.
const QString kGoSettings = QStringLiteral(
    "If you have selected this Vyla controller by accident go to the <A href=\"GoSettings:0\"><U>General Project "
    "Settings</U></A><FONT color=\"#000000\"> and change the Vyla controller accordingly.");

// Family 1 gets its limit plus the settings link; any other family gets only a plain statement of
// its limit, for example 255 x 255 from CellLimitsForFamily.
QString FamilyText(int family, TCellLimits limits)
{
    if (family == 1)
        return QStringLiteral("The currently selected Vyla controller can not work with fonts greater than %1 x %2 "
                              "pixel.\n\n")
                   .arg(limits.width)
                   .arg(limits.height) +
               kGoSettings;
    return QStringLiteral("The maximum fonts size the Vyla controller can work with is %1 x %2 pixel.")
        .arg(limits.width)
        .arg(limits.height);
}

QString AntiAliasText()
{
    return QStringLiteral("Anti-aliased font is not supported\fThe currently selected Vyla controller does not support "
                          "anti-aliased fonts.\n\n") +
           kGoSettings;
}

// Size is tested before depth, so a cell that is both too large and anti-aliased reports TooLarge.
// The limits are inclusive: for family 1, 32 x 32 is Ok and 33 x 32 is TooLarge. A depth of 1
// never triggers NoAntiAlias.
TLimitVerdict CheckCell(int width, int height, int bitsPerPixel, TCellLimits limits, bool antiAliasSupported)
{
    if (width > limits.width || height > limits.height)
        return TLimitVerdict::TooLarge;
    if (!antiAliasSupported && bitsPerPixel > 1)
        return TLimitVerdict::NoAntiAlias;
    return TLimitVerdict::Ok;
}

// The cap, in QString units, on the stored source path and the stored face name.
constexpr int kTextUnits = 256;

} // namespace

TCellLimits CellLimitsForFamily(int family) { return family == 1 ? TCellLimits{32, 32} : TCellLimits{255, 255}; }

TLimitVerdict CheckFileFontCell(int width, int height, int bitsPerPixel, TCellLimits limits, bool antiAliasSupported)
{
    return CheckCell(width, height, bitsPerPixel, limits, antiAliasSupported);
}

// A zero or negative side means no character can be drawn; this is reported before the size test,
// so an empty cell is never called too large.
TLimitVerdict CheckConversionCell(int width, int height, int bitsPerPixel, TCellLimits limits,
                                  bool antiAliasSupported)
{
    if (width <= 0 || height <= 0)
        return TLimitVerdict::NoCharacters;
    return CheckCell(width, height, bitsPerPixel, limits, antiAliasSupported);
}

// NoCharacters borrows the conversion text. Ok, and any value not listed, give an empty string,
// which means nothing to show.
QString FileFontLimitText(TLimitVerdict verdict, int width, int height, int family, TCellLimits limits)
{
    switch (verdict) {
    case TLimitVerdict::TooLarge:
        return QStringLiteral("Font is too large\fThe selected font file contains a font with %1 x %2 pixel maximum "
                              "character size.\n\n")
                   .arg(width)
                   .arg(height) +
               FamilyText(family, limits);
    case TLimitVerdict::NoAntiAlias:
        return AntiAliasText();
    case TLimitVerdict::NoCharacters:
        return ConversionLimitText(verdict, width, height, family, limits);
    case TLimitVerdict::Ok:
        break;
    }
    return QString();
}

// Unlike the file text, the anti-aliasing refusal here adds advice to pick 1 bpp in the dialog.
QString ConversionLimitText(TLimitVerdict verdict, int width, int height, int family, TCellLimits limits)
{
    switch (verdict) {
    case TLimitVerdict::TooLarge:
        return QStringLiteral("Font is too large\fThe selected font size setting would create a font with %1 x %2 "
                              "pixel maximum character size.\n\n")
                   .arg(width)
                   .arg(height) +
               FamilyText(family, limits);
    case TLimitVerdict::NoAntiAlias:
        return AntiAliasText() + QStringLiteral("\n\nOtherwise please select \"1 bpp\" for the anti-aliasing setting "
                                                "in the font dialog window just closed.");
    case TLimitVerdict::NoCharacters:
        return QStringLiteral("No characters to convert\fThe selected font and character settings select no "
                              "character that the font can draw.");
    case TLimitVerdict::Ok:
        break;
    }
    return QString();
}

QString AntiAliasFallbackText()
{
    return QStringLiteral(
        "Selected anti-aliasing mode is not supported\fWindows GDI+ anti-aliasing modes are not supported for the "
        "font currently selected.\n\nVyla anti-aliasing is choosen instead.\vUsually GDI+ renders TrueType fonts "
        "only, for Postscript and bitmap fonts anti-aliasing can be done via the Vyla anti-aliasing mode only.");
}

// ------------------------------------------------------------ source information

void SetFontInfoPath(font_file_info_t &info, const QString &nativePath)
{
    // The stored form is measured, not the native one. A 300-unit stored path empties the field
    // instead of keeping a cut prefix.
    const QString stored = NativePathToStored(nativePath);
    info.set_source_path(stored.size() <= kTextUnits ? stored : QString());
}

// An empty field returns empty directly instead of being converted.
QString GetFontInfoPath(const font_file_info_t &info)
{
    const QString stored = info.source_path();
    return stored.isEmpty() ? QString() : StoredPathToNative(stored);
}

// Unlike the path, the face name is cut, not dropped: a 300-unit name keeps its first 256 units.
void SetFontInfoFaceName(font_file_info_t &info, const QString &faceName)
{
    info.set_face_name(faceName.left(kTextUnits));
}

namespace {

// Copies the first 56 bytes of the header into the block, so the header must hold at least 56
// bytes. The depth is the two-bit field at bits 4 and 5 plus one: field values 0 to 3 give 1 to 4
// bpp, and properties 0x30 gives 4. It then clears two fixed byte ranges of the block (16 bytes
// from 1029, 8 from 1117), so the block must hold at least 1125 bytes.
void FillCommon(font_file_info_t &info, const font_table_t &header)
{
    std::array<uint8_t, 56> copy{};
    std::copy_n(header.bytes.begin(), copy.size(), copy.begin());
    info.set_font_header(copy);
    info.set_bits_per_pixel(uint8_t(((header.properties() >> 4) & 3) + 1));
    std::fill_n(info.bytes.begin() + 1029, 16, uint8_t(0));
    std::fill_n(info.bytes.begin() + 1117, 8, uint8_t(0));
}

} // namespace

// Path and kind are written before the validity test. An already-valid block, for example one
// filled by an earlier conversion, therefore keeps its face, size, style, header copy and mode,
// and gets only a new path and kind 1.
void FillFileFontInfo(font_file_info_t &info, const font_table_t &header, const QString &path)
{
    SetFontInfoPath(info, path);
    info.set_source_kind(1);
    if (info.valid() != 0)
        return;
    info.set_point_size(0);
    info.set_bold(0);
    info.set_italic(0);
    info.set_code_page(header.code_page_field());
    FillCommon(info, header);
    info.set_top_offset(0);
    info.set_aa_mode(0);
    info.set_valid(1);
}

// Every field except the source path is overwritten; valid is set last, after all data is in
// place.
void FillConvertedFontInfo(font_file_info_t &info, const font_table_t &header, const TFontSpec &face,
                           uint32_t codePage, uint16_t topOffset, uint8_t aaMode)
{
    SetFontInfoFaceName(info, face.Name);
    info.set_source_kind(0);
    info.set_point_size(face.Size);
    info.set_bold(face.Bold ? 1 : 0);
    info.set_italic(face.Italic ? 1 : 0);
    info.set_code_page(codePage);
    FillCommon(info, header);
    info.set_top_offset(topOffset);
    info.set_aa_mode(aaMode);
    info.set_valid(1);
}

// ------------------------------------------------------------ names

QString DefaultFontExportName(const QString &fontName, int index)
{
    return DefaultExportName(ekFont, fontName, index);
}

// ------------------------------------------------------------ texts

QString AddManyFontsText(int count)
{
    return QStringLiteral("You are about to add %1 font items\fNote, that adding items can be aborted by pressing the "
                          "Escape key.")
        .arg(count);
}

QString FontFileExistsText()
{
    return QStringLiteral("Font file already exists\fDo you want to replace the existing file?");
}

// The path is escaped because the message box renders mark-up.
QString FontFileExistsInFolderText(const QString &path)
{
    return QStringLiteral("Font file already exists\fFile name: '%1'\n\nDo you want to replace the existing file?")
        .arg(path.toHtmlEscaped());
}

// Puts the file line just after the first form feed, so it starts the body. For example, "Write
// failed\fDisk full" becomes "Write failed\fFile name: 'x'\n\nDisk full". A message with no form
// feed gets the line in front of everything.
QString NamingFontFile(const QString &message, const QString &path)
{
    const QString name = QStringLiteral("File name: '%1'\n\n").arg(path.toHtmlEscaped());
    const qsizetype cut = message.indexOf(QLatin1Char('\f'));
    if (cut < 0)
        return name + message;
    return message.left(cut + 1) + name + message.mid(cut + 1);
}

QString ExportFolderMissingText() { return QStringLiteral("Directory for exporting fonts does not exist"); }

// Each count gets its own plural: (1, 0) gives "1 character added, 0 characters deleted."
QString FontUpdateResultText(int added, int deleted)
{
    QString text = QStringLiteral("Font update finished\f");
    if (added == 0 && deleted == 0)
        return text + QStringLiteral("There was no need to add or delete any character.");
    const auto plural = [](int n) { return n == 1 ? QString() : QStringLiteral("s"); };
    return text + QStringLiteral("%1 character%2 added, %3 character%4 deleted.")
                      .arg(added)
                      .arg(plural(added))
                      .arg(deleted)
                      .arg(plural(deleted));
}

// When fewer fonts are handled than tagged, the question names both counts, for example "Refresh 2
// of 5 selected font items?", and the plural follows the tagged count. Otherwise it follows the
// handled count. The variable-filter note goes before the Esc note, and its detail goes after the
// vertical tab.
QString RefreshBatchQuestion(bool update, int handled, int tagged, int variable)
{
    const QString verb = update ? QStringLiteral("Update") : QStringLiteral("Refresh");
    const QString what = update ? QStringLiteral("Unicode font item") : QStringLiteral("font item");
    QString text;
    if (tagged - handled > 0)
        text = QStringLiteral("%1 %2 of %3 selected %4%5?\f")
                   .arg(verb)
                   .arg(handled)
                   .arg(tagged)
                   .arg(what, tagged > 1 ? QStringLiteral("s") : QString());
    else
        text = QStringLiteral("%1 %2 selected %3%4?\f")
                   .arg(verb)
                   .arg(handled)
                   .arg(what, handled > 1 ? QStringLiteral("s") : QString());
    const QString done = update ? QStringLiteral("updated") : QStringLiteral("refreshed");
    if (variable > 0)
        text += QStringLiteral("Information: The character set of one or more Unicode fonts to be %1 depends on "
                               "variable filters. This can cause characters to be added and/or deleted and the font "
                               "character height and width to be changed.\n\n")
                    .arg(done);
    text += update ? QStringLiteral("Note: Updating can be aborted by pressing the Esc key.")
                   : QStringLiteral("Note: Refreshing can be aborted by pressing the Esc key.");
    if (variable > 0)
        text += QStringLiteral("\vFonts having attached a filter depending on Vyla text messages, macro text strings "
                               "or external sample text files get their filters %1 before the character pixel data "
                               "will be recreated.")
                    .arg(done);
    return text;
}

QString VariableFilterUpdateText()
{
    return QStringLiteral(
        "Character filters will be updated in advance\fThe character set of the selected Unicode font depends on one "
        "or more variable filters. This can cause characters to be added and/or deleted and the font character "
        "height and width to be changed.\vFonts having attached a filter depending on Vyla text messages, macro text "
        "strings or external sample text files get their filters refreshed before the character pixel data will be "
        "recreated.");
}
