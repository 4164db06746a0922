#pragma once
// What the operating system tells about a serial device beyond opening it,
// for the pre-flight check (doctor): who may use it, who holds it open, and
// how long the adapter holds received bytes. Linux reads the device's stat,
// the group database, /proc and sysfs; Windows knows none of these (each
// answer says so with known = false).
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

// How long a USB adapter holds received bytes before passing them on.
struct AdapterLatency {
    bool known = false;      // false: not an adapter that says (a pty, a built-in UART without TIOCGSERIAL)
    bool lowLatency = false; // ASYNC_LOW_LATENCY set on the tty
    int timerMs = -1;        // the latency timer of a USB serial adapter (ftdi_sio), -1 when it has none
    std::string timerFile;   // the sysfs file of that timer
};
// Reads the flag through a brief open of the device (not while a program
// holds it exclusively) and the timer from sysRoot/sys/bus/usb-serial/devices.
AdapterLatency ReadAdapterLatency(const std::string& device, const std::string& sysRoot = "/");
