#pragma once
// The built-in simulated radio as a port: the name "sim" opens an in-process
// simulated radio on the real clock; every other name goes to the platform's
// ports. The programs use it only when the user asks for it by name.
#include "RadioConfig.h"
#include "RadioModel.h"
#include "SerialDriver.h"
#include "SimLine.h"
#include "SimPorts.h"

#include <string>

class BuiltInRadioPorts final : public IPortProvider {
public:
    BuiltInRadioPorts(IPortProvider& platform, const RadioConfig& config);
    std::unique_ptr<ISerialDriver> CreateDriver(const std::string& name) override;
    IClock& Clock() override { return platform.Clock(); }
    OpenResult Probe(const std::string& name) override;
    SimRadio& Radio() { return radio; }

private:
    IPortProvider& platform;
    SimLine line;
    SimRadio radio;
    SimPortProvider simulated;
};
