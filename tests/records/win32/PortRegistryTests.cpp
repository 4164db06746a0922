// The COM ports as SetupAPI and the registry describe them (PortList.cpp),
// and the latency timer of an FTDI-type adapter that doctor reads
// (PortFacts.cpp), from device entries the tests write where a driver keeps
// them: HKLM\SYSTEM\CurrentControlSet\Enum\<enumerator>\<device>\0000 in the
// Ports class, its "Device Parameters" holding PortName and LatencyTimer.
// Wine's SetupAPI lists such entries as a Windows machine lists its
// adapters; its own mapped ports (COM1 to a pty, run-wine-tests.sh) it keeps
// only in HARDWARE\DEVICEMAP\SERIALCOMM. Writing HKLM takes an
// administrator on Windows: the tests skip without one.
#include "DoctorCommand.h"
#include "PortFacts.h"
#include "PortList.h"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

const wchar_t* const kEnum = L"SYSTEM\\CurrentControlSet\\Enum\\";
const wchar_t* const kPortsClass = L"{4d36e978-e325-11ce-bfc1-08002be10318}";

struct Device {
    std::wstring instance;             // below Enum: "FTDIBUS\VID_0403+PID_6001+...\0000"
    std::wstring portName;             // "COM5"
    std::optional<DWORD> latencyTimer; // none: the device keeps no LatencyTimer
    std::wstring friendlyName;
    std::wstring manufacturer;
    std::wstring hardwareId;
};

bool SetString(HKEY key, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ)
{
    // A REG_MULTI_SZ of one string ends with two NULs.
    const std::wstring data = text + (type == REG_MULTI_SZ ? std::wstring(1, L'\0') : std::wstring());
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Devices of the Ports class written into the registry for one test, and
// taken out again after it.
class RegisteredPorts : public ::testing::Test {
protected:
    void SetUp() override { AddShop(); }

    void TearDown() override
    {
        // The instance, then its device key once no other instance is left in it.
        for (const std::wstring& instance : written) {
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kEnum + instance).c_str());
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, (kEnum + instance.substr(0, instance.rfind(L'\\'))).c_str());
        }
    }

    // Writes the device's entry; false (the test skips) when HKLM cannot be written.
    bool Add(const Device& device)
    {
        const std::wstring path = kEnum + device.instance;
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return false;
        written.push_back(device.instance);
        bool ok = SetString(key, L"ClassGUID", kPortsClass) && SetString(key, L"Class", L"Ports") &&
                  SetString(key, L"FriendlyName", device.friendlyName) && SetString(key, L"Mfg", device.manufacturer) &&
                  SetString(key, L"HardwareID", device.hardwareId, REG_MULTI_SZ);
        HKEY parameters = nullptr;
        ok = ok && RegCreateKeyExW(key, L"Device Parameters", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parameters,
                                   nullptr) == ERROR_SUCCESS;
        if (parameters) {
            ok = ok && SetString(parameters, L"PortName", device.portName);
            if (device.latencyTimer)
                ok = ok && RegSetValueExW(parameters, L"LatencyTimer", 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&*device.latencyTimer),
                                          sizeof(DWORD)) == ERROR_SUCCESS;
            RegCloseKey(parameters);
        }
        RegCloseKey(key);
        return ok;
    }

    // An FTDI adapter's port as its driver enters it, with the given timer.
    bool AddFtdi(const std::wstring& serial, const std::wstring& port, std::optional<DWORD> latencyTimer)
    {
        return Add({L"FTDIBUS\\VID_0403+PID_6001+" + serial + L"\\0000", port, latencyTimer,
                    L"USB Serial Port (" + port + L")", L"FTDI", L"FTDIBUS\\COMPORT&VID_0403&PID_6001"});
    }

    // The machine of a shop: two FTDI adapters at the default timer and at
    // 1 ms, one at COM15 (after COM5 in number, before it as text), and a CDC
    // modem's port, which has no latency timer.
    void AddShop()
    {
        if (!AddFtdi(L"RTEST05A", L"COM5", 16))
            GTEST_SKIP() << "HKEY_LOCAL_MACHINE cannot be written here (no administrator)";
        ASSERT_TRUE(AddFtdi(L"RTEST06A", L"COM6", 1));
        ASSERT_TRUE(AddFtdi(L"RTEST15A", L"COM15", 16));
        ASSERT_TRUE(Add({L"USB\\VID_1FC9&PID_0083\\RTEST07", L"COM7", std::nullopt, L"USB Serial Device (COM7)",
                         L"Microsoft", L"USB\\VID_1FC9&PID_0083&REV_0100"}));
    }

    std::vector<std::wstring> written; // the instances to delete, below Enum
};

const PortDescription* Find(const std::vector<PortDescription>& ports, const std::string& name)
{
    const auto it = std::find_if(ports.begin(), ports.end(), [&](const PortDescription& p) { return p.name == name; });
    return it == ports.end() ? nullptr : &*it;
}

