#pragma once
// The state of the progress window, driven by the seven PM_ requests. A view
// (the desktop dialog, the command line's bar) draws from it and is told of
// each change through the change callback.
#include "Progress.h"

#include <functional>
#include <string>

class ProgressModel final : public IProgressTarget {
public:
    // program picks the string table of the status texts. onChange, when
    // set, is called after every request that changed something.
    explicit ProgressModel(Program program, std::function<void()> onChange = {});

    // Applies one request:
    //  PM_OPEN       when closed: open, bar range 0..wParam, position 0, empty
    //                status, bar visible; when open: nothing at all.
    //  PM_SET_RANGE  range 0..wParam, position 0.
    //  PM_SET_POS    position wParam.
    //  PM_SET_STATUS status text of string wParam (empty when the table lacks it).
    //  PM_CLOSE, PM_SHOW_BAR, PM_HIDE_BAR: close, show or hide the bar.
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

private:
    Program program;
    std::function<void()> changed;
    bool shown = false;
    long range = 0;
    long position = 0;
    unsigned statusId = 0;
    std::string statusText;
    bool barVisible = true;
};
