#include "BuiltInRadio.h"

BuiltInRadioPorts::BuiltInRadioPorts(IPortProvider& platformPorts, const RadioConfig& config)
    : platform(platformPorts), line(platformPorts.Clock()), radio(line, config), simulated(platformPorts.Clock())
{
    simulated.AddPort(kSimulatedPortName, line);
}

std::unique_ptr<ISerialDriver> BuiltInRadioPorts::CreateDriver(const std::string& name)
{
    if (IsSimulatedPort(name))
        return simulated.CreateDriver(name);
    return platform.CreateDriver(name);
}

OpenResult BuiltInRadioPorts::Probe(const std::string& name)
{
    if (IsSimulatedPort(name))
        return OpenResult::Ok;
    return platform.Probe(name);
}
