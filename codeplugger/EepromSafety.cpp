/*
 * Works out which EEPROM ranges a codeplug write covers and what its backup must read, reads and
 * verifies ranges piece by piece with progress, reads the radio's identity, and names, heads and
 * saves backup files. WrittenRanges splits the write the way the update does: both areas as one
 * range, or the hardware range cut at kHardwareEnd and the application range from
 * kApplicationStart. The headers BackupHeader and ReadHeader write are the forms OriginSerial
 * parses back, with "unknown" standing for an empty serial both ways.
 */
#include "EepromSafety.h"
#include "CalendarTime.h"
#include "Utf8Path.h"

#include "RadioConnection.h"
#include "RadioInfo.h"
#include "SafeWrite.h"
#include "SRecordWriter.h"
#include "UserData.h"

#include <algorithm>
#include <cstdio>
#include <regex>

using namespace CodeplugLayout;

std::vector<EepromRange> WrittenRanges(const CodeplugOptions& options, int length)
{
    std::vector<EepromRange> ranges;
    if (options.writeHardware && options.writeApplication) {
        ranges.push_back({0, length});
    } else {
        if (options.writeHardware)
            ranges.push_back({0, std::min(length, kHardwareEnd)});
        // The application range ends at length, so a file ending at or before 512 gives an empty
        // range, which the erase below drops; hardware-only with length 300 gives {0, 300}.
        if (options.writeApplication)
            ranges.push_back({kApplicationStart, length});
    }
    ranges.erase(std::remove_if(ranges.begin(), ranges.end(), [](const EepromRange& r) { return r.Empty(); }),
                 ranges.end());
    return ranges;
}

EepromRange BackupRange(const CodeplugOptions& options, int length)
{
    const std::vector<EepromRange> ranges = WrittenRanges(options, length);
    // The backup starts at 0 and runs to the end of the last range: application only with length
    // 2000 gives {0, 2000}, which takes in the hardware area too.
    return ranges.empty() ? EepromRange{} : EepromRange{0, ranges.back().to};
}

namespace {
// Calls piece(address, count) for each piece of from..to, with the progress
// of ReadEepromRange; stops when piece returns false.
template <typename Piece>
bool ForEachPiece(int from, int to, IProgressTarget& progress, Piece piece)
{
    // Ceiling division, so a short tail gets its own piece; from == to gives zero pieces and
    // returns true without calling piece.
    const int pieces = (to - from + kEepromReadPiece - 1) / kEepromReadPiece;
    progress.Send(PM_SET_RANGE, pieces);
    for (int i = 0; i < pieces; ++i) {
        const int at = from + i * kEepromReadPiece;
        // The last piece is cut at to; progress moves only after a piece succeeds.
        if (!piece(at, std::min(kEepromReadPiece, to - at)))
            return false;
        progress.Send(PM_SET_POS, i + 1);
    }
    return true;
}

} // namespace

bool ReadEepromRange(CRadioConnection& radio, int from, int to, uint8_t* out, IProgressTarget& progress)
{
    // out[0] holds address from, and ReadEeprom takes an end address, not a count.
    return ForEachPiece(from, to, progress,
                        [&](int at, int count) { return radio.ReadEeprom(out + (at - from), at, at + count); });
}

VerifyOutcome VerifyEepromRange(CRadioConnection& radio, int from, int to, const uint8_t* expected,
                                IProgressTarget& progress, int& difference)
{
    // Stays Same for an empty range or when every piece matches; ForEachPiece's result is ignored
    // because outcome says why it stopped.
    VerifyOutcome outcome = VerifyOutcome::Same;
    ForEachPiece(from, to, progress, [&](int at, int count) {
        uint8_t piece[kEepromReadPiece];
        if (!radio.ReadEeprom(piece, at, at + count)) {
            outcome = VerifyOutcome::ReadFailed;
            return false;
        }
        const uint8_t* want = expected + (at - from);
        const auto [got, wanted] = std::mismatch(piece, piece + count, want);
        if (got != piece + count) {
            // An absolute EEPROM address: a piece at 512 with its first mismatch at index 3 gives
            // 515.
            difference = at + static_cast<int>(got - piece);
            outcome = VerifyOutcome::Different;
            return false;
        }
        return true;
    });
    return outcome;
}

std::string EepromAddressText(int address)
{
    char text[16];
    // At least four hex digits: 515 gives "0x0203".
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(address));
    return text;
}

namespace {
// One identity item into text, noted under key; an item the radio does not
// support leaves text empty.
bool ReadIdentityItem(const JobContext& job, InfoItem item, const char* key, std::string& text)
{
    uint8_t value[kInfoValueMax + 1] = {};
    unsigned length = 0;
    if (job.link.ReadInfoItem(value, item, length, true)) {
        text = ItemText(value, length);
        job.NoteRadio(key, text);
        return true;
    }
    // A not-supported answer still counts as success, but text is not changed and nothing is
    // noted.
    return job.link.Status() == LINK_NOT_SUPPORTED;
}

const char kUnknownSerial[] = "unknown";

std::string SerialOrUnknown(const std::string& serial) { return serial.empty() ? kUnknownSerial : serial; }
} // namespace

