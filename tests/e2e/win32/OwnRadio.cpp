#include "OwnRadio.h"

// radiosim is a Linux program: the tests here use the one RADIO_SIM_PORT names.
std::unique_ptr<OwnRadio> StartOwnRadio() { return nullptr; }
