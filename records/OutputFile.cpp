#include "OutputFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace {
class OutputFileErrors final : public std::error_category {
public:
    const char* name() const noexcept override { return "output file"; }
    std::string message(int code) const override
    {
        switch (static_cast<OutputRefusal>(code)) {
        case OutputRefusal::Folder: return "it is a folder, not a file";
        case OutputRefusal::Device: return "it is a device, not a file";
        case OutputRefusal::Fifo: return "it is a named pipe (FIFO), not a file";
        case OutputRefusal::Socket: return "it is a socket, not a file";
        case OutputRefusal::ReservedName: return "it is a device name on Windows, not a file";
        case OutputRefusal::NotAFile: break;
        }
        return "it is not a regular file";
    }
};
} // namespace

const std::error_category& OutputFileCategory()
{
    static const OutputFileErrors category;
    return category;
}

std::error_code make_error_code(OutputRefusal refusal) { return {static_cast<int>(refusal), OutputFileCategory()}; }

bool IsReservedDeviceName(std::string_view fileName)
{
    // The last part of the path, either separator, or after a drive ("C:nul").
    const size_t slash = fileName.find_last_of("/\\");
    if (slash != std::string_view::npos)
        fileName.remove_prefix(slash + 1);
    else if (fileName.size() >= 2 && fileName[1] == ':' && std::isalpha(static_cast<unsigned char>(fileName[0])))
        fileName.remove_prefix(2);
    // What comes before the first dot, the colon or the blanks after it.
    std::string stem(fileName.substr(0, fileName.find_first_of(".:")));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
    if (std::find(kPlain.begin(), kPlain.end(), stem) != kPlain.end())
        return true;
    if (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0)
        return false;
    // A digit 1 to 9, or a superscript one, two or three (UTF-8): Windows
    // keeps COM¹, COM² and COM³ for devices too.
    const std::string_view number = std::string_view(stem).substr(3);
    static constexpr std::array<std::string_view, 3> kSuperscripts = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') ||
           std::find(kSuperscripts.begin(), kSuperscripts.end(), number) != kSuperscripts.end();
}
