#include "SafeWrite.h"

#include "OutputFile.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::error_code LastError() { return {errno, std::generic_category()}; }

// Closes the descriptor on every path out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd; }
    bool Open() const { return fd >= 0; }
    // Closes now: a close can report a write the disk refused late (NFS).
    std::error_code Close()
    {
        const int closing = fd;
        fd = -1;
        return ::close(closing) == 0 ? std::error_code{} : LastError();
    }

private:
    int fd;
};

// Writes all of bytes, going on after a signal or a short write; a write that
// takes nothing (a full disk that reports no error) counts as a full disk.
std::error_code WriteAll(int fd, std::string_view bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return LastError();
        if (n == 0)
            return std::make_error_code(std::errc::no_space_on_device);
        done += static_cast<size_t>(n);
    }
    return {};
}

// Flushes the folder, so that a rename in it is on the disk. A file system
// that cannot flush a folder (EINVAL) keeps its names by other means.
std::error_code FlushFolder(const std::filesystem::path& folder)
{
    Descriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Open())
        return LastError();
    if (::fsync(dir.Get()) != 0 && errno != EINVAL)
        return LastError();
    return {};
}

// The file calls of WriteFileSafely.
class PosixFileSteps final : public IFileSteps {
public:
    std::error_code Reserve(const std::filesystem::path& path) override
    {
        Descriptor taken(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        return taken.Open() ? taken.Close() : LastError();
    }
    std::error_code Create(const std::filesystem::path& temporary, const std::filesystem::path& like) override
    {
        struct stat old {};
        const bool replacing = ::stat(like.c_str(), &old) == 0 && S_ISREG(old.st_mode);
        file = std::make_unique<Descriptor>(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!file->Open())
            return LastError();
        if (replacing && ::fchmod(file->Get(), old.st_mode & 07777) != 0) {
            const std::error_code error = LastError();
            file->Close();
            ::unlink(temporary.c_str());
            return error;
        }
        return {};
    }
    std::error_code Write(std::string_view bytes) override { return WriteAll(file->Get(), bytes); }
    std::error_code Flush() override { return ::fsync(file->Get()) == 0 ? std::error_code{} : LastError(); }
    std::error_code Close() override { return file->Close(); }
    std::error_code Rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code{} : LastError();
    }
    void Remove(const std::filesystem::path& path) override { ::unlink(path.c_str()); }
    std::error_code FlushFolder(const std::filesystem::path& folder) override { return ::FlushFolder(folder); }

private:
    std::unique_ptr<Descriptor> file;
};
} // namespace

std::unique_ptr<IFileSteps> PlatformFileSteps() { return std::make_unique<PosixFileSteps>(); }

std::error_code AppendLineWhole(const std::filesystem::path& path, std::string_view line)
{
    if (const std::error_code refused = CheckOutputFile(path))
        return refused;
    // Not blocking at the open: a pipe put at path after the look above
    // would wait for a reader; it is refused below.
    Descriptor fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!fd.Open())
        return LastError();
    struct stat file {};
    if (::fstat(fd.Get(), &file) != 0)
        return LastError();
    if (!S_ISREG(file.st_mode))
        return OutputRefusal::NotAFile;
    std::string whole;
    char last = '\n';
    if (file.st_size > 0 && ::pread(fd.Get(), &last, 1, file.st_size - 1) == 1 && last != '\n')
        whole = "\n";
    whole.append(line);
    // One write (WriteAll's first): a line of another program comes before or
    // after it, not inside. Only a write cut short goes on with the rest,
    // which ends the line or tells why it cannot (a full disk, a file too large).
    if (const std::error_code error = WriteAll(fd.Get(), whole))
        return error;
    return fd.Close();
}
