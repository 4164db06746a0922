#pragma once
// The state of the progress window, driven by the PM_ requests. A view (the
// desktop dialog, the command line's bar) draws from it and is told of each
// change through the change callback. Given a clock, it also keeps the times
// the desktop window shows: since when the window is open, since when the
// bar is hidden, and how fast the steps of the stage go.
#include "Clock.h"
#include "Progress.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class ProgressModel final : public IProgressTarget {
public:
    // program picks the string table of the status texts. onChange, when
    // set, is called after every request that changed something. clock,
    // when set, stamps the requests (see the times below); it is read on
    // the thread that sends them and that asks for the times.
    explicit ProgressModel(Program program, std::function<void()> onChange = {}, const IClock* clock = nullptr);

    // Applies one request:
    //  PM_OPEN       when closed: open, bar range 0..wParam, position 0, empty
    //                status, bar visible; when open: nothing at all.
    //  PM_SET_RANGE  range 0..wParam, position 0.
    //  PM_SET_POS    position wParam.
    //  PM_SET_STATUS status text of string wParam (empty when the table lacks it).
    //  PM_CLOSE, PM_SHOW_BAR, PM_HIDE_BAR: close, show or hide the bar.
    //  PM_SET_WAIT   the wait begun now may last up to wParam ms (until the
    //                bar is shown again or the status changes).
    // While closed every request but PM_OPEN is ignored; unknown requests too.
    void Send(unsigned request, long wParam) override;

    void SetOnChange(std::function<void()> onChange) { changed = std::move(onChange); }

    bool Shown() const { return shown; }
    // The range and position as sent, unclamped.
    long Range() const { return range; }
    long Position() const { return position; }
    unsigned StatusId() const { return statusId; } // 0 when no status was set since PM_OPEN
    const std::string& StatusText() const { return statusText; }
    bool BarVisible() const { return barVisible; }

    // For views with a classic 16-bit bar: the range clamped to 0..65535 (a
    // negative range, which a short chunked write can send, shows as 0).
    int BarRange() const;
    // The position on that bar: clamped to 0..BarRange(), and scaled down by
    // the same factor when the range was above 65535, so the bar's filled
    // share is still position / range.
    int BarPosition() const;

    // What the steps of the stage are, when its status says so for certain
    // ("records" while the firmware is written); empty otherwise.
    const char* StepUnit() const;

    bool HasClock() const { return clock != nullptr; }
    // The times, by the clock (all 0 without one, or while closed):
    // since PM_OPEN;
    uint64_t ElapsedMs() const;
    // while the bar is hidden, since it was hidden or since PM_SET_WAIT;
    uint64_t WaitedMs() const;
    // the limit of that wait (PM_SET_WAIT), 0 when none was said;
    uint32_t WaitLimitMs() const { return barVisible ? 0 : waitLimit; }
    // how long the rest of the stage's steps may take at the pace of those
    // since its first step: once at least kEstimateAfterMs and one step more
    // have passed; none while the bar is hidden or once the stage is done.
    std::optional<uint64_t> RemainingMs() const;

    static constexpr uint64_t kEstimateAfterMs = 2000;

private:
    uint64_t Now() const { return clock ? clock->NowMs() : 0; }
    void StartCount(); // a new stage of steps: its pace is measured from its first step

    Program program;
    std::function<void()> changed;
    const IClock* clock;
    bool shown = false;
    long range = 0;
    long position = 0;
    unsigned statusId = 0;
    std::string statusText;
    bool barVisible = true;
    uint64_t openedAt = 0;
    uint64_t waitingSince = 0;
    uint32_t waitLimit = 0;
    std::optional<uint64_t> firstStepAt; // when the stage's first step came
    long firstStep = 0;                  // and its position
};

// What the desktop window says beside its status line and bar.
struct ProgressTexts {
    // While the bar shows: "41 %, 112 of 274 records" (the unit only when
    // known); while it is hidden: "12 s of up to 35 s" ("12 s" without a limit).
    std::string steps;
    // "Elapsed 0:42, about 1:05 left" (the estimate once there is one);
    // empty without a clock.
    std::string times;
};
ProgressTexts TextsOf(const ProgressModel& model);

// A duration as a clock shows it: "0:42", "12:05", "1:02:03".
std::string ClockText(uint64_t ms);
