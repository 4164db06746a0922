// Every job through each kind of serial adapter a technician may plug in, at
// each rate, on a line whose bytes take their time both ways: no time-out of
// the programs may be too tight for a USB adapter that holds received bytes.
#include "CodeplugRead.h"
#include "CodeplugUpdate.h"
#include "JobFixture.h"
#include "RadioInfo.h"
#include "RegionalId.h"
#include "UpgradeJob.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
using Bytes = std::vector<uint8_t>;

const char* const kProfiles[] = {"direct", "ftdi", "ftdi-1ms", "usb-frames"};
// A cable that does not echo carries Plugsmith's jobs too: the answer that
// comes where the echo belongs is taken as the answer.
const char* const kPlugsmithProfiles[] = {"direct", "ftdi", "ftdi-1ms", "usb-frames", "no-echo"};

RadioConfig Through(const std::string& profile, RadioConfig config = {})
{
    config.adapter = *ParseAdapterProfile(profile);
    return config;
}

std::string SampleLoader(uint32_t rate)
{
    const auto path = std::filesystem::path(RADIO_SAMPLES_DIR) / "bootcode" /
                      ("ldr" + std::to_string(rate == 115200 ? 115 : rate / 1000) + ".mot");
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string ProfileTestName(const ::testing::TestParamInfo<const char*>& info)
{
    std::string name = info.param;
    std::erase(name, '-');
    return name;
}

class UpgradeThroughAdapter : public ::testing::TestWithParam<const char*> {};

TEST_P(UpgradeThroughAdapter, UpgradesAtEachFlashRate)
{
    // Records of the longest request (45 bytes), of one byte, and one that
    // is split, at the ends of the address range the loader takes.
    const std::string firmware =
        S1(0x0000, Pattern(45, 1)) + S1(0x0100, Pattern(1, 2)) + S1(0x0200, Pattern(80, 3)) + "S9030000FC\n";
    for (const uint32_t rate : {19200u, 38400u, 115200u}) {
        const std::string loader = SampleLoader(rate);
        ASSERT_FALSE(loader.empty()) << "sample loader for " << rate;
        RadioConfig config = Through(GetParam(), BootstrapRadio(loader.size()));
        config.flashBaud = rate;
        JobFixture f(Program::Kindlemark, config);
        // The sample loaders go only to the simulated radio's own port.
        f.ports.AddPort(kSimulatedPortName, f.line);
        const JobContext job{f.ports, f.link, f.messages, f.progress, kSimulatedPortName};
        const std::string name = "ldr" + std::to_string(rate == 115200 ? 115 : rate / 1000) + ".mot";
        f.WriteFile(name, loader);
        ASSERT_TRUE(RunUpgrade(job, f.WriteFile("fw.0", firmware), f.folder.string(), static_cast<int>(rate)).Ok())
            << GetParam() << " at " << rate << " Bd: boxes " << ::testing::PrintToString(f.Boxes());
        EXPECT_EQ(f.radio.FlashRange(0x0000, 45), Pattern(45, 1)) << GetParam() << " at " << rate;
        EXPECT_EQ(f.radio.FlashRange(0x0200, 80), Pattern(80, 3)) << GetParam() << " at " << rate;
        EXPECT_EQ(f.radio.Resets(), 1u) << GetParam() << " at " << rate;
        EXPECT_EQ(f.line.Collisions(), 0u) << GetParam() << " at " << rate;
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, UpgradeThroughAdapter, ::testing::ValuesIn(kProfiles), ProfileTestName);

class PlugsmithThroughAdapter : public ::testing::TestWithParam<const char*> {};

TEST_P(PlugsmithThroughAdapter, WritesReadsShowsAndProgramsTheRadio)
{
    RadioConfig config = Through(GetParam());
    config.eepromSize = 600;
    JobFixture f(Program::Plugsmith, config);
    const Bytes image = Pattern(600, 9);
    CodeplugOptions options;
    options.backup = false;
    options.verify = true;
    ASSERT_TRUE(RunCodeplugUpdate(f.job, f.WriteFile("plug.0", srtest::codeplugFile(image)), options).Ok())
        << GetParam() << ": boxes " << ::testing::PrintToString(f.Boxes());
    EXPECT_EQ(f.radio.Eeprom(), image);

    const std::string read = (f.folder / "read.0").string();
    ASSERT_TRUE(RunCodeplugRead(f.job, read, 600).Ok()) << GetParam();
    Bytes decoded(600);
    SRecordFile reader(600);
    ASSERT_TRUE(reader.Open(read));
    SRecordImage into{decoded.data(), 0};
    ASSERT_TRUE(reader.DecodeAll(into, 600));
    EXPECT_EQ(decoded, image) << GetParam();

    RadioInfo info;
    EXPECT_TRUE(RunRadioInfo(f.job, info).Ok()) << GetParam();
    EXPECT_TRUE(RunRegionalIdProgram(f.job, 3).Ok()) << GetParam();
    EXPECT_EQ(*f.radio.Item(16), Bytes{RegionValueOf(3)}) << GetParam();
    EXPECT_EQ(f.line.Collisions(), 0u) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Profiles, PlugsmithThroughAdapter, ::testing::ValuesIn(kPlugsmithProfiles), ProfileTestName);

// The upgrade rests on the echo: the bootstrap takes each block's echo from
// the line and then the processor's own, and the erase's answer comes long
// after the echo's wait. Through a cable that does not echo it stops at the
// sync, before the radio's flash is touched.
TEST(UpgradeThroughACableWithoutEcho, StopsAtTheSyncBeforeTheFlashIsTouched)
{
    RadioConfig config = Through("no-echo", BootstrapRadio(16));
    JobFixture f(Program::Kindlemark, config);
    f.WriteFile("ldr19.mot", std::string(16, '\x5A'));
    EXPECT_FALSE(
        RunUpgrade(f.job, f.WriteFile("fw.0", S1(0x0100, Pattern(16, 1)) + "S9030000FC\n"), f.folder.string(), 19200)
            .Ok());
    EXPECT_EQ(f.sink.Ids(), (std::vector<unsigned>{MessageId::SyncFailed, MessageId::UpgradeFailed}));
    EXPECT_EQ(f.radio.CurrentMode(), SimRadio::Mode::Bootstrap);
    EXPECT_EQ(f.radio.Erases(), 0u);
}

} // namespace
