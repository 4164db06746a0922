#include "Interrupt.h"

#include "CliCommon.h"
#include "StopToken.h"

#include <atomic>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {
StopToken token;
std::atomic<int> interrupts{0};

template <size_t N>
void Say(const char (&text)[N])
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(N - 1), &written, nullptr);
}

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    const bool ending = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && !ending)
        return FALSE;
    // The console going away is not a second interrupt: no one is there.
    if (ending && token.Requested())
        for (;;)
            Sleep(1000);
    if (interrupts.fetch_add(1) != 0) {
        Say(kStoppedAtOnceNotice);
        ExitProcess(kExitFailed);
    }
    token.Request();
    Say(kStoppingNotice);
    // A closed console, a log-off or a shut-down ends the process once this
    // returns (or some seconds later): hold on, so that the job can finish
    // its request and reset the radio; the program's own exit ends this
    // thread.
    if (ending)
        for (;;)
            Sleep(1000);
    return TRUE;
}
} // namespace

const StopToken& InstallInterruptHandlers()
{
    static const bool installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
    (void)installed;
    return token;
}
