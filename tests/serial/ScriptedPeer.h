#pragma once
// A far end that does what the test says: sends chosen bytes at chosen times,
// holds breaks, answers a write after a delay, and records what it received.
#include "SimLine.h"

#include <vector>

class ScriptedPeer final : public ISimPeer {
public:
    explicit ScriptedPeer(SimLine& line) : line(line) { line.Attach(this); }
    ~ScriptedPeer() override { line.Attach(nullptr); }

    void SendAt(uint64_t at, std::vector<uint8_t> bytes) { line.Send(at, bytes); }
    void HoldBreak(uint64_t start, uint64_t end) { line.Break(start, end); }
    // Every write the peer receives is answered with bytes, delay ms later.
    void AnswerWith(std::vector<uint8_t> bytes, uint64_t delay)
    {
        answer = std::move(bytes);
        answerDelay = delay;
    }

    void OnReceive(SimLine& from, uint64_t, const uint8_t* data, size_t count) override
    {
        received.insert(received.end(), data, data + count);
        if (!answer.empty())
            from.Send(from.Clock().NowMs() + answerDelay, answer);
    }
    void OnOpen(SimLine&) override { ++opens; }

    std::vector<uint8_t> received;
    int opens = 0;

private:
    SimLine& line;
    std::vector<uint8_t> answer;
    uint64_t answerDelay = 0;
};
