#pragma once
// How kindlemark-cli upgrades the radio on a port, from what --port auto or
// --ports auto found there and the options given:
//  - a radio in normal mode is not upgraded (no erase ever goes to it): it
//    must be started in bootstrap mode first;
//  - a radio in bootstrap mode gets the bootcode first, so --skip-bootcode
//    does not fit it; the search took the one break it gives as it is
//    switched on, so its upgrade waits, with the port open, for the
//    technician to switch it off and on again (awaitBreak);
//  - a running flash loader is upgraded from the erase (the bootcode is
//    skipped, and the technician told so when --skip-bootcode was not
//    given) at the rate it answered at; a --rate that differs is refused,
//    naming both rates.
// A port named or stored (nothing probed there) is upgraded as the options say.
#include "CliCommon.h"
#include "PortCommands.h"

#include <string>

struct UpgradeWay {
    std::string refused;       // why the radio is not upgraded, naming the port and what to do; empty: it is
    bool skipBootcode = false; // begin with the erase: the flash loader runs
    bool awaitBreak = false;   // the search took the radio's break: wait for the next one
    int flashRate = 0;         // the rate the flash loader runs at
    std::string note;          // what was chosen other than the options asked, for the technician
};

// rateOption: --rate (0: not given); storedRate: the flash rate otherwise
// used; skipBootcode: --skip-bootcode.
UpgradeWay ChooseUpgradeWay(const PortChoice& port, int rateOption, int storedRate, bool skipBootcode);

// The radios --port auto and --ports auto take for an upgrade: those
// ChooseUpgradeWay does not refuse.
RadioFilter UpgradeFilter(int rateOption, int storedRate, bool skipBootcode);
