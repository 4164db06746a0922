#pragma once
// Read Codeplug: reads EEPROM 0..size of the connected radio into an
// S-record codeplug file, which Plugsmith can write back into a radio (see
// EepromSafety.h on why it starts at 0), then resets the radio.
#include "JobContext.h"

#include <string>

// size: bytes from EEPROM address 0, 1 to CodeplugLayout::kImageCapacity.
// The file is written only when every byte was read, and replaced whole.
// Closing box: "The codeplug was read from the radio and saved in <path>" or an
// error. It succeeds when the file was saved and the radio reset. Notes the file
// ("output") and the radio's identity in job.record.
JobOutcome RunCodeplugRead(const JobContext& job, const std::string& outputPath, int size);
