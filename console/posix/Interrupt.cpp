#include "Interrupt.h"

#include "CliCommon.h"
#include "StopToken.h"

#include <atomic>
#include <csignal>

#include <unistd.h>

namespace {
StopToken token;
std::atomic<int> interrupts{0};

template <size_t N>
void Say(const char (&text)[N])
{
    // write() is safe in a signal handler; stdio is not.
    const ssize_t written = ::write(STDERR_FILENO, text, N - 1);
    (void)written;
}

void StopOnce()
{
    if (!token.Requested()) {
        token.Request();
        Say(kStoppingNotice);
    }
}

void OnInterrupt(int signal)
{
    // A hang-up (the terminal closed) may come twice, from the shell and
    // from the system, and no one is there to interrupt again: it only ever
    // asks the job to stop.
    if (signal == SIGHUP || interrupts.fetch_add(1) == 0) {
        StopOnce();
        return;
    }
    Say(kStoppedAtOnceNotice);
    ::_exit(kExitFailed);
}
} // namespace

const StopToken& InstallInterruptHandlers()
{
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        // Interrupted system calls go on: the waits of the serial driver
        // look at their deadlines again, file writes finish.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGHUP, &action, nullptr);
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)installed;
    return token;
}
