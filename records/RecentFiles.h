#pragma once
// The files a program was last given (chosen, dropped, opened), newest first,
// as its File menu offers them again. They live in the program's settings
// store, section "Recent File List", text keys "File1" to "File5"; a key
// that holds an empty text is no file.
#include <cstddef>
#include <string>
#include <vector>

class ISettingsStore;

inline constexpr std::size_t kRecentFileCount = 5;

// The stored list, newest first: empty keys and repeats skipped, at most
// kRecentFileCount.
std::vector<std::string> LoadRecentFiles(ISettingsStore& store);
// Writes files as "File1"... and clears the keys after the last one, so a
// file taken off the list stays off.
void SaveRecentFiles(ISettingsStore& store, const std::vector<std::string>& files);
// files with path in front: taken from where it was, and the oldest dropped
// beyond kRecentFileCount.
std::vector<std::string> WithRecentFile(std::vector<std::string> files, const std::string& path);
// files without path.
std::vector<std::string> WithoutRecentFile(std::vector<std::string> files, const std::string& path);