bool ReadRadioIdentity(const JobContext& job, RadioIdentity& identity)
{
    // Stops at the first item that fails; the serial number is read first.
    return ReadRadioSerial(job, identity.serial) &&
           ReadIdentityItem(job, InfoItem::SoftwareVersion, InfoItemKey(InfoItem::SoftwareVersion),
                            identity.software) &&
           ReadIdentityItem(job, InfoItem::CodeplugVersion, InfoItemKey(InfoItem::CodeplugVersion), identity.codeplug);
}

bool ReadRadioSerial(const JobContext& job, std::string& serial)
{
    return ReadIdentityItem(job, InfoItem::SerialNumber, InfoItemKey(InfoItem::SerialNumber), serial);
}

std::string BackupHeader(const std::string& serial, const std::string& stamp)
{
    return "backup " + SerialOrUnknown(serial) + " " + stamp;
}

std::string ReadHeader(const std::string& serial) { return "codeplug " + SerialOrUnknown(serial); }

std::optional<std::string> OriginSerial(const std::string& header)
{
    // Only the forms BackupHeader and ReadHeader write name a radio. A
    // backup's time stamp marks its header as ours, whatever its serial
    // number holds. A read's header has nothing after "codeplug" but the
    // serial number, one word: "codeplug rev B", the free text of a file made
    // elsewhere, names no radio.
    static const std::regex kBackup(R"(backup (.+) \d{8}-\d{6})");
    static const std::regex kRead(R"(codeplug (\S+))");
    std::smatch match;
    // regex_match needs the whole header to match. The backup form is tried first, and its serial
    // group may hold spaces; the read form takes exactly one word.
    if (!std::regex_match(header, match, kBackup) && !std::regex_match(header, match, kRead))
        return std::nullopt;
    const std::string serial = match[1].str();
    // Maps the placeholder back to an empty serial, as SerialOrUnknown maps an empty one to it.
    return serial == kUnknownSerial ? std::string() : serial;
}

std::string BackupFileName(const std::string& serial, std::time_t when)
{
    std::string name = serial.empty() ? "unknown" : serial;
    for (char& c : name) {
        const bool plain =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        // Anything but ASCII letters, digits, '-' and '_' becomes '_', so a serial cannot add path
        // separators to the name.
        if (!plain)
            c = '_';
    }
    const std::tm local = LocalTime(when);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return "backup-" + name + "-" + stamp + ".0";
}

std::filesystem::path BackupFolder(const std::string& folder)
{
    if (!folder.empty())
        return PathFromUtf8(folder);
    const std::filesystem::path data = UserDataFolder(ProgramTitle(Program::Plugsmith));
    // An empty data folder stays empty, and SaveBackup refuses it.
    return data.empty() ? data : data / "backups";
}

bool SaveBackup(const std::filesystem::path& folder, const RadioIdentity& identity, std::time_t when,
                const uint8_t* bytes, size_t count, std::filesystem::path& path, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (folder.empty())
        return fail("no folder for backups");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        // The reason is taken before ec is reused by the exists and is_directory calls below.
        const std::string reason = ec.message();
        return fail(std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(folder, ec)
                        ? Utf8FromPath(folder) + " is a file, not a folder"
                        : "cannot make the folder " + Utf8FromPath(folder) + ": " + reason);
    }
    const std::string name = BackupFileName(identity.serial, when);
    // The name without its ".0"; its last 15 characters are the "%Y%m%d-%H%M%S" stamp, the form
    // OriginSerial's backup pattern expects.
    const std::string stem = name.substr(0, name.size() - 2);
    const std::string text =
        FormatSRecords(bytes, count, 0, BackupHeader(identity.serial, stem.substr(stem.size() - 15)));
    // Other jobs, in this program or in others, may save backups of the same
    // name (the same serial number, the same second) into the folder at the
    // same time: each takes a name no one has, "-2", "-3"... before ".0".
    constexpr int kNames = 1000;
    for (int n = 1; n <= kNames; ++n) {
        path = folder / (n == 1 ? name : stem + "-" + std::to_string(n) + ".0");
        // CreateNew never overwrites: a taken name fails with file_exists and the next suffix is
        // tried, and any other error ends the loop.
        const std::error_code failed = WriteFileSafely(path, text, WriteMode::CreateNew);
        if (!failed)
            return true;
        if (failed != std::errc::file_exists)
            return fail("cannot write " + Utf8FromPath(path) + ": " + failed.message());
    }
    return fail("cannot write " + Utf8FromPath(folder / name) + ": " + std::to_string(kNames) +
                " backups of that name are there already");
}
