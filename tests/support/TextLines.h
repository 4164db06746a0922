#pragma once
// A text, or the text of a file, as its lines without their line ends.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> Lines(std::istream& in)
{
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::istringstream in(text);
    return Lines(in);
}

inline std::vector<std::string> LinesOfFile(const std::filesystem::path& file)
{
    std::ifstream in(file);
    return Lines(in);
}
