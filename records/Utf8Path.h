#pragma once
// File names as the programs hold them (UTF-8 text in a std::string: the
// command line's arguments, QString::toStdString, what messages show) and as
// the file system takes them. A std::filesystem::path made straight from a
// std::string, or its string(), converts in the C library's narrow code page
// on Windows ("Zoë" becomes "ZoÃ«"); these two convert as UTF-8 on every
// platform. On Linux they keep the bytes as they are.
#include <filesystem>
#include <string>
#include <string_view>

inline std::filesystem::path PathFromUtf8(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
