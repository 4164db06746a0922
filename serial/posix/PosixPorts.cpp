/*
 * PlatformPorts returns one function-static provider whose CreateDriver ignores the name and gives
 * each call a new PosixSerialDriver timed by SystemClock.
 */
#include "Clock.h"
#include "PosixSerialDriver.h"

namespace {

class PosixPortProvider final : public IPortProvider {
public:
    std::unique_ptr<ISerialDriver> CreateDriver(const std::string&) override
    {
        return std::make_unique<PosixSerialDriver>(SystemClock());
    }
    IClock& Clock() override { return SystemClock(); }
};

} // namespace

IPortProvider& PlatformPorts()
{
    static PosixPortProvider ports;
    return ports;
}
