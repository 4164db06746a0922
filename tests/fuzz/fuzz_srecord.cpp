// libFuzzer target of the S-record reader. Each input is written to a file
// and read in memory mode and in stream mode; both must agree record for
// record (a line that does not begin with "S" ends the data in memory and is
// an error in the stream) and with the whole-file checks. The input is also repeated past the
// stream's chunk size so that refills are exercised.
#include "SRecord.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The file every input is written to; removed when the process exits.
struct ScratchFile {
    fs::path path = fs::temp_directory_path() / ("fuzz_srecord_" + std::to_string(::getpid()) + ".0");
    ~ScratchFile()
    {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
};

const fs::path& scratchFile()
{
    static const ScratchFile file;
    return file.path;
}

void require(bool condition)
{
    if (!condition)
        std::abort();
}

struct Outcome {
    std::vector<std::vector<std::uint8_t>> records;
    std::vector<std::uint32_t> addresses;
    SRecordStatus last = SRecordStatus::Ok;
    std::string error;
    bool operator==(const Outcome&) const = default;
};

Outcome readThrough(SRecordFile& file)
{
    Outcome outcome;
    std::vector<std::uint8_t> buffer(kSRecordMaxData);
    SRecord record;
    record.data = buffer.data();
    for (;;) {
        const SRecordStatus status = file.ReadRecord(record);
        if (status != SRecordStatus::Ok) {
            require(record.length == 0 && record.data[0] == 0 && record.address == 0 && record.type == 0);
            // The end and an error repeat until a rewind.
            require(file.ReadRecord(record) == status);
            outcome.last = status;
            outcome.error = status == SRecordStatus::FormatError ? file.LastError() : "";
            return outcome;
        }
        require(record.length <= kSRecordMaxData && record.type >= 1 && record.type <= 3);
        outcome.records.emplace_back(buffer.begin(), buffer.begin() + record.length);
        outcome.addresses.push_back(record.address);
    }
}

Outcome exercise(std::uint32_t capacity, bool expectMemory)
{
    SRecordFile file(capacity);
    require(file.Open(scratchFile()));
    require(file.InMemory() == expectMemory);

    std::uint32_t counted = 0;
    const bool valid = file.Validate(counted);
    require(file.CountRecords() == counted);
    const Outcome outcome = readThrough(file);
    require(outcome.records.size() == counted);
    require(valid == (outcome.last == SRecordStatus::End));

    // DecodeAll into an exact-size heap buffer: any write beyond it is an
    // address sanitizer finding. A capacity of half the data must fail.
    std::size_t total = 0;
    for (const auto& r : outcome.records)
        total += r.size();
    for (const std::size_t size : {total, total / 2}) {
        require(file.Rewind());
        std::vector<std::uint8_t> image(size);
        SRecordImage decoded{image.data(), 0};
        const bool ok = file.DecodeAll(decoded, static_cast<std::uint32_t>(size));
        require(decoded.length <= size);
        if (size == total)
            require(ok == valid && (!ok || decoded.length == total));
        else if (total > 0)
            require(!ok);
    }
    return outcome;
}

void writeFile(const std::uint8_t* data, std::size_t size, std::size_t copies)
{
    std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
    for (std::size_t i = 0; i < copies; ++i)
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    require(static_cast<bool>(out));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    writeFile(data, size, 1);
    // A memory buffer of exactly the file size lets the sanitizer see over-reads.
    const Outcome memory = exercise(size == 0 ? 1u : static_cast<std::uint32_t>(size), true);
    const Outcome stream = exercise(0, false);
    // Both read the same records. Where the stream stops at a line that does
    // not begin with "S", the memory copy ends its data there instead.
    if (stream.last == SRecordStatus::FormatError && stream.error.find("does not begin with 'S'") != std::string::npos)
        require(memory.last == SRecordStatus::End && memory.records == stream.records &&
                memory.addresses == stream.addresses);
    else
        require(memory == stream);

    if (size > 0 && size < 4096) {
        writeFile(data, size, (66 * 1024) / size + 1);
        exercise(0, false);
    }
    return 0;
}
