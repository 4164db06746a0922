/*
 * Tests ProgressModel, which applies window-style requests sent through Send (open, close, range,
 * position, status, bar shown or hidden, wait limit) to its state and calls an optional change
 * callback when something changes. The tests read that state back through accessors, through
 * BarRange and BarPosition, and through TextsOf, which needs a clock for times. Requests count
 * only while the window is open: close keeps range and position but ends further changes. Status
 * texts come from the table of the program given at construction.
 */
#include "ProgressModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// One Send call: the request code and its wParam.
struct Request {
    unsigned request;
    long wParam;
};

// Everything the window shows after the requests.
struct State {
    bool shown;
    long range;
    long position;
    unsigned statusId;
    std::string statusText;
    bool barVisible;
};

// changes is the number of callback calls; a request that leaves the state as it was does not
// count.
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
    // Worked readings: a second PM_OPEN changes nothing, so 4 of its 5 requests count.
    // PM_SET_RANGE sets the position back to 0. Closing at range 9, position 4 keeps both.
    // Reopening takes the new range and clears the status and hidden bar. Negative ranges and
    // out-of-range positions are stored as sent, and unknown codes, including 0, are ignored.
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
          {PM_HIDE_BAR, 0},
          {PM_SET_WAIT, 35000}},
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
         {{PM_OPEN, 1}, {PM_SET_WAIT + 1, 7}, {0, 0}},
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
        // The callback only counts calls, so changes equals the requests that changed something.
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

// BarRange clamps the range to 0..65535; BarPosition clamps the position to 0..range and scales it
// down when the range is larger. For example, 65535 × 65535 / 131070 is 32767.5, shown as 32767,
// and 2000000000 / 1000000000 also gives 32767. A negative range gives an empty 0/0 bar.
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
        // No callback and no clock: only the bar values are checked.
        ProgressModel model(Program::Kindlemark);
        model.Send(PM_OPEN, c.range);
        model.Send(PM_SET_POS, c.position);
        EXPECT_EQ(model.BarRange(), c.barRange);
        EXPECT_EQ(model.BarPosition(), c.barPosition);
    }
}

TEST(ProgressModel, ChangeCallbackCanBeSetLater)
{
    // Without a callback, the PM_OPEN is applied but reported to no one.
    ProgressModel model(Program::Plugsmith);
    model.Send(PM_OPEN, 10); // no callback yet: nothing to call
    std::vector<long> seen;
    // The callback reads Position, so it must run after the new value is stored.
    model.SetOnChange([&] { seen.push_back(model.Position()); });
    model.Send(PM_SET_POS, 3);
    model.Send(PM_SET_POS, 7);
    EXPECT_EQ(seen, (std::vector<long>{3, 7})) << "the view sees the new state when called";
}

