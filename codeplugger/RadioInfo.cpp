/*
 * Defines the ten-row item table that drives Radio Info and formats the raw bytes of each item for
 * display. RunRadioInfo opens the radio at 9600 Bd and walks the table in order, reading each item
 * through job.link. It formats each answer by item kind and notes the four identifying items in
 * the job's record. A failed model or serial read aborts only when the link status is not LINK_OK.
 * Other items show "n/a" when unsupported and abort on any other failure. The radio is reset at
 * the end only when every row was read or the job was stopped.
 */
#include "RadioInfo.h"

#include "RadioConnection.h"

#include <cstdio>

// Table order is both read order and display order; index 8 is the Regional ID row that kRegionRow
// names. The field identifiers are not in row order (ESN 1009 comes before 1008). The last six
// rows are quiet, so an unsupported item shows no box.
const std::array<RadioInfoRow, kInfoRows> kRadioInfoRows = {{
    {"Model Number:", "model_number", 1001, InfoItem::ModelNumber, false},
    {"Serial Number:", "serial_number", 1002, InfoItem::SerialNumber, false},
    {"Software Version:", "software_version", 1003, InfoItem::SoftwareVersion, false},
    {"Codeplug Version:", "codeplug_version", 1004, InfoItem::CodeplugVersion, false},
    {"Last Programmed:", "last_programmed", 1005, InfoItem::LastProgrammed, true},
    {"Codeplug Part No:", "codeplug_part_number", 1006, InfoItem::CodeplugPartNumber, true},
    {"Firmware Part No:", "firmware_part_number", 1007, InfoItem::FirmwarePartNumber, true},
    {"ESN:", "esn", 1009, InfoItem::Esn, true},
    {"Regional Identifier:", "regional_id", 1008, InfoItem::RegionalId, true},
    {"Radio IC Versions:", "radio_ic_versions", 1013, InfoItem::RadioIcVersions, true},
}};

namespace {
// Whether the service log keeps an item: those that identify the radio.
bool Identifies(InfoItem item)
{
    return item == InfoItem::ModelNumber || item == InfoItem::SerialNumber || item == InfoItem::SoftwareVersion ||
           item == InfoItem::CodeplugVersion;
}

// Items without a formatter of their own are shown as text up to the first NUL.
std::string Format(const uint8_t* value, unsigned length, InfoItem item)
{
    switch (item) {
    case InfoItem::ModelNumber: return FormatModelNumber(value, length);
    case InfoItem::Esn: return FormatEsn(value, length);
    case InfoItem::RegionalId: return FormatRegion(value, length);
    case InfoItem::RadioIcVersions: return FormatIcVersions(value, length);
    default: return ShownText(value, length);
    }
}
} // namespace

// Linear search over the ten rows; returns nullptr for an item the table lacks.
const char* InfoItemKey(InfoItem item)
{
    for (const RadioInfoRow& row : kRadioInfoRows)
        if (row.item == item)
            return row.key;
    return nullptr;
}

std::string FormatEsn(const uint8_t* value, unsigned length)
{
    if (length != 5)
        return "?";
    // The serial is 18 bits: the low two bits of byte 1, then bytes 2 and 3. For bytes 8A 51 23 45
    // xx: 0x51&3=1, so serial=65536+0x2345=74565, and 0x51>>4=5, giving "138/05/074565". Byte 4 is
    // not used.
    const long serial = (static_cast<long>(value[1] & 3) << 16) + (static_cast<long>(value[2]) << 8) + value[3];
    char text[40];
    std::snprintf(text, sizeof text, "%03d/%02d/%06ld", value[0], value[1] >> 4, serial);
    return text;
}

std::string RegionName(int value)
{
    // Values 0..4 map to consecutive message ids counted from RegionSuperVoruna, so those ids must
    // stay in that order.
    if (value >= 0 && value <= 4)
        return MessageText(Program::Plugsmith, MessageId::RegionSuperVoruna + static_cast<unsigned>(value));
    if (value == 255)
        return MessageText(Program::Plugsmith, MessageId::RegionNone);
    return "Invalid Region";
}

std::string FormatRegion(const uint8_t* value, unsigned length)
{
    if (length != 1)
        return "?";
    return RegionName(value[0]);
}

std::string FormatIcVersions(const uint8_t* value, unsigned length)
{
    std::string text;
    char piece[8];
    for (unsigned i = 0; i < length; ++i) {
        // Each piece is "$XX " (four characters plus NUL), which fits in piece[8]. Zero length
        // gives an empty string.
        std::snprintf(piece, sizeof piece, "$%02X ", value[i]);
        text += piece;
    }
    return text;
}

JobOutcome RunRadioInfo(const JobContext& job, RadioInfo& info)
{
    // Cleared first so that an early return on a port that does not open leaves read false.
    info.read = false;
    const CRadioConnection radio(job, 9600);
    if (!radio.IsOpen())
        return job.Outcome(false);
    bool aborted = false;
    for (size_t row = 0; row < kInfoRows && !aborted; ++row) {
        const RadioInfoRow& r = kRadioInfoRows[row];
        // One byte larger than the largest item and zero-filled, so text items end in a NUL.
        uint8_t value[kInfoValueMax + 1] = {};
        unsigned length = 0;
        if (job.link.ReadInfoItem(value, r.item, length, r.quiet)) {
            info.values[row] = Format(value, length, r.item);
            // The text items as the codeplug jobs note them, so that one
            // radio has one serial number in the service log.
            if (Identifies(r.item))
                job.NoteRadio(r.key, r.item == InfoItem::ModelNumber ? info.values[row] : ItemText(value, length));
            continue;
        }
        const LinkStatus status = job.link.Status();
        if (r.item == InfoItem::ModelNumber || r.item == InfoItem::SerialNumber) {
            // A refused model or serial number leaves the field empty; any
            // other failure means there is no radio to talk to.
            aborted = status != LINK_OK;
        } else if (status == LINK_NOT_SUPPORTED) {
            info.values[row] = "n/a";
        } else {
            aborted = true;
        }
    }
    info.read = !aborted;
    // An interrupted job resets the radio, which answered until the stop.
    if (aborted && job.StopRequested()) {
        job.SayIfInterrupted();
        job.link.ResetRadio();
        return job.Outcome(false);
    }
    // When aborted without a stop, the && short-circuits, so no reset is sent. Success needs all
    // ten items and a successful reset.
    return job.Outcome(info.read && job.link.ResetRadio());
}
