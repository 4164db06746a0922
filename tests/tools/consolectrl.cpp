// consolectrl: presses Ctrl+C in a console program's console once it has
// printed a given text (Windows; run under wine by tests/wine/e2e-windows.sh).
//
//   consolectrl.exe TEXT PROGRAM [ARGS...]
//
// Starts PROGRAM with ARGS on a console (its own, made here when it has
// none), passes the program's standard output on to its own as it comes, and
// when a line holding TEXT has come, sends the console a Ctrl+C event
// (GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0): every process on the console
// gets it, as when the user presses the keys; this one ignores it). The
// program's standard error goes straight to this one's. Exits with the
// program's status, or 3 when TEXT never came, 2 on a usage or start error.
// Standard output is a pipe the program's console progress sees as such:
// plain lines, no bar.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

BOOL WINAPI IgnoreCtrlC(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }

// Quotes one argument for CommandLineToArgvW's rules.
std::wstring Quoted(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: consolectrl TEXT PROGRAM [ARGS...]\n");
        return 2;
    }
    const int textLength = WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(textLength > 0 ? textLength - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, text.data(), textLength, nullptr, nullptr);

    if (GetConsoleWindow() == nullptr && !AllocConsole()) {
        // A console of our own exists already when this fails for that reason.
        if (GetLastError() != ERROR_ACCESS_DENIED) {
            std::fprintf(stderr, "consolectrl: no console (error %lu)\n", GetLastError());
            return 2;
        }
    }
    SetConsoleCtrlHandler(IgnoreCtrlC, TRUE);

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readOut = nullptr, writeOut = nullptr;
    if (!CreatePipe(&readOut, &writeOut, &inherit, 0)) {
        std::fprintf(stderr, "consolectrl: no pipe (error %lu)\n", GetLastError());
        return 2;
    }
    SetHandleInformation(readOut, HANDLE_FLAG_INHERIT, 0);

    std::wstring commandLine;
    for (int i = 2; i < argc; ++i)
        commandLine += (i > 2 ? L" " : L"") + Quoted(argv[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeOut;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "consolectrl: cannot start the program (error %lu)\n", GetLastError());
        return 2;
    }
    CloseHandle(writeOut);

    std::string line;
    bool sent = false;
    char chunk[512];
    DWORD got = 0;
    while (ReadFile(readOut, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), chunk, got, &written, nullptr);
        for (DWORD i = 0; i < got && !sent; ++i) {
            if (chunk[i] == '\n' || chunk[i] == '\r') {
                line.clear();
                continue;
            }
            line += chunk[i];
            if (line.find(text) != std::string::npos) {
                std::fprintf(stderr, "consolectrl: Ctrl+C after \"%s\"\n", text.c_str());
                std::fflush(stderr);
                GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
                sent = true;
            }
        }
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return sent ? static_cast<int>(status) : 3;
}
