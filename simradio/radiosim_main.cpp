// radiosim: the simulated radio behind a pseudo-terminal, on real time, so
// that a program (or the Windows build under wine) can open it as a serial
// port. Prints the slave's path on the first line of standard output and runs
// until SIGINT or SIGTERM. With --dump-eeprom FILE it then writes the radio's
// EEPROM to FILE (raw bytes, address 0 first), so that a test can look at
// what a program left in the radio (--dump-flash FILE: the flash, likewise,
// 4 MiB from flash address 0): stop the server once the program has
// exited (its last request was answered by then), wait for it, read the file.
//
// With --line-rate the server models the wire's speed (LinePacer): whatever
// it sends to the program, echo included, leaves at the program's rate, 10 bit
// times a byte, so a job takes as long as it would on a cable. Bytes are
// handed over in chunks of up to a millisecond's worth, the last byte queued
// on time to the microsecond. The radio's own
// pacing is then off (the line paces), and each time the program closes the
// port the server reports the bytes of that session on standard error, e.g.
//   line-rate: 115200 Bd, from-program 41 B, to-program 45 B, wire 3906 us, requests 0x17:1
// (to-program counts the echo: on one wire the program's bytes and their echo
// are the same signal).
//
// The server is the PC end of a SimLine: bytes a program writes to the slave
// are read from the master and handed to the line, which gives them to the
// radio and puts their echo on the PC side; everything the PC side receives
// (echo first, then the radio's answers at their time) is written back to the
// master. The slave's rate is read on the master (TCGETS2), which Linux answers
// with the slave's settings; the server never sets them. A pty carries
// no break, so bootstrap mode cannot pass its mode check here.
//
// The radio is switched on as the server starts, or when its poweron
// setting says (poweron=open:K: as a program opens the terminal for the K-th
// time; poweron=off: not by itself). SIGUSR1 switches it on (off and on
// again when it is on) in its mode at any moment, as a technician does: a
// test sends it once the program waits for the radio.
//
// A program opening and closing the slave is seen through the master's
// hang-up state, which is why the server opens and closes the slave once at
// start. A pulled cable (fault "unplug") closes the master and ends the
// server: the program then sees its device hang up.
#include "Clock.h"
#include "LinePacer.h"
#include "RadioConfig.h"
#include "RadioModel.h"
#include "SafeWrite.h"
#include "SimLine.h"
#include "posix/PtyLineEnd.h"

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kIdlePollMs = 50;                // the slave's rate is looked at least this often
constexpr int kHangupPollMs = 5;               // while no program holds the slave
constexpr uint64_t kFinalByteWatchNs = 100000; // see Wait
constexpr uint64_t kChunkNs = 1000000;         // see Wait

std::atomic<bool> stopRequested{false};
std::atomic<bool> powerOnRequested{false};

void OnSignal(int) { stopRequested = true; }
void OnPowerSignal(int) { powerOnRequested = true; }

uint64_t MonotonicNs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

class PtyServer {
public:
    PtyServer(const RadioConfig& config, bool trace, bool lineRate)
        : line(SystemClock()), radio(line, config), pty(line), trace(trace), origin(SystemClock().NowMs()),
          powerOnMode(config.mode)
    {
        if (lineRate)
            pacer = std::make_unique<LinePacer>(config.normalBaud);
        // A program writes to a pseudo-terminal as fast as it likes, where a
        // serial port would hold it to the line's rate: the wire's time is
        // the pacer's (--line-rate) or none, never a queue of bytes the
        // program wrote long ago.
        line.SetWireTime(false);
    }

    bool Open(std::string& error) { return pty.Open(error); }

    const std::string& SlavePath() const { return pty.SlavePath(); }
    const std::vector<uint8_t>& Eeprom() const { return radio.Eeprom(); }
    // The flash below the address bit the PC sets: 4 MiB.
    std::vector<uint8_t> Flash() const { return radio.FlashRange(0, SimRadio::kFlashAddressBit); }

