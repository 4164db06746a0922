#pragma once
// What the operating system tells about a serial device beyond opening it,
// for the pre-flight check (doctor): who may use it, who holds it open, and
// how long the adapter holds received bytes. Linux reads the device's stat,
// the group database, /proc and sysfs; Windows knows only the adapter's
// latency timer, from the registry (the other answers say so with
// known = false).
#include <string>
#include <vector>

// Whether this process may read and write the device, and if not, the
// command that lets the user do so on this system.
struct DeviceRights {
    bool known = false; // false: the platform cannot tell (Windows), or the device is missing
    bool allowed = false;
    std::string group; // the device's group ("dialout")
    std::string fix;   // "sudo usermod -aG dialout $USER", then a new login; empty when allowed
    std::string why;   // for people: "crw-rw---- root:dialout; you are not in dialout"
};
DeviceRights CheckDeviceRights(const std::string& device);

// What device names when it is not a serial device: "a folder", "a named
// pipe (FIFO)", "a regular file", "a socket", "a block device", "a loop of
// symbolic links"; empty for a character device, for a name that does not
// exist and where the platform cannot tell (Windows).
std::string NotADevice(const std::string& device);

// A process that has the device open.
struct PortHolder {
    long pid = 0;
    std::string program; // its command name (/proc/PID/comm)
};
// Who holds a device open, as far as this process can see.
struct PortHolders {
    bool known = false;              // false: the platform cannot tell (Windows)
    std::vector<PortHolder> holders; // every process but this one with the device open
    size_t unseen = 0;               // processes whose open files could not be looked at (other users')
};
// Found under procRoot (/proc; tests hand in a folder laid out the same way).
PortHolders ProcessesHolding(const std::string& device, const std::string& procRoot = "/proc");

// How long a USB adapter holds received bytes before passing them on: an
// FTDI-type adapter keeps them until 62 are waiting or its latency timer
// runs out (16 ms unless set otherwise).
struct AdapterLatency {
    bool known = false;      // false: not an adapter that says (a pty, a built-in UART without TIOCGSERIAL, a COM
                             // port whose device keeps no LatencyTimer)
    bool lowLatency = false; // Linux: ASYNC_LOW_LATENCY set on the tty (the timer is 1 ms while the port is open)
    int timerMs = -1;        // the latency timer in ms, -1 when the adapter has none
    std::string timerSource; // where the timer was read: the sysfs file (Linux), the registry key (Windows)
    std::string fix;         // how a user sets the timer to 1 ms on this system, for this port
};
// Linux: the flag through a brief open of the device (not while a program
// holds it exclusively) and the timer from
// sysRoot/sys/bus/usb-serial/devices/<tty>/latency_timer.
// Windows: the LatencyTimer value (REG_DWORD, ms) in the device parameters of
// the device in the Ports class whose PortName is the port (SetupAPI;
// sysRoot is not used).
AdapterLatency ReadAdapterLatency(const std::string& device, const std::string& sysRoot = "/");
