// A look at a port (ProbePort): the cable's echo and the radio behind it,
// against the simulated radio in each of its modes in virtual time, and
// through pseudo-terminals with the platform's own driver.
#include "PtyRadio.h"
#include "RadioLink.h"
#include "RadioProbe.h"
#include "SerialPort.h"
#include "SimPorts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <utility>
#include <vector>

namespace {

// One port, COM1, in virtual time; a simulated radio on it once Start is
// called.
struct OnePort {
    VirtualClock clock;
    SimLine line{clock};
    SimPortProvider ports{clock};
    std::optional<SimRadio> radio;

    OnePort() { ports.AddPort("COM1", line); }
    // Puts a radio with these settings on the line; false when they do not parse.
    bool Start(const char* settings)
    {
        RadioConfig config;
        if (!ParseRadioConfig(config, settings))
            return false;
        radio.emplace(line, config);
        return true;
    }
    PortProbe Probe(bool loaderRates)
    {
        ProbeOptions options;
        options.loaderRates = loaderRates;
        return ProbePort(ports, "COM1", options);
    }
};

struct ProbeCase {
    const char* name;
    const char* radio; // the simulated radio's settings; nullptr: nothing on the line
    bool loaderRates;
    bool echoes;
    RadioMode mode;
    unsigned baud;
};

class ProbeModes : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeModes, FindsTheCableAndTheRadio)
{
    const ProbeCase& c = GetParam();
    OnePort bench;
    if (c.radio) {
        ASSERT_TRUE(bench.Start(c.radio));
    }
    const PortProbe probe = bench.Probe(c.loaderRates);
    EXPECT_TRUE(probe.Opened());
    EXPECT_EQ(probe.echoes, c.echoes);
    EXPECT_EQ(probe.radio, c.mode);
    EXPECT_EQ(probe.radioBaud, c.baud);
    if (c.mode == RadioMode::Normal) {
        EXPECT_EQ(probe.serialNumber, "SN00012345");
        EXPECT_FALSE(probe.modelNumber.empty());
        EXPECT_EQ(bench.radio->Resets(), 1u); // left as Radio Info leaves it
    }
    EXPECT_EQ(probe.echoChecked, c.mode != RadioMode::Bootstrap);
    if (c.mode == RadioMode::Bootstrap) {
        EXPECT_EQ(bench.line.BytesFromPc(), 0u) << "a radio in bootstrap mode is sent nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bench, ProbeModes,
    ::testing::Values(ProbeCase{"NormalMode", "", false, true, RadioMode::Normal, 9600},
                      ProbeCase{"Bootstrap", "mode=bootstrap", false, false, RadioMode::Bootstrap, 2400},
                      ProbeCase{"LoaderAsked", "mode=loader;flashbaud=38400", true, true, RadioMode::Loader, 38400},
                      ProbeCase{"LoaderNotAsked", "mode=loader;flashbaud=38400", false, true, RadioMode::None, 0},
                      ProbeCase{"CableWithoutEcho", "echo=off", false, false, RadioMode::None, 0},
                      ProbeCase{"CableWithoutRadio", nullptr, true, true, RadioMode::None, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// With the loader's rates asked (the upgrader's look, and the pre-flight
// check), the rates are asked in turn up to the first that answers: a radio
// that answered is asked nothing at another rate, where it would hear
// garbled bytes.
struct RateCase {
    const char* name;
    const char* radio;
    std::vector<std::pair<unsigned, bool>> rates; // asked, in order, and whether it answered
    RadioMode mode;
};

class ProbeRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(ProbeRates, AsksEachRateInTurnUpToTheFirstAnswer)
{
    const RateCase& c = GetParam();
    OnePort bench;
    ASSERT_TRUE(bench.Start(c.radio));
    const PortProbe probe = bench.Probe(true);
    std::vector<std::pair<unsigned, bool>> rates;
    for (const RateAnswer& rate : probe.rates)
        rates.emplace_back(rate.baud, rate.answered);
    EXPECT_EQ(rates, c.rates);
    EXPECT_EQ(probe.radio, c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Bench, ProbeRates,
    ::testing::Values(RateCase{"NormalMode", "", {{2400, false}, {9600, true}}, RadioMode::Normal},
                      RateCase{"Loader",
                               "mode=loader;flashbaud=38400",
                               {{2400, false}, {9600, false}, {19200, false}, {38400, true}},
                               RadioMode::Loader},
                      RateCase{"Nothing",
                               "baud=4800",
                               {{2400, false}, {9600, false}, {19200, false}, {38400, false}, {115200, false}},
                               RadioMode::None},
                      RateCase{"Bootstrap", "mode=bootstrap", {{2400, true}}, RadioMode::Bootstrap}),
    [](const auto& info) { return std::string(info.param.name); });

// A radio keeps a half-received request however long the line is quiet (the
// simulated radio's default), so what a look leaves on it decides whether the
// job after the look is heard: the job's first request, on a link of its own
// at the radio's rate, is answered as sent, and the radio heard no request
// at its own rate that was not whole.
struct ThenJobCase {
    const char* name;
    const char* radio;
    unsigned rate; // the job's
    bool loader;   // the job begins with the erase; else with Radio Info
};

class ProbeThenJob : public ::testing::TestWithParam<ThenJobCase> {};

TEST_P(ProbeThenJob, LeavesTheRadioReadyForTheJob)
{
    const ThenJobCase& c = GetParam();
    OnePort bench;
    ASSERT_TRUE(bench.Start(c.radio));
    SimRadio& radio = *bench.radio;
    const PortProbe probe = bench.Probe(true);
    ASSERT_EQ(probe.radio, c.loader ? RadioMode::Loader : RadioMode::Normal);
    ASSERT_EQ(probe.radioBaud, c.rate);
    const size_t heard = radio.Exchanges();

    CSerialPort port(bench.ports);
    ASSERT_TRUE(port.Open("COM1", c.rate));
    CRadioLink link;
    link.SetEnvironment(nullptr, &bench.clock);
    link.SetPort(&port);
    if (c.loader) {
        EXPECT_TRUE(link.EraseFlash(true)) << link.Status();
    } else {
        uint8_t value[kInfoValueMax + 1] = {};
        unsigned length = 0;
        EXPECT_TRUE(link.ReadInfoItem(value, 0, length, true)) << link.Status();
    }
    link.SetPort(nullptr);
    ASSERT_EQ(radio.Exchanges(), heard + 1) << "the job's request is heard as one request";
    EXPECT_TRUE(radio.Log().back().checksumOk);
    // A radio in normal mode hears nothing at another rate: every request
    // it heard was whole.
    if (!c.loader) {
        for (const SimRadio::Request& request : radio.Log())
            EXPECT_TRUE(request.checksumOk) << "opcode " << int(request.opcode);
    }
}

INSTANTIATE_TEST_SUITE_P(Bench, ProbeThenJob,
                         ::testing::Values(ThenJobCase{"NormalMode", "", 9600, false},
                                           ThenJobCase{"LoaderAt19200", "mode=loader;flashbaud=19200", 19200, true},
                                           ThenJobCase{"LoaderAt38400", "mode=loader;flashbaud=38400", 38400, true},
                                           ThenJobCase{"LoaderAt115200", "mode=loader;flashbaud=115200", 115200, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A radio in bootstrap mode gives one break, as it is switched on: the look
// that saw it took it, sent nothing, and the next look sees no radio until
// the radio is switched off and on again.
TEST(Probe, TakesTheOneBreakOfARadioInBootstrapMode)
{
    VirtualClock clock;
    SimLine line(clock);
    RadioConfig config;
    config.mode = PowerOnMode::Bootstrap;
    SimRadio radio(line, config);
    SimPortProvider ports(clock);
    ports.AddPort("COM1", line);
    EXPECT_EQ(ProbePort(ports, "COM1").radio, RadioMode::Bootstrap);
    EXPECT_EQ(line.BytesFromPc(), 0u);
    const PortProbe again = ProbePort(ports, "COM1");
    EXPECT_EQ(again.radio, RadioMode::None);
    EXPECT_FALSE(radio.Synced()) << "the second look's requests are no sync code";
    radio.PowerOn(PowerOnMode::Bootstrap);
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
    EXPECT_EQ(ProbePort(ports, "COM7").open, OpenResult::NotFound);
    EXPECT_FALSE(ProbePort(ports, "COM7").echoes);
}

// Through the platform's driver: two radios on two pseudo-terminals looked
// at together, and a terminal whose far side nobody serves.
TEST(ProbePty, TwoRadiosAndASilentLineAtOnce)
{
    RadioConfig first;
    ASSERT_TRUE(ParseRadioConfig(first, "serial=SN00000001"));
    RadioConfig second;
    ASSERT_TRUE(ParseRadioConfig(second, "serial=SN00000002"));
    PtyRadio one(first);
    PtyRadio two(second);
    ASSERT_FALSE(one.Path().empty());
    ASSERT_FALSE(two.Path().empty());
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string silent = ::ptsname(master);

    const std::vector<PortProbe> probes = ProbePorts(PlatformPorts(), {one.Path(), silent, two.Path()});
    ::close(master);
    ASSERT_EQ(probes.size(), 3u);
    EXPECT_EQ(probes[0].serialNumber, "SN00000001");
    EXPECT_EQ(probes[0].radio, RadioMode::Normal);
    EXPECT_TRUE(probes[1].Opened());
    EXPECT_FALSE(probes[1].echoes);
    EXPECT_FALSE(probes[1].RadioAnswers());
    EXPECT_EQ(probes[2].serialNumber, "SN00000002");
}

} // namespace
