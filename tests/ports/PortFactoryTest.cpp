// The port factory: "sim" is the built-in simulated radio, every other name
// the platform's port.
#include "PortFactory.h"

#include "Clock.h"
#include "SimLine.h"
#include "SimPorts.h"

#include <gtest/gtest.h>

namespace {

// A platform with one free port (COM3) and one that another program holds (COM4).
struct Platform {
    VirtualClock clock;
    SimLine line{clock};
    SimPortProvider ports{clock};
    Platform()
    {
        ports.AddPort("COM3", line);
        ports.AddPort("COM4", line);
        ports.SetBusy("COM4");
    }
};

OpenResult OpenPort(IPortProvider& ports, const std::string& name)
{
    return ports.CreateDriver(name)->Open(name, 9600);
}

} // namespace

TEST(PortFactory, SimIsTheBuiltInRadioAndOtherNamesThePlatformsPorts)
{
    Platform platform;
    PortFactory factory(platform.ports);
    const struct {
        const char* name;
        OpenResult opens;
    } cases[] = {
        {"sim", OpenResult::Ok}, // the platform has no port "sim"
        {"COM3", OpenResult::Ok},
        {"COM4", OpenResult::Busy},
        {"COM9", OpenResult::NotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(factory.Probe(c.name), c.opens);
        EXPECT_EQ(OpenPort(factory, c.name), c.opens);
    }
    EXPECT_EQ(&factory.Clock(), &platform.clock);
}

TEST(PortFactory, PoweringOnANewSimulatedRadioUsesItsConfiguration)
{
    Platform platform;
    RadioConfig config;
    config.eepromFill = 0x11;
    PortFactory factory(platform.ports, config);
    EXPECT_EQ(factory.SimulatedRadio().Eeprom().at(0), 0x11);

    config.eepromFill = 0x5A;
    factory.PowerOnSimulatedRadio(config);
    EXPECT_EQ(factory.SimulatedRadio().Eeprom().at(0), 0x5A);
    EXPECT_EQ(OpenPort(factory, "sim"), OpenResult::Ok) << "the new radio is on the line";
}
