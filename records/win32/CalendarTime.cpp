/*
 * Splits a time_t into UTC or local calendar fields; the _s calls take the result first.
 */
#include "CalendarTime.h"

std::tm UtcTime(std::time_t when)
{
    std::tm utc{};
    gmtime_s(&utc, &when);
    return utc;
}

std::tm LocalTime(std::time_t when)
{
    std::tm local{};
    localtime_s(&local, &when);
    return local;
}
