#pragma once
// An information item's value (CRadioLink::ReadInfoItem) as text, as Radio
// Info and the look at a port show it and as the service log keeps it.
#include <cstdint>
#include <string>

// An item's value as the job's record keeps it: the text without the NULs
// and blanks that pad it.
std::string ItemText(const uint8_t* value, unsigned length);
// A text item as it is shown: its characters up to the first NUL. A radio
// keeps its identity items in fixed-length fields padded with NUL bytes;
// the padding is not part of the text.
std::string ShownText(const uint8_t* value, unsigned length);
// "ID = $12 $AB" for exactly two bytes, else the bytes as text.
std::string FormatModelNumber(const uint8_t* value, unsigned length);
