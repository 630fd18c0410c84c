#pragma once
// The font file (".vylp-font"): one editable font with its characters, its
// information block and its character filters. Written in version 5, read
// in versions 2 to 5.
//
// Font files travel between people: the reader checks every size, count and
// offset against the bytes really present (64-bit arithmetic) before it uses
// it. The writer replaces a file as a whole, so a failed write leaves the
// previous file as it was.
#include "project/Records.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

class TFontConvert;

namespace fontfile {
constexpr int HeaderSize = 152;
constexpr int FontHeaderSize = 60;
constexpr int EntrySize = 8;
constexpr uint32_t CurrentVersion = 5;
} // namespace fontfile

// Writes font N of the store (which becomes the store's current font) as a
// font file, or as C source for the controller firmware when `cSource` is
// set. False with a message-box text ("heading\fbody") in `error` when it
// failed; false with an empty text when N is not a font of the list.
bool SaveFontFile(TFontConvert &store, int32_t n, const QString &path, bool cSource, QString &error);

// Reads a font file into `target`. False with a message-box text in
// `error`; the target may then hold a partly read font, so callers read
// into a scratch record.
bool LoadFontFile(const QString &path, unifont_t &target, QString &error);

// The bytes of the version-5 file of a font (no checks of the font needed:
// each character contributes exactly its row bytes, padded or cut).
QByteArray BuildFontFileImage(const unifont_t &font);

// The C text of a font; empty when the font has no characters.
QByteArray BuildFontCSource(const unifont_t &font);
