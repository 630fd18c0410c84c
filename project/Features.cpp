// Which optional features each controller model has, which of them the
// project uses, and the report of what a chosen model lacks.
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/JavaAppProvider.h"

#include "foundation/UserInteraction.h"

namespace {

// The values are bit positions in the feature masks (a mask holds a feature as 1u << value) and
// match the case numbers in ModelHas; features 6 to 10 are tested there but have no name here.
enum : int {
    FEATURE_COLOUR = 1,
    FEATURE_BIG_FONTS = 2,
    FEATURE_AA_FONTS = 3,
    FEATURE_UNICODE = 4,
    FEATURE_SD_CARD_GRAPHICS = 5,
    FEATURE_JAVA = 11,
};

// Put between two items of the report, never before the first one.
const char *const Separator = "<FONT size=\"12\"><BR></FONT><FONT size=\"8\" color=color=\"#000000\">";
// Used only when the report lists two or more items; Indent then lines up an item's second line
// under the bulleted text.
const char *const Bullet = "\u2022<IND x=\"10\">";
const char *const Indent = "<IND x=\"10\">";

// Answers from the model number and from the family that TEEProm::GetFamily gives for it. Colour
// needs family 3 or 4, and anti-aliased and Unicode fonts need a model of at least 35. Because the
// default answer is true, CountUnsupportedFeatures never counts feature 0 or features 12 to 15.
bool ModelHas(int model, int feature)
{
    const int family = TEEProm::GetFamily(model);
    switch (feature) {
    case 1: return family == 3 || family == 4;
    case 2: return family != 1;
    case 3:
    case 4: return model >= 35;
    case 5: return model == 38 || model == 39 || model == 55;
    case 6: return model == 38 || model == 39;
    case 7: return model == 38 || model == 39 || model == 55;
    case 8: return model == 35 || model == 38 || model == 39 || model == 55;
    case 9: return model == 32;
    case 10: return family != 1;
    case 11: return model == 39 || model == 55;
    default: return true; // feature 0, and numbers no model lacks
    }
}

} // namespace

// Recomputes all three flags from scratch, so a font or graphic that has been removed no longer
// counts. Colour stops at the first graphic that is not monochrome, but the font flags look at
// every font.
void TEEProm::AnalyseFeatures()
{
    uses_big_fonts = false;
    uses_aa_fonts = false;
    for (const unifont_t &font : fonts) {
        if (font.header.height() > 32 || font.header.width() > 32)
            uses_big_fonts = true;
        if (font.header.properties() & FONT_BPP_MASK)
            uses_aa_fonts = true;
    }
    uses_colour = false;
    for (const graphic_qkt52xx_t &g : graphics)
        if (g.entry.colour_mode() != COLOUR_MODE_MONO) {
            uses_colour = true;
            break;
        }
}

// Only bits 1 to 4 and bit 11 can add to the count; other set bits are ignored. For example, a
// mask of (1<<1)|(1<<6) in a project with a colour graphic gives 1.
int TEEProm::CountUsedFeatures(uint32_t mask)
{
    const bool unicode = UsesUnicode();
    AnalyseFeatures();
    int count = 0;
    if ((mask & (1u << FEATURE_COLOUR)) && uses_colour)
        ++count;
    if ((mask & (1u << FEATURE_BIG_FONTS)) && uses_big_fonts)
        ++count;
    if ((mask & (1u << FEATURE_AA_FONTS)) && uses_aa_fonts)
        ++count;
    if ((mask & (1u << FEATURE_UNICODE)) && unicode)
        ++count;
    if ((mask & (1u << FEATURE_JAVA)) && ProjectHasJava())
        ++count;
    return count;
}

bool TEEProm::UsesFeature(int feature)
{
    // The bounds keep the shift inside the 32-bit mask; a feature outside 0 to 11 counts as not
    // used.
    if (feature < 0 || feature > 11)
        return false;
    return CountUsedFeatures(1u << feature) > 0;
}

