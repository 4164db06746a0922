#pragma once
// A folder of the test's own under the system's temporary folder, removed
// with everything in it at the end. Made anew, never one that exists already:
// test processes that run side by side each get their own.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "radiotest-")
    {
        std::random_device seed;
        do
            dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(seed()));
        while (!std::filesystem::create_directory(dir));
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& root() const { return dir; }
    std::filesystem::path path(const std::string& name) const { return dir / name; }

    // Writes content into the file name in the folder; its path.
    std::filesystem::path write(const std::string& name, const std::string& content) const
    {
        const std::filesystem::path file = dir / name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

private:
    std::filesystem::path dir;
};

// The bytes of the file at path; empty when it cannot be read.
inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
