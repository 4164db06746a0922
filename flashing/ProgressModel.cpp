/*
 * Send copies each request's parameter into the fields and then calls the change callback. The two
 * Bar accessors turn the stored long range and position into values a 16-bit bar can show.
 */
#include "ProgressModel.h"

#include <algorithm>

namespace {

constexpr long kBarMax = 65535;

} // namespace

ProgressModel::ProgressModel(Program forProgram, std::function<void()> onChange)
    : program(forProgram), changed(std::move(onChange))
{}

void ProgressModel::Send(unsigned request, long wParam)
{
    // Before PM_OPEN, and after PM_CLOSE, requests change nothing and trigger no callback.
    if (!shown && request != PM_OPEN)
        return;
    switch (request) {
    case PM_OPEN:
        // A repeated PM_OPEN returns before the callback, so a view is not told of it.
        if (shown)
            return;
        shown = true;
        range = wParam;
        position = 0;
        statusId = 0;
        statusText.clear();
        barVisible = true;
        break;
    case PM_SET_RANGE:
        range = wParam;
        position = 0;
        break;
    case PM_SET_POS: position = wParam; break;
    case PM_SET_STATUS: {
        statusId = static_cast<unsigned>(wParam);
        const char* text = MessageText(program, statusId);
        statusText = text ? text : "";
        break;
    }
    case PM_CLOSE: shown = false; break;
    case PM_SHOW_BAR: barVisible = true; break;
    case PM_HIDE_BAR: barVisible = false; break;
    // Unknown requests return here, skipping the callback.
    default: return;
    }
    if (changed)
        changed();
}

int ProgressModel::BarRange() const { return static_cast<int>(std::clamp(range, 0L, kBarMax)); }

int ProgressModel::BarPosition() const
{
    if (range <= 0)
        return 0;
    const long pos = std::clamp(position, 0L, range);
    // Scaled example: range 100000, position 50000 gives 50000 / 100000 * 65535 = 32767.5,
    // truncated to 32767, about half of BarRange() 65535.
    if (range <= kBarMax)
        return static_cast<int>(pos);
    // In floating point: pos * 65535 overflows a 32-bit long.
    return static_cast<int>(static_cast<double>(pos) / static_cast<double>(range) * kBarMax);
}