TEST_F(RegisteredPorts, LatencyTimerIsReadFromThePortsDeviceParameters)
{
    struct Case {
        const char* port;
        bool known;
        int timerMs;
    };
    const Case cases[] = {
        {"COM5", true, 16},  {"com5", true, 16},  {"\\\\.\\COM5", true, 16},
        {"COM6", true, 1},   {"COM15", true, 16}, {"COM7", false, -1}, // the CDC modem's port keeps no timer
        {"COM1", false, -1},                                           // not COM15's: the whole name counts
        {"COM9", false, -1},                                           // no device has it
    };
    for (const Case& c : cases) {
        const AdapterLatency latency = ReadAdapterLatency(c.port);
        EXPECT_EQ(latency.known, c.known) << c.port;
        EXPECT_EQ(latency.timerMs, c.timerMs) << c.port;
    }
    EXPECT_EQ(ReadAdapterLatency("COM5").timerSource,
              "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+RTEST05A\\0000\\"
              "Device Parameters");
}

// What doctor says of each port: the cost of a 16 ms timer and where to set
// it; nothing to do at 1 ms; no timer on a port that has none.
TEST_F(RegisteredPorts, DoctorWarnsOfASlowTimerAndSaysWhereToSetIt)
{
    const PortCheck slow = LatencyCheck(ReadAdapterLatency("COM5"));
    EXPECT_TRUE(slow.ok);
    EXPECT_TRUE(slow.warning);
    EXPECT_EQ(slow.text, "latency timer 16 ms: about 16 ms more for each record of an upgrade (the adapter holds "
                         "the echo and the radio's answers until the line has been quiet that long)");
    EXPECT_EQ(slow.fix, "in Device Manager, open COM5's Properties, Port Settings, Advanced, and set \"Latency Timer "
                        "(msec)\" to 1 (as an administrator)");

    const PortCheck quick = LatencyCheck(ReadAdapterLatency("COM6"));
    EXPECT_TRUE(quick.ok);
    EXPECT_FALSE(quick.warning);
    EXPECT_EQ(quick.text, "latency timer 1 ms");
    EXPECT_EQ(quick.fix, "");

    const PortCheck none = LatencyCheck(ReadAdapterLatency("COM7"));
    EXPECT_TRUE(none.ok);
    EXPECT_FALSE(none.warning);
    EXPECT_EQ(none.text, "no latency timer (not a USB serial adapter that has one)");
}

// SetupAPI's ports with their friendly names and USB ids, in the order of
// their numbers, and the port wine maps for the test run (run-wine-tests.sh:
// COM1 in SERIALCOMM only) beside them, by its name alone.
TEST_F(RegisteredPorts, ListingHasSetupApisPortsAndTheRegistrysOthers)
{
    const std::vector<PortDescription> ports = ListSerialPorts();
    std::vector<std::string> names;
    for (const PortDescription& port : ports)
        names.push_back(port.name);

    const PortDescription* ftdi = Find(ports, "COM5");
    ASSERT_NE(ftdi, nullptr) << ::testing::PrintToString(names);
    EXPECT_EQ(ftdi->friendlyName, "USB Serial Port (COM5)");
    EXPECT_EQ(ftdi->manufacturer, "FTDI");
    EXPECT_EQ(ftdi->vendorId, "0403");
    EXPECT_EQ(ftdi->productId, "6001");
    const PortDescription* modem = Find(ports, "COM7");
    ASSERT_NE(modem, nullptr) << ::testing::PrintToString(names);
    EXPECT_EQ(modem->vendorId, "1fc9");
    EXPECT_EQ(modem->productId, "0083");
    EXPECT_EQ(DescribePort("COM7").Summary(), "USB Serial Device (COM7)");

    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(at("COM5"), at("COM6"));
    EXPECT_LT(at("COM7"), at("COM15"));
    EXPECT_NE(Find(ports, "COM15"), nullptr);

    const char* mapped = std::getenv("RADIO_TEST_COM");
    if (mapped == nullptr)
        return; // no port mapped by the run
    const PortDescription* line = Find(ports, mapped);
    ASSERT_NE(line, nullptr) << mapped << " missing from " << ::testing::PrintToString(names);
    EXPECT_EQ(line->friendlyName, "");
    EXPECT_LT(at(mapped), at("COM5"));
}

// Without entries of its own, wine's SetupAPI has no device in the Ports
// class: the ports it maps come from SERIALCOMM, without a description.
TEST(WinePorts, MappedPortIsListedByNameFromTheRegistry)
{
    const char* mapped = std::getenv("RADIO_TEST_COM");
    if (mapped == nullptr)
        GTEST_SKIP() << "RADIO_TEST_COM is not set";
    const std::vector<PortDescription> ports = ListSerialPorts();
    const PortDescription* line = Find(ports, mapped);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Summary(), "");
    EXPECT_FALSE(ReadAdapterLatency(mapped).known);
}

} // namespace
