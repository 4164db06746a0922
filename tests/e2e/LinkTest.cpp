// The radio commands of the link over the platform's serial driver, in
// real time, against radiosim with its default settings.
//
// RADIO_SIM_PORT names a port whose far end is a radiosim the caller started
// (the Windows build under wine: COM1, see tests/wine/e2e-windows.sh); its
// tests then share that radio, so each one keeps to EEPROM addresses of its
// own. Without it, on Linux every test starts its own radiosim and also
// looks at the EEPROM the server leaves behind; elsewhere the tests skip.
#include "Clock.h"
#include "OwnRadio.h"
#include "RadioConfig.h"
#include "RadioLink.h"
#include "SerialPort.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const RadioConfig kDefaults;

class RadioLinkEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* shared = std::getenv("RADIO_SIM_PORT");
        std::string name = shared != nullptr ? shared : "";
        if (name.empty()) {
            server = StartOwnRadio();
            if (!server)
                GTEST_SKIP() << "RADIO_SIM_PORT is not set";
            name = server->Path();
            ASSERT_FALSE(name.empty()) << "radiosim did not start";
        }
        ASSERT_TRUE(port.Open(name, 9600)) << name << ": " << port.LastError();
        link.SetEnvironment(&messages, &SystemClock());
        link.SetPort(&port);
    }

    void TearDown() override
    {
        link.SetPort(nullptr);
        port.Close();
    }

    // True when the test started its radio, which StopAndDump can then stop
    // and return the EEPROM of.
    bool HaveOwnRadio() const { return server != nullptr; }
    Bytes StopAndDump()
    {
        port.Close();
        return server ? server->StopAndDump() : Bytes{};
    }

    RecordingSink sink;
    CMessages messages{Program::Plugsmith, sink};
    CRadioLink link;
    CSerialPort port{PlatformPorts()};
    std::unique_ptr<OwnRadio> server;
};

TEST_F(RadioLinkEndToEnd, ReadInfoItemDeliversEveryItemOfTheRadio)
{
    for (const auto& [item, value] : kDefaults.items) {
        uint8_t buffer[kInfoValueMax + 1] = {};
        unsigned length = 0;
        ASSERT_TRUE(link.ReadInfoItem(buffer, item, length, false)) << "item " << int(item);
        EXPECT_EQ(Bytes(buffer, buffer + length), value) << "item " << int(item);
        EXPECT_EQ(buffer[length], 0) << "the value is followed by a zero byte";
    }
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(RadioLinkEndToEnd, ReadInfoItemOfAnItemTheRadioLacksIsNotSupported)
{
    uint8_t buffer[kInfoValueMax + 1] = {};
    unsigned length = 0;
    ASSERT_EQ(kDefaults.items.count(99), 0u);
    EXPECT_FALSE(link.ReadInfoItem(buffer, 99, length, false));
    EXPECT_EQ(link.Status(), LINK_NOT_SUPPORTED);
    EXPECT_EQ(sink.Ids(), std::vector<unsigned>{MessageId::NotSupported});
}

TEST_F(RadioLinkEndToEnd, ReadMemoryReadsUpToTheEndOfTheEepromAndNoFurther)
{
    const uint32_t last = static_cast<uint32_t>(kDefaults.eepromSize - kMaxReadData);
    Bytes buffer(kMaxReadData, 0x00);
    ASSERT_TRUE(link.ReadMemory(last, kMaxReadData, buffer.data(), true));
    EXPECT_EQ(buffer, Bytes(kMaxReadData, kDefaults.eepromFill));
    EXPECT_TRUE(sink.boxes.empty());

    EXPECT_FALSE(link.ReadMemory(last + 1, kMaxReadData, buffer.data(), true));
    EXPECT_EQ(sink.Ids(), std::vector<unsigned>{MessageId::NakReceived}) << "the radio refuses a range past its end";
}

TEST_F(RadioLinkEndToEnd, WriteMemoryStoresTheBytesWhereReadMemoryFindsThem)
{
    constexpr uint32_t kAt = 5000;
    Bytes data(kMaxWriteData);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(0x30 + i);
    ASSERT_TRUE(link.WriteMemory(kAt, kMaxWriteData, data.data(), true));

    // One byte either side, then the written bytes in two reads.
    Bytes before(1), head(kMaxReadData), tail(kMaxWriteData - kMaxReadData + 1);
    ASSERT_TRUE(link.ReadMemory(kAt - 1, 1, before.data(), true));
    ASSERT_TRUE(link.ReadMemory(kAt, kMaxReadData, head.data(), true));
    ASSERT_TRUE(link.ReadMemory(kAt + kMaxReadData, static_cast<unsigned>(tail.size()), tail.data(), true));
    EXPECT_EQ(before, Bytes{kDefaults.eepromFill});
    EXPECT_EQ(head, Bytes(data.begin(), data.begin() + kMaxReadData));
    EXPECT_EQ(Bytes(tail.begin(), tail.end() - 1), Bytes(data.begin() + kMaxReadData, data.end()));
    EXPECT_EQ(tail.back(), kDefaults.eepromFill);
    EXPECT_TRUE(sink.boxes.empty());

    if (!HaveOwnRadio())
        return;
    Bytes expected(kDefaults.eepromSize, kDefaults.eepromFill);
    std::copy(data.begin(), data.end(), expected.begin() + kAt);
    EXPECT_EQ(StopAndDump(), expected) << "the EEPROM holds the written bytes and nothing else changed";
}

TEST_F(RadioLinkEndToEnd, WriteMemoryPastTheEndIsRefusedAndChangesNothing)
{
    const uint32_t at = static_cast<uint32_t>(kDefaults.eepromSize - 10);
    const Bytes data(20, 0x11);
    EXPECT_FALSE(link.WriteMemory(at, static_cast<unsigned>(data.size()), data.data(), true));
    EXPECT_EQ(sink.Ids(), std::vector<unsigned>{MessageId::NakReceived});

    Bytes end(10);
    ASSERT_TRUE(link.ReadMemory(at, 10, end.data(), true));
    EXPECT_EQ(end, Bytes(10, kDefaults.eepromFill));
    if (HaveOwnRadio()) {
        EXPECT_EQ(StopAndDump(), Bytes(kDefaults.eepromSize, kDefaults.eepromFill));
    }
}

} // namespace