// The window's lines beside its bar at given virtual times: each request
// is sent at its time, the texts are read at readAt.
TEST(ProgressModel, StepsAndTimesAsTheWindowSaysThem)
{
    // One request and the virtual time, in ms, at which it is sent.
    struct Timed {
        uint64_t atMs;
        unsigned request;
        long wParam;
    };
    struct TextCase {
        const char* what;
        Program program;
        std::vector<Timed> requests;
        uint64_t readAt;
        std::string steps;
        std::string times;
    };
    // Firmware steps are shown as records, bootcode steps as blocks, backup steps as pieces, and
    // EEPROM steps with no unit; the unit follows the current status id.
    const long firmware = MessageId::DownloadingFirmware;
    // Worked readings: 112 of 274 is 40.9 %, shown as 40 %. Elapsed time counts from PM_OPEN, so
    // 3499 ms reads 0:03. No estimate appears when less than 2 s has passed since the stage's
    // first step. From 1 at 10 s to 101 at 60 s the pace is 0.5 s a step, so 173 steps left show
    // as 1:27. A hidden bar shows seconds since it hid, or since the wait request if later, with
    // "of up to" while a limit holds. A new status drops the limit, and showing the bar ends the
    // wait.
    const TextCase cases[] = {
        {"closed: nothing", KM, {}, 5000, "", ""},
        {"the firmware's records, no estimate before two seconds of steps",
         KM,
         {{0, PM_OPEN, 3},
          {1000, PM_SET_RANGE, 274},
          {1000, PM_SET_STATUS, firmware},
          {1500, PM_SET_POS, 1},
          {3400, PM_SET_POS, 112}},
         3499,
         "40 %, 112 of 274 records",
         "Elapsed 0:03"},
        {"the estimate at the pace since the stage's first step",
         KM,
         {{0, PM_OPEN, 3},
          {9000, PM_SET_RANGE, 274},
          {9000, PM_SET_STATUS, firmware},
          {10000, PM_SET_POS, 1},
          {60000, PM_SET_POS, 101}},
         60000,
         "36 %, 101 of 274 records",
         "Elapsed 1:00, about 1:27 left"}, // 173 records at 0.5 s: 86.5 s
        {"a new range measures the pace anew",
         KM,
         {{0, PM_OPEN, 3},
          {0, PM_SET_POS, 1},
          {10000, PM_SET_POS, 2},
          {10000, PM_SET_RANGE, 274},
          {10000, PM_SET_STATUS, firmware},
          {10500, PM_SET_POS, 1},
          {11000, PM_SET_POS, 2}},
         11000,
         "0 %, 2 of 274 records",
         "Elapsed 0:11"},
        {"the erase: a hidden bar counts the seconds of the wait's limit",
         KM,
         {{0, PM_OPEN, 3},
          {1000, PM_SET_RANGE, 256},
          {1000, PM_SET_STATUS, MessageId::ErasingFlash},
          {1000, PM_HIDE_BAR, 0},
          {1200, PM_SET_WAIT, 35000}},
         13700,
         "12 s of up to 35 s",
         "Elapsed 0:13"},
        {"hiding the bar drops the estimate",
         KM,
         {{0, PM_OPEN, 10}, {1000, PM_SET_POS, 1}, {5000, PM_SET_POS, 5}, {5000, PM_HIDE_BAR, 0}},
         7000,
         "2 s",
         "Elapsed 0:07"},
        {"a new status ends the wait's limit, not the wait",
         KM,
         {{0, PM_OPEN, 3},
          {0, PM_HIDE_BAR, 0},
          {0, PM_SET_WAIT, 60000},
          {4000, PM_SET_STATUS, MessageId::ResettingRadio}},
         5000,
         "5 s",
         "Elapsed 0:05"},
        {"the bar shown again ends the wait",
         KM,
         {{0, PM_OPEN, 3},
          {0, PM_HIDE_BAR, 0},
          {0, PM_SET_WAIT, 35000},
          {6000, PM_SHOW_BAR, 0},
          {6000, PM_SET_RANGE, 256},
          {6000, PM_SET_STATUS, firmware}},
         6000,
         "0 %, 0 of 256 records",
         "Elapsed 0:06"},
        {"a limit said while the bar shows counts from then once it hides",
         KM,
         {{0, PM_OPEN, 3}, {0, PM_SET_WAIT, 9000}, {3000, PM_HIDE_BAR, 0}},
         4000,
         "1 s of up to 9 s",
         "Elapsed 0:04"},
        {"the EEPROM write's steps have no unit",
         PS,
         {{0, PM_OPEN, 4}, {0, PM_SET_STATUS, MessageId::WritingEeprom}, {0, PM_SET_RANGE, 23}, {100, PM_SET_POS, 5}},
         100,
         "21 %, 5 of 23",
         "Elapsed 0:00"},
        {"the backup's pieces",
         PS,
         {{0, PM_OPEN, 4}, {0, PM_SET_STATUS, MessageId::SavingBackup}, {0, PM_SET_RANGE, 56}, {100, PM_SET_POS, 14}},
         100,
         "25 %, 14 of 56 pieces",
         "Elapsed 0:00"},
        {"the bootcode's blocks",
         KM,
         {{0, PM_OPEN, 3},
          {0, PM_SET_RANGE, 65},
          {0, PM_SET_STATUS, MessageId::DownloadingBootcode},
          {100, PM_SET_POS, 13}},
         100,
         "20 %, 13 of 65 blocks",
         "Elapsed 0:00"},
        {"past the end: the whole, and no estimate",
         PS,
         {{0, PM_OPEN, 23}, {0, PM_SET_POS, 1}, {9000, PM_SET_POS, 24}},
         9000,
         "100 %, 23 of 23",
         "Elapsed 0:09"},
        {"no range: no steps", PS, {{0, PM_OPEN, 0}}, 61000, "", "Elapsed 1:01"},
        {"an hour and more", KM, {{0, PM_OPEN, 0}}, 3723000, "", "Elapsed 1:02:03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VirtualClock clock;
        // The model gets no callback but does get the virtual clock, so times and estimates can be
        // read.
        ProgressModel model(c.program, {}, &clock);
        for (const auto& r : c.requests) {
            // Each request is sent at its own time, since the texts depend on when steps, hides
            // and waits happened.
            clock.SleepUntil(r.atMs);
            model.Send(r.request, r.wParam);
        }
        clock.SleepUntil(c.readAt);
        // Texts are built at readAt, after the last request, so elapsed time and the seconds of a
        // wait run to that moment.
        const ProgressTexts texts = TextsOf(model);
        EXPECT_EQ(texts.steps, c.steps);
        EXPECT_EQ(texts.times, c.times);
    }
}

// Without a clock the steps text is still built (1 of 4 is 25 %), but the times text is empty and
// RemainingMs holds no value.
TEST(ProgressModel, WithoutAClockNoTimes)
{
    ProgressModel model(Program::Kindlemark);
    model.Send(PM_OPEN, 4);
    model.Send(PM_SET_POS, 1);
    EXPECT_EQ(TextsOf(model).steps, "25 %, 1 of 4");
    EXPECT_EQ(TextsOf(model).times, "");
    EXPECT_FALSE(model.RemainingMs());
}

} // namespace
