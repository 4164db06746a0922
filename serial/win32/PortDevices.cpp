/*
 * Walks the present Ports-class devices, reads each one's PortName from its device parameters key,
 * and passes those whose name parses as a port index to the caller's visitor until it returns
 * false. The key and device list stay open only during the visit.
 */
#include "PortDevices.h"

#include "PortNames.h"

#include <initguid.h>
#include <devguid.h>

std::string Narrow(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // size counts the terminating NUL, so 0 (failed) and 1 (empty text) both give an empty string.
    if (size <= 1)
        return {};
    std::string out(static_cast<size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

namespace {

// The PortName of a device parameters key, empty when it has none.
std::string PortNameOf(HKEY key)
{
    wchar_t name[64] = {};
    // One wchar_t is held back so the zeroed array stays NUL-terminated even when the stored value
    // lacks one.
    DWORD size = sizeof name - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return Narrow(name);
}

} // namespace

void VisitComPortDevices(const std::function<bool(const PortDevice&)>& visit)
{
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    bool more = true;
    for (DWORD index = 0; more && SetupDiEnumDeviceInfo(set, index, &info); ++index) {
        HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        const std::string name = PortNameOf(key);
        if (PortIndexForName(name))
            more = visit(PortDevice{set, &info, name, key});
        RegCloseKey(key);
    }
    SetupDiDestroyDeviceInfoList(set);
}
