/*
 * Checks that CMessages turns a kind and a numeric id into exactly one MessageBox handed to an
 * IMessageSink, and that LoadString serves each program only its own table of texts. RecordingSink
 * stands in for the screen, so every test can count the boxes one call produced and read their id,
 * caption, text and modality. The port-open tests build the expected text from one fixed two-line
 * base for COM3, plus a line picked by the OpenResult.
 */
#include "Messages.h"
#include "SerialDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps every box passed to Show, in call order, so a test can assert that a single call gave
// exactly one box.
struct RecordingSink final : IMessageSink {
    std::vector<MessageBox> boxes;
    void Show(const MessageBox& box) override { boxes.push_back(box); }
};

// Only labels SCOPED_TRACE output; every Program other than Kindlemark prints as Plugsmith.
const char* Name(Program p) { return p == Program::Kindlemark ? "Kindlemark" : "Plugsmith"; }

// One expected box: the program, kind and id fed to ShowMessage, and the caption and text the sink
// must receive.
struct BoxCase {
    Program program;
    int kind;
    unsigned id;
    std::string caption;
    std::string text;
};

TEST(ShowMessage, CaptionAndTextByKindAndProgram)
{
    // The table text ends in 15 blanks, and the comparison is exact, so ShowMessage must pass it
    // on without trimming.
    const std::string noResponseTrailing =
        "No response from radio or not supported radio type." + std::string(15, ' ');
    // In these cases MSG_ERROR boxes always say "Error" and MSG_INFO boxes carry the program's
    // title. An id missing from the calling program's own table still gives one box, with empty
    // text, even when the other program has that id.
    const BoxCase cases[] = {
        {Program::Kindlemark, MSG_ERROR, 20104, "Error", "No response from radio."},
        {Program::Plugsmith, MSG_ERROR, 20104, "Error", "No response from radio."},
        {Program::Kindlemark, MSG_INFO, 20154, "Kindlemark",
         "Upgrade Successfully done!\nSet the flash adapter switch to OFF and turn the radio OFF "
         "and then ON again."},
        {Program::Plugsmith, MSG_INFO, 20012, "Plugsmith",
         "The Regional ID was successfully programmed."},
        {Program::Plugsmith, MSG_ERROR, 20147, "Error", noResponseTrailing},
        {Program::Kindlemark, MSG_ERROR, 20146, "Error",
         "An error occured during the upgrade process."},
        // Texts of the other program only, and ids neither table has: empty.
        {Program::Kindlemark, MSG_ERROR, 20147, "Error", ""},
        {Program::Plugsmith, MSG_ERROR, 20146, "Error", ""},
        {Program::Plugsmith, MSG_INFO, 20154, "Plugsmith", ""},
        {Program::Kindlemark, MSG_ERROR, 20112, "Error", ""},
        {Program::Plugsmith, MSG_INFO, 0, "Plugsmith", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Name(c.program)) + " id " + std::to_string(c.id));
        RecordingSink sink;
        // The CMessages is a temporary; the box it produced stays in the sink after it is gone.
        CMessages(c.program, sink).ShowMessage(c.kind, c.id);
        ASSERT_EQ(sink.boxes.size(), 1u);
        const MessageBox& box = sink.boxes[0];
        EXPECT_EQ(box.kind, c.kind);
        EXPECT_EQ(box.id, c.id);
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.text, c.text);
        // Every ShowMessage box in these cases is system-modal, unlike the port-open error boxes
        // below.
        EXPECT_TRUE(box.systemModal);
    }
}

// LoadString returns nullptr for an id that is not in that program's table; the four lists
// together pin down which table holds what.
TEST(StringTable, EachProgramHasOnlyItsOwnTexts)
{
    const unsigned kindlemarkOnly[] = {20114, 20124, 20125, 20127, 20128, 20129, 20140, 20146, 20154};
    const unsigned plugsmithOnly[] = {20010, 20011, 20012, 20013, 20134, 20147, 20152,
                                      20200, 20201, 20202, 20203, 20204, 20205};
    const unsigned shared[] = {20000, 20001, 20100, 20101, 20102, 20103, 20104, 20105, 20106,
                               20107, 20108, 20109, 20110, 20111, 20113, 20121, 20122, 20123,
                               20135, 20143, 20144, 20145};
    // Includes ids that fall between the listed ones, so neither table may hold anything for them.
    const unsigned neither[] = {19999, 20002, 20014, 20112, 20126, 20130, 20206, 57344};
    for (unsigned id : kindlemarkOnly) {
        EXPECT_NE(LoadString(Program::Kindlemark, id), nullptr) << id;
        EXPECT_EQ(LoadString(Program::Plugsmith, id), nullptr) << id;
    }
    for (unsigned id : plugsmithOnly) {
        EXPECT_EQ(LoadString(Program::Kindlemark, id), nullptr) << id;
        EXPECT_NE(LoadString(Program::Plugsmith, id), nullptr) << id;
    }
    for (unsigned id : shared) {
        // ASSERT rather than EXPECT, so the EXPECT_STREQ below never compares a null pointer.
        ASSERT_NE(LoadString(Program::Kindlemark, id), nullptr) << id;
        ASSERT_NE(LoadString(Program::Plugsmith, id), nullptr) << id;
        // Shared ids must hold the same letters in both tables, compared by content rather than by
        // pointer.
        EXPECT_STREQ(LoadString(Program::Kindlemark, id), LoadString(Program::Plugsmith, id)) << id;
    }
    for (unsigned id : neither) {
        EXPECT_EQ(LoadString(Program::Kindlemark, id), nullptr) << id;
        EXPECT_EQ(LoadString(Program::Plugsmith, id), nullptr) << id;
    }
}

