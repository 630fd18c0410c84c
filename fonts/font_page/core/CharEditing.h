#pragma once
// The character editor's work that needs no widget: the painted line, the
// preparation of a picture that becomes a character, and character bitmap
// files (outside input: checked before anything is decoded).
#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>
#include <vector>

// Every pixel of the line from a to b, both ends included, in drawing order
// (Bresenham with integer error terms).
std::vector<QPoint> LinePoints(QPoint a, QPoint b);

// The picture reduced to the 2^bpp grey levels of a font (darker = higher
// level) and cut or extended to width x height, keeping its top-left
// corner; what the picture does not cover is background (white).
QImage PrepareCharImage(const QImage &picture, int bpp, int width, int height);

// The largest character bitmap read, in either direction.
constexpr int MAX_CHAR_BITMAP_SIDE = 4096;

// Reads a bitmap file for a character. The size is read from the header
// first; a picture larger than MAX_CHAR_BITMAP_SIDE, an unreadable file or
// anything but a regular file is refused with "Unable to load character
// image\f" and the reason in `error`.
bool ReadCharBitmapFile(const QString &path, QImage &image, QString &error);
// A 32-bit bottom-up bitmap file of the picture.
QByteArray EncodeBitmap32(const QImage &picture);
// Writes a 32-bit bitmap through a temporary file; the old file stays on
// failure. `error` gets "Unable to save character image\f" and the reason.
bool WriteCharBitmapFile(const QString &path, const QImage &image, QString &error);
