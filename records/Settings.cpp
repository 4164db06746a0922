/*
 * Keeps the port options in the "Options" section of a settings store. PortSettings::Load reads
 * the serial port number, flash rate, device name and service-log folder, and probes the built-in
 * ports when no usable port is stored; Save writes them back. MemorySettingsStore holds values in
 * a map keyed by section and key, and records every write as "section/key=value" text.
 */
#include "Settings.h"

#include "SerialDriver.h"

#include <algorithm>

namespace {

const char kSection[] = "Options";
const char kSerialPortKey[] = "SerialPort";
const char kFlashRateKey[] = "FlashRate";
const char kDeviceKey[] = "Device";
const char kServiceLogFolderKey[] = "ServiceLogFolder";

constexpr int kAbsentPort = -1;
constexpr int kAbsentRate = 0;
constexpr int kProbedPorts = 4; // the built-in ports 0..3

bool IsFlashRate(int rate)
{
    return std::find(std::begin(kFlashRates), std::end(kFlashRates), rate) != std::end(kFlashRates);
}

} // namespace

std::optional<int> MemorySettingsStore::ReadInt(const std::string& section, const std::string& key)
{
    auto it = values.find({section, key});
    // A value stored as text reads as absent through ReadInt, and one stored as a number reads as
    // absent through ReadString.
    if (it == values.end() || !it->second.isInt)
        return std::nullopt;
    return it->second.number;
}

void MemorySettingsStore::WriteInt(const std::string& section, const std::string& key, int value)
{
    values[{section, key}] = Value{true, value, {}};
    // Every write is logged, even one that repeats the stored value.
    writes.push_back(section + "/" + key + "=" + std::to_string(value));
}

std::optional<std::string> MemorySettingsStore::ReadString(const std::string& section, const std::string& key)
{
    auto it = values.find({section, key});
    if (it == values.end() || it->second.isInt)
        return std::nullopt;
    return it->second.text;
}

void MemorySettingsStore::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    values[{section, key}] = Value{false, 0, value};
    writes.push_back(section + "/" + key + "=" + value);
}

void PortSettings::Load(ISettingsStore& store, IPortProvider& ports)
{
    portIndex = store.ReadInt(kSection, kSerialPortKey).value_or(kAbsentPort);
    flashRate = store.ReadInt(kSection, kFlashRateKey).value_or(kAbsentRate);
    // The device name is read only when HasDeviceSetting allows it; otherwise it stays empty and
    // the numbered port is used.
    device = HasDeviceSetting() ? store.ReadString(kSection, kDeviceKey).value_or("") : "";
    serviceLogFolder = StoredServiceLogFolder(store);

    source = device.empty() ? PortSource::Stored : PortSource::Device;
    // Probing runs only without a device and when the stored index is absent or outside 0..3. A
    // stored 2 stays Stored; an absent index probes and stays None if no port opens; a stored 7
    // probes and stays 7, as Stored, when none opens. The first port that opens wins.
    if (device.empty() && (portIndex < 0 || portIndex >= kProbedPorts)) {
        // A stored number past the probed ones stays when none opens (COM7
        // may be an adapter that is not plugged in); an absent one is no port.
        source = portIndex < 0 ? PortSource::None : PortSource::Stored;
        for (int n = 0; n < kProbedPorts; ++n) {
            if (ports.Probe(PortNameForIndex(n)) == OpenResult::Ok) {
                portIndex = n;
                source = PortSource::Probed;
                break;
            }
        }
    }
    // An absent rate (0), or one not in kFlashRates, falls back to 19200.
    if (!IsFlashRate(flashRate))
        flashRate = 19200;
}

void PortSettings::Save(ISettingsStore& store) const
{
    store.WriteInt(kSection, kSerialPortKey, portIndex);
    store.WriteInt(kSection, kFlashRateKey, flashRate);
    // The device is written only when it differs from the stored one, so an unchanged setting adds
    // no write.
    if (HasDeviceSetting() && store.ReadString(kSection, kDeviceKey).value_or("") != device)
        store.WriteString(kSection, kDeviceKey, device);
    StoreServiceLogFolder(store, serviceLogFolder);
}

std::string StoredServiceLogFolder(ISettingsStore& store)
{
    return store.ReadString(kSection, kServiceLogFolderKey).value_or("");
}

void StoreServiceLogFolder(ISettingsStore& store, const std::string& folder)
{
    if (StoredServiceLogFolder(store) != folder)
        store.WriteString(kSection, kServiceLogFolderKey, folder);
}

std::string ProbedPortRange() { return PortNameForIndex(0) + " to " + PortNameForIndex(kProbedPorts - 1); }

std::string PortSettings::PortName() const { return device.empty() ? PortNameForIndex(portIndex) : device; }

void PortSettings::SelectPort(const std::string& name)
{
    // A name that maps to a port index sets the index and clears the device; any other name
    // becomes the device and leaves portIndex as it was.
    if (auto index = PortIndexForName(name)) {
        portIndex = *index;
        device.clear();
    } else {
        device = name;
    }
}
