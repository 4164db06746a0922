// Radio Info: the ten items, their formats, and the abort rules.
#include "JobFixture.h"
#include "EepromSafety.h"
#include "JobRecord.h"
#include "LinkAttachment.h"
#include "RadioInfo.h"
#include "SerialPort.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Ids = std::vector<unsigned>;

// A non-text model number shows as "$"-prefixed hex bytes after "ID = ", while text shows up to
// its padding. The ESN needs exactly 5 bytes: with 4 the result is "?". With 0x8A, 0x51, 0x23,
// 0x45, the result is 138, then 0x51's high nibble 5, then bits 0 and 1 of 0x51 (1) above 0x2345,
// which gives 65536 + 9029 = 74565. IC versions put a blank after each byte. A region needs
// exactly one byte, and two bytes give "?".
TEST(RadioInfoFormat, ValuesShowInTheirFormats)
{
    const Bytes model = {0x12, 0xAB};
    EXPECT_EQ(FormatModelNumber(model.data(), 2), "ID = $12 $AB");
    const Bytes text = {'A', 'B', 'C'};
    EXPECT_EQ(FormatModelNumber(text.data(), 3), "ABC");
    const Bytes padded = {'A', 'B', 'C', 0, 0, 0};
    EXPECT_EQ(FormatModelNumber(padded.data(), 6), "ABC");
    const Bytes esn = {0x8A, 0x51, 0x23, 0x45, 0x00};
    EXPECT_EQ(FormatEsn(esn.data(), 5), "138/05/074565");
    EXPECT_EQ(FormatEsn(esn.data(), 4), "?");
    const Bytes ic = {0x01, 0xA3};
    EXPECT_EQ(FormatIcVersions(ic.data(), 2), "$01 $A3 ");
    const std::vector<std::pair<Bytes, std::string>> regions = {
        {{0}, "Super Voruna"}, {{4}, "Asia"}, {{0xFF}, "No Region defined"}, {{5}, "Invalid Region"}, {{1, 2}, "?"},
    };
    for (const auto& [value, name] : regions)
        EXPECT_EQ(FormatRegion(value.data(), static_cast<unsigned>(value.size())), name);
}

// Info runs RunRadioInfo on the fixture's job and keeps the result in info, so tests can read
// values and read after the run.
class Info : public JobFixture {
public:
    explicit Info(RadioConfig config = {}) : JobFixture(Program::Plugsmith, config) {}
    bool Run() { return RunRadioInfo(job, info).Ok(); }
    RadioInfo info;
};

// Items are requested with opcode 0x23 and the item number as the first payload byte. The rows
// follow the request order, so item 2 (the ESN) is row 7 and item 14 is row 9. The ESN and IC
// values come from the simulated radio's defaults, since only items 0 and 16 are set here.
TEST(RadioInfo, ReadsTheTenItemsInOrderAndResets)
{
    RadioConfig config;
    config.items[0] = {0x12, 0xAB};
    config.items[16] = {0xFF};
    Info r(config);
    ASSERT_TRUE(r.Run());
    std::vector<uint8_t> items;
    for (const auto& request : r.radio.Log())
        if (request.opcode == 0x23)
            items.push_back(request.payload.at(0));
    EXPECT_EQ(items, (std::vector<uint8_t>{0, 1, 3, 4, 10, 11, 12, 2, 16, 14}));
    EXPECT_EQ(r.info.values[0], "ID = $12 $AB");
    EXPECT_EQ(r.info.values[7], "138/05/074565");
    EXPECT_EQ(r.info.values[kRegionRow], "No Region defined");
    EXPECT_EQ(r.info.values[9], "$01 $A3 ");
    EXPECT_EQ(r.radio.Resets(), 1u);
    EXPECT_TRUE(r.Boxes().empty());
    EXPECT_TRUE(r.LinkDetached());
}

