#pragma once
// Checks the picture decoders leave to us: a JPEG or BMP cut short still
// decodes (the missing part filled in), so the file's own structure is
// walked, with every length checked against the bytes that are there.
#include <QByteArray>

#include <cstdint>

// A BMP whose pixel data (uncompressed or bit fields: offset + stride x
// |height|; RLE4/RLE8: runs up to the end-of-bitmap mark) lies inside the
// file. Headers this check does not know pass.
bool BmpIsComplete(const QByteArray &file);

// The picture size a BMP header states (heights may be negative: top-down
// rows). False when the bytes hold no BMP header.
bool BmpHeaderSize(const QByteArray &file, int64_t &width, int64_t &height);

// A JPEG whose end-of-image marker follows its first start-of-scan.
bool JpegIsComplete(const QByteArray &file);

// Whether the bytes begin with the PNG signature.
bool IsPngData(const QByteArray &file);

// A PNG whose every chunk (length, type, data and CRC) lies inside the file,
// up to and with its IEND chunk. A chunk's length is outside input: a few
// bytes that claim a chunk of hundreds of megabytes must be refused before a
// decoder allocates that much for it.
bool PngChunksComplete(const QByteArray &file);
