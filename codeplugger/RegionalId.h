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

enum class RegionRead {
    Valid,   // one value byte; value and listIndex are set
    Invalid, // the radio answered, but not with one byte (box RegionalIdInvalid shown)
    Refused, // the radio refused or garbled the read; it was reset
    Aborted, // no answer or not supported: closed without a reset; a stopped
             // job (JobContext::stop) is reset
    PortNotOpened,
};

struct RegionalIdReading {
    RegionRead outcome = RegionRead::Aborted;
    uint8_t value = 0;
    std::optional<int> listIndex;
};

RegionalIdReading ReadRegionalIdJob(const JobContext& job);

enum class RegionWrite { Programmed, NoneSelected, PortNotOpened, Failed };

// Programs the region of listIndex (nullopt: nothing selected, box NoRegionalIdSelected).
// Shows RegionalIdProgrammed on success and RegionalIdNotProgrammed on failure.
RegionWrite ProgramRegionalIdJob(const JobContext& job, std::optional<int> listIndex);
