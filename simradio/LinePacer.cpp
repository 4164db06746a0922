#include "LinePacer.h"

#include <algorithm>

namespace {
constexpr uint64_t kBitsPerByte = 10; // start bit, 8 data bits, stop bit
constexpr uint64_t kNsPerSecond = 1000000000;
} // namespace

LinePacer::LinePacer(uint32_t rate) : baud(rate ? rate : 1) {}

void LinePacer::SetBaud(uint32_t rate)
{
    if (rate != 0)
        baud = rate;
}

void LinePacer::Push(uint64_t nowNs, const uint8_t* data, size_t count)
{
    // Times are counted from the start of the run of bytes, so the rounding
    // of one byte's time does not add up over a long message.
    const uint64_t start = std::max(nowNs, freeAtNs);
    uint64_t previous = start;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t done = start + ((i + 1) * kBitsPerByte * kNsPerSecond + baud - 1) / baud;
        queue.push_back(Byte{done, done - previous, data[i]});
        previous = done;
    }
    freeAtNs = previous;
}

size_t LinePacer::Due(uint64_t nowNs) const
{
    const auto end =
        std::upper_bound(queue.begin(), queue.end(), nowNs, [](uint64_t t, const Byte& b) { return t < b.doneNs; });
    return static_cast<size_t>(end - queue.begin());
}

uint64_t LinePacer::NextDueNs() const { return queue.empty() ? kNever : queue.front().doneNs; }

uint64_t LinePacer::ChunkDueNs(uint64_t spanNs) const
{
    if (queue.empty())
        return kNever;
    const size_t due = Due(queue.front().doneNs + spanNs);
    return queue[due - 1].doneNs;
}

size_t LinePacer::Take(uint64_t nowNs, uint8_t* out, size_t count)
{
    const size_t n = std::min(count, Due(nowNs));
    for (size_t i = 0; i < n; ++i) {
        out[i] = queue[i].value;
        wireNs += queue[i].takesNs;
    }
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(n));
    bytesSent += n;
    return n;
}

void LinePacer::Clear()
{
    queue.clear();
    freeAtNs = 0;
}
