#pragma once
// Limits for pictures from outside the program, checked from headers before
// anything is allocated.
#include "foundation/Error.h"
#include "graphics/files/ImageFileReader.h"

#include <QString>

#include <exception>
#include <new>

#include <cstdint>

namespace importlimits {

// A picture or GIF screen: at most this many pixels a side ...
inline constexpr int64_t MaxSide = 16384;
// ... and this many pixels in all (64 Mi).
inline constexpr int64_t MaxPixels = int64_t(64) * 1024 * 1024;
// Frames of one animation: the graphic record counts them in 16 bits.
inline constexpr int64_t MaxFrames = 65535;
// Decoded frame data of one graphic.
inline constexpr uint64_t MaxGraphicData = MaxImageFileDataSize;
// QImageReader's allocation limit in megabytes (Qt's default of 128 MB
// refuses a 48-megapixel photo).
inline constexpr int ReaderAllocationLimitMB = 256;
// The most a PNG decoder may allocate for one chunk's data (text,
// profiles); image data is read in pieces and is not bound by it.
inline constexpr size_t MaxPngChunkBytes = size_t(8) * 1024 * 1024;

inline bool PictureSizeAllowed(int64_t width, int64_t height)
{
    return width >= 0 && height >= 0 && width <= MaxSide && height <= MaxSide && width * height <= MaxPixels;
}

// Why an import failed, in the program's own words: its own errors as they
// stand, anything a library threw as `damaged`, never the library's text.
inline QString FailureReason(std::exception_ptr failure, const QString &damaged)
{
    try {
        std::rethrow_exception(failure);
    } catch (const EVylaError &e) {
        return e.Text();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Out of memory");
    } catch (...) {
        return damaged;
    }
}

} // namespace importlimits
