// radiosim end to end: the server process on a pseudo-terminal, the POSIX
// driver on its slave, real time. Only byte contents are checked.
#include "RadioFrames.h"
#include "SerialPort.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using Bytes = std::vector<uint8_t>;

namespace {

// Runs radiosim with settings; Path() is the terminal it serves.
class Server {
public:
    explicit Server(const std::string& settings)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(RADIOSIM_PATH, RADIOSIM_PATH, "--set", settings.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            path += c;
        close(out[0]);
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

private:
    pid_t pid = -1;
    std::string path;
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

TEST(PtyServer, EchoesAndAnswersAtTheProgramsRate)
{
    Server server("region=255;flashbaud=38400");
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
