// Moments of local times against a local QDateTime of the same date and
// time, in zones with an hour, half an hour and a day of change, with changes
// at midnight and without any, over minutes around every change and days
// far from them.
#include "foundation/LocalClock.h"
#include "tests/support/ScopedZone.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

struct Counts {
    int asked = 0;
    int answered = 0;
};

void ExpectSameMoment(TLocalOffsets &offsets, const QDateTime &local, Counts &counts)
{
    ++counts.asked;
    const std::optional<int64_t> moment = offsets.Moment(local.date(), local.time());
    if (!moment)
        return;
    ++counts.answered;
    EXPECT_EQ(*moment, QDateTime(local.date(), local.time()).toMSecsSinceEpoch())
        << qPrintable(local.toString(Qt::ISODateWithMs));
}

} // namespace

TEST(LocalOffsets, MomentsAreThoseOfLocalDateTimes)
{
    const char *const zones[] = {"UTC",           "Europe/Berlin",   "Australia/Lord_Howe", "Pacific/Apia",
                                 "America/Sao_Paulo", "America/St_Johns", "Asia/Kolkata",        "Pacific/Chatham"};
    for (const char *zone : zones) {
        SCOPED_TRACE(zone);
        vylatest::ScopedZone scope(zone);
        TLocalOffsets offsets;
        Counts far, near;
        // Every 7 h 13 min 17.250 s through fourteen years: most times far
        // from a change, where an answer is expected.
        const QDateTime start(QDate(2010, 1, 1), QTime(0, 0), Qt::UTC);
        for (int64_t ms = 0; ms < int64_t(14) * 365 * 86400000; ms += ((7 * 60 + 13) * 60 + 17) * 1000 + 250) {
            const QDateTime utc = start.addMSecs(ms);
            ExpectSameMoment(offsets, QDateTime(utc.date(), utc.time(), Qt::UTC), far);
        }
        // Every 10 minutes of the wall clock across each change of those
        // years (the gap and the repeated hour included), with a fresh
        // object each time so that no stretch seen before answers.
        const QTimeZone tz(zone);
        for (const QTimeZone::OffsetData &change : tz.transitions(start, start.addYears(14))) {
            TLocalOffsets fresh;
            const QDateTime wall = change.atUtc.addSecs(change.offsetFromUtc);
            for (int m = -26 * 60; m <= 26 * 60; m += 10) {
                const QDateTime t = wall.addSecs(int64_t(m) * 60);
                ExpectSameMoment(fresh, QDateTime(t.date(), t.time(), Qt::UTC), near);
            }
        }
        EXPECT_GT(far.answered, far.asked * 9 / 10);
        if (near.asked > 0) {
            EXPECT_LT(near.answered, near.asked);
        }
    }
}

TEST(LocalOffsets, YearsOutsideTheRangeAndInvalidTimesGetNoAnswer)
{
    TLocalOffsets offsets;
    const struct {
        QDate date;
        QTime time;
        bool answered;
    } cases[] = {
        {QDate(1970, 12, 31), QTime(23, 59, 59), false}, {QDate(1971, 1, 1), QTime(0, 0, 0), true},
        {QDate(2036, 12, 31), QTime(23, 59, 59), true},  {QDate(2037, 1, 1), QTime(0, 0, 0), false},
        {QDate(1, 1, 1), QTime(12, 0, 0), false},        {QDate(9999, 12, 31), QTime(0, 0, 0), false},
        {QDate(), QTime(12, 0, 0), false},               {QDate(2024, 3, 5), QTime(), false},
    };
    vylatest::ScopedZone scope("UTC");
    for (const auto &c : cases) {
        const std::optional<int64_t> moment = offsets.Moment(c.date, c.time);
        EXPECT_EQ(moment.has_value(), c.answered) << qPrintable(c.date.toString(Qt::ISODate));
        if (moment) {
            EXPECT_EQ(*moment, QDateTime(c.date, c.time).toMSecsSinceEpoch());
        }
    }
}
