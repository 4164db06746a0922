// Files that several programs write into one folder at once: each process
// is a plugsmith-cli of its own, as on a bench that writes several radios
// from several terminals into one backup folder.
#include "CodeplugUpdate.h"
#include "EepromSafety.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t k = 0; k < size; ++k)
        bytes[k] = static_cast<uint8_t>(seed * 31 + k * 7);
    return bytes;
}

// Processes back up radios of one serial number ("unknown": radios that do
// not tell it) into one folder in one second, over and over: every backup
// gets a name of its own and holds the bytes of the radio it names.
TEST(SharedBackupFolder, ProcessesBackingUpAtOnceEachKeepTheirOwnFile)
{
    constexpr int kProcesses = 4;
    constexpr int kRounds = 25;
    const std::time_t when = 1714566896;
    TempFolder folder;
    int results[2];
    ASSERT_EQ(::pipe(results), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(results[0]);
            for (int round = 0; round < kRounds; ++round) {
                const Bytes bytes = Pattern(200, static_cast<uint8_t>(p * kRounds + round));
                fs::path path;
                std::string error;
                const bool saved =
                    SaveBackup(folder.root(), {"", "", ""}, when, bytes.data(), bytes.size(), path, &error);
                // One short write per line: lines of the processes never mix.
                const std::string line =
                    std::to_string(p * kRounds + round) + " " + (saved ? path.string() : "FAILED " + error) + "\n";
                if (::write(results[1], line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                    ::_exit(2);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    ::close(results[1]);
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = ::read(results[0], buffer, sizeof buffer)) > 0;)
        all.append(buffer, static_cast<size_t>(n));
    ::close(results[0]);
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::istringstream lines(all);
    std::set<std::string> names;
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        const size_t blank = line.find(' ');
        const int seed = std::stoi(line.substr(0, blank));
        const std::string path = line.substr(blank + 1);
        ASSERT_EQ(path.rfind("FAILED", 0), std::string::npos) << line;
        EXPECT_TRUE(names.insert(path).second) << "named twice: " << path;
        const DecodedCodeplug backup = DecodeCodeplugFile(PathFromUtf8(path));
        ASSERT_TRUE(backup.ok) << path;
        EXPECT_EQ(Bytes(backup.image.begin(), backup.image.begin() + 200), Pattern(200, static_cast<uint8_t>(seed)))
            << path << " holds another radio's EEPROM";
    }
    EXPECT_EQ(count, kProcesses * kRounds);
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder.root())) {
        EXPECT_EQ(entry.path().extension(), ".0") << "left behind: " << entry.path();
        ++files;
    }
    EXPECT_EQ(files, static_cast<size_t>(kProcesses * kRounds));
}

} // namespace
