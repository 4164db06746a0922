// The COM ports of a Windows machine: those SetupAPI lists in the Ports
// class, each with its friendly name and the USB ids from its hardware id,
// and by name alone the others under
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM (wine keeps the ports it
// maps only there; a virtual port may belong to another device class).
#include "PortList.h"

#include "PortDevices.h"
#include "PortNames.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

std::string DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& info, DWORD property)
{
    wchar_t buffer[512] = {};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, &info, property, &type, reinterpret_cast<BYTE*>(buffer),
                                           sizeof buffer - sizeof(wchar_t), nullptr))
        return {};
    return Narrow(buffer); // a REG_MULTI_SZ gives its first string
}

// The four hex digits after key ("VID_") in a hardware id such as
// "USB\VID_0403&PID_6001&REV_0600".
std::string IdAfter(const std::string& hardwareId, const char* key)
{
    std::string upper = hardwareId;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const size_t at = upper.find(key);
    if (at == std::string::npos || at + 8 > upper.size())
        return {};
    std::string id = hardwareId.substr(at + 4, 4);
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
    return id;
}

unsigned ComNumber(const std::string& name)
{
    const std::optional<int> index = PortIndexForName(name);
    return index ? static_cast<unsigned>(*index) : ~0u;
}

std::vector<PortDescription> FromSetupApi()
{
    std::vector<PortDescription> ports;
    VisitComPortDevices([&](const PortDevice& device) {
        PortDescription port;
        port.name = device.name;
        port.friendlyName = DeviceProperty(device.set, *device.info, SPDRP_FRIENDLYNAME);
        port.manufacturer = DeviceProperty(device.set, *device.info, SPDRP_MFG);
        const std::string hardwareId = DeviceProperty(device.set, *device.info, SPDRP_HARDWAREID);
        port.vendorId = IdAfter(hardwareId, "VID_");
        port.productId = IdAfter(hardwareId, "PID_");
        ports.push_back(std::move(port));
        return true;
    });
    return ports;
}

std::vector<PortDescription> FromSerialComm()
{
    std::vector<PortDescription> ports;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return ports;
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256] = {};
        DWORD nameLength = 255;
        wchar_t data[64] = {};
        DWORD dataSize = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result =
            RegEnumValueW(key, index, valueName, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ || !PortIndexForName(Narrow(data)))
            continue;
        PortDescription port;
        port.name = Narrow(data);
        ports.push_back(std::move(port));
    }
    RegCloseKey(key);
    return ports;
}

} // namespace

std::vector<PortDescription> ListSerialPorts()
{
    // A port in SERIALCOMM that SetupAPI does not know (wine's mapped ports, a
    // virtual port of another device class) is listed by its name alone.
    std::vector<PortDescription> ports = FromSetupApi();
    for (PortDescription& port : FromSerialComm())
        if (std::none_of(ports.begin(), ports.end(),
                         [&](const PortDescription& known) { return SamePort(known.name, port.name); }))
            ports.push_back(std::move(port));
    std::stable_sort(ports.begin(), ports.end(), [](const PortDescription& a, const PortDescription& b) {
        return ComNumber(a.name) < ComNumber(b.name);
    });
    ports.erase(std::unique(ports.begin(), ports.end(),
                            [](const PortDescription& a, const PortDescription& b) { return a.name == b.name; }),
                ports.end());
    return ports;
}

std::vector<PortDescription> ListSerialPortsUnder(const std::string&) { return ListSerialPorts(); }

PortDescription DescribePort(const std::string& name, const std::string&)
{
    for (PortDescription& port : ListSerialPorts())
        if (ComNumber(port.name) == ComNumber(name) && ComNumber(name) != ~0u)
            return port;
    PortDescription port;
    port.name = name;
    return port;
}
