#include "CodeplugUpdate.h"

#include "RadioConnection.h"
#include "SRecord.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace CodeplugLayout;

namespace {
// Reads the whole file into image before the radio is touched: a file that
// cannot be read, or holds a bad record, never reaches a radio.
bool LoadImage(const JobContext& job, const std::string& path, std::vector<uint8_t>& image, int& length)
{
    image.assign(kImageCapacity, 0);
    SRecordFile reader(kImageCapacity);
    if (!reader.open(path)) {
        job.messages.ShowMessage(MSG_ERROR, 20152);
        return false;
    }
    SRecordImage decoded{image.data(), 0};
    if (!reader.decodeAll(decoded, kImageCapacity)) {
        job.messages.ShowMessage(MSG_ERROR, 20111);
        return false;
    }
    length = static_cast<int>(decoded.length);
    return true;
}
} // namespace

bool RunCodeplugUpdate(const JobContext& job, const std::string& codeplugPath, const CodeplugOptions& options)
{
    std::vector<uint8_t> image;
    int length = 0;
    if (!LoadImage(job, codeplugPath, image, length))
        return false;

    job.PrepareLink();
    bool ok = false;
    CRadioConnection radio(ok, job.ports, job.portName, kUpdateBaud, &job.progress);
    if (!ok) {
        job.messages.ShowPortOpenError(job.portName, radio.Port().LastOpenResult());
        return false;
    }

    IProgressTarget& progress = job.progress;
    progress.Send(PM_OPEN, 4);
    progress.Send(PM_SET_STATUS, 20143);

    const bool keepHardware = options.writeHardware && options.keepHardwareData;
    const long hardwarePosition = options.writeApplication ? 1 : 4;
    uint8_t hardwareBlock[117] = {};
    if (keepHardware) {
        for (const auto& piece : kRadioDataPieces) {
            if (ok)
                ok = radio.ReadEeprom(hardwareBlock + piece[0], piece[0], piece[1]);
            progress.Send(PM_SET_POS, hardwarePosition);
        }
    }
    uint8_t regionalId[kInfoValueMax + 1] = {};
    uint8_t serialNumber[kInfoValueMax + 1] = {};
    uint8_t esn[kInfoValueMax + 1] = {};
    if (options.writeApplication && ok) {
        if (options.keepRegionalId && ok)
            ok = radio.ReadRegionalId(regionalId);
        progress.Send(PM_SET_POS, 2);
        if (options.keepSerialNumber && ok)
            ok = radio.ReadSerialNumber(serialNumber);
        progress.Send(PM_SET_POS, 3);
        if (options.keepEsn && ok)
            ok = radio.ReadEsn(esn);
        progress.Send(PM_SET_POS, 4);
    }

    progress.Send(PM_SET_STATUS, 20144);
    if (options.writeHardware && options.writeApplication) {
        if (ok)
            ok = radio.WriteEepromChunked(image.data(), 0, length);
    } else {
        // Only what the file holds is written: a short file must not put the
        // zeros beyond its end into the radio.
        if (options.writeHardware && ok)
            ok = radio.WriteEepromChunked(image.data(), 0, std::min(length, kHardwareEnd));
        if (options.writeApplication && ok)
            ok = radio.WriteEepromChunked(image.data() + kApplicationStart, kApplicationStart,
                                          length - kApplicationStart);
    }
    image.clear();

    progress.Send(PM_SET_STATUS, 20145);
    progress.Send(PM_SET_RANGE, 4);
    if (keepHardware) {
        for (const auto& piece : kRadioDataPieces) {
            if (ok)
                ok = radio.WriteEeprom(hardwareBlock + piece[0], piece[0], piece[1]);
            progress.Send(PM_SET_POS, hardwarePosition);
        }
    }
    if (options.writeApplication && ok) {
        if (options.keepRegionalId && ok)
            ok = radio.WriteRegionalId(regionalId[0]);
        progress.Send(PM_SET_POS, 2);
        if (options.keepSerialNumber && ok)
            ok = radio.WriteSerialNumber(serialNumber);
        progress.Send(PM_SET_POS, 3);
        if (options.keepEsn && ok)
            ok = radio.WriteEsn(esn);
        progress.Send(PM_SET_POS, 4);
    }

    progress.Send(PM_SET_STATUS, 20135);
    progress.Send(PM_HIDE_BAR, 0);
    const bool reset = radio.ResetRadio();
    progress.Send(PM_CLOSE, 0);

    if (ok && reset) {
        job.messages.ShowMessage(MSG_INFO, 20134);
        return true;
    }
    // A failed step has shown its own box; the closing box says how the run
    // ended, never "Ready!" after a failure.
    job.messages.ShowMessage(MSG_ERROR, reset ? kCodeplugIncomplete : 20147);
    return false;
}
