#pragma once
// Writing image files (one graphic of the project) and data files (the
// compiled image). Every file is replaced atomically: a failed write leaves
// an existing file as it was. Failures the user must read go through the
// message box; the functions then return false.
#include "graphics/files/ImageFileHeader.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

class TEEProm;

// Puts the MD5 digest of the header's data-size bytes of `data` into the
// header. Raises EVylaError when `length` is shorter than the data size.
void ComputeDigest(TEEProm &eeprom, image_file_header_t &header, const uint8_t *data, uint64_t length);

// Writes header, name 1 (the path's 8-bit form) and name 2 with their NULs,
// the header's data size of bytes and the trailer, at exactly `path`. The
// header must have been prepared for the same two names.
bool WriteImageFile(TEEProm &eeprom, const QString &path, const QByteArray &name2, const image_file_header_t &header,
                    const uint8_t *data, uint64_t length);

// The image-file contents of graphic `index` with their header (name 1 =
// `name8` as it stands, no name 2); writes nothing. An index outside the
// project's graphics raises the list's range error; a record that breaks the
// graphic invariants raises EVylaError naming EncodeImageFile().
QByteArray EncodeImageFile(TEEProm &eeprom, int32_t index, const QByteArray &name8, image_file_header_t &header);

// Writes graphic `index` as an image file at `path`.
bool ExportGraphic(TEEProm &eeprom, int32_t index, const QString &path, image_file_header_t &header);

// Writes `size` bytes of `data` (the compiled image up to its length) as a
// data file at `path`, with `name2` (the project description) after the path.
bool ExportRawData(TEEProm &eeprom, const QString &path, const QString &name2, const uint8_t *data, uint32_t size);
