#pragma once
// The settings of each program (serial port, flash rate, the service log's
// folder) and the per-user store they live in. Port names and numbers are
// the serial line's (PortNames.h).
//
// Store layout: section "Options", integer keys "SerialPort" (default -1) and
// "FlashRate" (default 0), the text key "ServiceLogFolder" (default empty); on
// Linux also the text key "Device". Each program keeps its own values under
// its own application name.
#include "PortNames.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class IPortProvider;

// Per-user values by section and key. Reads answer nullopt for a key that is
// absent or whose stored value is not of the asked type; writes are best
// effort (a store that cannot be written keeps the old values, silently, as
// the programs have nowhere to report it).
class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    virtual std::optional<int> ReadInt(const std::string& section, const std::string& key) = 0;
    virtual void WriteInt(const std::string& section, const std::string& key, int value) = 0;
    virtual std::optional<std::string> ReadString(const std::string& section, const std::string& key) = 0;
    virtual void WriteString(const std::string& section, const std::string& key, const std::string& value) = 0;
    // Where the values live, for messages: a file's path, a registry key.
    // Empty for a store in memory.
    virtual std::string Location() const { return {}; }
    // Why the store could not be read although it is there ("is a
    // directory", "permission denied", ...), from the last read; empty when
    // it read well or does not exist yet.
    virtual std::string Problem() const { return {}; }
};

// A store in memory, for tests and for runs that must not touch the user's settings.
// Integers and texts share one key space, as in the file and the registry.
class MemorySettingsStore final : public ISettingsStore {
public:
    std::optional<int> ReadInt(const std::string& section, const std::string& key) override;
    void WriteInt(const std::string& section, const std::string& key, int value) override;
    std::optional<std::string> ReadString(const std::string& section, const std::string& key) override;
    void WriteString(const std::string& section, const std::string& key, const std::string& value) override;

    // Every write in order, as "Section/Key=value", so tests can check what was saved.
    const std::vector<std::string>& Writes() const { return writes; }

private:
    struct Value {
        bool isInt = false;
        int number = 0;
        std::string text;
    };
    std::map<std::pair<std::string, std::string>, Value> values;
    std::vector<std::string> writes;
};

// The user's own store for appName ("Kindlemark" or "Plugsmith"), shared by the
// program's desktop shell and its command line.
//  - Windows: the registry, HKEY_CURRENT_USER\Software\<eight spaces>\<appName>\<section>,
//    integers as REG_DWORD, texts as REG_SZ.
//  - Linux: $XDG_CONFIG_HOME/<appname in lower case>/settings.ini ($XDG_CONFIG_HOME
//    defaults to ~/.config), "[Section]" headers and "Key=value" lines. The
//    file and its folder are made on the first write, and every write replaces
//    the file whole (temporary file, then rename), so a crash never leaves half
//    a file. Lines that cannot be read are skipped: their keys read as absent.
//    Only a regular file of at most kMaxSettingsFile bytes is read (a FIFO, a
//    device or a huge file reads as empty, with Problem() saying why), and a
//    file that could not be read is not replaced by a write.
std::unique_ptr<ISettingsStore> OpenUserSettings(const std::string& appName);
inline constexpr std::size_t kMaxSettingsFile = 64 * 1024;

// The built-in ports the start-up probe tries, as a text: "/dev/ttyS0 to
// /dev/ttyS3" (Windows "COM1 to COM4").
std::string ProbedPortRange();

// Whether this platform keeps the "Options"/"Device" text setting (Linux: yes).
bool HasDeviceSetting();

// Flash rates a radio's bootcode exists for, in Bd.
inline constexpr int kFlashRates[] = {19200, 38400, 115200};

// Where Load found the port.
enum class PortSource {
    Device, // the "Device" setting (Linux)
    Stored, // the stored port number
    Probed, // no port number 0 to 3 stored: the first built-in port that opens
    None,   // no port number stored, and no built-in port opens: no port is set
};

// The "ServiceLogFolder" setting: the folder the service log is kept in,
// which several computers may share (a network folder); empty when none is
// stored, for the program's data folder.
std::string StoredServiceLogFolder(ISettingsStore& store);
// Writes it when it differs from the stored text.
void StoreServiceLogFolder(ISettingsStore& store, const std::string& folder);

struct PortSettings {
    int portIndex = 0;                      // zero-based number of the built-in port
    int flashRate = 19200;                  // Bd: 19200, 38400 or 115200 once loaded
    std::string device;                     // Linux: when not empty, the port's device name, whatever portIndex says
    PortSource source = PortSource::Stored; // set by Load
    std::string serviceLogFolder;           // the "ServiceLogFolder" setting; empty: the default folder

    // Reads the values, then: a port number outside 0..3 is replaced by the
    // first of ports 0..3 that the provider can open (one brief probe each, in
    // order; none opens: the stored number stays); a flash rate other than the
    // three becomes 19200. With the Linux "Device" setting present, no port is
    // probed: that device names the port and the number is not used.
    void Load(ISettingsStore& store, IPortProvider& ports);
    // Writes "SerialPort", then "FlashRate"; "ServiceLogFolder" and, on
    // Linux, "Device" when they differ from the stored texts (so clearing one
    // sticks, and a store that never had one does not get an empty line).
    void Save(ISettingsStore& store) const;

    // False when no port is set: no device and no port number (none stored
    // and none of the probed ports opened), so PortName() names a port that
    // cannot exist ("/dev/ttyS-1", "COM0").
    bool IsSet() const { return !device.empty() || portIndex >= 0; }
    // The name a job opens: the device when one is set, else PortNameForIndex(portIndex).
    std::string PortName() const;
    // Takes a name as picked from a list or typed: a built-in port's name sets
    // portIndex and clears the device; any other name (an adapter, "sim")
    // becomes the device.
    void SelectPort(const std::string& name);
};
