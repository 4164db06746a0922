#pragma once
// Test doubles shared by the test folders: a sink that records boxes, a
// progress target that records requests, and a scripted radio that answers
// each request frame with chosen bytes after chosen delays.
#include "Messages.h"
#include "Progress.h"
#include "RecordingSink.h"
#include "SimLine.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

struct ProgressEvent {
    unsigned request;
    long value;
    uint64_t atMs;
    bool operator==(const ProgressEvent&) const = default;
};

struct RecordingProgress final : IProgressTarget {
    explicit RecordingProgress(const IClock* clock = nullptr) : clock(clock) {}
    std::vector<ProgressEvent> events;
    const IClock* clock;
    // Called with each request after it is recorded: a test's way to act
    // at a chosen moment of a job (a radio switched on as the job asks).
    std::function<void(unsigned request, long value)> onSend;
    void Send(unsigned request, long value) override
    {
        events.push_back({request, value, clock ? clock->NowMs() : 0});
        if (onSend)
            onSend(request, value);
    }
    std::vector<long> Values(unsigned request) const
    {
        std::vector<long> values;
        for (const auto& e : events)
            if (e.request == request)
                values.push_back(e.value);
        return values;
    }
};

// Length of the first complete frame in bytes, or 0 while it is incomplete.
inline size_t CompleteFrameLength(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        return 0;
    const unsigned opcodeField = bytes[0] >> 4;
    const unsigned lengthField = bytes[0] & 0x0F;
    size_t header = 1 + (opcodeField == 0x0F ? 1 : 0) + (lengthField == 0x0F ? 2 : 0);
    if (bytes.size() < header)
        return 0;
    size_t n = lengthField;
    if (lengthField == 0x0F)
        n = bytes[header - 2] * 256u + bytes[header - 1];
    return bytes.size() >= header + n ? header + n : 0;
}

struct ScriptedReply {
    uint32_t delayMs;
    std::vector<uint8_t> bytes;
};

// Answers the k-th request frame with script[k] (nothing once the script ends).
class ScriptedRadio final : public ISimPeer {
public:
    std::deque<std::vector<ScriptedReply>> script;
    std::vector<std::vector<uint8_t>> requests;
    std::vector<uint64_t> requestTimes;

    void OnReceive(SimLine& line, uint64_t, const uint8_t* data, size_t count) override
    {
        pending.insert(pending.end(), data, data + count);
        while (size_t size = CompleteFrameLength(pending)) {
            requests.emplace_back(pending.begin(), pending.begin() + static_cast<long>(size));
            requestTimes.push_back(line.Clock().NowMs());
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(size));
            if (script.empty())
                continue;
            uint64_t at = line.Clock().NowMs();
            for (const auto& reply : script.front()) {
                at += reply.delayMs;
                line.Send(at, reply.bytes);
            }
            script.pop_front();
        }
    }

private:
    std::vector<uint8_t> pending;
};
