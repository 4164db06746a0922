/*
 * Maps port names to lines and holds a set of busy names; each CreateDriver builds a new driver
 * from both.
 */
#include "SimPorts.h"

#include "SimDriver.h"

void SimPortProvider::AddPort(const std::string& name, SimLine& line) { lines[name] = &line; }

void SimPortProvider::SetBusy(const std::string& name, bool busyNow)
{
    if (busyNow)
        busy.insert(name);
    else
        busy.erase(name);
}

std::unique_ptr<ISerialDriver> SimPortProvider::CreateDriver(const std::string& name)
{
    const auto it = lines.find(name);
    // An unknown name gives a null line.
    return std::make_unique<SimDriver>(it == lines.end() ? nullptr : it->second, busy.count(name) > 0);
}
