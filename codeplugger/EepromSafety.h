#pragma once
// What makes a codeplug write safe to undo and known to have landed: reading
// EEPROM ranges in pieces, the backup taken before a write, the read-back
// after it, and the radio's identity that names a backup.
//
// Backups and read codeplugs always start at EEPROM address 0. Codeplug files
// are taken in file order from address 0 whatever their records' addresses,
// so only a file that starts at 0 puts every byte back where it came from. A
// write of the application codeplug alone overwrites 512..length, but its
// backup holds 0..length: the hardware bytes are read too (the write leaves
// them alone). Restoring is writing the backup with the same areas as the
// write it undoes; writing it with both areas also restores exactly, as the
// hardware bytes in it are what the radio held.
#include "CodeplugUpdate.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class CRadioConnection;

struct EepromRange {
    int from = 0;
    int to = 0; // not included
    bool Empty() const { return to <= from; }
};

// The ranges a codeplug update of an image of length bytes writes:
// both areas 0..length; hardware only 0..min(length, 511); application only
// 512..length. Empty ranges are left out (a short image, no area chosen).
std::vector<EepromRange> WrittenRanges(const CodeplugOptions& options, int length);
// What the backup of that update holds: 0 up to the end of the last written
// range; empty when nothing is written.
EepromRange BackupRange(const CodeplugOptions& options, int length);

// Reads EEPROM from..to into out (to - from bytes) in pieces of at most
// kEepromReadPiece bytes, one ReadMemory each. Progress: PM_SET_RANGE with the
// number of pieces, then PM_SET_POS 1, 2, ... after each piece. Stops at the
// first failed piece (the link has shown its box).
bool ReadEepromRange(CRadioConnection& radio, int from, int to, uint8_t* out, IProgressTarget& progress);

enum class VerifyOutcome { Same, Different, ReadFailed };
// Reads from..to back in pieces as above and compares it with expected
// (to - from bytes, the values for from onwards). On Different, difference is
// the first address that differs; reading stops there.
VerifyOutcome VerifyEepromRange(CRadioConnection& radio, int from, int to, const uint8_t* expected,
                                IProgressTarget& progress, int& difference);

// "0x01F4": an EEPROM address as the verify box shows it.
std::string EepromAddressText(int address);

// The radio's identity as far as it tells it: serial number (item 1),
// software version (item 3), codeplug version (item 4); empty for an item the
// radio does not support.
struct RadioIdentity {
    std::string serial;
    std::string software;
    std::string codeplug;
};
// Reads the three items without a box for an unsupported one and notes what
// it got in the job's record. False when an item could not be read for any
// other reason (the link has shown its box).
bool ReadRadioIdentity(const JobContext& job, RadioIdentity& identity);
// The serial number alone, read and noted the same way.
bool ReadRadioSerial(const JobContext& job, std::string& serial);

// The S0 header of the files made from a radio's EEPROM, which names the
// radio: "backup SN00012345 20240501-123456" for a backup (with the time in
// its name), "codeplug SN00012345" for a codeplug read into a file; "unknown"
// stands for a serial number the radio does not tell.
std::string BackupHeader(const std::string& serial, const std::string& stamp);
std::string ReadHeader(const std::string& serial);
// The serial number a header of exactly these forms names: "backup", a blank,
// the serial number, a blank and the time as eight digits, a dash and six
// digits; or "codeplug", a blank and the serial number as one word. Empty for
// "unknown" (a radio that does not tell it). Nothing for a header of any
// other form: a file made elsewhere names no radio, even when its header
// begins with "codeplug" ("codeplug rev B") or "backup". (So a read of a
// radio whose serial number has a blank in it names no radio either.)
std::optional<std::string> OriginSerial(const std::string& header);

// "backup-SN00012345-20240501-123456.0": the serial number with every
// character other than letters, digits, '-' and '_' replaced by '_' ("unknown"
// when empty), and when (local time).
std::string BackupFileName(const std::string& serial, std::time_t when);
// The folder backups go to: folder when given, else the user's
// UserDataFolder("Plugsmith")/backups.
std::filesystem::path BackupFolder(const std::string& folder);

// Saves bytes (EEPROM 0..count) as an S-record file named by BackupFileName in
// folder, which is made when needed. Never replaces a file: a second backup in
// the same second gets "-2", "-3"... before ".0". path receives the file's
// path; false with *error on failure.
bool SaveBackup(const std::filesystem::path& folder, const RadioIdentity& identity, std::time_t when,
                const uint8_t* bytes, size_t count, std::filesystem::path& path, std::string* error = nullptr);
