// Port names on Windows: port number n is "COM<n+1>", whatever n is, so a
// stored number outside the built-in four still names the port it always did.
#include "PortNames.h"

#include <algorithm>
#include <cctype>

const char* ExamplePortName() { return "COM5"; }

std::string PortNameForIndex(int portIndex) { return "COM" + std::to_string(portIndex + 1); }

std::optional<int> PortIndexForName(const std::string& name)
{
    if (name.size() < 4 || name.size() > 9)
        return std::nullopt;
    const bool com = std::toupper(static_cast<unsigned char>(name[0])) == 'C' &&
                     std::toupper(static_cast<unsigned char>(name[1])) == 'O' &&
                     std::toupper(static_cast<unsigned char>(name[2])) == 'M';
    if (!com || !std::all_of(name.begin() + 3, name.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return std::nullopt;
    const int number = std::stoi(name.substr(3));
    if (number < 1)
        return std::nullopt;
    return number - 1;
}

std::vector<std::string> CandidatePorts() { return {"COM1", "COM2", "COM3", "COM4"}; }

std::vector<std::string> CandidatePortsIn(const std::string&) { return CandidatePorts(); }

namespace {
// "\\.\COM12" and "com12" as "COM12".
std::string PlainPortName(std::string name)
{
    if (name.rfind("\\\\.\\", 0) == 0 || name.rfind("//./", 0) == 0)
        name.erase(0, 4);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
}
} // namespace

bool SamePort(const std::string& a, const std::string& b) { return PlainPortName(a) == PlainPortName(b); }
