/*
 * Starts a default radiosim for each caller and hands its terminal path and EEPROM dump on through
 * the OwnRadio interface.
 */
#include "OwnRadio.h"

#include "Process.h"

namespace {
class ServerRadio final : public OwnRadio {
public:
    std::string Path() const override { return server.Path(); }
    std::vector<uint8_t> StopAndDump() override { return server.StopAndDump(); }

private:
    proc::RadioSim server;
};
} // namespace

std::unique_ptr<OwnRadio> StartOwnRadio() { return std::make_unique<ServerRadio>(); }
