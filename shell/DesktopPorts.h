#pragma once
// The ports of a desktop program: the platform's, and under the name "sim"
// the built-in simulated radio, which the program can power on anew with
// another configuration (the upgrader starts each upgrade with a radio that
// waits in bootstrap mode for the loader it is about to send).
#include "PortFactory.h"

using DesktopPorts = PortFactory;
