/*
 * Checks how CMessages turns a message id into a recorded box: the caption by kind and program,
 * the text from that program's own string table, whether the box is system-modal, and the detail
 * line shown under the text. The string table tests fix which ids each program's table holds,
 * require shared ids to give identical text, and check some texts letter for letter. The port-open
 * tests cover the table text with the port filled in for its %s, and the advice chosen by
 * OpenResult. Printable's escaping of outside text is tested on its own and then through the
 * boxes: arguments, port names and details are escaped, while the table text keeps its own line
 * breaks.
 */
#include "Messages.h"
#include "PrintableText.h"
#include "RecordingSink.h"
#include "SerialDriver.h"
#include "TestPlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Used only to label each case in the trace.
const char* Name(Program p) { return p == Program::Kindlemark ? "Kindlemark" : "Plugsmith"; }

struct BoxCase {
    Program program;
    int kind;
    unsigned id;
    std::string caption;
    std::string text;
};

TEST(ShowMessage, CaptionAndTextByKindAndProgram)
{
    // This text ends in 15 spaces in the table, and the box keeps them.
    const std::string noResponseTrailing = "No response from radio or not supported radio type." + std::string(15, ' ');
    // Error boxes take the caption Error whatever the program; info boxes take the program's title
    // as their caption.
    const BoxCase cases[] = {
        {Program::Kindlemark, MSG_ERROR, MessageId::NoResponse, "Error", "No response from radio."},
        {Program::Plugsmith, MSG_ERROR, MessageId::NoResponse, "Error", "No response from radio."},
        {Program::Kindlemark, MSG_INFO, MessageId::UpgradeDone, "Kindlemark",
         "Upgrade Successfully done!\nSet the flash adapter switch to OFF and turn the radio OFF "
         "and then ON again."},
        {Program::Plugsmith, MSG_INFO, MessageId::RegionalIdProgrammed, "Plugsmith",
         "The Regional ID was successfully programmed."},
        {Program::Plugsmith, MSG_ERROR, MessageId::NoResponseOrUnsupported, "Error", noResponseTrailing},
        {Program::Kindlemark, MSG_ERROR, MessageId::UpgradeFailed, "Error",
         "An error occured during the upgrade process."},
        // Texts of the other program only, and ids neither table has: empty.
        {Program::Kindlemark, MSG_ERROR, MessageId::NoResponseOrUnsupported, "Error", ""},
        {Program::Plugsmith, MSG_ERROR, MessageId::UpgradeFailed, "Error", ""},
        {Program::Plugsmith, MSG_INFO, MessageId::UpgradeDone, "Plugsmith", ""},
        {Program::Kindlemark, MSG_ERROR, 20112, "Error", ""},
        {Program::Plugsmith, MSG_INFO, 0, "Plugsmith", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Name(c.program)) + " id " + std::to_string(c.id));
        RecordingSink sink;
        // The cast lets raw numbers with no named id, such as 20112 and 0, go through the same
        // call; the box still appears, with its caption and an empty text.
        CMessages(c.program, sink).ShowMessage(c.kind, static_cast<MessageId::Id>(c.id));
        ASSERT_EQ(sink.boxes.size(), 1u);
        const BoxContent& box = sink.boxes[0];
        EXPECT_EQ(box.kind, c.kind);
        EXPECT_EQ(box.id, c.id);
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.text, c.text);
        // Every box from ShowMessage here is system-modal, unlike the port-open error boxes below.
        EXPECT_TRUE(box.systemModal);
    }
}

