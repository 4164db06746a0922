#pragma once
// Regional ID: read the radio's region (information item 16) and program a
// new one (setting 4). Every successful read and every write attempt ends
// with a reset of the radio.
#include "JobContext.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The list of the dialog, index → region value.
constexpr std::array<uint8_t, 6> kRegionValues = {0, 1, 2, 3, 4, 255};
// The list index of a region value taken as a signed byte; nullopt for none.
std::optional<int> RegionListIndex(uint8_t value);
// The region value of a list index (0..5).
uint8_t RegionValueOf(int listIndex);

// The radio's region as read: value, and its list index when the list has it.
struct RegionalIdReading {
    uint8_t value = 0;
    std::optional<int> listIndex;
};
// Reads the region into reading; it succeeds when the radio answered with one
// value byte. A reply that is not one byte shows RegionalIdInvalid; a refused
// or garbled read resets the radio; no answer or an unsupported item closes
// without a reset, but a stopped job (JobContext::stop) is reset.
JobOutcome RunRegionalIdRead(const JobContext& job, RegionalIdReading& reading);
// Programs the region of listIndex (nullopt: nothing selected, box NoRegionalIdSelected).
// Shows RegionalIdProgrammed on success and RegionalIdNotProgrammed on failure.
JobOutcome RunRegionalIdProgram(const JobContext& job, std::optional<int> listIndex);
