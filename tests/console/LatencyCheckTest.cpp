// What doctor says of an adapter's latency, from what the platform read of
// it: a warning (not a failure) above 2 ms with what the timer costs each
// record of an upgrade and how to set it; a pass otherwise.
#include "DoctorCommand.h"
#include "PortFacts.h"

#include <gtest/gtest.h>

namespace {

TEST(LatencyCheck, WarnsAboveTwoMillisecondsWithTheCostOfARecord)
{
    const std::string fix = "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer";
    const std::string noTimer = "no latency timer (not a USB serial adapter that has one)";
    struct Case {
        const char* name;
        AdapterLatency latency;
        bool warning;
        std::string text;
    };
    const Case cases[] = {
        {"not an adapter", {}, false, noTimer},
        {"default timer",
         {true, false, 16, "", fix},
         true,
         "latency timer 16 ms: about 16 ms more for each record of an upgrade (the adapter holds the echo and the "
         "radio's answers until the line has been quiet that long)"},
        {"just above",
         {true, false, 3, "", fix},
         true,
         "latency timer 3 ms: about 3 ms more for each record of an upgrade (the adapter holds the echo and the "
         "radio's answers until the line has been quiet that long)"},
        {"at the limit", {true, false, 2, "", fix}, false, "latency timer 2 ms"},
        {"set to 1 ms", {true, false, 1, "", fix}, false, "latency timer 1 ms"},
        {"low_latency over the timer",
         {true, true, 16, "", fix},
         false,
         "latency timer 16 ms, low_latency set (1 ms while the port is open)"},
        {"low_latency, no timer", {true, true, -1, "", fix}, false, "low_latency set"},
        // A built-in UART answers TIOCGSERIAL without the flag and has no timer.
        {"built-in UART", {true, false, -1, "", fix}, false, noTimer},
    };
    for (const Case& c : cases) {
        const PortCheck check = LatencyCheck(c.latency);
        EXPECT_EQ(check.check, "latency") << c.name;
        EXPECT_TRUE(check.ok) << c.name;
        EXPECT_EQ(check.warning, c.warning) << c.name;
        EXPECT_EQ(check.text, c.text) << c.name;
        EXPECT_EQ(check.fix, c.warning ? fix : "") << c.name;
    }
}

} // namespace
