#include "SafeWrite.h"

std::error_code WriteFileSafely(const std::filesystem::path& path, std::string_view contents)
{
    return WriteFileSafely(path, contents, *PlatformFileSteps());
}

std::error_code WriteFileSafely(const std::filesystem::path& path, std::string_view contents, IFileSteps& steps)
{
    std::filesystem::path partial = path;
    partial += ".partial";
    std::error_code error = steps.Create(partial, path);
    if (error)
        return error;
    error = steps.Write(contents);
    if (!error)
        error = steps.Flush();
    // A close can report a write the disk refused late (NFS).
    if (const std::error_code closed = steps.Close(); !error)
        error = closed;
    if (!error)
        error = steps.Rename(partial, path);
    if (error) {
        steps.Remove(partial);
        return error;
    }
    return steps.FlushFolder(path.parent_path());
}
