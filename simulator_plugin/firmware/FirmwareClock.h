#pragma once
// The controller's real-time clock: the PC's local clock plus offsets that
// the date and time setters store. The offsets live as long as the plug-in.
#include <cstdint>
#include <functional>

namespace simfw {

class TFirmwareClock {
public:
    // Local wall-clock seconds since 1970-01-01 00:00 (local time read as if
    // it were UTC). Tests inject their own.
    using TSource = std::function<int64_t()>;

    TFirmwareClock();
    void SetSource(TSource source);

    void InitialiseOnce();
    void Resync();

    uint16_t SetTime(int hour, int minute, int second);
    void GetTime(int &hour, int &minute, int &second) const;
    uint16_t SetDate(int year, int month, int day, int weekday);
    void GetDate(int &year, int &month, int &day, int &weekday) const;

    static bool IsLeapYear(int64_t year);
    static int DaysInMonth(int64_t year, int month);
    static int64_t DaysFromCivil(int64_t year, int month, int day);
    static void CivilFromDays(int64_t days, int64_t &year, int &month, int &day);

private:
    int64_t Now() const;

    TSource source;
    int64_t timeOffset = 0; // seconds
    int64_t dateOffset = 0; // seconds, whole days
    int weekdayCorrection = 0;
    bool initialised = false;
};

// The host's backlight value 0..120000 as dimming -256..0.
int BacklightDimming(int32_t value);

} // namespace simfw
