#pragma once
// Radio Info: the ten information items of the connected radio, read in a
// fixed order and formatted for display.
#include "InfoItemText.h"
#include "JobContext.h"

#include <array>
#include <cstdint>
#include <string>

struct RadioInfoRow {
    const char* label;
    const char* key; // the item's name in JSON ("serial_number"): stable, whatever the label says
    int field;       // control identifier of the dialog's field
    InfoItem item;
    bool quiet; // an unsupported item shows no box
};

constexpr size_t kInfoRows = 10;
extern const std::array<RadioInfoRow, kInfoRows> kRadioInfoRows;
constexpr size_t kRegionRow = 8; // hidden in the dialog, filled all the same

struct RadioInfo {
    std::array<std::string, kInfoRows> values;
    bool read = false; // all ten items were read (also when the closing reset then failed)
};

// The JSON name of item ("serial_number"), as the table has it;
// nullptr for an item the table lacks.
const char* InfoItemKey(InfoItem item);

// Radio Info shows a text item (the serial number, the versions, the date,
// the part numbers, a model number that is not two bytes) as its characters
// up to the first NUL (ShownText); the model number by FormatModelNumber
// (InfoItemText.h).
//
// "138/05/074565" for exactly five bytes, else "?".
std::string FormatEsn(const uint8_t* value, unsigned length);
// The region's name for exactly one byte, else "?".
std::string FormatRegion(const uint8_t* value, unsigned length);
// "$01 $A3 ": every byte with a blank after it.
std::string FormatIcVersions(const uint8_t* value, unsigned length);
// The name of a region value: the table's names, "Invalid Region" otherwise.
std::string RegionName(int value);

// Opens the port at 9600 Bd, reads the ten items and, when all were read
// (info.read), resets the radio; it succeeds when the reset did too. An abort
// (no answer, a broken reply, or an unsupported model or serial number)
// closes without a reset; a job stopped by its JobContext::stop says so
// (MessageId::Interrupted) and resets the radio.
JobOutcome RunRadioInfo(const JobContext& job, RadioInfo& info);
