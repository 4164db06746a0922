// A full disk where a line is appended to a file (the service log), which
// must be a regular file: a file size limit stands in for it.
#include "RecordingSink.h"
#include "ServiceLog.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <csignal>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

// The disk fills up as the service log's line is appended: the line is not
// written whole, and the failure says why in the system's words.
TEST(ServiceLog, AFullDiskIsAFailureThatSaysWhy)
{
    TempFolder folder;
    RecordingSink next;
    ServiceJournal journal(Program::Plugsmith, "info", "COM1", next);
    const fs::path log = folder.root() / "service-log.jsonl";
    std::ofstream(log, std::ios::binary) << "{}\n";
    // No room beyond what the file holds: a write past its end fails.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tight = old;
    tight.rlim_cur = 3;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    std::string error;
    const bool appended = AppendServiceEntry(log, journal.Entry(true), &error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(appended);
    EXPECT_EQ(error, "cannot write " + log.string() + ": " + std::make_error_code(std::errc::file_too_large).message());
    EXPECT_EQ(ReadText(log), "{}\n");
}

} // namespace
