#pragma once
// The devices of the Ports class that SetupAPI lists as present, each with
// the COM port named by its device parameters key. Shared by the port list
// and the port facts of this folder.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <setupapi.h>

#include <functional>
#include <string>

// UTF-8 of a NUL-terminated wide text.
std::string Narrow(const wchar_t* text);

struct PortDevice {
    HDEVINFO set;
    SP_DEVINFO_DATA* info;
    std::string name; // the COM port (the PortName value)
    HKEY parameters;  // the device parameters key, open during the visit
};

// Visits each present device of the Ports class whose PortName names a COM
// port (a printer port shares the class) until visit returns false.
void VisitComPortDevices(const std::function<bool(const PortDevice&)>& visit);
