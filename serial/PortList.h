#pragma once
// The serial ports of the machine with what identifies each one, for the
// ports listing, --port auto and the Configuration dialog.
//
// Linux: the built-in ports /dev/ttyS0 to /dev/ttyS3 that exist and the
// /dev/ttyUSB* and /dev/ttyACM* devices (CandidatePorts), each with its
// /dev/serial/by-id name and, read from sysfs, the USB vendor and product
// ids, the adapter's serial number, maker and product names, and the kernel
// driver. Pseudo-terminals are not serial ports: they are listed only when
// named (DescribePort).
// Windows: the COM ports SetupAPI knows (the Ports class) with their friendly
// names and USB ids, and by name alone the others of the registry's
// HARDWARE\DEVICEMAP\SERIALCOMM list.
#include <string>
#include <vector>

struct PortDescription {
    std::string name;     // what --port takes: /dev/ttyUSB0, COM3, sim
    std::string byId;     // Linux: /dev/serial/by-id/... pointing at it; empty when none
    std::string vendorId; // USB ids as four hex digits ("0403"); empty for other buses
    std::string productId;
    std::string serialNumber; // the adapter's own serial number (not the radio's)
    std::string manufacturer;
    std::string product;
    std::string driver;       // Linux: the kernel driver ("ftdi_sio", "cdc_acm", "serial8250")
    std::string friendlyName; // Windows: the device's friendly name ("USB Serial Port (COM3)")

    // One line for people: the friendly name, else product and maker with the
    // USB ids and the driver ("FT232R USB UART, FTDI (0403:6001, ftdi_sio)"),
    // else empty.
    std::string Summary() const;
};

// The machine's serial ports, in the order of CandidatePorts on Linux and by
// number on Windows. Whether they open is not checked.
std::vector<PortDescription> ListSerialPorts();
// Linux: the same under root instead of "/" (root/dev, root/sys), the names
// too (root/dev/ttyUSB0): tests point it at a folder made to look like a
// machine's, whose devices may be links to pseudo-terminals. Windows:
// ListSerialPorts().
std::vector<PortDescription> ListSerialPortsUnder(const std::string& root);
// What is known of one named port (a pseudo-terminal, a port the list lacks):
// its entry from the list when it has one, else the name alone.
PortDescription DescribePort(const std::string& name, const std::string& root = "/");
