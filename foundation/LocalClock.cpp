#include "foundation/LocalClock.h"

#include <ctime>

namespace {

constexpr int64_t Day = 86400;
constexpr int64_t UnixEpochJulianDay = 2440588;
// The offset is probed each day this far to either side of a time ...
constexpr int64_t Reach = 3 * Day;
// ... and trusted this much less far: no two offsets of a zone lie two days
// apart, so a wall-clock time inside cannot also be read with an offset from
// outside the probed days, and has one moment.
constexpr int64_t Margin = 2 * Day;
// Stretches kept: a list jumps between a few periods (pinned entries).
constexpr size_t StretchesKept = 8;

// 1971-01-01 and 2036-12-31 as days since 1970: a time_t of any width holds
// them with room for the probes.
constexpr int64_t FirstDay = 365;
constexpr int64_t LastDay = 24471;

} // namespace

std::optional<int64_t> TLocalOffsets::Moment(QDate date, QTime time)
{
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const int64_t day = date.toJulianDay() - UnixEpochJulianDay;
    if (day < FirstDay || day > LastDay)
        return std::nullopt;
    const int msecs = time.msecsSinceStartOfDay();
    const int64_t local = day * Day + msecs / 1000;
    for (size_t i = 0; i < FStretches.size(); ++i) {
        const TStretch s = FStretches[i];
        if (local >= s.from && local <= s.to)
            return (local - s.offset) * 1000 + msecs % 1000;
    }
    TStretch s{};
    if (!Probe(local, s))
        return std::nullopt;
    if (FStretches.size() == StretchesKept)
        FStretches.erase(FStretches.begin());
    FStretches.push_back(s);
    return (local - s.offset) * 1000 + msecs % 1000;
}

bool TLocalOffsets::Probe(int64_t local, TStretch &stretch)
{
    if (!FRulesRead) {
        // What every local QDateTime does first; the probes below do not.
        tzset();
        FRulesRead = true;
    }
    tm parts{};
    // The offset at the moment the wall-clock time names in UTC is the
    // guess; the moment it gives must have that offset itself, and so must
    // every day around it.
    time_t at = time_t(local);
    if (!localtime_r(&at, &parts))
        return false;
    const int64_t offset = parts.tm_gmtoff;
    const int64_t moment = local - offset;
    for (int64_t d = -Reach; d <= Reach; d += Day) {
        at = time_t(moment + d);
        if (!localtime_r(&at, &parts) || parts.tm_gmtoff != offset)
            return false;
    }
    stretch = {local - Reach + Margin, local + Reach - Margin, offset};
    return true;
}
