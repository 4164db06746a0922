// Port names on Linux. The built-in UARTs are /dev/ttyS<n>, so port number n
// keeps meaning "the n-th built-in port" as COM<n+1> does on Windows and the
// stored "SerialPort" value stays meaningful. Most programming cables today sit
// behind a USB adapter (/dev/ttyUSB*, /dev/ttyACM*) whose name has no number
// in that sense; the "Device" text setting names such a port instead.
#include "PortNames.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const char kBuiltinPrefix[] = "/dev/ttyS";

// The number after prefix when name is prefix followed by decimal digits only.
std::optional<long> NumberAfter(const std::string& name, const std::string& prefix)
{
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string digits = name.substr(prefix.size());
    if (digits.size() > 6 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return std::nullopt;
    return std::stol(digits);
}

} // namespace

const char* ExamplePortName() { return "/dev/ttyUSB0"; }

std::string PortNameForIndex(int portIndex) { return kBuiltinPrefix + std::to_string(portIndex); }

std::optional<int> PortIndexForName(const std::string& name)
{
    if (auto n = NumberAfter(name, kBuiltinPrefix))
        return static_cast<int>(*n);
    return std::nullopt;
}

bool SamePort(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    // One file (a device node under two paths), or two nodes of one device.
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0)
        return false;
    if (first.st_dev == second.st_dev && first.st_ino == second.st_ino)
        return true;
    return S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
}

std::vector<std::string> CandidatePortsIn(const std::string& deviceDir)
{
    const fs::path dir(deviceDir);
    std::vector<std::string> ports;
    std::error_code ec;
    for (int n = 0; n < 4; ++n) {
        const fs::path builtin = dir / ("ttyS" + std::to_string(n));
        if (fs::exists(builtin, ec))
            ports.push_back(builtin.string());
    }
    for (const char* family : {"ttyUSB", "ttyACM"}) {
        std::vector<std::pair<long, std::string>> found;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            if (auto n = NumberAfter(it->path().filename().string(), family))
                found.emplace_back(*n, it->path().string());
        }
        std::sort(found.begin(), found.end());
        for (auto& entry : found)
            ports.push_back(std::move(entry.second));
    }
    return ports;
}

std::vector<std::string> CandidatePorts() { return CandidatePortsIn("/dev"); }
