#include "ProgressModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Request {
    unsigned request;
    long wParam;
};

struct State {
    bool shown;
    long range;
    long position;
    unsigned statusId;
    std::string statusText;
    bool barVisible;
};

struct Case {
    const char* what;
    Program program;
    std::vector<Request> requests;
    State expected;
    int changes; // requests that changed something
};

const Program KM = Program::Kindlemark;
const Program PS = Program::Plugsmith;

TEST(ProgressModel, AppliesRequestsByTheWindowsRules)
{
    const Case cases[] = {
        {"starts closed", KM, {}, {false, 0, 0, 0, "", true}, 0},
        {"open", KM, {{PM_OPEN, 100}}, {true, 100, 0, 0, "", true}, 1},
        {"open while open changes nothing, not even the range",
         KM,
         {{PM_OPEN, 100},
          {PM_SET_POS, 5},
          {PM_SET_STATUS, MessageId::DownloadingFirmware},
          {PM_HIDE_BAR, 0},
          {PM_OPEN, 200}},
         {true, 100, 5, MessageId::DownloadingFirmware, "Downloading Firmware...", false},
         4},
        {"set range puts the position back to 0",
         KM,
         {{PM_OPEN, 100}, {PM_SET_POS, 40}, {PM_SET_RANGE, 50}},
         {true, 50, 0, 0, "", true},
         3},
        {"requests while closed are ignored",
         KM,
         {{PM_SET_RANGE, 10},
          {PM_SET_POS, 3},
          {PM_SET_STATUS, MessageId::DownloadingBootcode},
          {PM_CLOSE, 0},
          {PM_SHOW_BAR, 0},
          {PM_HIDE_BAR, 0}},
         {false, 0, 0, 0, "", true},
         0},
        {"requests after close are ignored",
         KM,
         {{PM_OPEN, 9},
          {PM_SET_POS, 4},
          {PM_CLOSE, 0},
          {PM_SET_POS, 8},
          {PM_HIDE_BAR, 0},
          {PM_SET_STATUS, MessageId::ErasingFlash}},
         {false, 9, 4, 0, "", true},
         3},
        {"status text from the program's table",
         KM,
         {{PM_OPEN, 1}, {PM_SET_STATUS, MessageId::DownloadingBootcode}},
         {true, 1, 0, MessageId::DownloadingBootcode, "Downloading Bootcode...", true},
         2},
        {"a status the program's table lacks is empty",
         PS,
         {{PM_OPEN, 1}, {PM_SET_STATUS, MessageId::DownloadingBootcode}},
         {true, 1, 0, MessageId::DownloadingBootcode, "", true},
         2},
        {"an id no table has is empty and replaces the old text",
         PS,
         {{PM_OPEN, 1}, {PM_SET_STATUS, MessageId::WritingEeprom}, {PM_SET_STATUS, 12345}},
         {true, 1, 0, 12345, "", true},
         3},
        {"reopening shows an empty status and a visible bar",
         KM,
         {{PM_OPEN, 5},
          {PM_SET_STATUS, MessageId::ErasingFlash},
          {PM_HIDE_BAR, 0},
          {PM_SET_POS, 2},
          {PM_CLOSE, 0},
          {PM_OPEN, 3}},
         {true, 3, 0, 0, "", true},
         6},
        {"hide and show the bar", PS, {{PM_OPEN, 1}, {PM_HIDE_BAR, 0}, {PM_SHOW_BAR, 0}}, {true, 1, 0, 0, "", true}, 3},
        {"unknown requests are ignored",
         KM,
         {{PM_OPEN, 1}, {PM_HIDE_BAR + 1, 7}, {0, 0}},
         {true, 1, 0, 0, "", true},
         1},
        {"range and position kept as sent",
         KM,
         {{PM_OPEN, 1}, {PM_SET_RANGE, -1}, {PM_SET_POS, 100000}},
         {true, -1, 100000, 0, "", true},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int changes = 0;
        ProgressModel model(c.program, [&] { ++changes; });
        for (const auto& r : c.requests)
            model.Send(r.request, r.wParam);
        EXPECT_EQ(model.Shown(), c.expected.shown);
        EXPECT_EQ(model.Range(), c.expected.range);
        EXPECT_EQ(model.Position(), c.expected.position);
        EXPECT_EQ(model.StatusId(), c.expected.statusId);
        EXPECT_EQ(model.StatusText(), c.expected.statusText);
        EXPECT_EQ(model.BarVisible(), c.expected.barVisible);
        EXPECT_EQ(changes, c.changes);
    }
}

TEST(ProgressModel, BarFitsTheClassicSixteenBitControl)
{
    struct BarCase {
        long range;
        long position;
        int barRange;
        int barPosition;
    };
    const BarCase cases[] = {
        {100, 40, 100, 40},
        {100, 150, 100, 100}, // past the end: a full bar
        {100, -5, 100, 0},
        {0, 0, 0, 0},
        {-1, 3, 0, 0}, // a short chunked write sends -1
        {65535, 65535, 65535, 65535},
        {65536, 65536, 65535, 65535},
        {131070, 65535, 65535, 32767}, // half way stays half way
        {2000000000, 1000000000, 65535, 32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.range) + "/" + std::to_string(c.position));
        ProgressModel model(Program::Kindlemark);
        model.Send(PM_OPEN, c.range);
        model.Send(PM_SET_POS, c.position);
        EXPECT_EQ(model.BarRange(), c.barRange);
        EXPECT_EQ(model.BarPosition(), c.barPosition);
    }
}

TEST(ProgressModel, ChangeCallbackCanBeSetLater)
{
    ProgressModel model(Program::Plugsmith);
    model.Send(PM_OPEN, 10); // no callback yet: nothing to call
    std::vector<long> seen;
    model.SetOnChange([&] { seen.push_back(model.Position()); });
    model.Send(PM_SET_POS, 3);
    model.Send(PM_SET_POS, 7);
    EXPECT_EQ(seen, (std::vector<long>{3, 7})) << "the view sees the new state when called";
}

} // namespace
