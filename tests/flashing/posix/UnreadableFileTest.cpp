// A file the user may not read, seen as that user: root reads every file, so
// as root the reader runs as nobody.
#include "AsNobody.h"
#include "SRecord.h"
#include "SRecordTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

using namespace srtest;

TEST(SRecordFileTest, UnreadableFileIsPermissionDenied)
{
    TempFolder dir;
    const fs::path path = dir.write("locked.0", "S9030000FC\n");
    fs::permissions(path, fs::perms::none);
    // The folder open to everyone: the file, not the way to it, is what is refused.
    fs::permissions(dir.root(), fs::perms::all);
    enum Verdict { kRefused = 0, kOpened = 1, kOtherReason = 2, kCannotReach = 3 };
    const int verdict = proc::RunAsNobody([&] {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            return int(kCannotReach); // a private temporary folder above it
        SRecordFile file(0);
        if (file.Open(path))
            return int(kOpened);
        return file.LastError().find("locked.0': permission denied") != std::string::npos ? int(kRefused)
                                                                                          : int(kOtherReason);
    });
    if (verdict < 0 || verdict == kCannotReach)
        GTEST_SKIP() << "cannot read the folder as an unprivileged user here";
    EXPECT_EQ(verdict, kRefused) << "1: the file opened, 2: another reason was given";
}
