// consolesignal: raises a console control event in a running program the way
// the console does: a new thread of that process runs the system's control
// routine (CtrlRoutine of kernelbase.dll, at the same address in every
// process), which calls the program's handlers. For the end-to-end tests
// under wine, whose console cannot send Ctrl+Break, close, log-off or
// shut-down events to a program.
//
//   consolesignal.exe EVENT PROGRAM.exe
//
// EVENT is c, break, close, logoff or shutdown; PROGRAM.exe names the running
// process (there must be one only). Exits 0 once the thread runs in the
// process (it is not waited for: a handler of a close holds it), 1 when it
// could not be started, 2 on a usage error.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <vector>

namespace {
int Fail(const char* what)
{
    std::fprintf(stderr, "consolesignal: %s (error %lu)\n", what, GetLastError());
    return 1;
}

// The processes whose executable is named name.
std::vector<DWORD> ProcessesNamed(const wchar_t* name)
{
    std::vector<DWORD> found;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (_wcsicmp(entry.szExeFile, name) == 0)
            found.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return found;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    const struct {
        const wchar_t* name;
        DWORD event;
    } events[] = {{L"c", CTRL_C_EVENT},
                  {L"break", CTRL_BREAK_EVENT},
                  {L"close", CTRL_CLOSE_EVENT},
                  {L"logoff", CTRL_LOGOFF_EVENT},
                  {L"shutdown", CTRL_SHUTDOWN_EVENT}};
    const DWORD none = ~DWORD{0};
    DWORD event = none;
    for (const auto& e : events)
        if (argc == 3 && std::wcscmp(argv[1], e.name) == 0)
            event = e.event;
    if (event == none) {
        std::fprintf(stderr, "usage: consolesignal.exe c|break|close|logoff|shutdown PROGRAM.exe\n");
        return 2;
    }
    const std::vector<DWORD> processes = ProcessesNamed(argv[2]);
    if (processes.size() != 1) {
        std::fprintf(stderr, "consolesignal: %zu processes named %ls\n", processes.size(), argv[2]);
        return 1;
    }
    const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
    if (!routine)
        return Fail("no CtrlRoutine in kernelbase.dll");
    const HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                           PROCESS_VM_WRITE | PROCESS_VM_READ,
                                       FALSE, processes.front());
    if (!process)
        return Fail("cannot open the process");
    const HANDLE thread = CreateRemoteThread(process, nullptr, 0, routine,
                                             reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
    CloseHandle(process);
    if (!thread)
        return Fail("cannot start a thread in the process");
    CloseHandle(thread);
    return 0;
}
