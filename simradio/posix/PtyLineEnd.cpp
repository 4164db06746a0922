#include "posix/PtyLineEnd.h"

#include "posix/PosixLineRate.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool PtyLineEnd::Open(std::string& error)
{
    Close();
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char* name = ptsname(master);
    if (!name) {
        error = "no slave name for the pseudo-terminal";
        return false;
    }
    slavePath = name;
    const int slave = open(name, O_RDWR | O_NOCTTY);
    if (slave >= 0)
        close(slave);
    return true;
}

void PtyLineEnd::Close()
{
    if (master >= 0)
        close(master);
    master = -1;
}

bool PtyLineEnd::ProgramLeft()
{
    if (!pcOpen)
        return false;
    // The program's leftovers go with it: what it left unread (a serial
    // port's receive buffer is dropped when it closes; the kernel would hand
    // it to the next program after that one's purge) and what it wrote that
    // was not passed on yet (a burst faster than the line), which the next
    // program must not be taken to have sent. On the master, TCOFLUSH drops
    // the slave's input and TCIFLUSH the slave's output.
    tcflush(master, TCIOFLUSH);
    line.PcClose();
    pcOpen = false;
    return true;
}

bool PtyLineEnd::ProgramCame()
{
    if (pcOpen)
        return false;
    pcOpen = true;
    line.PcOpen(QueryLineRate(master));
    return true;
}

uint32_t PtyLineEnd::FollowRate()
{
    const uint32_t baud = QueryLineRate(master);
    if (baud == 0 || baud == line.PcBaud())
        return 0;
    line.PcSetBaud(baud);
    return baud;
}

size_t PtyLineEnd::PassProgramBytes(std::vector<uint8_t>& buffer)
{
    const ssize_t n = read(master, buffer.data(), buffer.size());
    if (n <= 0)
        return 0;
    line.PcWrite(buffer.data(), static_cast<size_t>(n));
    return static_cast<size_t>(n);
}

bool PtyLineEnd::WriteAll(const uint8_t* data, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t w = write(master, data + done, count - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

int PtyLineEnd::MsToNextEvent(int capMs) const
{
    const uint64_t next = line.NextEventAfterNow();
    const uint64_t now = line.Clock().NowMs();
    if (next == SimLine::kForever || next > now + static_cast<uint64_t>(capMs))
        return capMs;
    return static_cast<int>(next > now ? next - now : 0);
}
