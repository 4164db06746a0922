// radiosim end to end: the server process on a pseudo-terminal, the POSIX
// driver on its slave, real time. Only byte contents are checked.
#include "FrameCodec.h"
#include "SerialPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Bytes = std::vector<uint8_t>;

namespace {

// Runs radiosim with settings (and more arguments); Path() is the terminal
// it serves, empty when it ended first (Ended() then has its exit status and
// Error() what it said).
class Server {
public:
    explicit Server(const std::string& settings, std::vector<std::string> more = {})
    {
        std::vector<std::string> args = {RADIOSIM_PATH, "--set", settings};
        args.insert(args.end(), more.begin(), more.end());
        int out[2];
        int err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            close(out[0]);
            close(out[1]);
            close(err[0]);
            close(err[1]);
            std::vector<char*> argv;
            for (auto& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(RADIOSIM_PATH, argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            path += c;
        close(out[0]);
        if (path.empty()) {
            while (read(err[0], &c, 1) == 1)
                error += c;
            int status = 0;
            waitpid(pid, &status, 0);
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid = -1;
        }
        close(err[0]);
    }
    ~Server()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
    const std::string& Path() const { return path; }
    bool Signal(int number) const { return pid > 0 && kill(pid, number) == 0; }
    int ExitStatus() const { return exitStatus; }
    const std::string& Error() const { return error; }

private:
    pid_t pid = -1;
    std::string path;
    std::string error;
    int exitStatus = -1;
};

Bytes Exchange(CSerialPort& port, const Bytes& request)
{
    port.PurgeInput();
    port.Write(request.data(), request.size());
    Bytes in(512);
    in.resize(port.Read(in.data(), in.size())); // ends 250 ms after the last byte
    return in;
}

Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// What the radio hears at the wrong rate leaves it inside a request that
// never ends; this test is about the server following the program's rate
// and its opens, so its radio forgets that request after a silence (gap=50,
// a kindness no radio has) and the reset after the new open is heard whole.
TEST(PtyServer, EchoesAndAnswersAtTheProgramsRate)
{
    Server server("region=255;flashbaud=38400;gap=50");
    ASSERT_FALSE(server.Path().empty());
    CSerialPort port(PlatformPorts());
    ASSERT_TRUE(port.Open(server.Path(), 9600)) << port.LastError();

    const Bytes read = radioframe::Encode(0x23, {16});
    // 0xFF in the reply crosses the terminal's input marking intact.
    EXPECT_EQ(Exchange(port, read), Cat(Cat(read, {0x50}), radioframe::Encode(0x8B, {16, 0xFF})));

    ASSERT_TRUE(port.SetBaudRate(38400));
    const Bytes echoOnly = Exchange(port, read);
    EXPECT_EQ(echoOnly, read) << "the radio hears garbage at the wrong rate and stays silent";
    port.Close();

    ASSERT_TRUE(port.Open(server.Path(), 9600)) << "the server follows the program's opens";
    EXPECT_EQ(Exchange(port, radioframe::Encode(0x10)), Cat(radioframe::Encode(0x10), {0x50}));
}

TEST(PtyServer, AGarbageBurstDoesNotWedgeTheNextProgram)
{
    // The noise leaves the radio inside a request of its own; the silence
    // time-out makes it forget that request, as this test is about the
    // server's sessions, not about a radio's patience.
    Server server("region=3;gap=50");
    ASSERT_FALSE(server.Path().empty());
    // 1 MB of noise over 50 sessions, none of it read back: the radio
    // takes it for a stream of requests and answers many of them.
    std::mt19937 random(7);
    Bytes noise(20000);
    for (int session = 0; session < 50; ++session) {
        CSerialPort port(PlatformPorts());
        ASSERT_TRUE(port.Open(server.Path(), 9600)) << port.LastError();
        for (uint8_t& b : noise)
            b = static_cast<uint8_t>(random());
        for (size_t at = 0; at < noise.size(); at += 4000) {
            port.Write(noise.data() + at, 4000);
            port.PurgeInput(); // the answers are never read
        }
    }
    usleep(300 * 1000); // the server sees the last one leave
    CSerialPort port(PlatformPorts());
    ASSERT_TRUE(port.Open(server.Path(), 9600)) << port.LastError();
    const Bytes read = radioframe::Encode(0x23, {16});
    EXPECT_EQ(Exchange(port, read), Cat(Cat(read, {0x50}), radioframe::Encode(0x8B, {16, 3})))
        << "the next program is answered as if no noise had come before";
}

// The radio is switched on when the test says: as a program opens the
// terminal for the K-th time, or on SIGUSR1. Until then it hears nothing;
// the cable echoes.
TEST(PtyServer, SwitchesTheRadioOnWhenTold)
{
    const Bytes read = radioframe::Encode(0x23, {16});
    const Bytes answered = Cat(Cat(read, {0x50}), radioframe::Encode(0x8B, {16, 3}));
    {
        Server server("region=3;poweron=open:2");
        ASSERT_FALSE(server.Path().empty());
        for (const bool on : {false, true}) {
            CSerialPort port(PlatformPorts());
            ASSERT_TRUE(port.Open(server.Path(), 9600)) << port.LastError();
            EXPECT_EQ(Exchange(port, read), on ? answered : read) << (on ? "second open" : "first open");
            port.Close();
            usleep(300 * 1000); // the server sees the program leave
        }
    }
    Server server("region=3;poweron=off");
    ASSERT_FALSE(server.Path().empty());
    CSerialPort port(PlatformPorts());
    ASSERT_TRUE(port.Open(server.Path(), 9600)) << port.LastError();
    EXPECT_EQ(Exchange(port, read), read) << "switched off";
    ASSERT_TRUE(server.Signal(SIGUSR1));
    EXPECT_EQ(Exchange(port, read), answered) << "switched on by the signal";
}

TEST(PtyServer, ReadsItsSettingsOnlyFromABoundedRegularFile)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("radiosim-config-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto good = folder / "good.cfg";
    std::ofstream(good) << "region=2\n";
    const auto fifo = folder / "fifo.cfg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto huge = folder / "huge.cfg";
    std::ofstream(huge) << std::string(100 * 1024, '#');

    const auto start = std::chrono::steady_clock::now();
    for (const std::string& bad : {std::string("/dev/zero"), fifo.string(), folder.string(), huge.string()}) {
        Server refused("", {"--config", bad});
        EXPECT_TRUE(refused.Path().empty()) << bad;
        EXPECT_EQ(refused.ExitStatus(), 2) << bad;
        EXPECT_NE(refused.Error().find("cannot read " + bad), std::string::npos) << refused.Error();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "a read that did not end";

    Server server("", {"--config", good.string()});
    ASSERT_FALSE(server.Path().empty()) << server.Error();
    CSerialPort port(PlatformPorts());
    ASSERT_TRUE(port.Open(server.Path(), 9600));
    const Bytes read = radioframe::Encode(0x23, {16});
    EXPECT_EQ(Exchange(port, read), Cat(Cat(read, {0x50}), radioframe::Encode(0x8B, {16, 2})));
    std::filesystem::remove_all(folder);
}

TEST(PtyServer, ReplacesOnlyALinkOfItsOwn)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("radiosim-link-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        bool replaced;
    };
    const std::vector<Case> cases = {
        {"nothing there", [](const std::filesystem::path&) {}, true},
        {"an old link to a pseudo-terminal",
         [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/pts/4242", p); }, true},
        {"a file", [](const std::filesystem::path& p) { std::ofstream(p) << "keep me"; }, false},
        {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, false},
        {"a link to something else",
         [](const std::filesystem::path& p) { std::filesystem::create_symlink("/etc/hostname", p); }, false},
        {"a link to a pseudo-terminal's neighbour",
         [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/pts/ptmx", p); }, false},
    };
    for (const Case& c : cases) {
        const auto link = folder / "com1";
        std::filesystem::remove_all(link);
        c.make(link);
        const auto before = std::filesystem::symlink_status(link).type();
        const std::string target =
            std::filesystem::is_symlink(link) ? std::filesystem::read_symlink(link).string() : "";
        {
            Server server("", {"--link", link.string()});
            if (c.replaced) {
                ASSERT_FALSE(server.Path().empty()) << c.name << ": " << server.Error();
                EXPECT_EQ(std::filesystem::read_symlink(link).string(), server.Path()) << c.name;
            } else {
                EXPECT_TRUE(server.Path().empty()) << c.name;
                EXPECT_EQ(server.ExitStatus(), 1) << c.name;
                EXPECT_NE(server.Error().find("will not replace " + link.string()), std::string::npos)
                    << c.name << ": " << server.Error();
                EXPECT_EQ(std::filesystem::symlink_status(link).type(), before) << c.name << ": left alone";
                if (!target.empty()) {
                    EXPECT_EQ(std::filesystem::read_symlink(link).string(), target) << c.name;
                }
            }
        }
        if (c.replaced) {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)))
                << c.name << ": removed at the end";
        }
    }
    std::filesystem::remove_all(folder);
}
