#include "ProgressModel.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr long kBarMax = 65535;

} // namespace

ProgressModel::ProgressModel(Program forProgram, std::function<void()> onChange, const IClock* timeSource)
    : program(forProgram), changed(std::move(onChange)), clock(timeSource)
{}

void ProgressModel::StartCount()
{
    firstStepAt.reset();
    firstStep = 0;
}

void ProgressModel::Send(unsigned request, long wParam)
{
    if (!shown && request != PM_OPEN)
        return;
    switch (request) {
    case PM_OPEN:
        if (shown)
            return;
        shown = true;
        range = wParam;
        position = 0;
        statusId = 0;
        statusText.clear();
        barVisible = true;
        openedAt = Now();
        waitLimit = 0;
        StartCount();
        break;
    case PM_SET_RANGE:
        range = wParam;
        position = 0;
        StartCount();
        break;
    case PM_SET_POS:
        position = wParam;
        if (!firstStepAt) {
            firstStepAt = Now();
            firstStep = wParam;
        }
        break;
    case PM_SET_STATUS: {
        statusId = static_cast<unsigned>(wParam);
        const char* text = MessageText(program, statusId);
        statusText = text ? text : "";
        waitLimit = 0;
        break;
    }
    case PM_CLOSE: shown = false; break;
    case PM_SHOW_BAR:
        barVisible = true;
        waitLimit = 0;
        break;
    case PM_HIDE_BAR:
        if (barVisible)
            waitingSince = Now();
        barVisible = false;
        StartCount();
        break;
    case PM_SET_WAIT:
        waitingSince = Now();
        waitLimit = static_cast<uint32_t>(std::max(wParam, 0L));
        break;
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
    if (range <= kBarMax)
        return static_cast<int>(pos);
    // In floating point: pos * 65535 overflows a 32-bit long.
    return static_cast<int>(static_cast<double>(pos) / static_cast<double>(range) * kBarMax);
}

const char* ProgressModel::StepUnit() const
{
    // Only where each step is one of these: the EEPROM write's positions
    // count its pieces from 0 against one piece fewer, so they have no unit.
    switch (statusId) {
    case MessageId::DownloadingBootcode: return "blocks";
    case MessageId::DownloadingFirmware: return "records";
    case MessageId::ReadingEeprom:
    case MessageId::SavingBackup:
    case MessageId::VerifyingEeprom: return "pieces";
    default: return "";
    }
}

uint64_t ProgressModel::ElapsedMs() const { return shown ? Now() - openedAt : 0; }

uint64_t ProgressModel::WaitedMs() const { return shown && !barVisible ? Now() - waitingSince : 0; }

std::optional<uint64_t> ProgressModel::RemainingMs() const
{
    if (!clock || !shown || !barVisible || !firstStepAt || position <= firstStep || position >= range)
        return std::nullopt;
    const uint64_t spent = Now() - *firstStepAt;
    if (spent < kEstimateAfterMs)
        return std::nullopt;
    const auto stepsDone = static_cast<uint64_t>(position - firstStep);
    const auto stepsLeft = static_cast<uint64_t>(range - position);
    return (spent * stepsLeft + stepsDone - 1) / stepsDone; // rounded up
}

std::string ClockText(uint64_t ms)
{
    const uint64_t seconds = ms / 1000;
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(seconds / 60),
                      static_cast<unsigned>(seconds % 60));
    return text;
}

ProgressTexts TextsOf(const ProgressModel& model)
{
    ProgressTexts texts;
    if (!model.Shown())
        return texts;
    if (!model.BarVisible()) {
        texts.steps = std::to_string(model.WaitedMs() / 1000) + " s";
        if (const uint32_t limit = model.WaitLimitMs())
            texts.steps += " of up to " + std::to_string((limit + 999) / 1000) + " s";
    } else if (model.Range() > 0) {
        const long range = model.Range();
        const long done = std::clamp(model.Position(), 0L, range);
        const auto percent = static_cast<long>(static_cast<double>(done) * 100 / static_cast<double>(range));
        texts.steps = std::to_string(percent) + " %, " + std::to_string(done) + " of " + std::to_string(range);
        if (*model.StepUnit())
            texts.steps += std::string(" ") + model.StepUnit();
    }
    if (!model.HasClock())
        return texts;
    texts.times = "Elapsed " + ClockText(model.ElapsedMs());
    if (const std::optional<uint64_t> left = model.RemainingMs())
        texts.times += ", about " + ClockText(*left + 999) + " left";
    return texts;
}
