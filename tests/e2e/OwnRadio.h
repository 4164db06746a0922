#pragma once
// The radio the link tests talk to when no port names a shared one: a
// radiosim of the test's own, where the tests can start it as a process
// (posix/), none elsewhere (win32/).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OwnRadio {
public:
    virtual ~OwnRadio() = default;
    // The radio's terminal; empty when it did not come up.
    virtual std::string Path() const = 0;
    // Stops the radio and returns its EEPROM, address 0 first; empty when it
    // leaves none.
    virtual std::vector<uint8_t> StopAndDump() = 0;
};

// A radiosim with its default settings, started for the caller; null where
// the platform's tests cannot start one.
std::unique_ptr<OwnRadio> StartOwnRadio();
