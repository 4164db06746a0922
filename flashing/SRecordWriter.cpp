/*
 * Builds S-record text in memory and writes it to disk. FormatSRecords emits a header record, one
 * data record per kSRecordWriterLineBytes chunk, a count record and an end record, each through
 * AppendRecord, which works out the length byte and checksum. WriteSRecordFile formats first,
 * takes an empty result as an image past 24-bit addresses, and hands the text to WriteFileSafely.
 */
#include "SRecordWriter.h"

#include "SafeWrite.h"
#include "Utf8Path.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr size_t kMaxHeader = 60;

// One record: type digit, address of addressBytes bytes, data, checksum.
void AppendRecord(std::string& text, char type, uint32_t address, size_t addressBytes, const uint8_t* data,
                  size_t count)
{
    // The length byte counts address, data and checksum bytes: an S1 record with 32 data bytes has
    // 2 + 32 + 1 = 35, written as 23.
    const size_t length = addressBytes + count + 1;
    unsigned sum = static_cast<unsigned>(length);
    char hex[3];
    text += 'S';
    text += type;
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(length));
    text += hex;
    // Counts i down from addressBytes - 1 to 0, so the most significant address byte comes first;
    // testing i-- > 0 stops at zero without the unsigned counter wrapping.
    for (size_t i = addressBytes; i-- > 0;) {
        const unsigned byte = (address >> (8 * i)) & 0xFF;
        sum += byte;
        std::snprintf(hex, sizeof hex, "%02X", byte);
        text += hex;
    }
    for (size_t i = 0; i < count; ++i) {
        sum += data[i];
        std::snprintf(hex, sizeof hex, "%02X", data[i]);
        text += hex;
    }
    // The checksum is the ones' complement of the low byte of the summed length, address and data
    // bytes: a sum of 0x123 gives 0xFF - 0x23 = 0xDC.
    std::snprintf(hex, sizeof hex, "%02X", 0xFF - (sum & 0xFF));
    text += hex;
    text += '\n';
}
} // namespace

std::string FormatSRecords(const uint8_t* image, size_t count, uint32_t start, const std::string& header)
{
    // Summed in 64 bits so start + count cannot wrap; end is one past the last byte, so an image
    // ending exactly at 0xFFFFFF still fits.
    const uint64_t end = uint64_t(start) + count;
    if (end > 0x1000000)
        return {};
    // Decided once for the whole file: start 0xFFF0 with 16 bytes gives end 0x10000, which still
    // uses S1 and S9.
    const bool wide = end > 0x10000;
    std::string text;
    const std::string title = header.substr(0, kMaxHeader);
    AppendRecord(text, '0', 0, 2, reinterpret_cast<const uint8_t*>(title.data()), title.size());
    size_t records = 0;
    // records counts only data records, the number the count record reports; an empty image gives
    // just the header, an S5 of 0 and the end record.
    for (size_t at = 0; at < count; at += kSRecordWriterLineBytes, ++records) {
        const size_t n = std::min(kSRecordWriterLineBytes, count - at);
        AppendRecord(text, wide ? '2' : '1', static_cast<uint32_t>(start + at), wide ? 3 : 2, image + at, n);
    }
    // The count goes in the address field: 16 bits in S5 and 24 bits in S6.
    if (records <= 0xFFFF)
        AppendRecord(text, '5', static_cast<uint32_t>(records), 2, nullptr, 0);
    else
        AppendRecord(text, '6', static_cast<uint32_t>(records), 3, nullptr, 0);
    AppendRecord(text, wide ? '8' : '9', 0, wide ? 3 : 2, nullptr, 0);
    return text;
}

bool WriteSRecordFile(const std::filesystem::path& path, const uint8_t* image, size_t count, uint32_t start,
                      const std::string& header, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    const std::string text = FormatSRecords(image, count, start, header);
    if (text.empty())
        return fail("the image does not fit 24-bit addresses");
    if (const std::error_code failed = WriteFileSafely(path, text))
        return fail("cannot write " + Utf8FromPath(path) + ": " + failed.message());
    return true;
}
