// How kindlemark-cli upgrades a radio that --port auto or --ports auto
// found, by its mode and rate and the options given. A radio in bootstrap
// mode cannot reach a program through a pseudo-terminal (no break), so its
// cases are here rather than end to end.
#include "UpgradeWay.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kStored = 19200;

struct WayCase {
    const char* name;
    RadioMode radio; // None: a port named, nothing probed
    unsigned baud;
    int rateOption;                       // --rate; 0: not given
    bool skipOption;                      // --skip-bootcode
    std::optional<MessageId::Id> refused; // none: taken
    std::vector<std::string> refusedWith;
    bool skipBootcode;
    int flashRate;
    // Said besides: the bootcode skipped without being asked to, or (bootstrap
    // mode) that the search took the radio's break and the upgrade waits for
    // the next.
    bool noted;
};

TEST(UpgradeWay, TakesBootstrapModeAndRunningLoadersAtTheLoadersRate)
{
    const std::string port = "/dev/ttyUSB0";
    const std::vector<WayCase> cases = {
        {"a port named", RadioMode::None, 0, 0, false, std::nullopt, {}, false, kStored, false},
        {"a port named, loader said to run", RadioMode::None, 0, 115200, true, std::nullopt, {}, true, 115200, false},
        {"normal mode", RadioMode::Normal, 9600, 0, false, MessageId::RadioInNormalMode, {port}, false, 0, false},
        {"normal mode, loader said to run",
         RadioMode::Normal,
         9600,
         0,
         true,
         MessageId::RadioInNormalMode,
         {port},
         false,
         0,
         false},
        {"bootstrap mode", RadioMode::Bootstrap, 2400, 0, false, std::nullopt, {}, false, kStored, true},
        {"bootstrap mode, --rate", RadioMode::Bootstrap, 2400, 38400, false, std::nullopt, {}, false, 38400, true},
        {"bootstrap mode, loader said to run",
         RadioMode::Bootstrap,
         2400,
         0,
         true,
         MessageId::BootstrapNotLoader,
         {port},
         false,
         0,
         false},
        {"flash loader", RadioMode::Loader, 38400, 0, false, std::nullopt, {}, true, 38400, true},
        {"flash loader, said to run", RadioMode::Loader, 38400, 0, true, std::nullopt, {}, true, 38400, false},
        {"flash loader, --rate its own",
         RadioMode::Loader,
         115200,
         115200,
         true,
         std::nullopt,
         {},
         true,
         115200,
         false},
        {"flash loader, --rate another",
         RadioMode::Loader,
         38400,
         19200,
         true,
         MessageId::LoaderRateDiffers,
         {port, "38400", "19200", "38400"},
         false,
         0,
         false},
    };
    for (const WayCase& c : cases) {
        PortChoice found;
        found.name = port;
        found.radio = c.radio;
        found.baud = c.baud;
        const UpgradeWay way = ChooseUpgradeWay(found, c.rateOption, kStored, c.skipOption);
        if (c.refused) {
            EXPECT_EQ(way.refused, TextWith(Program::Kindlemark, *c.refused, c.refusedWith)) << c.name;
            continue;
        }
        EXPECT_EQ(way.refused, "") << c.name;
        EXPECT_EQ(way.skipBootcode, c.skipBootcode) << c.name;
        EXPECT_EQ(way.flashRate, c.flashRate) << c.name;
        const bool bootstrap = c.radio == RadioMode::Bootstrap;
        EXPECT_EQ(way.awaitBreak, bootstrap) << c.name;
        const std::string note =
            bootstrap
                ? TextWith(Program::Kindlemark, MessageId::AwaitBreakOnFoundRadio, {port, port})
                : TextWith(Program::Kindlemark, MessageId::LoaderRunsBootcodeSkipped, {port, std::to_string(c.baud)});
        EXPECT_EQ(way.note, c.noted ? note : "") << c.name;
    }
}

// The filter --port auto and --ports auto use says the same words.
TEST(UpgradeWay, TheAutoChoicePassesOverWhatTheUpgradeRefuses)
{
    PortProbe normal;
    normal.port = "/dev/ttyUSB1";
    normal.radio = RadioMode::Normal;
    normal.radioBaud = 9600;
    PortProbe loader;
    loader.port = "/dev/ttyUSB2";
    loader.radio = RadioMode::Loader;
    loader.radioBaud = 38400;
    const RadioFilter take = UpgradeFilter(0, kStored, true);
    EXPECT_EQ(take(normal), TextWith(Program::Kindlemark, MessageId::RadioInNormalMode, {"/dev/ttyUSB1"}));
    EXPECT_EQ(take(loader), "");
    EXPECT_NE(UpgradeFilter(115200, kStored, true)(loader), "");
}

} // namespace
