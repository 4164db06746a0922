#pragma once
// The ports a program opens, and the one place the port name "sim" is
// resolved: "sim" opens the built-in simulated radio, an in-process radio on
// the platform's clock; every other name goes to the platform's ports. The
// programs use the simulated radio only when the user asks for it by name.
#include "RadioConfig.h"
#include "RadioModel.h"
#include "SerialDriver.h"

#include <memory>
#include <string>

class PortFactory final : public IPortProvider {
public:
    // platform: the real ports and the clock (tests hand in a fake one);
    // config: the simulated radio's settings.
    explicit PortFactory(IPortProvider& platform, const RadioConfig& config = {});
    ~PortFactory() override;

    // Replaces the simulated radio by a new one built from config. Only
    // while no job runs: open simulated ports would be left without a line.
    void PowerOnSimulatedRadio(const RadioConfig& config);
    SimRadio& SimulatedRadio();

    std::unique_ptr<ISerialDriver> CreateDriver(const std::string& name) override;
    IClock& Clock() override { return platform.Clock(); }
    OpenResult Probe(const std::string& name) override;

private:
    struct BuiltInRadio;
    IPortProvider& platform;
    std::unique_ptr<BuiltInRadio> simulated;
};
