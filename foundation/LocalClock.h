#pragma once
// Moments of local wall-clock times, for reading many stored time stamps at
// once. Making a local QDateTime asks the C library to read the zone's rules
// again each time (a file status call per time stamp); this asks once per
// stretch of days with one offset from UTC and gives the moment a local
// QDateTime of the same date and time has.
#include <QDate>
#include <QTime>

#include <cstdint>
#include <optional>
#include <vector>

class TLocalOffsets {
public:
    // The rules are read when the first time is asked for; an object serves
    // one pass over a list, so that a zone changed later is seen.
    TLocalOffsets() = default;

    // Milliseconds since 1970 UTC of the local date and time. Nothing where
    // the answer needs the full conversion: near a change of the offset
    // (summer time, a skipped day), and outside the years 1971 to 2036.
    std::optional<int64_t> Moment(QDate date, QTime time);

private:
    // Wall-clock seconds (the local date and time counted as if in UTC),
    // both ends included, all with one offset.
    struct TStretch {
        int64_t from;
        int64_t to;
        int64_t offset;
    };
    bool Probe(int64_t local, TStretch &stretch);

    std::vector<TStretch> FStretches;
    bool FRulesRead = false;
};
