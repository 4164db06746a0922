#pragma once
// The ports of a desktop program: the platform's, and under the name "sim"
// the built-in simulated radio, which the program can power on anew with
// another configuration (the upgrader starts each upgrade with a radio that
// waits in bootstrap mode for the loader it is about to send).
#include "BuiltInRadio.h"

#include <memory>

class DesktopPorts final : public IPortProvider {
public:
    // platform: the real ports and the clock (tests hand in a fake one).
    explicit DesktopPorts(IPortProvider& platform, const RadioConfig& config = {});

    // Replaces the simulated radio by a new one built from config. Only
    // while no job runs: open simulated ports would be left without a line.
    void PowerOnSimulatedRadio(const RadioConfig& config);
    SimRadio& SimulatedRadio() { return ports->Radio(); }

    std::unique_ptr<ISerialDriver> CreateDriver(const std::string& name) override { return ports->CreateDriver(name); }
    IClock& Clock() override { return ports->Clock(); }
    OpenResult Probe(const std::string& name) override { return ports->Probe(name); }

private:
    IPortProvider& platform;
    std::unique_ptr<BuiltInRadioPorts> ports;
};
