#pragma once
// Calendar time of a moment, thread-safe (posix/, win32/).
#include <ctime>

std::tm UtcTime(std::time_t when);
std::tm LocalTime(std::time_t when);
