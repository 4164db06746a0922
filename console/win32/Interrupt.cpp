#include "Interrupt.h"

#include "CliCommon.h"
#include "StopToken.h"

#include <atomic>
#include <cstdlib>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {
StopToken token;
std::atomic<int> interrupts{0};
// The hidden window that hears the session's end (below), and whether a
// thread holds the process for the job's end.
std::atomic<HWND> listenerWindow{nullptr};
HANDLE listenerThread = nullptr;
HANDLE listenerReady = nullptr; // set once the window exists, or cannot be made
std::atomic<bool> holding{false};
constexpr UINT kStopListening = WM_APP + 1;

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
    holding = true;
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
    case kStopListening: DestroyWindow(window); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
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
    const HWND window = RegisterClassW(&type) ? CreateWindowExW(0, type.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0,
                                                                nullptr, nullptr, instance, nullptr)
                                              : nullptr;
    listenerWindow = window;
    SetEvent(listenerReady);
    if (!window)
        return 0;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
// At the program's end: the window goes and its thread ends before the
// process does. A thread ended by the process's exit in the middle of the
// window system's calls can leave the exit hanging (wine then kills the
// process, and its exit status is lost).
void StopListening()
{
    if (!listenerThread || holding)
        return;
    WaitForSingleObject(listenerReady, 5000);
    if (const HWND window = listenerWindow.load())
        PostMessageW(window, kStopListening, 0, 0);
    WaitForSingleObject(listenerThread, 5000);
}
} // namespace

const StopToken& InstallInterruptHandlers()
{
    static const bool installed = [] {
        SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
        listenerReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        listenerThread =
            listenerReady ? CreateThread(nullptr, 0, ListenForTheSessionEnd, nullptr, 0, nullptr) : nullptr;
        if (listenerThread)
            std::atexit(StopListening);
        return true;
    }();
    (void)installed;
    return token;
}
