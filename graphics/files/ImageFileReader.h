#pragma once
// Reading image files back into graphic records of the project, and putting
// the graphics read from a controller's SD card back into the project.
//
// Everything read from a file or a device is checked before use: the header
// against the file, and every pointer and count of the contents against the
// data block, so a damaged or hostile file is refused and never read
// outside its data.
#include "graphics/files/ImageFileHeader.h"

#include "project/Records.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

class TEEProm;

// The largest data block a reader accepts: more than any controller's flash.
inline constexpr uint64_t MaxImageFileDataSize = 128ull * 1024 * 1024;

// Reads and checks the header, the size and the trailer of the file at
// `path` and returns the header (as far as read, zero elsewhere) and the
// data block. On failure shows "Unable to read data" or "Found invalid data
// in graphic file" (unless quiet) and returns false with `data` empty.
bool ReadImageFile(const QString &path, int expectedType, image_file_header_t &header, QByteArray &data,
                   bool quiet);

// Turns the data block of an image file into a graphic record in memory
// form (monochrome pages, palette numbers). `record` is changed only on
// success; invalid contents give false and show nothing.
bool DecodeImageFile(const QByteArray &data, const image_file_header_t &header, graphic_qkt52xx_t &record);

// Reads and decodes the image file at `path` into `record`. False when the
// file was refused; the user has been told why.
bool LoadImageFile(TEEProm &eeprom, const QString &path, graphic_qkt52xx_t &record);

// Replaces graphic `index` of the project (everything but its source-file
// information) by the graphic in an SD-card file's data block. An index
// outside the list raises the list's range error; contents that do not
// decode give false; in both cases graphic `index` is unchanged.
bool ReplaceGraphicFromSdCard(TEEProm &eeprom, uint32_t index, const QByteArray &data,
                              const image_file_header_t &header);
