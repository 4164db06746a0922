// Windows keeps no device groups and no /proc the programs could read: those
// answers say they are not known. What it keeps is the latency timer of an
// FTDI-type adapter: the maker's driver stores it as LatencyTimer (REG_DWORD,
// ms) beside PortName in the device parameters key of the adapter's port
// (HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS\<device>\0000\Device
// Parameters), the key SetupDiOpenDevRegKey opens with DIREG_DEV.
#include "PortFacts.h"

#include "Settings.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>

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

// The PortName of a device parameters key, empty when it has none.
std::string PortNameOf(HKEY key)
{
    wchar_t name[64] = {};
    DWORD size = sizeof name - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return Narrow(name);
}

// The LatencyTimer of a device parameters key in ms, -1 when it has none.
int LatencyTimerOf(HKEY key)
{
    DWORD ms = 0;
    DWORD size = sizeof ms;
    DWORD type = 0;
    if (RegQueryValueExW(key, L"LatencyTimer", nullptr, &type, reinterpret_cast<BYTE*>(&ms), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || ms > 255)
        return -1;
    return static_cast<int>(ms);
}

} // namespace

DeviceRights CheckDeviceRights(const std::string&) { return {}; }

std::string NotADevice(const std::string&) { return {}; }

PortHolders ProcessesHolding(const std::string&, const std::string&) { return {}; }

AdapterLatency ReadAdapterLatency(const std::string& name, const std::string&)
{
    AdapterLatency latency;
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return latency;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &info); ++index) {
        HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        const std::string portName = PortNameOf(key);
        const bool found = !portName.empty() && SamePort(portName, name);
        const int ms = found ? LatencyTimerOf(key) : -1;
        RegCloseKey(key);
        if (!found)
            continue;
        // The port's device: it has a latency timer, or none.
        if (ms >= 0) {
            latency.known = true;
            latency.timerMs = ms;
            wchar_t instance[512] = {};
            if (SetupDiGetDeviceInstanceIdW(set, &info, instance, 511, nullptr))
                latency.timerSource =
                    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\" + Narrow(instance) + "\\Device Parameters";
            latency.fix = "in Device Manager, open " + portName +
                          "'s Properties, Port Settings, Advanced, and set \"Latency Timer (msec)\" to 1 "
                          "(as an administrator)";
        }
        break;
    }
    SetupDiDestroyDeviceInfoList(set);
    return latency;
}
