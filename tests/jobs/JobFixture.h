#pragma once
// A job against the simulated radio on COM1, in virtual time, with recorded
// boxes and progress and a temporary folder for files.
#include "Clock.h"
#include "JobContext.h"
#include "RadioModel.h"
#include "SimLine.h"
#include "SimPorts.h"
#include "SRecordTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

class JobFixture {
public:
    JobFixture(Program program, const RadioConfig& config)
        : line(clock), radio(line, config), ports(clock), messages(program, sink), progress(&clock),
          job{ports, messages, progress, "COM1"}, scratch("jobtest-"), folder(scratch.root())
    {
        ports.AddPort("COM1", line);
    }

    std::string WriteFile(const std::string& name, const std::string& content) const
    {
        const auto path = folder / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    std::vector<unsigned> Boxes() const { return sink.Ids(); }
    bool LinkDetached() const { return theRadioLink.GetPort() == nullptr; }

    VirtualClock clock;
    SimLine line;
    SimRadio radio;
    SimPortProvider ports;
    RecordingSink sink;
    CMessages messages;
    RecordingProgress progress;
    JobContext job;
    srtest::TempDir scratch;
    std::filesystem::path folder; // a fresh one for each fixture, removed with it
};

// An S1 record of data at address (checksum computed).
inline std::string S1(uint16_t address, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(data.size() + 3), static_cast<uint8_t>(address >> 8),
                                  static_cast<uint8_t>(address)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    bytes.push_back(static_cast<uint8_t>(0xFF - (sum & 0xFF)));
    std::string line = "S1";
    char hex[3];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    return line + "\n";
}

inline std::vector<uint8_t> Pattern(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// A codeplug file holding image in S1 records of 30 bytes, in ascending order.
inline std::string CodeplugText(const std::vector<uint8_t>& image)
{
    std::string text;
    for (size_t at = 0; at < image.size(); at += 30) {
        const size_t n = std::min<size_t>(30, image.size() - at);
        text += S1(static_cast<uint16_t>(at), std::vector<uint8_t>(image.begin() + static_cast<long>(at),
                                                                    image.begin() + static_cast<long>(at + n)));
    }
    return text + "S9030000FC\n";
}
