#pragma once
// The firmware upgrade: bootcode download at 2400 Bd, switch to the flash
// rate and wait for the loader's "P"; erase and write the firmware record by
// record; reset. Each stage opens the port itself and closes it on every path.
#include "JobContext.h"
#include "SRecord.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CSerialPort;

namespace UpgradeLimits {
constexpr size_t kBootcodeBuffer = 5000;
constexpr size_t kRecordBuffer = 500;
constexpr unsigned kBootcodeBaud = 2400;
constexpr uint32_t kLoaderReadyMs = 700;    // the loader's "P" after the rate switch
constexpr uint8_t kLoaderReady = 'P';
constexpr uint32_t kFlashAddressFlag = 0x400000;
constexpr uint32_t kFlashEnd = 0x800000; // end of the window kFlashAddressFlag opens
} // namespace UpgradeLimits

// Box shown when a bootcode file does not fit the loader buffer.
constexpr unsigned kBootcodeTooLarge = 20211;
// Where a stopped upgrade left the radio (after kInterrupted).
constexpr unsigned kStoppedAfterErase = 20241;  // flash erased, loader running
constexpr unsigned kStoppedBeforeErase = 20242; // loader running, flash intact
constexpr unsigned kStoppedInBootcode = 20243;  // no loader, flash intact

// "ldr19.mot", "ldr38.mot" or "ldr115.mot"; empty for another rate.
std::string BootcodeFileName(int flashRate);

// Where the bootcode for flashRate is looked for when no folder is given: the
// program's own folder when the file is there, else the installed
// ../share/kindlemark/bootcode when the file is there, else the program's
// folder (where the upgrade then says the file is missing).
std::filesystem::path DefaultBootcodeDirectory(const std::filesystem::path& programDirectory, int flashRate);

struct UpgradeJob {
    UpgradeJob(const std::string& programDirectory, const std::string& firmware, int flashRate);
    std::string bootcodePath;
    std::string firmwarePath;
    unsigned bootcodeBaud = UpgradeLimits::kBootcodeBaud;
};

// How far an upgrade got: what a stopped one leaves in the radio.
enum class FlashStage {
    Bootcode,    // the bootcode is not (wholly) in: the radio's flash is untouched
    LoaderReady, // the flash loader runs; the flash is not erased yet
    Erased,      // the erase was sent: the flash is erased (and maybe partly written)
};

class Flasher {
public:
    Flasher(const UpgradeJob& job, const JobContext& context, int flashRate,
            FlashStage stage = FlashStage::Bootcode);
    // Stage 1; shows its own box on failure.
    bool DownloadBootcode();
    // Stage 2, for a file of records data records (checked beforehand);
    // shows its own box where it has one.
    bool DownloadFirmware(uint32_t records);
    FlashStage Stage() const { return stage; }

private:
    bool Fail(unsigned id) const;
    // 20110 with the port and what to do about it.
    bool FailToOpen(const CSerialPort& port) const;

    const UpgradeJob& job;
    const JobContext& context;
    int flashRate;
    FlashStage stage;
    std::vector<uint8_t> buffer;
    SRecord record;
};

// Where an upgrade begins. Bootstrap: the radio waits in bootstrap mode and
// gets the bootcode first (the normal case). LoaderRunning: the flash loader
// already runs in the radio at the flash rate (a radio left in the loader by
// an upgrade that failed after the bootcode stage, or a test bench); the
// upgrade begins with the erase and no bootcode file is needed.
enum class UpgradeStart { Bootstrap, LoaderRunning };

// The whole upgrade with its progress and its closing box ("Upgrade
// Successfully done!" or "An error occured during the upgrade process.").
// Asked to stop (context.stop), it finishes the request or bootcode block on
// the line, sends nothing more, and before the closing box says so and where
// that leaves the radio: flash untouched, or the loader running with the
// flash erased or not, so that --skip-bootcode continues.
// The firmware file is checked whole before the radio is touched; a record
// outside the flash window (0x400000 to 0x7FFFFF once bit 22 is set) is an
// error in the file (20111), as a malformed one is.
bool RunUpgrade(const JobContext& context, const std::string& firmwarePath, const std::string& bootcodeDirectory,
                int flashRate, UpgradeStart start = UpgradeStart::Bootstrap);
