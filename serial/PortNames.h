#pragma once
// The platform's port names (posix/, win32/): how a port number becomes a
// device name and back, which names are one device, and which ports are
// worth offering.
#include <optional>
#include <string>
#include <vector>

// The device name of zero-based port number portIndex, by the platform's rule:
//  - Windows: "COM" followed by portIndex + 1, whatever the number (-1 gives
//    "COM0", which does not open; 7 gives "COM8").
//  - Linux: "/dev/ttyS" followed by portIndex, the built-in ports (0 gives
//    /dev/ttyS0; -1 gives "/dev/ttyS-1", which does not open). Adapters on USB
//    have names of their own; the "Device" setting names them.
std::string PortNameForIndex(int portIndex);
// A port name to show in examples: "/dev/ttyUSB0" (Windows "COM5").
const char* ExamplePortName();
// The port number a name stands for by the rule above ("COM3" or "com3": 2;
// "/dev/ttyS1": 1), or nullopt for any other name.
std::optional<int> PortIndexForName(const std::string& name);

// Whether two port names name one device: the same name, or (Linux) two
// paths of one device node (a symbolic link, /dev/pts/3 and /dev//pts/3);
// Windows: "COM3", "com3" and "\\.\COM3".
bool SamePort(const std::string& a, const std::string& b);

// The ports worth offering in a list, in this order: the built-in ports
// (Windows COM1 to COM4; Linux those of /dev/ttyS0 to /dev/ttyS3 that exist),
// then on Linux the /dev/ttyUSB* and /dev/ttyACM* devices present, each in
// numeric order. Whether they open is not checked.
std::vector<std::string> CandidatePorts();
// The same list for a device folder other than /dev (Linux; tests).
std::vector<std::string> CandidatePortsIn(const std::string& deviceDir);
