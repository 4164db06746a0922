// Whether the command lines draw their progress bar (Terminal.h), on Windows
// (under wine by tests/wine/run-wine-tests.sh): only on a console, whose
// virtual-terminal processing is then on; never into the NUL device, which
// _isatty takes for a terminal, nor into a file.
#include "Console.h"
#include "Progress.h"
#include "Terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

// NUL opens as a character device, and _isatty takes it for a terminal (see the file's comment);
// IsBarTerminal must still say no.
TEST(BarTerminal, NulAndFilesGetPlainLines)
{
    std::FILE* nul = std::fopen("NUL", "w");
    ASSERT_NE(nul, nullptr);
    EXPECT_FALSE(IsBarTerminal(nul)) << "NUL is a character device, not a console";
    std::fclose(nul);

    // A real file in the temp folder; it is removed after reading, before the check, so a failed
    // check leaves nothing behind.
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "radio-progress-test.txt";
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(IsBarTerminal(file));
    {
        ConsoleProgress progress(Program::Plugsmith, file);
        progress.Send(PM_OPEN, 10);
        progress.Send(PM_SET_STATUS, MessageId::WritingEeprom);
        progress.Send(PM_SHOW_BAR, 0);
        progress.Send(PM_SET_POS, 5);
    }
    std::fclose(file);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::filesystem::remove(path);
    // Of the four messages only the status produces output: opening, showing the bar and moving it
    // write nothing into a file.
    EXPECT_EQ(text.str(), "Writing EEPROM...\n") << "a file gets the status as a plain line, no bar";
}

TEST(BarTerminal, AConsoleGetsItsVirtualTerminalProcessingSwitchedOn)
{
    // The console this process has, else a new one.
    std::FILE* console = std::fopen("CONOUT$", "w");
    // The CRT stream's OS handle is what GetConsoleMode and SetConsoleMode need. Without a stream
    // the handle is INVALID_HANDLE_VALUE.
    HANDLE handle = console ? reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(console))) : INVALID_HANDLE_VALUE;
    DWORD mode = 0;
    // CONOUT$ that does not open, or is not a console, is dropped and a new console is allocated.
    // If that fails too, the test is skipped rather than failed.
    if (!console || !GetConsoleMode(handle, &mode)) {
        if (console)
            std::fclose(console);
        console = AllocConsole() ? std::fopen("CONOUT$", "w") : nullptr;
        handle = console ? reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(console))) : INVALID_HANDLE_VALUE;
        if (!console || !GetConsoleMode(handle, &mode))
            GTEST_SKIP() << "no console here (error " << GetLastError() << ")";
    }
    // VT processing is switched off first, so if it is on afterwards, IsBarTerminal switched it
    // on.
    SetConsoleMode(handle, mode & ~static_cast<DWORD>(ENABLE_VIRTUAL_TERMINAL_PROCESSING));
    const bool bar = IsBarTerminal(console);
    ASSERT_TRUE(GetConsoleMode(handle, &mode));
    // Either answer is accepted, but the console mode must agree with it: a bar needs VT
    // processing on, and plain lines need it left off.
    if (bar)
        EXPECT_NE(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u) << "a bar without VT processing shows raw escapes";
    else
        EXPECT_EQ(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u) << "VT processing is on, yet no bar";
    // Printed to the test's own output, so the log shows which branch this console took.
    std::printf("console: %s\n", bar ? "VT processing switched on, bar" : "VT processing refused, plain lines");
    std::fclose(console);
}

} // namespace
