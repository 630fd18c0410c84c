#pragma once
// The exact times of the Java App's builds, kept in the settings store. The
// project file holds its binary's date in 2-second steps only; to tell after
// the project is opened again, or the program started again, whether a
// source was saved after the build, the build's own time is kept here under
// the App's main class file and the binary's digest. The latest build of the
// same bytes counts, and the store keeps the most recent builds alone.
// Without a program-wide settings store nothing is kept.
#include <QString>
#include <array>
#include <cstdint>

namespace javabuilds {

using TDigest = std::array<uint8_t, 16>;

// At most this many builds are kept; the oldest go first.
constexpr int KeptBuilds = 64;

// Records that the App of `mainFile` got the binary of `digest` from a build
// at `msecs` (ms since the epoch). A store that refuses the write keeps the
// binary's file date as the only one.
void Remember(const QString &mainFile, const TDigest &digest, int64_t msecs);
// The time of the latest build kept for them; false when none is kept or
// the stored value is no time.
bool Recall(const QString &mainFile, const TDigest &digest, int64_t &msecs);

} // namespace javabuilds
