// Windows keeps no device groups, no /proc and no latency flag the programs
// could read: each answer says it is not known.
#include "PortFacts.h"

DeviceRights CheckDeviceRights(const std::string&) { return {}; }

std::string NotADevice(const std::string&) { return {}; }

PortHolders ProcessesHolding(const std::string&, const std::string&) { return {}; }

AdapterLatency ReadAdapterLatency(const std::string&, const std::string&) { return {}; }