// "%03d/%02d/%06ld": b0; b1's high nibble; b1's bits 0 and 1 above b2 and b3.
// Bits 2 and 3 of b1 and all of b4 are not shown.
TEST(RadioInfo, EsnShowsItsThreeNumbersOnly)
{
    // The second case uses 0xFF: high nibble 15, and bits 0 and 1 give 3, so 3 * 65536 + 0x2345 =
    // 205637. With 0xFF, 0xFF, 0xFF the value is 196608 + 65535 = 262143, the largest. In the
    // first case 0x5D shows the same as 0x51 because bits 2 and 3 are dropped, and in the last
    // case 0x0C shows 0 and the 0x7F in b4 is ignored.
    const std::vector<std::pair<Bytes, std::string>> esns = {
        {{0x8A, 0x5D, 0x23, 0x45, 0x00}, "138/05/074565"},
        {{0x8A, 0xFF, 0x23, 0x45, 0x00}, "138/15/205637"},
        {{0x00, 0xFF, 0xFF, 0xFF, 0xFF}, "000/15/262143"},
        {{0xFF, 0x0C, 0x00, 0x00, 0x7F}, "255/00/000000"},
    };
    for (const auto& [esn, shown] : esns) {
        SCOPED_TRACE(shown);
        RadioConfig config;
        config.items[2] = esn;
        Info r(config);
        ASSERT_TRUE(r.Run());
        EXPECT_EQ(r.info.values[7], shown);
    }
}

TEST(RadioInfo, NotesTheRadioAsTheCodeplugJobsDo)
{
    // A serial number padded to its field: one radio, one serial number in
    // the service log, whichever job read it.
    RadioConfig config;
    config.items[0] = {0x12, 0xAB};
    config.items[1] = {'S', 'N', '4', '2', ' ', 0, 0};
    Info r(config);
    JobRecord record;
    r.job.record = &record;
    ASSERT_TRUE(r.Run());
    ASSERT_FALSE(record.radio.empty());
    EXPECT_EQ(record.radio[0], (std::pair<std::string, std::string>{"model_number", "ID = $12 $AB"}));
    EXPECT_EQ(record.radio[1], (std::pair<std::string, std::string>{"serial_number", "SN42"}));

    // ReadRadioIdentity does not open anything itself. The test prepares the link, opens the port
    // at 9600 and attaches the link before the call, then checks that its service-log entry equals
    // the one Radio Info wrote.
    Info again(config);
    JobRecord identityRecord;
    again.job.record = &identityRecord;
    again.job.PrepareLink();
    CSerialPort port(again.job.ports);
    ASSERT_TRUE(port.Open(again.job.portName, 9600));
    CLinkAttachment attached(again.job.link, port);
    RadioIdentity identity;
    ASSERT_TRUE(ReadRadioIdentity(again.job, identity));
    EXPECT_EQ(identity.serial, "SN42");
    EXPECT_EQ(identityRecord.radio.at(0), record.radio[1]);
}