// Looks only at bits 0 to 15 of the mask and counts each set bit whose feature the model lacks, so
// a bit above 15 never counts.
int TEEProm::CountUnsupportedFeatures(int model, uint32_t mask)
{
    int count = 0;
    for (int feature = 0; feature < 16; ++feature)
        if ((mask & (1u << feature)) && !ModelHas(model, feature))
            ++count;
    return count;
}

bool TEEProm::SupportsFeature(int model, int feature)
{
    // A feature outside 0 to 11 counts as supported.
    if (feature < 0 || feature > 11)
        return true;
    return CountUnsupportedFeatures(model, 1u << feature) == 0;
}

// Returns true when the model lacks nothing the project uses. Otherwise it builds an HTML-like
// report and returns false, putting the report in *report when one is given and showing it in an
// error box when not.
bool TEEProm::CheckControllerSupport(int model, bool checkSize, const QString &heading, QString *report)
{
    const uint32_t modelFlash = GetFamilyFlashSize(model);
    const bool unicode = UsesUnicode();
    AnalyseFeatures();

    const bool javaMissing = ProjectHasJava() && !SupportsFeature(model, FEATURE_JAVA);
    const bool fontsMissing = uses_big_fonts && !SupportsFeature(model, FEATURE_BIG_FONTS);
    const bool aaMissing = uses_aa_fonts && !SupportsFeature(model, FEATURE_AA_FONTS);
    const bool colourMissing = uses_colour && !SupportsFeature(model, FEATURE_COLOUR);
    const bool unicodeMissing = unicode && !SupportsFeature(model, FEATURE_UNICODE);
    // Reads the stored UsedFlashSize and TotalSize as UpdateMemoryUsage last left them and does
    // not refresh them here. A model without SD-card graphics must also hold the whole total in
    // its family's flash.
    const bool sizeMissing = checkSize
        && (GetFlashSize() < UsedFlashSize
            || (!SupportsFeature(model, FEATURE_SD_CARD_GRAPHICS) && modelFlash < TotalSize));
    const int problems =
        int(javaMissing) + int(fontsMissing) + int(aaMissing) + int(colourMissing) + int(unicodeMissing) + int(sizeMissing);
    if (problems == 0)
        return true;

    // A single problem is shown as plain text; two or more are shown as a bulleted list.
    const bool bullets = problems >= 2;
    // The heading is followed by a form feed, and the items come after it.
    QString text = heading + QLatin1Char('\f');
    bool first = true;
    // Adds one item when its problem is counted, with an optional second line that is indented
    // under the bullet in list form.
    auto item = [&](bool counted, const char *line1, const char *line2) {
        if (!counted)
            return;
        if (!first)
            text += QString::fromUtf8(Separator);
        first = false;
        if (bullets)
            text += QString::fromUtf8(Bullet);
        text += QString::fromUtf8(line1);
        if (line2 != nullptr) {
            text += QStringLiteral("<BR>");
            if (bullets)
                text += QString::fromUtf8(Indent);
            text += QString::fromUtf8(line2);
        }
    };
    // Items appear in this fixed order, whatever order the checks above were made in.
    item(colourMissing, "This Vyla controller can not show color images.", nullptr);
    item(javaMissing, "This Vyla controller doesn't support Java.", nullptr);
    item(fontsMissing, "This Vyla controller does not support fonts", "with character sizes higher than 32 pixel.");
    item(aaMissing, "This Vyla controller does not support anti-aliased fonts.", nullptr);
    item(unicodeMissing, "This Vyla controller does not support Unicode", "fonts and messages.");
    item(sizeMissing, "Data size exceeds available flash memory size.", nullptr);

    if (report != nullptr)
        *report = text;
    else
        ShowMsgBox(text, MB_OK | MB_ICONHAND);
    return false;
}
