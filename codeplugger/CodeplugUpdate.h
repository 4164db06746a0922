#pragma once
// The codeplug update: writes a codeplug file (S-record data in file order =
// EEPROM image from address 0) into the radio's hardware codeplug (0..511),
// its application codeplug (512..), or both, optionally keeping the radio's
// own data across the write, and resets the radio at the end. By default it
// first saves a backup of the EEPROM it is about to overwrite and afterwards
// reads what it wrote back (EepromSafety.h).
#include "JobContext.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct CodeplugOptions {
    bool writeHardware = true;
    // With writeHardware: EEPROM 21..116 as the radio holds them go into the
    // image before anything is written, so the write never replaces them.
    bool keepHardwareData = false;
    bool writeApplication = true;
    bool keepRegionalId = false; // these three with writeApplication
    bool keepSerialNumber = false;
    bool keepEsn = false;
    // Before anything is written: read the EEPROM about to be overwritten
    // (BackupRange) and save it as a codeplug file; a backup that cannot be
    // read or saved stops the run before the first write.
    bool backup = true;
    // With a backup, the write sends only the 30-byte pieces whose bytes
    // differ from what the backup read found in the radio; this sends every
    // piece (as does a write without a backup).
    bool writeAll = false;
    // After the write: read back each written range in which a piece was
    // sent and compare it; the first difference fails the run.
    bool verify = true;
    // Where backups go; empty: the user's UserDataFolder("Plugsmith")/backups.
    std::string backupFolder;
    // A file that names the radio it was saved from (a backup, a codeplug
    // read) is written into another radio only when this is set, or when the
    // user answers Yes to the job's question (MessageId::OtherRadioQuestion). Either
    // way nothing is written before that is settled.
    bool allowOtherRadio = false;
};

// Closing box of a run interrupted before its first write.
// Closing box of a run that failed although the radio was reset.
// The same when a backup was saved before the write: it names the backup.
// The closing box of a run whose reset got no answer (NoResponseOrUnsupported), naming the
// backup saved before the write.
// A file saved from another radio: the question, the refusal, and the note
// when allowOtherRadio allowed it.
// The radio refuses (or does not support) the EEPROM reads of the backup.
// The codeplug file holds no data.

namespace CodeplugLayout {
constexpr int kImageCapacity = 20000;
constexpr int kHardwareEnd = 511; // hardware-only writes stop before 511
constexpr int kApplicationStart = 512;
constexpr int kRadioDataPieces[4][2] = {{21, 51}, {51, 81}, {81, 111}, {111, 117}};
constexpr unsigned kUpdateBaud = 9600;
} // namespace CodeplugLayout

// A codeplug file decoded as the update decodes it.
struct DecodedCodeplug {
    std::vector<uint8_t> image; // CodeplugLayout::kImageCapacity bytes, 0 where no record writes
    int length = 0;             // the end of the highest record
    bool opened = false;        // false: the file could not be read
    bool ok = false;            // read, and every record good and within the capacity
    std::string error;          // why not, from the reader, naming the file (ErrorDetail)
    std::string header;         // the text of the file's first record when it is an S0 header
};
DecodedCodeplug DecodeCodeplugFile(const std::filesystem::path& path);
// A name held as text becomes a path through PathFromUtf8 (Utf8Path.h), not
// through std::filesystem::path's own conversion.
DecodedCodeplug DecodeCodeplugFile(const std::string& path) = delete;

// Runs the whole update and shows its closing box. It succeeds when every step,
// the reset included, succeeded ("Ready!", with the backup's path when one was
// saved). Notes the codeplug file, the backup and the radio's identity in
// job.record.
JobOutcome RunCodeplugUpdate(const JobContext& job, const std::string& codeplugPath, const CodeplugOptions& options);