// A radio keeps its identity items in fixed-length fields padded with NUL
// bytes: a text item shows its characters up to the first NUL, while the
// service log keeps the form without trailing NULs and blanks.
TEST(RadioInfo, TextItemsShowTheirTextUpToTheFirstNul)
{
    struct Case {
        const char* name;
        uint8_t item;
        size_t row;
        Bytes value;
        std::string shown;
    };
    // Rows follow the request order, so item 3 is row 2 and item 12 is row 6. Each shown value is
    // cut at its first NUL, so none contains one.
    const std::vector<Case> cases = {
        {"serial number padded to its field", 1, 1, {'S', 'N', '1', '2', '3', 0, 0, 0, 0, 0}, "SN123"},
        {"model number as text, padded", 0, 0, {'S', 'I', 'M', '-', 'R', '4', 0, 0}, "SIM-R4"},
        {"a blank before the padding stays", 3, 2, {'R', '0', '2', ' ', 0, 0}, "R02 "},
        {"bytes after a NUL are padding too", 4, 3, {'C', 'P', 0, 'x', 'y'}, "CP"},
        {"only padding", 10, 4, {0, 0, 0, 0}, ""},
        {"part numbers", 11, 5, {'C', 'P', 'N', '-', '1', 0}, "CPN-1"},
        {"unpadded text is whole", 12, 6, {'F', 'W', 'P', '-', '2'}, "FWP-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RadioConfig config;
        config.items[c.item] = c.value;
        Info r(config);
        ASSERT_TRUE(r.Run());
        EXPECT_EQ(r.info.values[c.row], c.shown);
        EXPECT_EQ(r.info.values[c.row].find('\0'), std::string::npos);
    }

    // The service log's form of a padded serial number is unchanged.
    RadioConfig config;
    // The display keeps "SN42 " with its blank, while the service log drops the trailing blank as
    // well as the NULs.
    config.items[1] = {'S', 'N', '4', '2', ' ', 0, 0};
    Info r(config);
    JobRecord record;
    r.job.record = &record;
    ASSERT_TRUE(r.Run());
    EXPECT_EQ(r.info.values[1], "SN42 ");
    EXPECT_EQ(record.radio.at(1), (std::pair<std::string, std::string>{"serial_number", "SN42"}));
}

TEST(RadioInfo, UnsupportedItemsShowNotAvailable)
{
    RadioConfig config;
    // Both unsupported rows show "n/a", but only item 3 (Software Version) raises a NotSupported
    // box; item 10 stays quiet.
    config.unsupportedItems = {10, 3};
    Info r(config);
    ASSERT_TRUE(r.Run());
    EXPECT_EQ(r.info.values[4], "n/a") << "Last Programmed, quietly";
    EXPECT_EQ(r.info.values[2], "n/a") << "Software Version, after its box";
    EXPECT_EQ(r.Boxes(), Ids{MessageId::NotSupported});
}

// Each row when the radio does not support its item. The four items that
// identify the radio show a box; of them the model and serial number end the
// job. The other six are read quietly and show "n/a".
TEST(RadioInfo, EachRowWhenItsItemIsNotSupported)
{
    struct Row {
        InfoItem item;
        size_t row;
        bool box;
        bool aborts;
    };
    using I = InfoItem;
    // Only a missing model or serial number ends the job: Run is false, read is false and no reset
    // is sent. Software and codeplug version show a box and go on.
    const std::vector<Row> rows = {
        {I::ModelNumber, 0, true, true},          {I::SerialNumber, 1, true, true},
        {I::SoftwareVersion, 2, true, false},     {I::CodeplugVersion, 3, true, false},
        {I::LastProgrammed, 4, false, false},     {I::CodeplugPartNumber, 5, false, false},
        {I::FirmwarePartNumber, 6, false, false}, {I::Esn, 7, false, false},
        {I::RegionalId, 8, false, false},         {I::RadioIcVersions, 9, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("item " + std::to_string(static_cast<int>(row.item)));
        RadioConfig config;
        config.unsupportedItems = {static_cast<uint8_t>(row.item)};
        Info r(config);
        EXPECT_EQ(r.Run(), !row.aborts);
        EXPECT_EQ(r.info.read, !row.aborts);
        EXPECT_EQ(r.Boxes(), row.box ? Ids{MessageId::NotSupported} : Ids{});
        EXPECT_EQ(r.radio.Resets(), row.aborts ? 0u : 1u);
        if (!row.aborts) {
            EXPECT_EQ(r.info.values[row.row], "n/a");
        }
    }
}

struct AbortCase {
    const char* name;
    Fault fault;
    bool ok; // all ten items read and the radio reset
    Ids boxes;
    size_t resets;
};

// Only a NAK on the model number lets the job go on, with an empty value, a box and a reset. The
// other faults end it with no reset. Every case still detaches the link and closes the PC side of
// the line.
TEST(RadioInfo, AbortRules)
{
    const std::vector<AbortCase> cases = {
        {"silent after the serial number", {2, FaultKind::Silence, 0, 100}, false, {MessageId::NoResponse}, 0},
        {"model number not supported", {0, FaultKind::NotSupported}, false, {MessageId::NotSupported}, 0},
        {"model number NAKed: empty, go on", {0, FaultKind::Nak}, true, {MessageId::NakReceived}, 1},
        {"software version NAKed", {2, FaultKind::Nak}, false, {MessageId::NakReceived}, 0},
        {"bad checksum", {5, FaultKind::BadChecksum, 2}, false, {MessageId::ChecksumError}, 0},
    };
    for (const auto& c : cases) {
        RadioConfig config;
        config.faults.push_back(c.fault);
        Info r(config);
        EXPECT_EQ(r.Run(), c.ok) << c.name;
        EXPECT_EQ(r.info.read, c.ok) << c.name;
        EXPECT_EQ(r.Boxes(), c.boxes) << c.name;
        EXPECT_EQ(r.radio.Resets(), c.resets) << c.name;
        EXPECT_TRUE(r.LinkDetached()) << c.name;
        EXPECT_FALSE(r.line.PcIsOpen()) << c.name;
    }
}

// The failure box is captioned "Error", its text begins with the port's name followed by a line
// break, and it is not system-modal.
TEST(RadioInfo, PortThatDoesNotOpen)
{
    Info r;
    r.job.portName = "COM1x";
    EXPECT_FALSE(r.Run());
    EXPECT_FALSE(r.info.read);
    ASSERT_EQ(r.Boxes(), Ids{MessageId::PortOpenFailed});
    EXPECT_EQ(r.sink.boxes[0].caption, "Error");
    EXPECT_EQ(r.sink.boxes[0].text.rfind("The serial port COM1x could not be opened.\n", 0), 0u);
    EXPECT_FALSE(r.sink.boxes[0].systemModal);
}
} // namespace
