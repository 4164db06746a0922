// The serial ports of a Linux machine, described from sysfs: each tty's
// /sys/class/tty/<name>/device leads to its device, whose USB ancestor (the
// first folder up with an idVendor file) carries the ids and names, and whose
// driver link names the driver.
#include "PortList.h"

#include "PortNames.h"

#include <fstream>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The name of path (relative to the root) as a program opens it: /dev/... on
// the machine itself, under the root of a test's tree.
std::string UnderRoot(const fs::path& root, const fs::path& path)
{
    return (root == "/" ? fs::path("/") / path : root / path).lexically_normal().string();
}

std::string FirstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// The /dev/serial/by-id link whose target is the device named base.
std::string ByIdName(const fs::path& root, const std::string& base)
{
    std::error_code ec;
    for (fs::directory_iterator it(root / "dev/serial/by-id", ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path target = fs::read_symlink(it->path(), ec);
        if (!ec && target.filename() == base)
            return UnderRoot(root, fs::path("dev/serial/by-id") / it->path().filename());
        ec.clear();
    }
    return {};
}

void DescribeFromSysfs(const fs::path& root, PortDescription& port)
{
    const std::string base = fs::path(port.name).filename().string();
    port.byId = ByIdName(root, base);
    std::error_code ec;
    const fs::path device = fs::canonical(root / "sys/class/tty" / base / "device", ec);
    if (ec)
        return;
    // Kernels from 6.5 put a port and a controller device of the serial core
    // (bus serial-base) between the tty and the device that has the driver.
    for (fs::path dir = device; port.driver.empty() && dir.has_relative_path(); dir = dir.parent_path()) {
        const fs::path driver = fs::read_symlink(dir / "driver", ec);
        if (ec)
            break;
        if (driver.string().find("/serial-base/") == std::string::npos)
            port.driver = driver.filename().string();
    }
    ec.clear();
    const fs::path sys = fs::weakly_canonical(root / "sys", ec);
    for (fs::path dir = device; dir.has_relative_path() && dir != sys && dir != dir.parent_path();
         dir = dir.parent_path()) {
        if (!fs::exists(dir / "idVendor", ec))
            continue;
        port.vendorId = FirstLine(dir / "idVendor");
        port.productId = FirstLine(dir / "idProduct");
        port.serialNumber = FirstLine(dir / "serial");
        port.manufacturer = FirstLine(dir / "manufacturer");
        port.product = FirstLine(dir / "product");
        return;
    }
}

} // namespace

std::vector<PortDescription> ListSerialPortsUnder(const std::string& root)
{
    std::vector<PortDescription> ports;
    for (const std::string& path : CandidatePortsIn((fs::path(root) / "dev").string())) {
        PortDescription port;
        port.name = UnderRoot(root, fs::path("dev") / fs::path(path).filename());
        DescribeFromSysfs(root, port);
        ports.push_back(std::move(port));
    }
    return ports;
}

std::vector<PortDescription> ListSerialPorts() { return ListSerialPortsUnder("/"); }

PortDescription DescribePort(const std::string& name, const std::string& root)
{
    for (PortDescription& port : ListSerialPortsUnder(root))
        if (port.name == name || port.byId == name)
            return port;
    PortDescription port;
    port.name = name;
    return port;
}
