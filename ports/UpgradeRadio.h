#pragma once
// The built-in simulated radio as an upgrade meets it, for both Kindlemarks.
#include "RadioConfig.h"

#include <filesystem>

// Switched on as the job (or a look) opens the port, as a technician
// switches the radio on as the upgrade starts: its one break comes while the
// job looks for it. It waits in bootstrap mode for a loader of loaderFile's
// size (0 when there is no such file) and runs it at the rate the loader
// carries; with loaderRuns (the bootcode is skipped) it runs the flash
// loader already, at flashRate.
RadioConfig UpgradeRadioConfig(bool loaderRuns, int flashRate, const std::filesystem::path& loaderFile);
