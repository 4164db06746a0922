/*
 * Splits a time_t into UTC or local calendar fields with reentrant calls.
 */
#include "CalendarTime.h"

std::tm UtcTime(std::time_t when)
{
    std::tm utc{};
    gmtime_r(&when, &utc);
    return utc;
}

std::tm LocalTime(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}
