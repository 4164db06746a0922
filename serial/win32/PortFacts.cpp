// Windows keeps no device groups and no /proc the programs could read: those
// answers say they are not known. What it keeps is the latency timer of an
// FTDI-type adapter: the maker's driver stores it as LatencyTimer (REG_DWORD,
// ms) beside PortName in the device parameters key of the adapter's port
// (HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS\<device>\0000\Device
// Parameters), the key SetupDiOpenDevRegKey opens with DIREG_DEV.
#include "PortFacts.h"

#include "PortDevices.h"
#include "PortNames.h"

namespace {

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
    VisitComPortDevices([&](const PortDevice& device) {
        if (!SamePort(device.name, name))
            return true;
        // The port's device: it has a latency timer, or none.
        const int ms = LatencyTimerOf(device.parameters);
        if (ms >= 0) {
            latency.known = true;
            latency.timerMs = ms;
            wchar_t instance[512] = {};
            if (SetupDiGetDeviceInstanceIdW(device.set, device.info, instance, 511, nullptr))
                latency.timerSource =
                    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\" + Narrow(instance) + "\\Device Parameters";
            latency.fix = "in Device Manager, open " + device.name +
                          "'s Properties, Port Settings, Advanced, and set \"Latency Timer (msec)\" to 1 "
                          "(as an administrator)";
        }
        return false;
    });
    return latency;
}