// Exact spellings, so an edit that changes case or letters in a table entry fails here.
TEST(StringTable, TextsKeepTheirLetters)
{
    EXPECT_STREQ(LoadString(Program::Kindlemark, 20127), "Downloading Bootcode...");
    EXPECT_STREQ(LoadString(Program::Plugsmith, 20200), "Super Voruna");
    EXPECT_STREQ(LoadString(Program::Plugsmith, 20205), "No Region defined");
    EXPECT_STREQ(LoadString(Program::Kindlemark, 20111), "Error in Srecord file");
    EXPECT_STREQ(LoadString(Program::Plugsmith, 20152), "Open EEPROM-data file failed.");
}

TEST(ProgramTitle, IsTheSettingsNameToo)
{
    // These titles match the MSG_INFO captions in the first test and the application names the
    // settings tests open.
    EXPECT_STREQ(ProgramTitle(Program::Kindlemark), "Kindlemark");
    EXPECT_STREQ(ProgramTitle(Program::Plugsmith), "Plugsmith");
}

// Base text for COM3; the reason cases below append one line to it.
const std::string kCom3Text =
    "The serial port COM3 could not be opened.\nIt may be in use by another program.";

// In both programs a port-open error has id 20001, caption "Error", and is not system-modal.
TEST(PortOpenError, NamesThePortOnTwoLinesInANonModalErrorBox)
{
    for (Program p : {Program::Kindlemark, Program::Plugsmith}) {
        RecordingSink sink;
        CMessages(p, sink).ShowPortOpenError("COM3");
        ASSERT_EQ(sink.boxes.size(), 1u);
        const MessageBox& box = sink.boxes[0];
        EXPECT_EQ(box.kind, MSG_ERROR);
        EXPECT_EQ(box.id, 20001u);
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.text, kCom3Text);
        EXPECT_FALSE(box.systemModal);
    }
}

// Each OpenResult adds one line after the base text, and Ok adds none; only AccessDenied reads
// differently on Windows.
TEST(PortOpenError, ReasonAddsALineOnWhatToDo)
{
    struct Case {
        OpenResult why;
        std::string text;
    };
#ifdef _WIN32
    const std::string accessDenied =
        kCom3Text + "\nAnother program may be using it: close that program, then try again.";
#else
    const std::string accessDenied =
        kCom3Text + "\nYou do not have permission to use this device. Add yourself to the "
                    "\"dialout\" group, then log out and log in again.";
#endif
    const Case cases[] = {
        {OpenResult::Busy, kCom3Text + "\nAnother program is using it: close that program, then try again."},
        {OpenResult::Failed,
         kCom3Text + "\nThe device could not be set up as a serial line; check that it is a serial port."},
        {OpenResult::NotFound, kCom3Text + "\nNo program is using it: the device does not exist. Check the port name "
                                                     "and that the adapter is plugged in."},
        {OpenResult::AccessDenied, accessDenied},
        {OpenResult::Ok, kCom3Text},
    };
    for (const auto& c : cases) {
        // Cast so that gtest can print the enum value in the trace.
        SCOPED_TRACE(static_cast<int>(c.why));
        RecordingSink sink;
        CMessages(Program::Plugsmith, sink).ShowPortOpenError("COM3", c.why);
        ASSERT_EQ(sink.boxes.size(), 1u);
        EXPECT_EQ(sink.boxes[0].text, c.text);
        EXPECT_EQ(sink.boxes[0].caption, "Error");
        EXPECT_FALSE(sink.boxes[0].systemModal);
    }
}

// The text is the table text for the given id, then a "Port:" line, then the Busy reason line;
// unlike ShowPortOpenError this box is system-modal.
TEST(PortOpenFailure, NamesThePortAfterTheTextAndSaysWhatToDo)
{
    RecordingSink sink;
    CMessages(Program::Kindlemark, sink).ShowPortOpenFailure(20110, "/dev/ttyUSB0", OpenResult::Busy);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].id, 20110u);
    EXPECT_EQ(sink.boxes[0].caption, "Error");
    EXPECT_EQ(sink.boxes[0].text, "Open Com Port failed\nPort: /dev/ttyUSB0\nAnother program is using it: close "
                                  "that program, then try again.");
    EXPECT_TRUE(sink.boxes[0].systemModal);
}

} // namespace
