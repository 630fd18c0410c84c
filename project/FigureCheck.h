#pragma once
// Sizes are summed in 64 bits; a size that does not fit the 32-bit field it
// goes into stops the operation with an error that names it, so that no
// buffer is ever sized from a wrapped sum.
#include "foundation/Error.h"

#include <cstdint>
#include <limits>

inline uint32_t FitU32(uint64_t value, const char *origin, const char *figure)
{
    if (value > std::numeric_limits<uint32_t>::max())
        ThrowError(QString::fromLatin1(origin), QStringLiteral("%1 exceeds 32 bits").arg(QLatin1String(figure)));
    return uint32_t(value);
}

inline int32_t FitI32(uint64_t value, const char *origin, const char *figure)
{
    if (value > uint64_t(std::numeric_limits<int32_t>::max()))
        ThrowError(QString::fromLatin1(origin), QStringLiteral("%1 exceeds 31 bits").arg(QLatin1String(figure)));
    return int32_t(value);
}
