// The names a file is written under on POSIX: a FIFO, a socket or a device is
// no file, and a regular file, a link to one or a new name is.
#include "OutputFile.h"
#include "SafeWrite.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Names that are no file are refused, and left as they are; a regular file
// (or a link to one) and a new name are written.
TEST(OutputFile, OnlyARegularFileOrANewNameIsWritten)
{
    TempFolder folder;
    const fs::path fifo = folder.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socketPath = folder.path("socket");
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    fs::create_symlink("/dev/null", folder.path("null.0"));
    fs::create_symlink(folder.path("loop.0"), folder.path("loop.0"));
    const fs::path file = folder.write("file.0", "old");
    fs::create_symlink(file, folder.path("link.0"));
    // A device node of its own (root only), so that no test ever risks /dev/null.
    const fs::path device = folder.path("device");
    const bool haveDevice = ::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;

    struct Case {
        fs::path path;
        std::error_code refusal; // empty: written
    };
    std::vector<Case> cases = {
        {folder.path("new.0"), {}},
        {file, {}},
        {folder.path("link.0"), {}},
        {folder.root(), OutputRefusal::Folder},
        {fifo, OutputRefusal::Fifo},
        {socketPath, OutputRefusal::Socket},
        {folder.path("null.0"), OutputRefusal::Device},
        {folder.path("loop.0"), std::make_error_code(std::errc::too_many_symbolic_link_levels)},
    };
    if (haveDevice)
        cases.push_back({device, OutputRefusal::Device});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(CheckOutputFile(c.path), c.refusal);
        const fs::file_status before = fs::symlink_status(c.path);
        EXPECT_EQ(WriteFileSafely(c.path, "new"), c.refusal);
        EXPECT_EQ(AppendLineWhole(c.path, "new\n"), c.refusal);
        if (c.refusal) {
            EXPECT_EQ(fs::symlink_status(c.path).type(), before.type()) << "left as it was";
            EXPECT_FALSE(fs::exists(fs::symlink_status(c.path.string() + ".partial")));
        }
    }
    EXPECT_EQ(ReadText(file), "new\nnew\n") << "written, then appended to";
    ::close(listening);
}

} // namespace
