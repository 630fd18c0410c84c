/*
 * Keeps time and date as offsets from a replaceable source of local seconds since 1970. SetTime
 * and SetDate store the difference between the wanted value and the source's value, and GetTime
 * and GetDate add that difference back, so the set clock keeps running with the source. Day
 * numbers and civil dates convert both ways through 400-year eras. The weekday is kept as a
 * separate correction, so the caller's weekday need not match the calendar.
 */
#include "simulator_plugin/firmware/FirmwareClock.h"

#include <ctime>

namespace simfw {

namespace {
constexpr int64_t kDay = 86400;

// Rounds toward negative infinity: FloorDiv(-1, 86400) is -1, so a second before 1970 falls on the
// previous day at 86399 seconds.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int64_t LocalNow()
{
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // Adding tm_gmtoff turns UTC seconds into local seconds, so days break at local midnight.
    return int64_t(now) + local.tm_gmtoff;
}
} // namespace

TFirmwareClock::TFirmwareClock() : source(LocalNow) {}

void TFirmwareClock::SetSource(TSource newSource)
{
    source = newSource ? std::move(newSource) : TSource(LocalNow);
}

int64_t TFirmwareClock::Now() const { return source(); }

void TFirmwareClock::InitialiseOnce()
{
    // Only the first call clears the offsets. Resync clears the flag, which drops any set time and
    // date.
    if (initialised)
        return;
    timeOffset = dateOffset = 0;
    weekdayCorrection = 0;
    initialised = true;
}

void TFirmwareClock::Resync()
{
    initialised = false;
    InitialiseOnce();
}

bool TFirmwareClock::IsLeapYear(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int TFirmwareClock::DaysInMonth(int64_t year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && IsLeapYear(year))
        return 29;
    return days[month - 1];
}

int64_t TFirmwareClock::DaysFromCivil(int64_t year, int month, int day)
{
    // Years start in March so a leap day ends its year. For 2000-03-01, era is 5 and doe is 0,
    // giving 730485 - 719468 = 11017 days since 1970-01-01.
    year -= month <= 2;
    const int64_t era = FloorDiv(year, 400);
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void TFirmwareClock::CivilFromDays(int64_t days, int64_t &year, int &month, int &day)
{
    days += 719468;
    const int64_t era = FloorDiv(days, 146097);
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March, so mp 10 and 11 are January and February of the next year.
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2);
}

uint16_t TFirmwareClock::SetTime(int hour, int minute, int second)
{
    if (hour < 0 || hour > 23)
        return 1029;
    if (minute < 0 || minute > 59)
        return 1030;
    if (second < 0 || second > 59)
        return 1031;
    const int64_t now = Now();
    const int64_t nowOfDay = now - FloorDiv(now, kDay) * kDay;
    // If the source reads 10:00:00 and the caller sets 12:30:00, the offset is 9000.
    timeOffset = int64_t(hour) * 3600 + minute * 60 + second - nowOfDay;
    return 0;
}

void TFirmwareClock::GetTime(int &hour, int &minute, int &second) const
{
    const int64_t t = Now() + timeOffset;
    const int64_t ofDay = t - FloorDiv(t, kDay) * kDay;
    hour = int(ofDay / 3600);
    minute = int(ofDay / 60 % 60);
    second = int(ofDay % 60);
}

uint16_t TFirmwareClock::SetDate(int year, int month, int day, int weekday)
{
    if (month < 1 || month > 12)
        return 1032;
    // The day is checked against the month's real length: 30 February must
    // never reach the date conversion.
    if (day < 1 || day > DaysInMonth(2000 + year, month))
        return 1033;
    if (weekday < 0 || weekday > 6)
        return 1034;
    const int64_t target = DaysFromCivil(2000 + year, month, day);
    const int64_t today = FloorDiv(Now(), kDay);
    dateOffset = (target - today) * kDay;
    // Day 0 gives 4 and day -1 gives 3, counting Sunday as 0.
    const int64_t targetWeekday = ((target % 7) + 7 + 4) % 7; // 1970-01-01 was a Thursday
    weekdayCorrection = weekday - int(targetWeekday);
    return 0;
}

void TFirmwareClock::GetDate(int &year, int &month, int &day, int &weekday) const
{
    const int64_t t = Now() + dateOffset + timeOffset;
    const int64_t days = FloorDiv(t, kDay);
    int64_t fullYear = 0;
    CivilFromDays(days, fullYear, month, day);
    // The year is returned as its last two digits past 2000, so 2024 gives 24.
    year = int((fullYear - 2000) & 0xFF);
    const int64_t dow = ((days % 7) + 7 + 4) % 7;
    // The correction may be negative: dow 1 with correction -3 gives -2, which the second modulo
    // makes 5.
    weekday = int(((dow + weekdayCorrection) % 7 + 7) % 7);
}

int BacklightDimming(int32_t value)
{
    if (value >= 119950)
        return -256;
    // Division truncates and the result is clamped to -256..0. For example, 47000 gives -100, and
    // any negative value gives 0.
    int dimming = value / -470;
    if (dimming < -256)
        dimming = -256;
    if (dimming > 0)
        dimming = 0;
    return dimming;
}

} // namespace simfw