    void Run()
    {
        std::vector<uint8_t> buffer(4096);
        while (!stopRequested) {
            pollfd p{pty.Master(), POLLIN, 0};
            const int ready = Wait(p);
            // A signal sent before the program's next bytes is taken before
            // them: its handler has run by the time the wait returns.
            if (powerOnRequested.exchange(false)) {
                Trace("radio switched on");
                radio.PowerOn(powerOnMode);
            }
            if (ready < 0 && errno != EINTR)
                break;
            const bool hangup = ready > 0 && (p.revents & POLLHUP);
            if (hangup) {
                if (pty.ProgramLeft()) {
                    Trace("port closed");
                    EndSession();
                }
                usleep(kHangupPollMs * 1000);
                continue;
            }
            if (pty.ProgramCame()) {
                Trace("port opened at " + std::to_string(line.PcBaud()) + " Bd");
                StartSession();
            }
            // Once a pass, before the program's bytes go in: they and the
            // radio's bytes read out below travel under the rate the program
            // has now. With --line-rate a pass runs for every chunk of
            // bytes, so this is the only rate query on that path.
            FollowRate();
            // The wire starts with the program's bytes, not once the radio
            // model has worked out its answer.
            uint64_t wireFrom = 0;
            if (ready > 0 && (p.revents & POLLIN)) {
                wireFrom = MonotonicNs();
                if (const size_t n = pty.PassProgramBytes(buffer))
                    TraceBytes("pc", buffer.data(), n);
            }
            Forward(buffer, wireFrom);
            if (line.Unplugged()) {
                // A scripted pulled cable: the terminal goes away under the program.
                Trace("cable pulled");
                if (pty.ProgramHere())
                    EndSession();
                pty.Close();
                return;
            }
        }
        if (pty.ProgramHere())
            EndSession();
    }

private:
    // Waits for the program's bytes, the radio's next event, or (line rate) the
    // next byte to cross the wire, whichever comes first.
    int Wait(pollfd& p) const
    {
        if (!pty.ProgramHere())
            return poll(&p, 1, kHangupPollMs);
        if (!pacer)
            return poll(&p, 1, pty.MsToNextEvent(kIdlePollMs));
        uint64_t waitNs = static_cast<uint64_t>(pty.MsToNextEvent(kIdlePollMs)) * 1000000u;
        // Bytes go over in chunks of up to a millisecond's worth, as a USB
        // adapter hands them over: a wake-up per byte (87 us at 115,200 Bd)
        // would cost more than the program under measurement, and with
        // several servers on one machine would slow it down.
        const uint64_t due = pacer->ChunkDueNs(kChunkNs);
        if (due != LinePacer::kNever) {
            uint64_t now = MonotonicNs();
            // The program acts on the last byte queued, so that one goes out
            // on time: a timer wakes tens of microseconds late, so the server
            // wakes short of it and watches the clock for the rest.
            const bool last = due == pacer->LastDueNs();
            if (last && due <= now + kFinalByteWatchNs) {
                while (now < due)
                    now = MonotonicNs();
                return 0;
            }
            const uint64_t margin = last ? kFinalByteWatchNs : 0;
            waitNs = std::min(waitNs, due > now + margin ? due - now - margin : 0);
        }
        const timespec timeout{static_cast<time_t>(waitNs / 1000000000u), static_cast<long>(waitNs % 1000000000u)};
        return ppoll(&p, 1, &timeout, nullptr);
    }

    void StartSession()
    {
        // A new program starts a fresh conversation: what the radio still
        // had to say to the last one (the answers to a burst of noise, say)
        // does not greet it.
        radio.Hush();
        if (!pacer)
            return;
        pacer->Clear();
        pacer->ResetCounts();
        sessionFromPc = line.BytesFromPc();
        sessionFirstRequest = radio.Log().size();
    }

    void EndSession()
    {
        if (!pacer)
            return;
        std::map<unsigned, size_t> requests;
        for (size_t i = sessionFirstRequest; i < radio.Log().size(); ++i)
            ++requests[radio.Log()[i].opcode];
        std::string text = "line-rate: " + std::to_string(pacer->Baud()) + " Bd, from-program " +
                           std::to_string(line.BytesFromPc() - sessionFromPc) + " B, to-program " +
                           std::to_string(pacer->BytesSent()) + " B, wire " + std::to_string(pacer->WireNs() / 1000) +
                           " us, requests";
        char item[32];
        for (const auto& [opcode, count] : requests) {
            std::snprintf(item, sizeof item, " 0x%02X:%zu", opcode, count);
            text += item;
        }
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        pacer->Clear();
    }

