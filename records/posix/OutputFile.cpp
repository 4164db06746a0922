#include "OutputFile.h"

#include <cerrno>

#include <sys/stat.h>

std::error_code CheckOutputFile(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        // A new name (or a link to one): the writer makes a regular file.
        if (errno == ENOENT)
            return {};
        return {errno, std::generic_category()};
    }
    switch (status.st_mode & S_IFMT) {
    case S_IFREG: return {};
    case S_IFDIR: return OutputRefusal::Folder;
    case S_IFCHR:
    case S_IFBLK: return OutputRefusal::Device;
    case S_IFIFO: return OutputRefusal::Fifo;
    case S_IFSOCK: return OutputRefusal::Socket;
    default: return OutputRefusal::NotAFile;
    }
}
