// The S-record writer on a full disk: /dev/full stands in for it where the
// file is written through a temporary one.
#include "SRecordWriter.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(SRecordWriter, FullDiskLeavesTheOldFileAndSaysWhy)
{
    TempFolder folder;
    const fs::path file = folder.root() / "x.0";
    std::ofstream(file) << "old";
    fs::create_symlink("/dev/full", folder.root() / "x.0.partial"); // where the new text goes first
    std::mt19937 random(1);
    std::vector<uint8_t> image(64);
    for (auto& b : image)
        b = static_cast<uint8_t>(random());
    std::string error;
    EXPECT_FALSE(WriteSRecordFile(file, image.data(), image.size(), 0, "", &error));
    EXPECT_EQ(error,
              "cannot write " + file.string() + ": " + std::make_error_code(std::errc::no_space_on_device).message());
    EXPECT_EQ(ReadText(file), "old");
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder.root() / "x.0.partial"))) << "the partial file is removed";
}

} // namespace
