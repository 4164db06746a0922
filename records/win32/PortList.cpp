// The COM ports of a Windows machine: those SetupAPI lists in the Ports
// class, each with its friendly name and the USB ids from its hardware id,
// and by name alone the others under
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM (wine keeps the ports it
// maps only there; a virtual port may belong to another device class).
#include "PortList.h"

#include "Settings.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

std::string Narrow(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string out(static_cast<size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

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
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return ports;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &info); ++index) {
        HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        wchar_t name[64] = {};
        DWORD size = sizeof name - sizeof(wchar_t);
        DWORD type = 0;
        const bool named =
            RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS &&
            type == REG_SZ;
        RegCloseKey(key);
        if (!named || !PortIndexForName(Narrow(name)))
            continue; // a printer port (LPT1) shares the class
        PortDescription port;
        port.name = Narrow(name);
        port.friendlyName = DeviceProperty(set, info, SPDRP_FRIENDLYNAME);
        port.manufacturer = DeviceProperty(set, info, SPDRP_MFG);
        const std::string hardwareId = DeviceProperty(set, info, SPDRP_HARDWAREID);
        port.vendorId = IdAfter(hardwareId, "VID_");
        port.productId = IdAfter(hardwareId, "PID_");
        ports.push_back(std::move(port));
    }
    SetupDiDestroyDeviceInfoList(set);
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
