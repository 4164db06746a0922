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
constexpr uint32_t kLoaderReadyMs = 700; // the loader's "P" after the rate switch
constexpr uint8_t kLoaderReady = 'P';
constexpr uint32_t kFlashAddressFlag = 0x400000; // ORed into every record's address
constexpr uint64_t kAddressEnd = 0x1000000;      // requests carry 24-bit addresses
} // namespace UpgradeLimits

// Box shown when a bootcode file does not fit the loader buffer.
// Where a stopped upgrade left the radio (after MessageId::Interrupted).
// The upgrade's checks of its files.

// The text the sample loaders begin with (samples/make-samples.sh): random
// bytes that only the simulated radio may be sent.
constexpr const char kSampleLoaderMark[] = "SAMPLE LOADER";
bool IsSampleLoader(const uint8_t* image, size_t length);

// "ldr19.mot", "ldr38.mot" or "ldr115.mot"; empty for another rate.
std::string BootcodeFileName(int flashRate);

// Where the bootcode for flashRate is looked for when no folder is given: the
// program's own folder when the file is there, else the installed
// ../share/kindlemark/bootcode when the file is there. For the simulated
// radio (simulated true), and only for it, the sample loaders come next:
// SampleBootcodeDirectories. Else the program's folder (where the upgrade
// then says the file is missing).
std::filesystem::path DefaultBootcodeDirectory(const std::filesystem::path& programDirectory, int flashRate,
                                               bool simulated = false);

// Where the sample loaders are, in the order looked at: samples/bootcode in
// the program's folder (the Windows installation), the installed
// ../share/kindlemark/samples/bootcode, and the source tree's samples/bootcode
// (a program run from its build folder).
std::vector<std::filesystem::path> SampleBootcodeDirectories(const std::filesystem::path& programDirectory);

// The firmware file as checked before the radio is touched. The write reads
// the file again and must find the same: as many data records (records
// without data included) and the same content.
struct CheckedFirmware {
    uint32_t records = 0;
    std::string sha256; // of the bytes the records were read from
};

// Where an upgrade stopped, for the detail of its closing box.
enum class UpgradeStage {
    Preparing, // files and port: nothing sent yet
    Bootcode,  // the download in bootstrap mode and the loader's "P"
    Erase,     // from opening the port at the flash rate to the erase's reply
    Write,     // a record's write
    Compare,   // what was written against what was checked
    Reset,
};

struct UpgradeJob {
    UpgradeJob(const std::filesystem::path& bootcodeDirectory, const std::filesystem::path& firmware, int flashRate);
    std::filesystem::path bootcode;
    std::filesystem::path firmware;
    unsigned bootcodeBaud = UpgradeLimits::kBootcodeBaud;
};

// The whole firmware file is read once and checked before the radio is
// touched: every record well formed, every one at an address a request can
// carry, and some data to write (a box says what is wrong). checked: the
// number of records (for the progress bar and the write's comparison) and
// the SHA-256 of the same bytes the records were read from.
bool CheckFirmware(const JobContext& context, const std::filesystem::path& path, CheckedFirmware& checked);

class Flasher {
public:
    Flasher(const UpgradeJob& job, const JobContext& context, int flashRate);
    // Stage 1; shows its own box on failure. awaitBreak: see UpgradeStart::AwaitBreak.
    bool DownloadBootcode(bool awaitBreak = false);
    // Stage 2, for the file as checked beforehand: what it writes must be
    // what was checked (FirmwareChanged when the file changed meanwhile). Shows its own
    // box where it has one.
    bool DownloadFirmware(const CheckedFirmware& checked);

    // Where the stages have got to: the one that failed, after a failure.
    UpgradeStage Stage() const { return stage; }
    // The record being written (1-based) and its address in the file.
    uint32_t RecordNumber() const { return recordNumber; }
    uint32_t RecordAddress() const { return recordAddress; }
    void SetStage(UpgradeStage reached) { stage = reached; }
    // Whether the erase was sent (a stopped upgrade then leaves the flash erased).
    bool EraseSent() const { return eraseSent; }
    // Whether the flash loader has answered: its "P" after the bootcode, or
    // any answer at the flash rate. Only then is it known to run.
    bool LoaderAnswered() const { return loaderAnswered; }
    // Whether the port did not open at the flash rate (nothing was sent there).
    bool FlashPortFailed() const { return flashPortFailed; }

private:
    bool Fail(MessageId::Id id) const;
    // FirmwareChanged: the firmware file is not what was checked.
    bool FailChanged();
    // OpenComPortFailed with the port and what to do about it.
    bool FailToOpen(const CSerialPort& port) const;

    const UpgradeJob& job;
    const JobContext& context;
    int flashRate;
    std::vector<uint8_t> buffer;
    SRecord record;
    UpgradeStage stage = UpgradeStage::Preparing;
    bool eraseSent = false;
    bool loaderAnswered = false;
    bool flashPortFailed = false;
    uint32_t recordNumber = 0;
    uint32_t recordAddress = 0;
};

// Where an upgrade begins. Bootstrap: the radio waits in bootstrap mode and
// gets the bootcode first (the normal case). LoaderRunning: the flash loader
// already runs in the radio at the flash rate (a radio left in the loader by
// an upgrade that failed after the bootcode stage, or a test bench); the
// upgrade begins with the erase and no bootcode file is needed. AwaitBreak:
// as Bootstrap, for a radio in bootstrap mode whose one break (given as it
// is switched on) a search took: with the port open at 2400 Bd, the
// bootcode stage asks the technician to switch the radio off and on again
// and waits for its break (BootTiming::kAwaitBreakMs), then sends the sync
// code on that port.
enum class UpgradeStart { Bootstrap, LoaderRunning, AwaitBreak };

// The whole upgrade with its progress and its closing box ("Upgrade
// Successfully done!" or "An error occured during the upgrade process.",
// followed on a failure by the stage that failed and, once the flash loader
// has answered, how to continue from the erase; after an erase that nothing
// answered, what to check instead. A running loader is claimed only when it
// answered: a port that did not open, or a line where nothing answers, is
// said as such, --skip-bootcode or not). A stopped upgrade (JobContext::stop)
// says so first, with where it left the radio and that front end's way on.
//
// The firmware file is checked whole before the radio is touched: every
// record well formed (SRecordError), at least one data byte (FirmwareWithoutData), and every
// record's address, once bit 22 is ORed in, within the 24 bits a request
// carries: a record whose data run past 0xFFFFFF is an error in the file
// (SRecordError). A bootcode that is a sample loader is sent only to the simulated
// radio (port "sim"); elsewhere it is refused (SampleLoaderRefused) before anything is sent.
// The advice of the boxes names the front end's way to go on (context.frontEnd:
// --skip-bootcode, or the dialog's check box).
JobOutcome RunUpgrade(const JobContext& context, const std::string& firmwarePath, const std::string& bootcodeDirectory,
                      int flashRate, UpgradeStart start = UpgradeStart::Bootstrap);
