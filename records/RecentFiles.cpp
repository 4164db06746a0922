/*
 * Loads, saves and edits the recent-file list kept in a settings store under "File1" to "File5".
 * Lists are passed by value and returned edited, so a caller loads once, changes the list with
 * WithRecentFile or WithoutRecentFile, and saves.
 */
#include "RecentFiles.h"

#include "Settings.h"

#include <algorithm>

namespace {
const char kSection[] = "Recent File List";

std::string Key(std::size_t index) { return "File" + std::to_string(index + 1); }
} // namespace

std::vector<std::string> LoadRecentFiles(ISettingsStore& store)
{
    std::vector<std::string> files;
    for (std::size_t i = 0; i < kRecentFileCount; ++i) {
        const std::string file = store.ReadString(kSection, Key(i)).value_or("");
        // Empty keys and repeats are skipped, so stored "a", "", "a", "b" loads as {a, b}.
        if (!file.empty() && std::find(files.begin(), files.end(), file) == files.end())
            files.push_back(file);
    }
    return files;
}

void SaveRecentFiles(ISettingsStore& store, const std::vector<std::string>& files)
{
    for (std::size_t i = 0; i < kRecentFileCount; ++i) {
        const std::string file = i < files.size() ? files[i] : std::string();
        const std::optional<std::string> stored = store.ReadString(kSection, Key(i));
        // Writes only a key whose text changes, and never creates a missing key just to hold an
        // empty text.
        if (stored.value_or("") != file && (stored || !file.empty()))
            store.WriteString(kSection, Key(i), file);
    }
}

std::vector<std::string> WithRecentFile(std::vector<std::string> files, const std::string& path)
{
    files = WithoutRecentFile(std::move(files), path);
    files.insert(files.begin(), path);
    if (files.size() > kRecentFileCount)
        files.resize(kRecentFileCount);
    return files;
}

std::vector<std::string> WithoutRecentFile(std::vector<std::string> files, const std::string& path)
{
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
    return files;
}