TEST(StringTable, EachProgramHasOnlyItsOwnTexts)
{
    // Each id listed here must have text for Kindlemark and none for Plugsmith; plugsmithOnly is
    // the mirror image of this list.
    const unsigned kindlemarkOnly[] = {
        MessageId::OpenFirmwareFailed,  MessageId::NotInBootstrapMode,  MessageId::BootcodeVerifyFailed,
        MessageId::DownloadingBootcode, MessageId::DownloadingFirmware, MessageId::ErasingFlash,
        MessageId::UpgradeInstructions, MessageId::UpgradeFailed,       MessageId::UpgradeDone};
    const unsigned plugsmithOnly[] = {MessageId::RegionalIdInvalid,
                                      MessageId::NoRegionalIdSelected,
                                      MessageId::RegionalIdProgrammed,
                                      MessageId::RegionalIdNotProgrammed,
                                      MessageId::Ready,
                                      MessageId::NoResponseOrUnsupported,
                                      MessageId::OpenEepromFileFailed,
                                      MessageId::RegionSuperVoruna,
                                      MessageId::RegionNorthAmerica,
                                      MessageId::RegionLatinAmerica,
                                      MessageId::RegionEmea,
                                      MessageId::RegionAsia,
                                      MessageId::RegionNone};
    // 20000 has no named id but is held in both tables.
    const unsigned shared[] = {20000,
                               MessageId::PortOpenFailed,
                               MessageId::NoPortAssigned,
                               MessageId::ChecksumError,
                               MessageId::MessageTooLong,
                               MessageId::MessageIncomplete,
                               MessageId::NoResponse,
                               MessageId::NakReceived,
                               MessageId::UnexpectedResponse,
                               MessageId::NotSupported,
                               MessageId::BufferError,
                               MessageId::OpenBootcodeFailed,
                               MessageId::OpenComPortFailed,
                               MessageId::SRecordError,
                               MessageId::AckTimeout,
                               MessageId::BaudRateSetWrong,
                               MessageId::SyncFailed,
                               MessageId::DownloadFailed,
                               MessageId::ResettingRadio,
                               MessageId::CheckingRadioData,
                               MessageId::WritingEeprom,
                               MessageId::WritingRadioData};
    // Numbers that neither table holds, some of them lying between ids that are held.
    const unsigned neither[] = {19999, 20002, 20014, 20112, 20126, 20130, 20206, 57344};
    for (unsigned id : kindlemarkOnly) {
        EXPECT_NE(MessageText(Program::Kindlemark, id), nullptr) << id;
        EXPECT_EQ(MessageText(Program::Plugsmith, id), nullptr) << id;
    }
    for (unsigned id : plugsmithOnly) {
        EXPECT_EQ(MessageText(Program::Kindlemark, id), nullptr) << id;
        EXPECT_NE(MessageText(Program::Plugsmith, id), nullptr) << id;
    }
    for (unsigned id : shared) {
        // Both texts must exist before they are compared letter by letter.
        ASSERT_NE(MessageText(Program::Kindlemark, id), nullptr) << id;
        ASSERT_NE(MessageText(Program::Plugsmith, id), nullptr) << id;
        EXPECT_STREQ(MessageText(Program::Kindlemark, id), MessageText(Program::Plugsmith, id)) << id;
    }
    for (unsigned id : neither) {
        EXPECT_EQ(MessageText(Program::Kindlemark, id), nullptr) << id;
        EXPECT_EQ(MessageText(Program::Plugsmith, id), nullptr) << id;
    }
}

// Texts are compared exactly, spelling and capitals included, so any edit to one of these table
// entries fails here.
TEST(StringTable, TextsKeepTheirLetters)
{
    EXPECT_STREQ(MessageText(Program::Kindlemark, MessageId::DownloadingBootcode), "Downloading Bootcode...");
    EXPECT_STREQ(MessageText(Program::Plugsmith, MessageId::RegionSuperVoruna), "Super Voruna");
    EXPECT_STREQ(MessageText(Program::Plugsmith, MessageId::RegionNone), "No Region defined");
    EXPECT_STREQ(MessageText(Program::Kindlemark, MessageId::SRecordError), "Error in Srecord file");
    EXPECT_STREQ(MessageText(Program::Plugsmith, MessageId::OpenEepromFileFailed), "Open EEPROM-data file failed.");
}

