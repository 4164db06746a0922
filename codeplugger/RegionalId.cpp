/*
 * Maps Regional ID bytes to list indices and runs two 9600 Bd jobs: reading the Regional ID info
 * item, and programming it as setting 4. Both reset the radio after any exchange in which it
 * answered.
 */
#include "RegionalId.h"

#include "RadioConnection.h"
#include "RadioInfo.h"
#include "RadioLink.h"

std::optional<int> RegionListIndex(uint8_t value)
{
    // The byte is taken as signed. 0..4 keep their index, 0xFF (-1) maps to index 5, and any other
    // value such as 5 or 0x80 has no index.
    const int signedValue = static_cast<int8_t>(value);
    if (signedValue >= 0 && signedValue <= 4)
        return signedValue;
    if (signedValue == -1)
        return 5;
    return std::nullopt;
}

// at() throws std::out_of_range for an index outside the list, so callers must range-check first.
uint8_t RegionValueOf(int listIndex) { return kRegionValues.at(static_cast<size_t>(listIndex)); }

namespace {
constexpr unsigned kRegionBaud = 9600;
constexpr uint8_t kRegionSetting = 4;

} // namespace

JobOutcome RunRegionalIdRead(const JobContext& job, RegionalIdReading& reading)
{
    // Cleared so that no earlier value survives a failed read.
    reading = {};
    const CRadioConnection port(job, kRegionBaud);
    if (!port.IsOpen())
        return job.Outcome(false);
    uint8_t value[kInfoValueMax + 1] = {};
    unsigned length = 0;
    bool valid = false;
    if (job.link.ReadInfoItem(value, InfoItem::RegionalId, length, false)) {
        // Only a one-byte answer is valid. Any other length shows an error, but the radio is still
        // reset below.
        valid = length == 1;
        if (valid) {
            reading.value = value[0];
            job.NoteRadio(InfoItemKey(InfoItem::RegionalId), std::to_string(value[0]));
            reading.listIndex = RegionListIndex(value[0]);
        } else {
            job.messages.ShowMessage(MSG_ERROR, MessageId::RegionalIdInvalid);
        }
    } else if (job.StopRequested()) {
        job.SayIfInterrupted(); // the radio answered until the stop: reset it
    } else if (job.link.Status() != LINK_OK) {
        return job.Outcome(false); // nobody answered sensibly: no reset
    }
    // Also reached when the read failed while the link status was LINK_OK.
    job.link.ResetRadio();
    return job.Outcome(valid);
}

JobOutcome RunRegionalIdProgram(const JobContext& job, std::optional<int> listIndex)
{
    // The range check comes before the port is opened, which keeps RegionValueOf's at() from
    // throwing.
    if (!listIndex || *listIndex < 0 || *listIndex >= static_cast<int>(kRegionValues.size())) {
        job.messages.ShowMessage(MSG_ERROR, MessageId::NoRegionalIdSelected);
        return job.Outcome(false);
    }
    bool written = false;
    {
        const CRadioConnection port(job, kRegionBaud);
        if (!port.IsOpen())
            return job.Outcome(false);
        const uint8_t payload[2] = {kRegionSetting, RegionValueOf(*listIndex)};
        written = job.link.WriteSetting(payload, 2);
        if (!written)
            job.SayIfInterrupted();
        // Reset after a failed write as well as after a successful one.
        job.link.ResetRadio();
    }
    job.messages.ShowMessage(written ? MSG_INFO : MSG_ERROR,
                             written ? MessageId::RegionalIdProgrammed : MessageId::RegionalIdNotProgrammed);
    return job.Outcome(written);
}
