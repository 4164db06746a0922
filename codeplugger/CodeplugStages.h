#pragma once
// The stages of the codeplug update (RunCodeplugUpdate), in the order it
// runs them: read what is kept of the radio, save the backup, write the
// areas (only the pieces the radio does not hold already), verify what was
// sent, restore the kept identity, reset. Each stage after a failed one only
// moves the progress bar as the run always did; the run then goes straight
// to the reset.
#include "CodeplugUpdate.h"
#include "EepromSafety.h"
#include "Messages.h"
#include "RadioConnection.h"
#include "RadioLink.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

// What the update keeps of the radio across the write.
struct KeptItems {
    uint8_t hardwareBlock[117] = {}; // EEPROM 21..116 at their own addresses
    uint8_t regionalId[kInfoValueMax + 1] = {};
    uint8_t serialNumber[kInfoValueMax + 1] = {};
    uint8_t esn[kInfoValueMax + 1] = {};
};

// One run of the update as its stages share it.
struct CodeplugRun {
    CodeplugRun(const JobContext& job, CRadioConnection& radio, const CodeplugOptions& options,
                std::vector<uint8_t> image, int length)
        : job(job), radio(radio), options(options), image(std::move(image)), length(length)
    {}

    const JobContext& job;
    CRadioConnection& radio;
    const CodeplugOptions& options;
    std::vector<uint8_t> image; // the file's image, with the kept hardware data once read: what is written
    int length = 0;             // the end of the file's highest record
    bool ok = true;             // no stage has failed
    // The run stopped before its first write with a box that says so.
    bool stoppedBeforeWrite = false;
    std::string backupPath;    // set once a backup is saved
    std::vector<uint8_t> held; // the EEPROM from 0 as the backup read it; empty without one
    KeptItems kept;
    // The pieces the write sent, and those it did not send as the radio held them.
    CRadioConnection::PieceCount pieces;
    std::vector<EepromRange> sent; // the written ranges in which a piece was sent
};

namespace CodeplugStage {
// The hardware data (four pieces) and the Regional ID, serial number and ESN
// the options keep, read before anything is written; the hardware data go
// into the image.
void ReadKeptItems(CodeplugRun& run);
// The EEPROM about to be overwritten, saved as a codeplug file.
void SaveBackup(CodeplugRun& run);
// The hardware area (0..510), the application area (512..) or both as one.
void WriteAreas(CodeplugRun& run);
// The written ranges in which a piece was sent, read back and compared.
void Verify(CodeplugRun& run);
// The Regional ID, serial number and ESN read before the write, written back.
void RestoreKeptIdentity(CodeplugRun& run);
// Resets the radio whatever came before and shows the closing box; true
// when the run succeeded.
bool Reset(CodeplugRun& run);

// The closing box of a run: its kind and message, with the backup's path
// when the message names it. None where the failed stage's box says all.
struct Closing {
    MessageKind kind;
    MessageId::Id id;
    bool namesBackup;
    bool operator==(const Closing&) const = default;
};
// resetAnswered: the radio answered the reset, if not with its ACK.
std::optional<Closing> ClosingBox(bool ok, bool reset, bool resetAnswered, bool stoppedBeforeWrite, bool stopRequested,
                                  bool backupSaved);
} // namespace CodeplugStage