TEST(ProgramTitle, IsTheSettingsNameToo)
{
    EXPECT_STREQ(ProgramTitle(Program::Kindlemark), "Kindlemark");
    EXPECT_STREQ(ProgramTitle(Program::Plugsmith), "Plugsmith");
}

// The table text with COM3 in place of its %s; the newline splits it into two lines.
const std::string kCom3Text = "The serial port COM3 could not be opened.\nIt may be in use by another program.";

// Unlike ShowMessage, this call gives a box that is not system-modal, for either program.
TEST(PortOpenError, NamesThePortOnTwoLinesInANonModalErrorBox)
{
    for (Program p : {Program::Kindlemark, Program::Plugsmith}) {
        RecordingSink sink;
        CMessages(p, sink).ShowPortOpenError("COM3");
        ASSERT_EQ(sink.boxes.size(), 1u);
        const BoxContent& box = sink.boxes[0];
        EXPECT_EQ(box.kind, MSG_ERROR);
        EXPECT_EQ(box.id, MessageId::PortOpenFailed);
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.text, kCom3Text);
        EXPECT_FALSE(box.systemModal);
    }
}

// The text stays the table's, letter for letter (with the port in place of
// its %s); what to do goes in the detail below it, as every other box's
// extra does.
TEST(PortOpenError, ReasonGoesInTheDetailOnWhatToDo)
{
    struct Case {
        OpenResult why;
        std::string detail;
    };
    // Each OpenResult gives its own advice in the detail, and Ok gives none. The access-denied
    // advice is taken from testplatform::AccessDeniedAdvice rather than written out here.
    const Case cases[] = {
        {OpenResult::Busy, "Another program is using it: close that program, then try again."},
        {OpenResult::Failed, "The device could not be set up as a serial line; check that it is a serial port."},
        {OpenResult::NotFound, "The device does not exist: check the port name and that the adapter is plugged in."},
        {OpenResult::AccessDenied, testplatform::AccessDeniedAdvice()},
        {OpenResult::Ok, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.why));
        RecordingSink sink;
        CMessages(Program::Plugsmith, sink).ShowPortOpenError("COM3", c.why);
        ASSERT_EQ(sink.boxes.size(), 1u);
        // The text is the same for every reason; only the detail changes.
        EXPECT_EQ(sink.boxes[0].text, kCom3Text);
        EXPECT_EQ(sink.boxes[0].detail, c.detail);
        EXPECT_EQ(sink.boxes[0].caption, "Error");
        EXPECT_FALSE(sink.boxes[0].systemModal);
    }
}

// ShowPortOpenFailure keeps the table text for the id it is given and puts the port first in the
// detail, on a line of its own.
TEST(PortOpenFailure, KeepsTheTextAndNamesThePortAndWhatToDoInTheDetail)
{
    struct Case {
        OpenResult why;
        std::string port;
        std::string detail;
    };
    // A busy port gets the port line and then the advice; Ok gets the port line alone; an escape
    // byte in the port name is shown as \x1B in the detail.
    const Case cases[] = {
        {OpenResult::Busy, "/dev/ttyUSB0",
         "Port: /dev/ttyUSB0\nAnother program is using it: close that program, then try again."},
        {OpenResult::Ok, "COM3", "Port: COM3"},
        {OpenResult::NotFound, "/dev/tty\x1B[2J",
         "Port: /dev/tty\\x1B[2J\nThe device does not exist: check the port name and that the adapter is plugged in."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        RecordingSink sink;
        CMessages(Program::Kindlemark, sink).ShowPortOpenFailure(MessageId::OpenComPortFailed, c.port, c.why);
        ASSERT_EQ(sink.boxes.size(), 1u);
        EXPECT_EQ(sink.boxes[0].id, MessageId::OpenComPortFailed);
        EXPECT_EQ(sink.boxes[0].caption, "Error");
        EXPECT_EQ(sink.boxes[0].text, "Open Com Port failed");
        EXPECT_EQ(sink.boxes[0].detail, c.detail);
        // Unlike ShowPortOpenError, this box is system-modal.
        EXPECT_TRUE(sink.boxes[0].systemModal);
    }
}

} // namespace

