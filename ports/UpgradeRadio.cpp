/*
 * Builds the simulated radio's power-on settings for an upgrade from the loader state, the flash
 * rate and the loader file.
 */
#include "UpgradeRadio.h"

#include <system_error>

RadioConfig UpgradeRadioConfig(bool loaderRuns, int flashRate, const std::filesystem::path& loaderFile)
{
    RadioConfig radio;
    radio.mode = loaderRuns ? PowerOnMode::FlashLoader : PowerOnMode::Bootstrap;
    radio.powerOnAtOpen = 1;
    radio.flashBaud = static_cast<uint32_t>(flashRate);
    std::error_code error;
    // This overload of file_size does not throw; a missing or unreadable file gives loaderLength
    // 0.
    const auto size = std::filesystem::file_size(loaderFile, error);
    radio.loaderLength = error ? 0 : static_cast<size_t>(size);
    return radio;
}
