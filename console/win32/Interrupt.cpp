#include "Interrupt.h"

#include "CliCommon.h"
#include "StopToken.h"

#include <atomic>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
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

// Ctrl+C, Ctrl+Break, taskkill: the first asks the job to stop, a second
// ends the program at once.
void Interrupt()
{
    if (interrupts.fetch_add(1) != 0) {
        Say(kStoppedAtOnceNotice);
        ExitProcess(kExitFailed);
    }
    token.Request();
    Say(kStoppingNotice);
}

// The console closes, the user logs off or Windows shuts down: the process
// ends once the thread that heard it returns (or some seconds later). The job
// is asked to stop, unless an interrupt did so already (the end is not a
// second interrupt: no one is there), and this thread holds on, so that the
// job can finish its request and reset the radio; the program's own exit
// ends the thread.
[[noreturn]] void StopForTheEnd()
{
    if (interrupts.fetch_add(1) == 0) {
        token.Request();
        Say(kStoppingNotice);
    }
    for (;;)
        Sleep(1000);
}

// Whether the process runs in the window station of a user's desktop. A
// service's is not, and it hears every user's log-off, which is not its end.
bool InteractiveSession()
{
    USEROBJECTFLAGS flags{};
    const HWINSTA station = GetProcessWindowStation();
    if (!station || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr))
        return true;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: Interrupt(); return TRUE;
    case CTRL_LOGOFF_EVENT:
        // Someone else's: the next handler lets a service run on.
        if (!InteractiveSession())
            return FALSE;
        [[fallthrough]];
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT: StopForTheEnd();
    default: return FALSE;
    }
}

// A program that loads user32 (these do, through shell32 and setupapi) is
// sent no CTRL_LOGOFF_EVENT or CTRL_SHUTDOWN_EVENT: Windows tells it of a
// log-off or a shut-down through WM_QUERYENDSESSION and WM_ENDSESSION to its
// top-level windows. This hidden window hears them, and the WM_CLOSE that
// taskkill (without /F) sends.
LRESULT CALLBACK OnSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE: Interrupt(); return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
        if (wParam && ((lParam & ENDSESSION_LOGOFF) == 0 || InteractiveSession()))
            StopForTheEnd();
        return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

DWORD WINAPI ListenForTheSessionEnd(void*)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW type{};
    type.lpfnWndProc = OnSessionMessage;
    type.hInstance = instance;
    type.lpszClassName = L"RadioToolsSessionEnd";
    // Never shown; without a desktop to make it on (a service without one)
    // the program goes without.
    if (!RegisterClassW(&type) ||
        !CreateWindowExW(0, type.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr))
        return 0;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
} // namespace

const StopToken& InstallInterruptHandlers()
{
    static const bool installed = [] {
        SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
        if (const HANDLE listener = CreateThread(nullptr, 0, ListenForTheSessionEnd, nullptr, 0, nullptr))
            CloseHandle(listener);
        return true;
    }();
    (void)installed;
    return token;
}
