#pragma once
// Fixtures of the S-record reader's tests: a record encoder written from the
// format (not from the reader) and a reader loop.
#include "SRecord.h"
#include "TempFolder.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace srtest {

namespace fs = std::filesystem;

// One record line, without a line end, with the right count and checksum:
// the checksum is the ones' complement of the low byte of the sum of the
// count, address and data bytes.
inline std::string encode(int type, std::uint32_t address, const std::vector<std::uint8_t>& data)
{
    const int addressSize = (type == 2 || type == 6 || type == 8) ? 3 : (type == 3 || type == 7) ? 4 : 2;
    std::vector<std::uint8_t> body;
    body.push_back(static_cast<std::uint8_t>(addressSize + data.size() + 1));
    for (int i = addressSize - 1; i >= 0; --i)
        body.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
    body.insert(body.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::uint8_t b : body)
        sum += b;
    body.push_back(static_cast<std::uint8_t>(~sum));
    static const char digits[] = "0123456789ABCDEF";
    std::string line = "S" + std::to_string(type);
    for (std::uint8_t b : body) {
        line += digits[b >> 4];
        line += digits[b & 15];
    }
    return line;
}

// A codeplug file of image: S1 records of 30 data bytes from address 0, in
// ascending order, then the S9 end record. Lines end in "\n".
inline std::string codeplugFile(const std::vector<std::uint8_t>& image)
{
    std::string text;
    for (std::size_t at = 0; at < image.size(); at += 30) {
        const std::size_t end = std::min(image.size(), at + 30);
        text += encode(1, static_cast<std::uint32_t>(at),
                       std::vector<std::uint8_t>(image.begin() + static_cast<long>(at),
                                                 image.begin() + static_cast<long>(end))) +
                "\n";
    }
    return text + encode(9, 0, {}) + "\n";
}

inline std::vector<std::uint8_t> bytesFrom(unsigned first, std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

struct Read {
    SRecordStatus status;
    int type;
    std::uint32_t address;
    std::uint32_t length;
    std::vector<std::uint8_t> data; // the end marker's first byte when not Ok
    bool operator==(const Read&) const = default;
};

// One ReadRecord call through a buffer of the callers' size.
inline Read readOne(SRecordFile& file)
{
    std::uint8_t buffer[500];
    buffer[0] = 0xAA;
    SRecord record;
    record.data = buffer;
    const SRecordStatus status = file.ReadRecord(record);
    return {status, record.type, record.address, record.length,
            std::vector<std::uint8_t>(buffer, buffer + (status == SRecordStatus::Ok ? record.length : 1))};
}

inline Read dataRecord(int type, std::uint32_t address, std::vector<std::uint8_t> data)
{
    const auto length = static_cast<std::uint32_t>(data.size());
    return {SRecordStatus::Ok, type, address, length, std::move(data)};
}

// What the reader yields at the end and after a format error.
inline Read endMarker(SRecordStatus status) { return {status, 0, 0, 0, {0}}; }

// Every record up to and including the first result that is not Ok.
inline std::vector<Read> readAll(SRecordFile& file)
{
    std::vector<Read> reads;
    do
        reads.push_back(readOne(file));
    while (reads.back().status == SRecordStatus::Ok);
    return reads;
}

} // namespace srtest
