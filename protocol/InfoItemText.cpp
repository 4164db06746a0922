/*
 * Turns an information item's raw bytes into text in one of three forms: trimmed for the record,
 * cut at the first NUL for display, or a two-byte hex ID.
 */
#include "InfoItemText.h"

#include <algorithm>
#include <cstdio>

std::string ItemText(const uint8_t* value, unsigned length)
{
    std::string text(reinterpret_cast<const char*>(value), length);
    while (!text.empty() && (text.back() == '\0' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string ShownText(const uint8_t* value, unsigned length)
{
    const char* begin = reinterpret_cast<const char*>(value);
    return std::string(begin, std::find(begin, begin + length, '\0'));
}

std::string FormatModelNumber(const uint8_t* value, unsigned length)
{
    if (length != 2)
        return ShownText(value, length);
    char text[32];
    // Bytes 0x05 and 0x3C give "ID = $05 $3C".
    std::snprintf(text, sizeof text, "ID = $%02X $%02X", value[0], value[1]);
    return text;
}