namespace {

// Text from outside the program, as a terminal or a dialog gets it.
TEST(Printable, EscapesWhatIsNotShownAsItself)
{
    // Each input is run through both modes: the default escapes every line break, while
    // LineBreaks::Keep keeps a \n but still escapes a \r.
    struct Case {
        const char* what;
        std::string text;
        std::string escaped;
        std::string keepingLines; // LineBreaks::Keep
    };
    // Valid UTF-8 passes through unchanged. A C1 control encoded as UTF-8 is escaped byte by byte,
    // as are bytes that do not form UTF-8, and a backslash is left as a single backslash.
    const Case cases[] = {
        {"plain text stays", "SN00012345 R02.10", "SN00012345 R02.10", "SN00012345 R02.10"},
        {"retitle and clear", "SN\x1B]0;owned\x07\x1B[2J", "SN\\x1B]0;owned\\x07\\x1B[2J",
         "SN\\x1B]0;owned\\x07\\x1B[2J"},
        {"a forged line", "R01\r\nFake", "R01\\r\\nFake", "R01\\r\nFake"},
        {"tab, NUL and DEL", std::string("a\tb\0c\x7F", 6), "a\\tb\\x00c\\x7F", "a\\tb\\x00c\\x7F"},
        {"UTF-8 stays", "Z\xC3\xBCrich \xE2\x82\xAC", "Z\xC3\xBCrich \xE2\x82\xAC", "Z\xC3\xBCrich \xE2\x82\xAC"},
        {"a C1 control (CSI)",
         "a\xC2\x9B"
         "2J",
         "a\\xC2\\x9B2J", "a\\xC2\\x9B2J"},
        {"bytes that are not UTF-8", "\xE9t\xE9\xFF", "\\xE9t\\xE9\\xFF", "\\xE9t\\xE9\\xFF"},
        {"a backslash stays (Windows paths)", "C:\\dir\\a.0", "C:\\dir\\a.0", "C:\\dir\\a.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Printable(c.text), c.escaped);
        EXPECT_EQ(Printable(c.text, LineBreaks::Keep), c.keepingLines);
    }
}

// Covers three ways outside text reaches a box: as an argument for a %s, as a port name, and as a
// detail.
TEST(ShowMessage, ArgumentsAndDetailsAreEscapedTheTextKeepsItsLines)
{
    RecordingSink sink;
    const CMessages messages(Program::Plugsmith, sink);
    messages.ShowMessageWith(MSG_INFO, MessageId::CodeplugReadSaved, "SN\x1B[2J.0");
    messages.ShowPortOpenError("/dev/tty\r\nFake");
    messages.ShowMessageDetail(MSG_ERROR, MessageId::SRecordError,
                               "'/tmp/a\x1B.0': line 7: checksum mismatch\nsecond line");
    ASSERT_EQ(sink.boxes.size(), 3u);
    // The escape byte in the argument is shown as \x1B within the text.
    EXPECT_EQ(sink.boxes[0].text, "The codeplug was read from the radio and saved in SN\\x1B[2J.0");
    // The port's \r\n is escaped, while the table's own newline between the two sentences stays a
    // line break.
    EXPECT_EQ(sink.boxes[1].text,
              "The serial port /dev/tty\\r\\nFake could not be opened.\nIt may be in use by another program.");
    EXPECT_EQ(sink.boxes[2].text, "Error in Srecord file") << "the text stays as it is";
    // The detail is escaped too but keeps its own line break, as LineBreaks::Keep does.
    EXPECT_EQ(sink.boxes[2].detail, "'/tmp/a\\x1B.0': line 7: checksum mismatch\nsecond line");
    // No detail was given for this box, so it stays empty.
    EXPECT_EQ(sink.boxes[0].detail, "");
}

} // namespace
