#pragma once
// The ports of a simulated PC: names mapped to simulated lines, on one clock.
#include "SerialDriver.h"

#include <map>
#include <set>
#include <string>

class SimLine;

class SimPortProvider final : public IPortProvider {
public:
    explicit SimPortProvider(IClock& clock) : clock(clock) {}

    // name leads to line (which must outlive the provider's drivers).
    void AddPort(const std::string& name, SimLine& line);
    // Another program holds name: opening it gives Busy until released.
    void SetBusy(const std::string& name, bool busyNow = true);

    // Unknown names give a driver whose Open reports NotFound.
    std::unique_ptr<ISerialDriver> CreateDriver(const std::string& name) override;
    IClock& Clock() override { return clock; }

private:
    IClock& clock;
    std::map<std::string, SimLine*> lines;
    std::set<std::string> busy;
};
