// The line trace: bytes both ways with times relative to the job's start, line
// events, and the frames the link built or parsed with their verdicts.
#include "JobFixture.h"
#include "LineTraceWriter.h"
#include "RadioInfo.h"
#include "TextLines.h"
#include "UpgradeJob.h"

#include <regex>
#include <sstream>

namespace {
// The job, with its ports traced into text.
struct TracedJob {
    // Builds the writer with the clock's reading at this moment as time zero, so trace times count
    // from the job's start. The wrapped ports hand the job's line traffic to the writer.
    TracedJob(JobFixture& f)
        : writer(text, f.clock.NowMs()), ports(f.ports, writer), job{ports, f.link, f.messages, f.progress, "COM1"}
    {}
    // Flushes first because the writer gathers bytes into lines, so the bytes of an unfinished
    // line may still be held back and would be missing from the text.
    std::string Text()
    {
        writer.Flush();
        return text.str();
    }
    // Members are built in the order written here, and writer, ports and job each take the member
    // above them, so reordering them would hand out references to members not yet built.
    std::ostringstream text;
    LineTraceWriter writer;
    TracedPorts ports;
    JobContext job;
};

// With the start at 1000 ms, 124456 - 1000 = 123456 ms prints as +000123.456. The 20 sent bytes
// fill one line of 16 and then one of 4, and both lines carry the same stamp.
TEST(LineTrace, WriterGathersBytesIntoLinesPerDirection)
{
    std::ostringstream out;
    LineTraceWriter writer(out, 1000);
    std::vector<uint8_t> bytes(20);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    writer.OnBytes(124456, LineDirection::Sent, bytes.data(), bytes.size());
    // Two received chunks 1 ms apart share one RX line, stamped with the first chunk's time:
    // 124460 - 1000 = 123460.
    writer.OnBytes(124460, LineDirection::Received, bytes.data(), 2);
    writer.OnBytes(124461, LineDirection::Received, bytes.data() + 2, 1);
    writer.OnFrame(124462, {LineDirection::Received, 0x23, 2, FrameVerdict::BadChecksum, 3});
    // A time before the start, 999 against 1000, is shown as +000000.000 rather than as a negative
    // offset.
    writer.OnEvent(999, "before the start");
    // Frame lines are indented beneath the bytes they describe. An incomplete frame also reports
    // how many bytes came: here 4, against the length 7 in the frame.
    writer.OnFrame(0, {LineDirection::Received, 0x8B, 7, FrameVerdict::Incomplete, 4});
    writer.OnFrame(0, {LineDirection::Received, 0, 0, FrameVerdict::NoResponse, 0});
    writer.Comment("note");
    EXPECT_EQ(Lines(out.str()), (std::vector<std::string>{
                                    "+000123.456 TX 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
                                    "+000123.456 TX 10 11 12 13",
                                    "+000123.460 RX 00 01 02",
                                    "  frame: opcode 0x23, length 2, checksum BAD",
                                    "+000000.000 -- before the start",
                                    "  frame: opcode 0x8B, length 7, incomplete (4 bytes came)",
                                    "  frame: no response",
                                    "# note",
                                }));
}

TEST(LineTrace, BadChecksumReplyShowsTheFrameAndItsVerdict)
{
    RadioConfig config;
    config.items[0] = {0x12, 0xAB};
    config.faults.push_back({0, FaultKind::BadChecksum, 2}); // the model number's reply
    JobFixture f(Program::Plugsmith, config);
    f.clock.Advance(5000); // times are relative to the job's start, not the clock's origin
    // The traced job is built after the clock has moved, which is why its first line reads
    // +000000.000.
    TracedJob traced(f);
    RadioInfo info;
    EXPECT_FALSE(RunRadioInfo(traced.job, info).Ok());
    EXPECT_EQ(f.Boxes(), std::vector<unsigned>{MessageId::ChecksumError}) << "the program's own box for it";

    const std::vector<std::string> lines = Lines(traced.Text());
    // Request F2 23 00 EA, its echo, the ACK, then the item reply (8B, item 0,
    // 12 AB) whose checksum byte 0xC3 was spoilt to 0xC2.
    const std::vector<std::string> patterns = {
        R"(\+000000\.000 -- open COM1 at 9600 Bd: ok)",    R"(\+000000\.000 TX F2 23 00 EA)",
        R"(  frame: opcode 0x23, length 2, checksum ok)",  R"(\+000000\.\d{3} RX F2 23 00 EA)",
        R"(  frame: opcode 0x23, length 2, checksum ok)",  R"(\+000000\.\d{3} RX 50)",
        R"(  frame: opcode 0x05, length 0, checksum ok)",  R"(\+000000\.\d{3} RX F4 8B 00 12 AB C2)",
        R"(  frame: opcode 0x8B, length 4, checksum BAD)", R"(\+000000\.\d{3} -- close)",
    };
    // Checked before the loop so the index stays inside both vectors; if the counts differ, the
    // whole trace is printed.
    ASSERT_EQ(lines.size(), patterns.size()) << traced.Text();
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(patterns[i]))) << lines[i] << " vs " << patterns[i];
}

TEST(LineTrace, SilentRadioShowsNoResponse)
{
    RadioConfig config;
    config.faults.push_back({0, FaultKind::Silence, 1});
    JobFixture f(Program::Plugsmith, config);
    TracedJob traced(f);
    RadioInfo info;
    EXPECT_FALSE(RunRadioInfo(traced.job, info).Ok());
    const std::vector<std::string> lines = Lines(traced.Text());
    // Needed before indexing lines.size() - 3, which would wrap around if there were fewer than
    // three lines.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "  frame: opcode 0x23, length 2, checksum ok") << "the echo came";
    EXPECT_EQ(lines[lines.size() - 2], "  frame: no response");
    // The pattern needs between 1 and 9 whole seconds from the start to the close, which is the
    // time spent waiting for the missing reply.
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex(R"(\+00000[1-9]\.\d{3} -- close)")))
        << lines.back() << ": the close after the reply's wait";
}

TEST(LineTrace, UpgradeShowsTheBreakTheRateSwitchAndTheFlashFrames)
{
    RadioConfig config;
    config.mode = PowerOnMode::Bootstrap;
    config.loaderLength = 8;
    JobFixture f(Program::Kindlemark, config);
    // The loader is found by the file name for its rate, in the folder passed to RunUpgrade; its
    // 8-byte image matches loaderLength.
    f.WriteFile("ldr19.mot", LoaderImage(19200, 8));
    const std::string firmware = f.WriteFile("fw.0", S1(0x0100, Pattern(4, 1)) + "S9030000FC\n");
    TracedJob traced(f);
    ASSERT_TRUE(RunUpgrade(traced.job, firmware, f.folder.string(), 19200).Ok()) << ::testing::PrintToString(f.Boxes());
    const std::string text = traced.Text();
    // The expected flash write sends address 0x0100 as 40 01 00, that is, with bit 22 set.
    for (const char* wanted : {"-- open COM1 at 2400 Bd: ok", "-- line errors: break", "-- rate 19200 Bd",
                               "-- open COM1 at 19200 Bd: ok", "  frame: opcode 0x15, length 2, checksum ok",
                               "  frame: opcode 0x84, length 1, checksum ok", "TX F8 17 40 01 00 01 08 0F 16 81"})
        EXPECT_NE(text.find(wanted), std::string::npos) << wanted << "\n" << text;
    // The loop above has already checked that both strings are present, so neither find returns
    // npos here.
    EXPECT_LT(text.find("-- rate 19200 Bd"), text.find("opcode 0x15")) << "the switch comes before the erase";
}
} // namespace
