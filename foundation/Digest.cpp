/*
 * Computes MD5 digests with QCryptographicHash and compares two digests byte by byte.
 */
#include "foundation/Digest.h"

#include <QByteArrayView>
#include <QCryptographicHash>
#include <cstring>

uint8_t *CalcMD5(const void *buffer, int64_t length, uint8_t digest[16])
{
    // Without a destination nothing is hashed, and null is returned.
    if (!digest)
        return digest;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (buffer && length > 0) {
        // In slices, so no single call sees a length its size type may not hold.
        const char *bytes = static_cast<const char *>(buffer);
        // Slices are 1 GiB each, so a 3 GiB buffer takes three addData calls.
        const int64_t slice = int64_t(1) << 30;
        for (int64_t done = 0; done < length; done += slice)
            hash.addData(QByteArrayView(bytes + done, qsizetype(std::min(slice, length - done))));
    }
    const QByteArrayView result = hash.resultView();
    std::memcpy(digest, result.data(), 16);
    return digest;
}

bool SameMD5(const uint8_t *first, const uint8_t *second)
{
    // A missing digest never compares equal, not even to another missing one.
    return first && second && std::memcmp(first, second, 16) == 0;
}
