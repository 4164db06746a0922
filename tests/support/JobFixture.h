#pragma once
// A job against the simulated radio on COM1, in virtual time, with recorded
// boxes and progress and a temporary folder for files.
#include "CodeplugUpdate.h"
#include "JobContext.h"
#include "LoaderImage.h"
#include "RadioModel.h"
#include "SRecordTestSupport.h"
#include "SimBench.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

class JobFixture : public SimBench {
public:
    JobFixture(Program program, const RadioConfig& config)
        : SimBench(program), radio(line, config), progress(&clock), job{ports, link, messages, progress, "COM1"},
          scratch("jobtest-"), folder(scratch.root())
    {}

    std::string WriteFile(const std::string& name, const std::string& content) const
    {
        const auto path = folder / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    std::vector<unsigned> Boxes() const { return sink.Ids(); }
    bool LinkDetached() const { return link.GetPort() == nullptr; }

    SimRadio radio;
    RecordingProgress progress;
    CRadioLink link;
    JobContext job;
    TempFolder scratch;
    std::filesystem::path folder; // a fresh one for each fixture, removed with it
};

// An S1 record of data at address, with its line end.
inline std::string S1(uint16_t address, const std::vector<uint8_t>& data)
{
    return srtest::encode(1, address, data) + "\n";
}

// A radio waiting in bootstrap mode for a loader of loaderLength bytes, which
// then runs at the rate it carries (LoaderImage(19200, loaderLength) runs at
// 19200 Bd). Started in loader mode (mode=loader), it runs at 19200 Bd.
inline RadioConfig BootstrapRadio(size_t loaderLength = 13)
{
    RadioConfig config;
    config.mode = PowerOnMode::Bootstrap;
    config.flashBaud = 19200;
    config.loaderLength = loaderLength;
    return config;
}

// The codeplug update's options writing the hardware area, the application
// area, both or neither.
inline CodeplugOptions Areas(bool hardware, bool application)
{
    CodeplugOptions options;
    options.writeHardware = hardware;
    options.writeApplication = application;
    return options;
}

inline std::vector<uint8_t> Pattern(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}
