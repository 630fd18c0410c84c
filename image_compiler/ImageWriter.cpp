/*
 * Bounds-checked writes into the image buffer under construction.
 */
#include "image_compiler/ImageWriter.h"

#include "foundation/Error.h"

#include <cstring>

TImageWriter::TImageWriter(uint8_t *buffer, uint64_t imageSize, flashlayout::TImageForm form, uint32_t flashBase)
    : buffer_(buffer), size_(imageSize), form_(form), base_(flashBase)
{
}

void TImageWriter::Check(uint64_t at, uint64_t length) const
{
    // Tested as length > size - at once at <= size holds, so no sum can wrap.
    if (at > size_ || length > size_ - at)
        ThrowError(QStringLiteral("BuildFlashImage()"),
                   QStringLiteral("%1 section writes beyond the computed image size").arg(QLatin1String(section_)));
}

void TImageWriter::Put(uint64_t at, const uint8_t *bytes, size_t length)
{
    Check(at, length);
    // Skips memcpy for an empty write, whose source pointer may be null.
    if (length != 0)
        std::memcpy(buffer_ + at, bytes, length);
}
