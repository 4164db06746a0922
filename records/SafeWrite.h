#pragma once
// Writing the files a technician relies on (codeplug backups, codeplugs read
// from a radio, settings, the service log) so that a full disk, a crash or a
// power cut never leaves half a file behind (SafeWrite.cpp); the platform's
// file calls are in posix/ and win32/.
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

enum class WriteMode {
    Replace,   // a file already at path is replaced
    CreateNew, // path must be a new name: std::errc::file_exists when it is taken
};

// Writes contents to the file at path, whole or not at all: contents go to a
// new temporary file beside it, which is flushed to the disk and then renamed
// over path; then the folder itself is flushed (where the platform can), so the
// new name survives a power cut too. On failure the temporary file is removed
// and a file already at path is left as it was. A file replaced keeps its
// permissions; a new one gets the usual ones for the user. The folder must
// exist. path must be a regular file or a new name (CheckOutputFile): a
// device, a pipe or a folder is refused before anything is written.
// Returns the reason of a failure (disk full, read-only, permission denied,
// ...), or an empty code. The temporary file is path with ".partial" added.
//
// CreateNew takes the name first, as a new empty file that no other writer
// (another program, another thread) can take too, and then renames the
// temporary file over it: two writers given the same name never write into
// each other's file. A crash between the two leaves that empty file.
std::error_code WriteFileSafely(const std::filesystem::path& path, std::string_view contents,
                                WriteMode mode = WriteMode::Replace);

// The steps WriteFileSafely is made of, each one call to the platform
// (posix/, win32/); tests hand in steps that fail one of them.
class IFileSteps {
public:
    virtual ~IFileSteps() = default;
    // Makes a new empty file at path and closes it; std::errc::file_exists
    // when there is one (of any kind) already.
    virtual std::error_code Reserve(const std::filesystem::path& path) = 0;
    // Makes the file at temporary, empty and open for writing, with the
    // permissions of the file at like when there is one.
    virtual std::error_code Create(const std::filesystem::path& temporary, const std::filesystem::path& like) = 0;
    // Writes all of bytes to the file made.
    virtual std::error_code Write(std::string_view bytes) = 0;
    // Flushes the file made to the disk (fsync, FlushFileBuffers).
    virtual std::error_code Flush() = 0;
    // Closes the file made; after a successful Create, always called.
    virtual std::error_code Close() = 0;
    // Renames from over to, replacing the file there.
    virtual std::error_code Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Removes file; a failure is not reported (nothing more can be done).
    virtual void Remove(const std::filesystem::path& file) = 0;
    // Flushes folder, so that a rename in it is on the disk too.
    virtual std::error_code FlushFolder(const std::filesystem::path& folder) = 0;
};

// The platform's steps (posix/, win32/), fresh for one write.
std::unique_ptr<IFileSteps> PlatformFileSteps();

// WriteFileSafely with the given steps.
std::error_code WriteFileSafely(const std::filesystem::path& path, std::string_view contents, IFileSteps& steps,
                                WriteMode mode = WriteMode::Replace);

// Appends line (ending in '\n') to the file at path (a regular file, as
// CheckOutputFile says), made when missing, with
// one write, so that lines of two programs never interleave. When the file
// does not end with a line end (a line cut short earlier, by a full disk say),
// a line end goes first: every line starts on a line of its own. Returns the
// reason of a failure, or an empty code.
std::error_code AppendLineWhole(const std::filesystem::path& path, std::string_view line);
