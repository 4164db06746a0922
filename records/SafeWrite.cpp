/*
 * Carries out the whole-or-nothing write as a fixed order of IFileSteps calls: check the name,
 * reserve it for CreateNew, create the partial file, write, flush, close, rename it over path,
 * then flush the folder. Any failure after Create removes the partial file and, for CreateNew, the
 * reserved name.
 */
#include "SafeWrite.h"

#include "OutputFile.h"

std::error_code WriteFileSafely(const std::filesystem::path& path, std::string_view contents, WriteMode mode)
{
    return WriteFileSafely(path, contents, *PlatformFileSteps(), mode);
}

std::error_code WriteFileSafely(const std::filesystem::path& path, std::string_view contents, IFileSteps& steps,
                                WriteMode mode)
{
    if (const std::error_code refused = CheckOutputFile(path))
        return refused;
    const bool reserving = mode == WriteMode::CreateNew;
    if (reserving)
        if (const std::error_code taken = steps.Reserve(path))
            return taken;
    std::filesystem::path partial = path;
    partial += ".partial";
    std::error_code error = steps.Create(partial, path);
    if (error) {
        if (reserving)
            steps.Remove(path);
        return error;
    }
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
        if (reserving)
            steps.Remove(path);
        return error;
    }
    return steps.FlushFolder(path.parent_path());
}
