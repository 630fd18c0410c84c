#pragma once
// The rules fonts meet on their way into and out of a project: the
// controller's cell and anti-aliasing limits with their messages, the two
// fillers of a font's source information block, the default export names
// and the texts of the file, update and refresh questions.
//
// Paths and font names are outside input: every text here that carries
// one is meant for a mark-up message box and has it escaped.
#include "platform/fonts/FontFace.h"
#include "project/Records.h"

#include <QString>
#include <cstdint>

// ------------------------------------------------------------ limits

struct TCellLimits {
    int width = 255;
    int height = 255;
};
// 32 x 32 for family 1, 255 x 255 for every other family.
TCellLimits CellLimitsForFamily(int family);

enum class TLimitVerdict { Ok, TooLarge, NoAntiAlias, NoCharacters };

// A font file's record: size first, then anti-aliasing support.
TLimitVerdict CheckFileFontCell(int width, int height, int bitsPerPixel, TCellLimits limits, bool antiAliasSupported);
// A planned conversion: an empty cell (no character to draw) is refused
// before the size and anti-aliasing checks.
TLimitVerdict CheckConversionCell(int width, int height, int bitsPerPixel, TCellLimits limits,
                                  bool antiAliasSupported);

// The message of a refusal ("heading\fbody"), or empty for Ok.
QString FileFontLimitText(TLimitVerdict verdict, int width, int height, int family, TCellLimits limits);
QString ConversionLimitText(TLimitVerdict verdict, int width, int height, int family, TCellLimits limits);
// The note shown when a conversion falls back to mode 0.
QString AntiAliasFallbackText();

// ------------------------------------------------------------ source information

// Stores a native path in its stored form; a path whose stored form needs
// more than 256 units is not stored at all (the field is emptied), so no
// later refresh can open a cut path that names another file.
void SetFontInfoPath(font_file_info_t &info, const QString &nativePath);
// The native path of the block's source file (empty when none).
QString GetFontInfoPath(const font_file_info_t &info);
// Stores at most 256 units of the face name.
void SetFontInfoFaceName(font_file_info_t &info, const QString &faceName);

// The block of a font loaded from `path`: path and kind 1 always; the rest
// only when the block was not valid before.
void FillFileFontInfo(font_file_info_t &info, const font_table_t &header, const QString &path);
// The block of a font converted from `face`; the path stays as it was.
void FillConvertedFontInfo(font_file_info_t &info, const font_table_t &header, const TFontSpec &face,
                           uint32_t codePage, uint16_t topOffset, uint8_t aaMode);

// ------------------------------------------------------------ names

// The font's name made fit for one file (see DefaultExportName), or
// "Font_%05d" with the index when it has none; no extension.
QString DefaultFontExportName(const QString &fontName, int index);

// ------------------------------------------------------------ texts

QString AddManyFontsText(int count);
// The replace question of a single export, and of an export into a folder
// (naming the file, escaped).
QString FontFileExistsText();
QString FontFileExistsInFolderText(const QString &path);
// A message about one font file ("heading\fbody", mark-up) with the file
// named under its heading, as the other file messages name theirs.
QString NamingFontFile(const QString &message, const QString &path);
QString ExportFolderMissingText();
QString FontUpdateResultText(int added, int deleted);
// The batch question of Refresh (update: the Unicode update road): C fonts
// of T tagged, V of them with variable filters.
QString RefreshBatchQuestion(bool update, int handled, int tagged, int variable);
QString VariableFilterUpdateText();
