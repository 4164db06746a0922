#include "DesktopPorts.h"

DesktopPorts::DesktopPorts(IPortProvider& platformPorts, const RadioConfig& config)
    : platform(platformPorts), ports(std::make_unique<BuiltInRadioPorts>(platformPorts, config))
{
}

void DesktopPorts::PowerOnSimulatedRadio(const RadioConfig& config)
{
    ports.reset(); // the old radio lets go of its line first
    ports = std::make_unique<BuiltInRadioPorts>(platform, config);
}