    // Writes to the program what has crossed the wire by now.
    void WritePaced(std::vector<uint8_t>& buffer)
    {
        for (;;) {
            const size_t n = pacer->Take(MonotonicNs(), buffer.data(), buffer.size());
            if (n == 0 || !pty.WriteAll(buffer.data(), n))
                return;
        }
    }

    void FollowRate()
    {
        if (const uint32_t baud = pty.FollowRate())
            Trace("rate " + std::to_string(baud) + " Bd");
        if (pacer)
            pacer->SetBaud(line.PcBaud());
    }

    // wireFrom: when the bytes the radio has now began (0: now).
    void Forward(std::vector<uint8_t>& buffer, uint64_t wireFrom)
    {
        for (;;) {
            const size_t n = line.PcRead(buffer.data(), buffer.size());
            if (n == 0)
                break;
            TraceBytes("radio", buffer.data(), n);
            if (pacer)
                pacer->Push(wireFrom ? wireFrom : MonotonicNs(), buffer.data(), n);
            else if (!pty.WriteAll(buffer.data(), n))
                return;
        }
        if (pacer)
            WritePaced(buffer);
    }

    void Trace(const std::string& what) const
    {
        if (trace)
            std::fprintf(stderr, "%8llu ms  %s\n", static_cast<unsigned long long>(SystemClock().NowMs() - origin),
                         what.c_str());
    }

    void TraceBytes(const char* from, const uint8_t* data, size_t count) const
    {
        if (!trace)
            return;
        std::string text = std::string(from) + ":";
        char hex[4];
        for (size_t i = 0; i < count; ++i) {
            std::snprintf(hex, sizeof hex, " %02X", data[i]);
            text += hex;
        }
        Trace(text);
    }

    SimLine line;
    SimRadio radio;
    PtyLineEnd pty;
    bool trace;
    uint64_t origin;
    PowerOnMode powerOnMode;
    std::unique_ptr<LinePacer> pacer; // set with --line-rate
    size_t sessionFromPc = 0;
    size_t sessionFirstRequest = 0;
};

// A settings file is a few lines; anything larger is not one.
constexpr size_t kConfigFileMax = 64 * 1024;

