// linepeer: the far end of a one-wire serial line, on a pseudo-terminal.
//
//   linepeer LINK [--no-echo] [--on XX=STEP[,STEP...]]...
//
// Creates a pty, makes LINK a symbolic link to its slave side, prints LINK on
// stdout once the line is ready, and then plays the radio's side of the line
// on the master until it gets SIGTERM or SIGINT (LINK is removed on exit):
//
//   - every byte received is sent straight back (the echo of the one-wire
//     line), unless --no-echo is given;
//   - a byte XX (two hex digits) named by --on is not echoed; instead the
//     steps run in order: "+N" waits N ms, "hangup" pulls the cable (below),
//     any other step is hex bytes to send. An empty list drops the byte. While
//     steps wait, other bytes are still received and echoed.
//
// Example: --on D1=D1,+300,616263 echoes 0xD1 and sends "abc" 300 ms later;
// --on EE= swallows 0xEE (a lost echo); --on C0=+100,hangup pulls the cable
// 100 ms after 0xC0.
//
// A hang-up closes the pty, so that whoever holds the slave sees its device
// vanish, and at once makes LINK point at a fresh pty: the cable is plugged
// back in, and the next open of LINK works.
//
// The peer keeps the slave open itself, so the master never sees a hang-up
// between two users of the line and bytes sent while nobody listens wait in
// the slave's input queue. The master's termios is never touched: on Linux it
// is the slave's, and the program under test owns the line settings.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Step {
    int waitMs = 0;             // > 0: a pause
    bool hangup = false;        // the cable is pulled and plugged back
    std::vector<uint8_t> bytes; // otherwise: bytes to send
};

// A reaction in progress: its remaining steps and when the next one is due.
struct Running {
    std::deque<Step> steps;
    Clock::time_point due;
};

volatile sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }

[[noreturn]] void Die(const std::string& what)
{
    std::fprintf(stderr, "linepeer: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

[[noreturn]] void Usage(const std::string& why)
{
    std::fprintf(stderr, "linepeer: %s\nusage: linepeer LINK [--no-echo] [--on XX=STEP[,STEP...]]...\n", why.c_str());
    std::exit(2);
}

std::vector<uint8_t> ParseHex(const std::string& text)
{
    if (text.size() % 2 != 0)
        Usage("odd number of hex digits in '" + text + "'");
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const unsigned long value = std::strtoul(pair.c_str(), &end, 16);
        if (*end != '\0')
            Usage("bad hex '" + pair + "'");
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

// "XX=STEP,STEP" into the trigger byte and its steps.
std::pair<uint8_t, std::deque<Step>> ParseRule(const std::string& rule)
{
    const size_t eq = rule.find('=');
    if (eq != 2)
        Usage("rule '" + rule + "' is not XX=STEP,...");
    const uint8_t trigger = ParseHex(rule.substr(0, 2))[0];
    std::deque<Step> steps;
    std::string rest = rule.substr(eq + 1);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string step = rest.substr(0, comma);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        if (!step.empty() && step[0] == '+')
            steps.push_back({std::atoi(step.c_str() + 1), false, {}});
        else if (step == "hangup")
            steps.push_back({0, true, {}});
        else
            steps.push_back({0, false, ParseHex(step)});
    }
    return {trigger, steps};
}

void SendAll(int fd, const uint8_t* data, size_t count)
{
    while (count > 0) {
        const ssize_t n = write(fd, data, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Die("write");
        data += n;
        count -= static_cast<size_t>(n);
    }
}

// The pty and LINK pointing at its slave.
class Line {
public:
    explicit Line(std::string link) : link(std::move(link)) { Plug(); }
    ~Line() { Unplug(); }

    int Master() const { return master; }

    // Closes the pty (its users see a hang-up) and plugs a fresh one in.
    void Replug()
    {
        Unplug();
        Plug();
    }

    void Unplug()
    {
        unlink(link.c_str());
        if (slave >= 0)
            close(slave);
        if (master >= 0)
            close(master);
        slave = master = -1;
    }

private:
    void Plug()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            Die("posix_openpt");
        const char* slaveName = ptsname(master);
        if (slaveName == nullptr)
            Die("ptsname");
        slave = open(slaveName, O_RDWR | O_NOCTTY);
        if (slave < 0)
            Die(slaveName);
        // A raw line to start with, so nothing is echoed or translated by the
        // line discipline before the program under test sets its own mode.
        termios tio{};
        if (tcgetattr(slave, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(slave, TCSANOW, &tio);
        }
        unlink(link.c_str());
        if (symlink(slaveName, link.c_str()) != 0)
            Die("symlink " + link);
    }

    std::string link;
    int master = -1;
    int slave = -1;
};

// Runs every step of r that is due; false when r has finished.
bool Advance(Line& line, Running& r)
{
    while (!r.steps.empty() && Clock::now() >= r.due) {
        Step step = r.steps.front();
        r.steps.pop_front();
        if (step.waitMs > 0)
            r.due = Clock::now() + std::chrono::milliseconds(step.waitMs);
        else if (step.hangup)
            line.Replug();
        else
            SendAll(line.Master(), step.bytes.data(), step.bytes.size());
    }
    return !r.steps.empty();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '-')
        Usage("no link path");
    const std::string link = argv[1];
    bool echo = true;
    std::map<uint8_t, std::deque<Step>> rules;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-echo")
            echo = false;
        else if (arg == "--on" && i + 1 < argc)
            rules.insert(ParseRule(argv[++i]));
        else
            Usage("unknown argument '" + arg + "'");
    }

    Line line(link);

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::printf("%s\n", link.c_str());
    std::fflush(stdout);

    std::vector<Running> running;
    while (!stopRequested) {
        int timeoutMs = -1;
        for (const Running& r : running) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(r.due - Clock::now()).count();
            const int ms = left < 0 ? 0 : static_cast<int>(left) + 1;
            timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
        }
        pollfd pfd{line.Master(), POLLIN, 0};
        const int ready = poll(&pfd, 1, timeoutMs);
        if (ready < 0 && errno != EINTR)
            Die("poll");
        if (ready > 0 && (pfd.revents & POLLIN) != 0) {
            uint8_t buffer[256];
            const ssize_t n = read(line.Master(), buffer, sizeof buffer);
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                Die("read");
            for (ssize_t i = 0; i < n; ++i) {
                const auto rule = rules.find(buffer[i]);
                if (rule != rules.end())
                    running.push_back({rule->second, Clock::now()});
                else if (echo)
                    SendAll(line.Master(), &buffer[i], 1);
            }
        }
        for (size_t i = 0; i < running.size();) {
            if (Advance(line, running[i]))
                ++i;
            else
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    return 0;
}
