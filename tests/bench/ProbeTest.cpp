// A look at a port (ProbePort): the cable's echo and the radio behind it,
// against the simulated radio in each of its modes in virtual time, and
// through pseudo-terminals with the platform's own driver.
#include "PtyRadio.h"
#include "RadioProbe.h"
#include "SimPorts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <utility>
#include <vector>

namespace {

// One row of the mode table: the simulated radio's settings text, whether loader rates are asked,
// and the echo, mode and rate that ProbePort must report. An empty settings text gives a radio
// with default settings, which the NormalMode row expects to be in normal mode at 9600.
struct ProbeCase {
    const char* name;
    const char* radio; // the simulated radio's settings; nullptr: nothing on the line
    // Copied into ProbeOptions::loaderRates. The LoaderNotAsked row shows that a radio in loader
    // mode at 38400 is reported as None when this is false.
    bool loaderRates;
    bool echoes;
    RadioMode mode;
    unsigned baud;
};

class ProbeModes : public ::testing::TestWithParam<ProbeCase> {};

// Each row builds its own clock, line and port provider, so nothing carries over from one row to
// the next.
TEST_P(ProbeModes, FindsTheCableAndTheRadio)
{
    const ProbeCase& c = GetParam();
    VirtualClock clock;
    SimLine line(clock);
    // This is optional because the nullptr row puts no radio on the line. When there is a radio,
    // it must outlive ProbePort, since it answers on the line while the probe runs.
    std::optional<SimRadio> radio;
    if (c.radio) {
        RadioConfig config;
        // If the settings text does not parse, the ASSERT ends the row before any probe runs.
        ASSERT_TRUE(ParseRadioConfig(config, c.radio));
        radio.emplace(line, config);
    }
    SimPortProvider ports(clock);
    ports.AddPort("COM1", line);
    ProbeOptions options;
    options.loaderRates = c.loaderRates;
    const PortProbe probe = ProbePort(ports, "COM1", options);
    EXPECT_TRUE(probe.Opened());
    EXPECT_EQ(probe.echoes, c.echoes);
    EXPECT_EQ(probe.radio, c.mode);
    EXPECT_EQ(probe.radioBaud, c.baud);
    // Only the NormalMode row reaches this branch, and that row has a radio, so dereferencing
    // radio here is defined.
    if (c.mode == RadioMode::Normal) {
        EXPECT_EQ(probe.serialNumber, "SN00012345");
        EXPECT_FALSE(probe.modelNumber.empty());
        EXPECT_EQ(radio->Resets(), 1u); // left as Radio Info leaves it
    }
}

// The lambda names each instance after its row, so every row needs a distinct name made of
// characters gtest accepts.
INSTANTIATE_TEST_SUITE_P(
    Bench, ProbeModes,
    ::testing::Values(ProbeCase{"NormalMode", "", false, true, RadioMode::Normal, 9600},
                      ProbeCase{"Bootstrap", "mode=bootstrap", false, true, RadioMode::Bootstrap, 2400},
                      ProbeCase{"LoaderAsked", "mode=loader;flashbaud=38400", true, true, RadioMode::Loader, 38400},
                      ProbeCase{"LoaderNotAsked", "mode=loader;flashbaud=38400", false, true, RadioMode::None, 0},
                      ProbeCase{"CableWithoutEcho", "echo=off", false, false, RadioMode::None, 0},
                      ProbeCase{"CableWithoutRadio", nullptr, true, true, RadioMode::None, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The pre-flight check asks at every rate, except a radio in bootstrap
// mode: it is sent the echo byte alone.
struct EveryRateCase {
    const char* name;
    const char* radio;
    std::vector<std::pair<unsigned, bool>> rates; // asked, in order, and whether it answered
    RadioMode mode;
    // When set, the test checks that the line carried exactly one byte from the PC during the
    // whole probe.
    bool echoByteOnly;
};

class ProbeEveryRate : public ::testing::TestWithParam<EveryRateCase> {};

TEST_P(ProbeEveryRate, AsksEachRateInTurn)
{
    const EveryRateCase& c = GetParam();
    VirtualClock clock;
    SimLine line(clock);
    RadioConfig config;
    ASSERT_TRUE(ParseRadioConfig(config, c.radio));
    SimRadio radio(line, config);
    SimPortProvider ports(clock);
    ports.AddPort("COM1", line);
    ProbeOptions options;
    // everyRate makes the probe keep one RateAnswer per rate it asks. The tables give the order
    // 2400, 9600, 19200, 38400, 115200, and show the bootstrap row stopping after 2400.
    options.everyRate = true;
    const PortProbe probe = ProbePort(ports, "COM1", options);
    std::vector<std::pair<unsigned, bool>> rates;
    for (const RateAnswer& rate : probe.rates)
        rates.emplace_back(rate.baud, rate.answered);
    EXPECT_EQ(rates, c.rates);
    EXPECT_EQ(probe.radio, c.mode);
    if (c.echoByteOnly) {
        // BytesFromPc counts what the PC sent over the whole probe. A count of 1 means nothing but
        // the echo byte went out.
        EXPECT_EQ(line.BytesFromPc(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bench, ProbeEveryRate,
    ::testing::Values(EveryRateCase{"NormalMode",
                                    "",
                                    {{2400, false}, {9600, true}, {19200, false}, {38400, false}, {115200, false}},
                                    RadioMode::Normal,
                                    false},
                      EveryRateCase{"Loader",
                                    "mode=loader;flashbaud=38400",
                                    {{2400, false}, {9600, false}, {19200, false}, {38400, true}, {115200, false}},
                                    RadioMode::Loader,
                                    false},
                      EveryRateCase{"Bootstrap", "mode=bootstrap", {{2400, true}}, RadioMode::Bootstrap, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The port is probed twice in a row. Because the second probe still sees Bootstrap, the first
// probe must have left the radio in bootstrap mode.
TEST(Probe, RadioInBootstrapModeStillWaitsForItsUpgradeAfterwards)
{
    VirtualClock clock;
    SimLine line(clock);
    RadioConfig config;
    config.mode = PowerOnMode::Bootstrap;
    SimRadio radio(line, config);
    SimPortProvider ports(clock);
    ports.AddPort("COM1", line);
    EXPECT_EQ(ProbePort(ports, "COM1").radio, RadioMode::Bootstrap);
    EXPECT_EQ(ProbePort(ports, "COM1").radio, RadioMode::Bootstrap);
}

TEST(Probe, PortThatDoesNotOpenSaysWhy)
{
    VirtualClock clock;
    SimLine line(clock);
    SimPortProvider ports(clock);
    ports.AddPort("COM1", line);
    ports.SetBusy("COM1");
    EXPECT_EQ(ProbePort(ports, "COM1").open, OpenResult::Busy);
    // A name the provider was never given reports NotFound, not Busy.
    EXPECT_EQ(ProbePort(ports, "COM7").open, OpenResult::NotFound);
    // A port that does not open reports no echo.
    EXPECT_FALSE(ProbePort(ports, "COM7").echoes);
}

// Through the platform's driver: two radios on two pseudo-terminals looked
// at together, and a terminal whose far side nobody serves.
TEST(ProbePty, TwoRadiosAndASilentLineAtOnce)
{
    // The two radios get distinct serial numbers, so each result can be matched to the path it
    // came from.
    RadioConfig first;
    ASSERT_TRUE(ParseRadioConfig(first, "serial=SN00000001"));
    RadioConfig second;
    ASSERT_TRUE(ParseRadioConfig(second, "serial=SN00000002"));
    PtyRadio one(first);
    PtyRadio two(second);
    ASSERT_FALSE(one.Path().empty());
    ASSERT_FALSE(two.Path().empty());
    // The master is opened and unlocked but never read or written. Its slave name is therefore a
    // terminal with nothing answering behind it.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // ptsname returns a static buffer, so the name is copied into a string at once.
    const std::string silent = ::ptsname(master);

    // The results come back in the order of the paths given, which puts the silent terminal at
    // index 1.
    const std::vector<PortProbe> probes = ProbePorts(PlatformPorts(), {one.Path(), silent, two.Path()});
    ::close(master);
    ASSERT_EQ(probes.size(), 3u);
    EXPECT_EQ(probes[0].serialNumber, "SN00000001");
    EXPECT_EQ(probes[0].radio, RadioMode::Normal);
    // The silent terminal opens but gives neither an echo nor a radio answer.
    EXPECT_TRUE(probes[1].Opened());
    EXPECT_FALSE(probes[1].echoes);
    EXPECT_FALSE(probes[1].RadioAnswers());
    EXPECT_EQ(probes[2].serialNumber, "SN00000002");
}

} // namespace
