/*
 * Sends each port name either to one built-in simulated radio or to the platform's ports, and
 * lends the platform's clock to the simulated line and port provider.
 */
#include "PortFactory.h"

#include "SimLine.h"
#include "SimPorts.h"

// The simulated radio on its line, reached through a simulated port "sim".
struct PortFactory::BuiltInRadio {
    // Members are built in declaration order, line first, so the radio and the port provider get a
    // line that already exists; they are destroyed in reverse order, before the line.
    BuiltInRadio(IClock& clock, const RadioConfig& config) : line(clock), radio(line, config), ports(clock)
    {
        ports.AddPort(kSimulatedPortName, line);
    }
    SimLine line;
    SimRadio radio;
    SimPortProvider ports;
};

PortFactory::PortFactory(IPortProvider& platformPorts, const RadioConfig& config)
    : platform(platformPorts), simulated(std::make_unique<BuiltInRadio>(platformPorts.Clock(), config))
{}

PortFactory::~PortFactory() = default;

void PortFactory::PowerOnSimulatedRadio(const RadioConfig& config)
{
    simulated.reset(); // the old radio lets go of its line first
    simulated = std::make_unique<BuiltInRadio>(platform.Clock(), config);
}

SimRadio& PortFactory::SimulatedRadio() { return simulated->radio; }

std::unique_ptr<ISerialDriver> PortFactory::CreateDriver(const std::string& name)
{
    if (IsSimulatedPort(name))
        return simulated->ports.CreateDriver(name);
    return platform.CreateDriver(name);
}

OpenResult PortFactory::Probe(const std::string& name)
{
    // The simulated port is reported as openable without opening it; any other name is probed by
    // the platform.
    if (IsSimulatedPort(name))
        return OpenResult::Ok;
    return platform.Probe(name);
}