// Reads a settings file: a regular file (not a device, a FIFO or a folder,
// which could block or never end) of at most kConfigFileMax bytes.
bool ReadConfigFile(const std::string& path, std::string& text, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!ok)
        error = "not a regular file";
    text.clear();
    char chunk[4096];
    while (ok) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (text.size() + static_cast<size_t>(n) > kConfigFileMax) {
            error = "larger than " + std::to_string(kConfigFileMax / 1024) + " KiB";
            ok = false;
        } else {
            text.append(chunk, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return ok;
}

// Whether target is a pseudo-terminal's slave, /dev/pts/N: what radiosim
// links to, so a link to one is an old link of its own.
bool IsPtyPath(const std::string& target)
{
    const std::string prefix = "/dev/pts/";
    return target.size() > prefix.size() && target.rfind(prefix, 0) == 0 &&
           std::all_of(target.begin() + static_cast<long>(prefix.size()), target.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Puts a symbolic link to slave at path. Only nothing, or an old link of
// radiosim's (to a pseudo-terminal), is replaced: a file, a folder or a link
// to anything else is somebody's, and refused.
bool MakeLink(const std::string& path, const std::string& slave, std::string& error)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        std::error_code ec;
        const std::string target = S_ISLNK(info.st_mode) ? std::filesystem::read_symlink(path, ec).string() : "";
        if (!S_ISLNK(info.st_mode) || !IsPtyPath(target)) {
            error = S_ISDIR(info.st_mode)    ? "it is a folder"
                    : !S_ISLNK(info.st_mode) ? "it is a file"
                                             : "it is a link to " + target + ", not to a pseudo-terminal";
            error += "; only a link radiosim left (to /dev/pts/N) is replaced";
            return false;
        }
    } else if (errno != ENOENT) {
        error = std::strerror(errno);
        return false;
    }
    // Made beside it and renamed over it: the path never points nowhere, and
    // whatever took its place meanwhile is not deleted but replaced whole.
    const std::string fresh = path + ".radiosim-" + std::to_string(::getpid());
    std::error_code ec;
    std::filesystem::remove(fresh, ec);
    std::filesystem::create_symlink(slave, fresh, ec);
    if (!ec && ::rename(fresh.c_str(), path.c_str()) != 0)
        ec.assign(errno, std::generic_category());
    if (ec) {
        std::filesystem::remove(fresh, ec);
        error = ec.message();
        return false;
    }
    return true;
}

// Removes the link at path when it still points at slave.
void RemoveLink(const std::string& path, const std::string& slave)
{
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec) && std::filesystem::read_symlink(path, ec).string() == slave)
        std::filesystem::remove(path, ec);
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return !WriteFileSafely(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"radiosim: a simulated radio behind a pseudo-terminal. Prints the terminal's path, "
                 "then serves it until interrupted. The radio is switched on as the server starts, or as its "
                 "setting poweron=open:K says (when a program opens the terminal for the K-th time; poweron=off: "
                 "not by itself); SIGUSR1 switches it on (off and on again) at any moment. In bootstrap mode it "
                 "gives its one break as it is switched on."};
    std::string configFile;
    std::vector<std::string> settings;
    std::string linkPath;
    std::string dumpPath;
    std::string flashDumpPath;
    bool trace = false;
    bool lineRate = false;
    app.add_option("--config", configFile, "File of radio settings (key=value lines, see RadioConfig.h)");
    app.add_option("--set", settings, "Radio settings \"key=value;...\", after the file's")->allow_extra_args(false);
    app.add_option(
        "--link", linkPath,
        "Also make this symbolic link to the terminal (e.g. for wine's COM1); an existing path is replaced only when it is a link to a pseudo-terminal (/dev/pts/N), as radiosim leaves one");
    app.add_option("--dump-eeprom", dumpPath, "On SIGINT or SIGTERM, write the EEPROM to this file (raw bytes)");
    app.add_option("--dump-flash", flashDumpPath,
                   "On SIGINT or SIGTERM, write the flash to this file (raw bytes, 4 MiB, address 0 first)");
    app.add_flag("--trace", trace, "Write every byte each way, with its time, to standard error");
    app.add_flag("--line-rate", lineRate,
                 "Send everything (echo included) at the program's rate, 10 bit times a byte, as a cable would; "
                 "report each port session's bytes and wire time on standard error");
    CLI11_PARSE(app, argc, argv);

    RadioConfig config;
    std::string error;
    std::string text;
    if (!configFile.empty()) {
        if (!ReadConfigFile(configFile, text, error)) {
            std::fprintf(stderr, "Error: cannot read %s: %s\n", configFile.c_str(), error.c_str());
            return 2;
        }
        if (!ParseRadioConfig(config, text, &error)) {
            std::fprintf(stderr, "Error: %s: %s\n", configFile.c_str(), error.c_str());
            return 2;
        }
    }
    for (const std::string& setting : settings) {
        if (!ParseRadioConfig(config, setting, &error)) {
            std::fprintf(stderr, "Error: --set: %s\n", error.c_str());
            return 2;
        }
    }

    if (lineRate) {
        config.pacing = false; // the line paces every byte, the radio's included
        // Wake-ups on time to the microsecond: a byte at 115,200 Bd takes 87 us.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    }
    PtyServer server(config, trace, lineRate);
    if (!server.Open(error)) {
        std::fprintf(stderr, "Error: %s\n", error.c_str());
        return 1;
    }
    if (!linkPath.empty() && !MakeLink(linkPath, server.SlavePath(), error)) {
        std::fprintf(stderr, "Error: --link: will not replace %s: %s\n", linkPath.c_str(), error.c_str());
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction power {};
    power.sa_handler = OnPowerSignal;
    sigaction(SIGUSR1, &power, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::printf("%s\n", server.SlavePath().c_str());
    std::fflush(stdout);
    server.Run();

    if (!linkPath.empty())
        RemoveLink(linkPath, server.SlavePath());
    if (!dumpPath.empty() && !WriteFile(dumpPath, server.Eeprom())) {
        std::fprintf(stderr, "Error: cannot write %s\n", dumpPath.c_str());
        return 1;
    }
    if (!flashDumpPath.empty() && !WriteFile(flashDumpPath, server.Flash())) {
        std::fprintf(stderr, "Error: cannot write %s\n", flashDumpPath.c_str());
        return 1;
    }
    return 0;
}
