// Regional ID: reading, mapping to the list, programming with a reset.
#include "JobFixture.h"
#include "RegionalId.h"

namespace {
using Ids = std::vector<unsigned>;

// The mapping pinned here: values 0 to 4 map to the same index, 255 (-1 when read as a signed
// byte) maps to index 5, and 5, 9 and 0x80 (-128 as a signed byte) have no index. RegionValueOf
// turns index 5 back into 255.
TEST(RegionList, ValuesMapToIndexesAsSignedBytes)
{
    EXPECT_EQ(RegionListIndex(0), 0);
    EXPECT_EQ(RegionListIndex(4), 4);
    EXPECT_EQ(RegionListIndex(255), 5);
    EXPECT_EQ(RegionListIndex(5), std::nullopt);
    EXPECT_EQ(RegionListIndex(9), std::nullopt);
    EXPECT_EQ(RegionListIndex(0x80), std::nullopt);
    EXPECT_EQ(RegionValueOf(5), 255);
}

// Each Region runs its jobs as Plugsmith against a simulated radio built from the given config;
// the default config holds no regional ID item.
class Region : public JobFixture {
public:
    explicit Region(RadioConfig config = {}) : JobFixture(Program::Plugsmith, config) {}
};

// Puts the given bytes into item 16 of the simulated radio. A one-byte value reads back; the
// two-byte case in ReadFailures shows that any other length fails the read.
RadioConfig WithRegion(std::vector<uint8_t> value)
{
    RadioConfig config;
    config.items[16] = std::move(value);
    return config;
}

TEST(RegionalId, ReadSelectsTheEntryAndResets)
{
    // 0xFF is 255, so by the mapping above the read must select index 5. A read that succeeds
    // still resets the radio once, shows no message box and leaves the link detached.
    Region r(WithRegion({0xFF}));
    RegionalIdReading reading;
    EXPECT_TRUE(RunRegionalIdRead(r.job, reading).Ok());
    EXPECT_EQ(reading.listIndex, 5);
    EXPECT_EQ(r.radio.Resets(), 1u);
    EXPECT_TRUE(r.Boxes().empty());
    EXPECT_TRUE(r.LinkDetached());
}

// A value with no list entry still reads without error: the raw value is kept and only the list
// index stays empty.
TEST(RegionalId, UnknownValueSelectsNothingAndProgramWithoutChoiceStays)
{
    Region r(WithRegion({9}));
    RegionalIdReading reading;
    EXPECT_TRUE(RunRegionalIdRead(r.job, reading).Ok());
    EXPECT_EQ(reading.value, 9);
    EXPECT_EQ(reading.listIndex, std::nullopt);
    // Programming with an empty choice fails before any exchange, so the reset count stays at the
    // one the read caused.
    EXPECT_FALSE(RunRegionalIdProgram(r.job, reading.listIndex).Ok());
    EXPECT_EQ(r.Boxes(), Ids{MessageId::NoRegionalIdSelected});
    EXPECT_EQ(r.radio.Resets(), 1u) << "no exchange for an empty choice";
}

// One failing read: the message boxes it must show, and how many radio resets the simulated radio
// must count after it.
struct ReadCase {
    const char* name;
    RadioConfig config;
    Ids boxes;
    size_t resets;
};

// A Silence fault gives no answer and no reset, a Nak fault gets one reset, and item 16 marked
// unsupported fails without a reset.
TEST(RegionalId, ReadFailures)
{
    RadioConfig silent;
    silent.faults.push_back({0, FaultKind::Silence});
    RadioConfig nak;
    nak.faults.push_back({0, FaultKind::Nak});
    RadioConfig unsupported;
    unsupported.unsupportedItems = {16};
    const std::vector<ReadCase> cases = {
        {"two bytes", WithRegion({1, 2}), {MessageId::RegionalIdInvalid}, 1},
        {"silent", silent, {MessageId::NoResponse}, 0},
        {"NAK", nak, {MessageId::NakReceived}, 1},
        {"not supported", unsupported, {MessageId::NotSupported}, 0},
    };
    // Each case gets a fresh Region, so the boxes and resets counted belong to that case alone.
    for (const auto& c : cases) {
        Region r(c.config);
        RegionalIdReading reading;
        EXPECT_EQ(RunRegionalIdRead(r.job, reading).status, JobStatus::Failed) << c.name;
        EXPECT_EQ(reading.listIndex, std::nullopt) << c.name;
        EXPECT_EQ(r.Boxes(), c.boxes) << c.name;
        EXPECT_EQ(r.radio.Resets(), c.resets) << c.name;
        EXPECT_TRUE(r.LinkDetached()) << c.name;
    }
}

// The first attempt meets the RefuseSetting fault and fails with a reset. The same job run again
// succeeds, so the fault is not repeated, and the reset count reaches 2: every attempt resets.
TEST(RegionalId, ProgramWritesTheValueAndResetsEveryTime)
{
    RadioConfig config = WithRegion({1});
    config.faults.push_back({0, FaultKind::RefuseSetting});
    Region r(config);
    // Index 5 must be written as its value 255 (RegionValueOf(5)), which the item check below
    // confirms.
    EXPECT_EQ(RunRegionalIdProgram(r.job, 5).status, JobStatus::Failed);
    EXPECT_EQ(r.Boxes(), Ids{MessageId::RegionalIdNotProgrammed});
    EXPECT_EQ(r.radio.Resets(), 1u);
    EXPECT_EQ(RunRegionalIdProgram(r.job, 5).status, JobStatus::Succeeded);
    EXPECT_EQ(r.Boxes(), (Ids{MessageId::RegionalIdNotProgrammed, MessageId::RegionalIdProgrammed}));
    // boxes[1] is the success message; it must be of the informational kind, not an error.
    EXPECT_EQ(r.sink.boxes[1].kind, MSG_INFO);
    EXPECT_EQ(r.radio.Resets(), 2u);
    EXPECT_EQ(*r.radio.Item(16), std::vector<uint8_t>{255});
    // The third exchange in the radio's log is the write, and its payload must end with the value
    // 255.
    EXPECT_EQ(r.radio.Log()[2].payload, (std::vector<uint8_t>{4, 255}));
}

// COM2 does not open here, so both jobs fail at the port. Each failure adds its own PortOpenFailed
// box, and the job stays usable for the next run.
TEST(RegionalId, PortThatDoesNotOpenKeepsTheDialog)
{
    Region r;
    r.job.portName = "COM2";
    EXPECT_FALSE(RunRegionalIdProgram(r.job, 1).Ok());
    EXPECT_EQ(r.Boxes(), Ids{MessageId::PortOpenFailed});
    RegionalIdReading reading;
    EXPECT_FALSE(RunRegionalIdRead(r.job, reading).Ok());
    EXPECT_EQ(r.Boxes(), (Ids{MessageId::PortOpenFailed, MessageId::PortOpenFailed}));
}
} // namespace
