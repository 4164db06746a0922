// The safe codeplug write sends only the pieces the radio does not hold
// already, and leaves the EEPROM as a write of every piece does; the radio's
// own hardware data never leave it, however the write breaks off.
#include "CodeplugUpdate.h"
#include "JobFixture.h"

#include <random>

namespace {
using Bytes = std::vector<uint8_t>;

constexpr size_t kImageSize = 700;
constexpr uint8_t kWriteMemory = 0x17, kReadMemory = 0x11;

// What the radio holds before the write.
enum class Holds { AnotherCodeplug, ThisOneWithATenthChanged, ThisOne };

struct Options {
    bool hardware, application, keepHardwareData, writeAll;
};

// The written ranges of Options, as the update writes them (hardware alone
// stops before 511).
std::vector<std::pair<size_t, size_t>> Ranges(const Options& o)
{
    if (o.hardware && o.application)
        return {{0, kImageSize}};
    std::vector<std::pair<size_t, size_t>> ranges;
    if (o.hardware)
        ranges.push_back({0, 511});
    if (o.application)
        ranges.push_back({512, kImageSize});
    return ranges;
}

// The EEPROM after the update as it has always run: the image over the
// written ranges, then the kept hardware data (21..116) written back.
Bytes WholeWriteResult(const Bytes& before, const Bytes& image, const Options& o)
{
    Bytes after = before;
    for (const auto& [from, to] : Ranges(o))
        std::copy(image.begin() + static_cast<long>(from), image.begin() + static_cast<long>(to),
                  after.begin() + static_cast<long>(from));
    if (o.hardware && o.keepHardwareData)
        std::copy(before.begin() + 21, before.begin() + 117, after.begin() + 21);
    return after;
}

class Radio : public JobFixture {
public:
    Radio() : JobFixture(Program::Plugsmith, Config()) { job.record = &record; }
    static RadioConfig Config()
    {
        RadioConfig config;
        config.eepromSize = 2048;
        return config;
    }
    CodeplugOptions Update(const Options& o) const
    {
        CodeplugOptions options;
        options.writeHardware = o.hardware;
        options.writeApplication = o.application;
        options.keepHardwareData = o.keepHardwareData;
        options.writeAll = o.writeAll;
        options.backupFolder = (folder / "backups").string();
        return options;
    }
    std::vector<unsigned> Counts(uint8_t opcode) const
    {
        std::vector<unsigned> counts;
        for (const auto& request : radio.Log())
            if (request.opcode == opcode)
                counts.push_back(opcode == kReadMemory ? request.payload[0] : unsigned(request.payload.size() - 3));
        return counts;
    }
    long long Figure(const std::string& key) const
    {
        for (const auto& [k, value] : record.figures)
            if (k == key)
                return value;
        return -1;
    }
    JobRecord record;
};

TEST(ChangedPieces, OnlyThePiecesThatDifferAreSentAndTheEepromEndsAsAWholeWriteLeavesIt)
{
    std::mt19937 random(11);
    Bytes other(2048);
    for (uint8_t& b : other)
        b = static_cast<uint8_t>(random());
    const Bytes image = Pattern(kImageSize, 1);
    std::vector<Options> everyCombination;
    for (const auto& [hardware, application] : {std::pair{true, false}, {false, true}, {true, true}})
        for (const bool keep : {false, true})
            for (const bool writeAll : {false, true})
                everyCombination.push_back({hardware, application, keep, writeAll});
    for (const Holds holds : {Holds::AnotherCodeplug, Holds::ThisOneWithATenthChanged, Holds::ThisOne})
        for (const Options& o : everyCombination) {
            SCOPED_TRACE(::testing::Message()
                         << "holds " << int(holds) << ", hardware " << o.hardware << ", application " << o.application
                         << ", keep " << o.keepHardwareData << ", write all " << o.writeAll);
            Radio r;
            Bytes before = other;
            if (holds != Holds::AnotherCodeplug) {
                before = WholeWriteResult(other, image, {true, true, false, false});
                if (holds == Holds::ThisOneWithATenthChanged)
                    for (size_t piece = 3; piece * 30 < kImageSize; piece += 10)
                        before[piece * 30 + 5] ^= 0x5A;
            }
            std::copy(before.begin(), before.end(), r.radio.Eeprom().begin());
            ASSERT_TRUE(RunCodeplugUpdate(r.job, r.WriteFile("plug.0", srtest::codeplugFile(image)), r.Update(o)).Ok());

            const Bytes after = WholeWriteResult(before, image, o);
            EXPECT_TRUE(std::equal(after.begin(), after.end(), r.radio.Eeprom().begin())) << "EEPROM as a whole write";
            // The pieces of the whole write, and those that differ from the radio's.
            unsigned pieces = 0;
            std::vector<unsigned> differing;
            std::vector<std::pair<size_t, size_t>> changedRanges;
            for (const auto& [from, to] : Ranges(o)) {
                bool changed = false;
                for (size_t at = from; at < to; at += 30) {
                    const size_t end = std::min(to, at + 30);
                    ++pieces;
                    if (o.writeAll ||
                        !std::equal(before.begin() + long(at), before.begin() + long(end), after.begin() + long(at))) {
                        differing.push_back(unsigned(end - at));
                        changed = true;
                    }
                }
                if (changed)
                    changedRanges.push_back({from, to});
            }
            EXPECT_EQ(r.Counts(kWriteMemory), differing);
            EXPECT_EQ(r.Figure("pieces_sent"), differing.size());
            EXPECT_EQ(r.Figure("pieces_held"), pieces - differing.size());
            if (holds == Holds::ThisOne && !o.writeAll) {
                EXPECT_TRUE(differing.empty());
            }
            // The backup reads 0 up to the end of the last range, the verify
            // every byte of each range in which a piece was sent; 37 at a time.
            std::vector<unsigned> reads;
            const auto readsOf = [&](size_t from, size_t to) {
                for (size_t at = from; at < to; at += 37)
                    reads.push_back(unsigned(std::min<size_t>(37, to - at)));
            };
            if (o.hardware && o.keepHardwareData)
                reads = {30, 30, 30, 6};
            readsOf(0, Ranges(o).back().second);
            for (const auto& [from, to] : changedRanges)
                readsOf(from, to);
            EXPECT_EQ(r.Counts(kReadMemory), reads);
            ASSERT_EQ(r.sink.boxes.size(), 1u);
            EXPECT_EQ(r.sink.boxes[0].id, MessageId::ReadyBackupSaved);
            const std::string said = differing.size() == pieces
                                         ? "Pieces written: all " + std::to_string(pieces) + "."
                                         : "Pieces written: " + std::to_string(differing.size()) + " of " +
                                               std::to_string(pieces) + "; the radio already held the other " +
                                               std::to_string(pieces - differing.size()) + ".";
            EXPECT_EQ(r.sink.boxes[0].detail, said);
        }
}

// Without a backup nothing tells what the radio holds: every piece is sent.
TEST(ChangedPieces, WithoutABackupEveryPieceIsSent)
{
    Radio r;
    const Bytes image = Pattern(kImageSize, 1);
    std::copy(image.begin(), image.end(), r.radio.Eeprom().begin());
    CodeplugOptions options = r.Update({true, true, false, false});
    options.backup = false;
    ASSERT_TRUE(RunCodeplugUpdate(r.job, r.WriteFile("plug.0", srtest::codeplugFile(image)), options).Ok());
    EXPECT_EQ(r.Counts(kWriteMemory).size(), 24u);
    EXPECT_EQ(r.Figure("pieces_held"), 0);
}

// The progress bar moves over the whole range whether a piece is sent or
// not, and a piece that is not sent has no pause.
TEST(ChangedPieces, PiecesTheRadioHoldsMoveTheBarWithoutAPause)
{
    const Bytes image = Pattern(kImageSize, 1);
    uint64_t writeMs[2] = {};
    for (const bool holds : {false, true}) {
        Radio r;
        if (holds)
            std::copy(image.begin(), image.end(), r.radio.Eeprom().begin());
        CodeplugOptions options = r.Update({true, true, false, false});
        options.verify = false;
        ASSERT_TRUE(RunCodeplugUpdate(r.job, r.WriteFile("plug.0", srtest::codeplugFile(image)), options).Ok());
        std::vector<long> positions = r.progress.Values(PM_SET_POS);
        const std::vector<long> pieces = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                          12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
        EXPECT_NE(std::search(positions.begin(), positions.end(), pieces.begin(), pieces.end()), positions.end())
            << "holds " << holds;
        writeMs[holds] = r.clock.NowMs();
    }
    EXPECT_GE(writeMs[0] - writeMs[1], 24u * 100u) << "no 100 ms pause for the 24 pieces not sent";
}

// A write that breaks off at any request leaves the radio's own hardware
// data (21..116) in it: they go into the image before anything is written.
TEST(ChangedPieces, TheRadiosOwnDataStayWhereverTheWriteBreaksOff)
{
    const Bytes image = Pattern(kImageSize, 1);
    for (const bool backup : {false, true}) {
        size_t exchanges = 0;
        {
            Radio whole;
            CodeplugOptions options = whole.Update({true, true, true, true});
            options.backup = backup;
            ASSERT_TRUE(
                RunCodeplugUpdate(whole.job, whole.WriteFile("plug.0", srtest::codeplugFile(image)), options).Ok());
            exchanges = whole.radio.Exchanges();
        }
        for (size_t at = 0; at < exchanges; ++at) {
            SCOPED_TRACE(::testing::Message() << "backup " << backup << ", pulled at request " << at);
            Radio r;
            const Bytes own = Pattern(96, 200);
            std::copy(own.begin(), own.end(), r.radio.Eeprom().begin() + 21);
            r.radio.AddFault({at, FaultKind::Unplug});
            CodeplugOptions options = r.Update({true, true, true, true});
            options.backup = backup;
            EXPECT_FALSE(RunCodeplugUpdate(r.job, r.WriteFile("plug.0", srtest::codeplugFile(image)), options).Ok());
            EXPECT_TRUE(std::equal(own.begin(), own.end(), r.radio.Eeprom().begin() + 21));
        }
    }
}

} // namespace
