// Files made by standard tools from a known binary read back as that binary,
// at the addresses the tool was told. A tool that is not installed skips its
// test; CI installs both. And the writer's files read by such a tool.
#include "SRecord.h"
#include "SRecordTestSupport.h"
#include "SRecordWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

using namespace srtest;

namespace {

// The tool's full path when it is on PATH, else empty.
fs::path findTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return {};
    const char separator = fs::path::preferred_separator == '\\' ? ';' : ':';
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, separator)) {
        if (dir.empty())
            continue;
        for (const std::string& file : {name, name + ".exe"}) {
            std::error_code ec;
            if (fs::is_regular_file(fs::path(dir) / file, ec))
                return fs::path(dir) / file;
        }
    }
    return {};
}

std::vector<std::uint8_t> knownBinary(std::size_t size)
{
    std::mt19937 random(static_cast<unsigned>(size));
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

struct ToolCase {
    std::string inputArgs;  // after the input file
    std::string outputArgs; // after the output file
    std::size_t size;
    std::uint32_t base; // address of the binary's first byte
    int type;           // the data record type the tool must choose; 0: the
                        // smallest that holds each record's address
};

// Converts a known binary with the tool and reads the result in both modes.
void checkTool(const fs::path& tool, const ToolCase& c, bool srecCat)
{
    SCOPED_TRACE(c.inputArgs + " " + c.outputArgs + " size " + std::to_string(c.size));
    TempFolder dir;
    const std::vector<std::uint8_t> binary = knownBinary(c.size);
    const fs::path in = dir.write("in.bin", std::string(binary.begin(), binary.end()));
    const fs::path out = dir.path("out.srec");
    const std::string command = srecCat ? "\"" + tool.string() + "\" \"" + in.string() + "\" -binary " + c.inputArgs +
                                              " -o \"" + out.string() + "\" " + c.outputArgs
                                        : "\"" + tool.string() + "\" -I binary -O srec " + c.inputArgs + " \"" +
                                              in.string() + "\" \"" + out.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    for (const std::uint32_t capacity : {0u, 1u << 22}) {
        SCOPED_TRACE(capacity == 0 ? "stream" : "memory");
        SRecordFile file(capacity);
        ASSERT_TRUE(file.Open(out));
        ASSERT_EQ(file.InMemory(), capacity > 0);
        std::uint32_t records = 0;
        ASSERT_TRUE(file.Validate(records)) << file.LastError();

        std::vector<std::uint8_t> data;
        std::uint32_t read = 0;
        for (Read r = readOne(file); r.status == SRecordStatus::Ok; r = readOne(file), ++read) {
            const int smallest = r.address <= 0xFFFF ? 1 : r.address <= 0xFFFFFF ? 2 : 3;
            ASSERT_EQ(r.type, c.type ? c.type : smallest);
            ASSERT_EQ(r.address, c.base + data.size()) << "record " << read;
            data.insert(data.end(), r.data.begin(), r.data.end());
        }
        EXPECT_EQ(read, records);
        EXPECT_EQ(data, binary);

        ASSERT_TRUE(file.Rewind());
        std::vector<std::uint8_t> image(binary.size() + 1);
        SRecordImage decoded{image.data(), 0};
        ASSERT_TRUE(file.DecodeAll(decoded, static_cast<std::uint32_t>(image.size())));
        image.resize(decoded.length);
        EXPECT_EQ(image, binary);
    }
}

TEST(StandardToolFiles, Objcopy)
{
    const fs::path tool = findTool("objcopy");
    if (tool.empty())
        GTEST_SKIP() << "objcopy is not installed";
    const ToolCase cases[] = {
        {"", "", 2000, 0, 1},
        {"--srec-len=64", "", 2000, 0, 1},
        {"--srec-forceS3", "", 2000, 0, 3},
        {"--srec-forceS3 --srec-len=8", "", 2000, 0, 3},
        {"--change-addresses 0x10000", "", 2000, 0x10000, 2},
        {"--adjust-vma 0x1000000", "", 2000, 0x1000000, 3},
        // Past 64 KiB the tool turns to S2; the file spans many stream chunks.
        {"", "", 300000, 0, 2},
    };
    for (const ToolCase& c : cases)
        checkTool(tool, c, false);
}

TEST(StandardToolFiles, SrecCat)
{
    const fs::path tool = findTool("srec_cat");
    if (tool.empty())
        GTEST_SKIP() << "srec_cat is not installed";
    // Its files carry an S0 header and an S5/S6 record count.
    const ToolCase cases[] = {
        {"", "", 2000, 0, 1},
        {"", "-output_block_size=16", 2000, 0, 1},
        {"-offset 0x10000", "", 2000, 0x10000, 2},
        {"-offset 0x1000000", "", 2000, 0x1000000, 3},
        {"", "", 300000, 0, 0},
    };
    for (const ToolCase& c : cases)
        checkTool(tool, c, true);
}

// Decodes a file the way a codeplug is read: data in file order.
std::vector<std::uint8_t> DecodeInFileOrder(const fs::path& path)
{
    std::vector<std::uint8_t> image(70000);
    SRecordFile reader(0);
    EXPECT_TRUE(reader.Open(path)) << reader.LastError();
    SRecordImage decoded{image.data(), 0};
    EXPECT_TRUE(reader.DecodeAll(decoded, static_cast<uint32_t>(image.size()))) << reader.LastError();
    image.resize(decoded.length);
    return image;
}

TEST(SRecordWriter, StandardToolReadsTheFile)
{
    const fs::path objcopy = findTool("objcopy");
    if (objcopy.empty())
        GTEST_SKIP() << "objcopy is not installed";
    TempFolder folder;
    for (size_t size : {1u, 700u, 20000u}) {
        const std::vector<std::uint8_t> image = knownBinary(size);
        const fs::path file = folder.root() / "image.0";
        const fs::path binary = folder.root() / "image.bin";
        ASSERT_TRUE(WriteSRecordFile(file, image.data(), image.size(), 0, "codeplug"));
        const std::string command =
            "\"" + objcopy.string() + "\" -I srec -O binary \"" + file.string() + "\" \"" + binary.string() + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string bytes = ReadText(binary);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), image) << size << " bytes";
        EXPECT_EQ(DecodeInFileOrder(file), image) << "and the codeplug reader";
    }
}

} // namespace
