/*
 * Checks that ParseRadioConfig turns settings text into a RadioConfig. Keys set fields, identity
 * items and the fault script. A bad setting fails the whole parse with an error and leaves the
 * config as it was. The default identity items must have their fixed sizes and padding.
 */
#include "RadioConfig.h"

#include <gtest/gtest.h>

#include <algorithm>

using Bytes = std::vector<uint8_t>;

TEST(RadioConfig, ParsesTheTextForm)
{
    RadioConfig c;
    std::string error;
    // Settings are split at semicolons and line ends, and a # runs to the end of its line even
    // past a semicolon. Blanks around keys and values are dropped, as the padded item1 line shows.
    ASSERT_TRUE(ParseRadioConfig(c,
                                 "mode=bootstrap; flashbaud=115200; loader=0x1A0\n"
                                 "# a comment; with a semicolon\n"
                                 "  item1 = SN12345678  \n"
                                 "esn=hex:8A 51 23 45 00;region=3;eeprom=8192;eepromfill=0\n"
                                 "unsupported=3, 10;refuse=0;pacing=off\n"
                                 "fault=3:nak;fault=5:silenceafterack;fault=0:wrongsync:1:2 # tail\n"
                                 "fault=0:wrongp\n"
                                 "restart=250; limits=off; pad=blank; model=XR-9\n",
                                 &error))
        << error;
    EXPECT_EQ(c.mode, PowerOnMode::Bootstrap);
    EXPECT_EQ(c.flashBaud, 115200u);
    EXPECT_EQ(c.loaderLength, 0x1A0u);
    EXPECT_EQ(c.items[1], Bytes({'S', 'N', '1', '2', '3', '4', '5', '6', '7', '8'}));
    EXPECT_EQ(c.items[2], (Bytes{0x8A, 0x51, 0x23, 0x45, 0x00}));
    // region=3 is stored as the one-byte item 16, and the esn hex text as the five bytes of item
    // 2.
    EXPECT_EQ(c.items[16], Bytes{3});
    EXPECT_EQ(c.eepromSize, 8192u);
    EXPECT_EQ(c.eepromFill, 0);
    EXPECT_EQ(c.unsupportedItems, (std::set<uint8_t>{3, 10}));
    EXPECT_EQ(c.refusedSelectors, std::set<uint8_t>{0});
    EXPECT_FALSE(c.pacing);
    // Checked first so the indexing below cannot run past the vector.
    ASSERT_EQ(c.faults.size(), 4u);
    EXPECT_EQ(c.faults[0].exchange, 3u);
    EXPECT_EQ(c.faults[0].kind, FaultKind::Nak);
    EXPECT_EQ(c.faults[0].reply, 0);
    EXPECT_EQ(c.faults[1].kind, FaultKind::Silence);
    // silenceafterack becomes Silence with reply 2, while plain nak leaves reply at 0; the fourth
    // field of the wrongsync fault becomes its count.
    EXPECT_EQ(c.faults[1].reply, 2);
    EXPECT_EQ(c.faults[2].kind, FaultKind::WrongSyncAnswer);
    EXPECT_EQ(c.faults[2].count, 2u);
    EXPECT_EQ(c.faults[3].kind, FaultKind::WrongP);
    EXPECT_EQ(c.restartMs, 250u);
    EXPECT_FALSE(c.requestLimits);
    // pad=blank fills the model field to 16 bytes with spaces: 4 text bytes plus 12 blanks.
    EXPECT_EQ(c.padByte, ' ');
    EXPECT_EQ(c.items[0], Bytes({'X', 'R', '-', '9', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}));
}

TEST(RadioConfig, RejectsBadSettingsAndKeepsTheConfig)
{
    // Each string fails on its own, for example an unknown key, a unit suffix, 256 past one byte,
    // an odd or non-hex digit, an unknown mode, a fault without a kind, or a non-numeric exchange.
    const char* bad[] = {
        "colour=blue",     "eeprom=12k",       "region=256",
        "esn=hex:8A5",     "esn=hex:zz",       "mode=sleep",
        "fault=3",         "fault=x:nak",      "fault=1:nak:3",
        "fault=1:nak:1:0", "fault=1:fire",     "baud=0",
        "justtext",        "unsupported=1,,x", "pad=space",
        "limits=maybe",    "restart=-1",       "serial=SN000123456" /* 11 bytes in a 10-byte field */,
        "poweron=open:0",  "poweron=open",     "poweron=later",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        RadioConfig c;
        std::string error;
        EXPECT_FALSE(ParseRadioConfig(c, text, &error));
        EXPECT_FALSE(error.empty());
        // A failed parse writes nothing: items, faults and EEPROM size still hold the values of a
        // freshly built RadioConfig.
        EXPECT_EQ(c.items, RadioConfig::DefaultItems());
        EXPECT_TRUE(c.faults.empty());
        EXPECT_EQ(c.eepromSize, 20000u);
    }
}

TEST(RadioConfig, PowerOnMoment)
{
    EXPECT_EQ(RadioConfig{}.powerOnAtOpen, 0u) << "switched on as the simulation starts";
    const std::pair<const char*, size_t> cases[] = {
        {"poweron=start", 0},
        {"poweron=open:3", 3},
        {"poweron=OFF", RadioConfig::kPowerOnByHand},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        RadioConfig c;
        // Set to a value no case expects, so a result of 0 proves poweron=start wrote it rather
        // than leaving it alone; OFF also shows that the value's letter case is ignored.
        c.powerOnAtOpen = 7;
        ASSERT_TRUE(ParseRadioConfig(c, text));
        EXPECT_EQ(c.powerOnAtOpen, expected);
    }
}

TEST(RadioConfig, DefaultIdentityCoversTheItemsTheProgramsRead)
{
    const auto items = RadioConfig::DefaultItems();
    for (int item : {0, 1, 2, 3, 4, 10, 11, 12, 14, 16})
        EXPECT_TRUE(items.count(static_cast<uint8_t>(item))) << item;
    // Each text fills its field, the rest NUL; the text itself has none.
    for (const TextField& field : kTextFields) {
        SCOPED_TRACE(int(field.item));
        const Bytes& value = items.at(field.item);
        ASSERT_EQ(value.size(), field.length);
        // The first NUL ends the text. A text that fills its whole field has no NUL, which leaves
        // an empty tail that all_of accepts.
        const auto text = std::find(value.begin(), value.end(), 0);
        // At least one text byte must come before the padding.
        EXPECT_NE(text, value.begin());
        EXPECT_TRUE(std::all_of(text, value.end(), [](uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(items.at(1).size(), 10u);
    EXPECT_EQ(items.at(2).size(), 5u);
    EXPECT_EQ(items.at(16).size(), 1u);
}
