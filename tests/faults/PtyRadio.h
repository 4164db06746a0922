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
#include "posix/PosixLineRate.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

class PtyRadio {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr size_t kNever = static_cast<size_t>(-1);

    explicit PtyRadio(const RadioConfig& config, size_t pullAtRequest = kNever, uint32_t pullDelayMs = 0)
        : line(SystemClock()), radio(line, config), pullAt(pullAtRequest), pullDelayMs(pullDelayMs)
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        path = ::ptsname(master);
        // Opened and closed once, so that the master reports a hang-up until
        // a program holds the slave.
        const int slave = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        if (slave >= 0)
            ::close(slave);
        thread = std::thread([this] { Serve(); });
    }
    ~PtyRadio()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        if (master >= 0)
            ::close(master);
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
        bool pcOpen = false;
        bool pullDue = false;
        TimePoint pullTime{};
        while (!stop) {
            if (!pullDue && radio.Exchanges() >= pullAt) {
                pullDue = true;
                pullTime = std::chrono::steady_clock::now() + std::chrono::milliseconds(pullDelayMs);
            }
            if (pullDue && std::chrono::steady_clock::now() >= pullTime) {
                pulledAt = std::chrono::steady_clock::now();
                ::close(master);
                master = -1;
                pulled = true;
                return;
            }
            pollfd p{master, POLLIN, 0};
            const int ready = ::poll(&p, 1, pcOpen ? TimeToNextEvent() : 5);
            if (ready > 0 && (p.revents & POLLHUP)) {
                if (pcOpen)
                    line.PcClose();
                pcOpen = false;
                ::usleep(5000);
                continue;
            }
            if (!pcOpen) {
                pcOpen = true;
                line.PcOpen(QueryLineRate(master));
            }
            FollowRate(); // once a pass: the bytes both ways travel under this rate
            if (ready > 0 && (p.revents & POLLIN)) {
                const ssize_t n = ::read(master, buffer.data(), buffer.size());
                if (n > 0)
                    line.PcWrite(buffer.data(), static_cast<size_t>(n));
            }
            while (size_t n = line.PcRead(buffer.data(), buffer.size()))
                if (::write(master, buffer.data(), n) <= 0)
                    break;
        }
    }

    int TimeToNextEvent() const
    {
        const uint64_t next = line.NextEventAfterNow();
        const uint64_t now = SystemClock().NowMs();
        if (next == SimLine::kForever || next > now + 20)
            return 20;
        return static_cast<int>(next > now ? next - now : 0);
    }

    void FollowRate()
    {
        const uint32_t baud = QueryLineRate(master);
        if (baud != 0 && baud != line.PcBaud())
            line.PcSetBaud(baud);
    }

    SimLine line;
    SimRadio radio;
    size_t pullAt;
    uint32_t pullDelayMs;
    int master = -1;
    std::string path;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> pulled{false};
    TimePoint pulledAt{};
};
