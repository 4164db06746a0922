#pragma once
// A simulated radio behind a pseudo-terminal, served by a thread of the test
// on real time, so that a job talks to it through the platform's own driver.
// Its cable can be pulled: the master is closed once the radio has received
// a given number of requests (and a given time after that), which the driver
// on the slave sees as the device hanging up.
#include "Clock.h"
#include "RadioConfig.h"
#include "RadioModel.h"
#include "SimLine.h"
#include "posix/PtyLineEnd.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

class PtyRadio {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr size_t kNever = static_cast<size_t>(-1);

    explicit PtyRadio(const RadioConfig& config, size_t pullAtRequest = kNever, uint32_t pullDelayMs = 0)
        : line(SystemClock()), radio(line, config), pty(line), pullAt(pullAtRequest), pullDelayMs(pullDelayMs)
    {
        std::string error;
        if (!pty.Open(error))
            return;
        path = pty.SlavePath();
        thread = std::thread([this] { Serve(); });
    }
    ~PtyRadio()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
    PtyRadio(const PtyRadio&) = delete;
    PtyRadio& operator=(const PtyRadio&) = delete;

    // The slave's path; empty when no pseudo-terminal could be made.
    const std::string& Path() const { return path; }
    bool Pulled() const { return pulled; }
    // When the master was closed (valid once Pulled()).
    TimePoint PulledAt() const { return pulledAt; }

private:
    void Serve()
    {
        std::vector<uint8_t> buffer(4096);
        bool pullDue = false;
        TimePoint pullTime{};
        while (!stop) {
            if (!pullDue && radio.Exchanges() >= pullAt) {
                pullDue = true;
                pullTime = std::chrono::steady_clock::now() + std::chrono::milliseconds(pullDelayMs);
            }
            if (pullDue && std::chrono::steady_clock::now() >= pullTime) {
                pulledAt = std::chrono::steady_clock::now();
                pty.Close();
                pulled = true;
                return;
            }
            pollfd p{pty.Master(), POLLIN, 0};
            const int ready = ::poll(&p, 1, pty.ProgramHere() ? pty.MsToNextEvent(20) : 5);
            if (ready > 0 && (p.revents & POLLHUP)) {
                pty.ProgramLeft();
                ::usleep(5000);
                continue;
            }
            pty.ProgramCame();
            pty.FollowRate(); // once a pass: the bytes both ways travel under this rate
            if (ready > 0 && (p.revents & POLLIN))
                pty.PassProgramBytes(buffer);
            while (size_t n = line.PcRead(buffer.data(), buffer.size()))
                if (!pty.WriteAll(buffer.data(), n))
                    break;
        }
    }

    SimLine line;
    SimRadio radio;
    PtyLineEnd pty;
    size_t pullAt;
    uint32_t pullDelayMs;
    std::string path;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> pulled{false};
    TimePoint pulledAt{};
};
