/*
 * Reads S-record text from a buffer that holds either the whole file (memory mode) or a fixed 64
 * KiB chunk that Fill refills (stream mode); Open picks the mode from the file's size. Next walks
 * the lines from text at position, decodes one record into the
 * bytes/byteCount/recordAddress/recordType fields, and calls Reject once it has found a line bad,
 * to work out a reason for the message. ReadRecord copies that record to the caller and keeps an
 * end or failure in state until Rewind. Validate and CountRecords read to the end and rewind, and
 * ContentSha256 reads the rest of a streamed file through the digest.
 */
#include "SRecord.h"

#include "Sha256.h"
#include "Utf8Path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// "S", type, two count digits and 255 bytes of two digits each.
constexpr std::size_t kLongestLine = 4 + 2 * 255;
// Enough to hold a whole record line and a CR LF behind it, so a line and
// its line end never straddle a refill.
constexpr std::size_t kLookahead = kLongestLine + 2;
// Large reads keep the system calls rare; the size is fixed so memory does
// not grow with the file.
constexpr std::size_t kChunkSize = 64 * 1024;

// Digit value 0-15, or 0xF0 for any other character, so a whole record's
// digits can be OR-ed together and tested once.
struct HexTable {
    std::uint8_t value[256];
    constexpr HexTable() : value{}
    {
        // The constructor is constexpr, so the table is built at compile time; value{} gives every
        // entry an initial value before the loops fill it.
        for (int c = 0; c < 256; ++c)
            value[c] = 0xF0;
        for (int c = 0; c < 10; ++c)
            value['0' + c] = static_cast<std::uint8_t>(c);
        for (int c = 0; c < 6; ++c) {
            value['A' + c] = static_cast<std::uint8_t>(10 + c);
            value['a' + c] = static_cast<std::uint8_t>(10 + c);
        }
    }
    std::uint8_t operator[](char c) const { return value[static_cast<unsigned char>(c)]; }
};
constexpr HexTable kHex;

// Address bytes of a record type, 0 for a type the format does not have.
constexpr std::size_t addressBytes(char type)
{
    // S4 and any other digit map to 0, which Next and Reject treat as an unknown type.
    switch (type) {
    case '0':
    case '1':
    case '5':
    case '9': return 2;
    case '2':
    case '6':
    case '8': return 3;
    case '3':
    case '7': return 4;
    default: return 0;
    }
}

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

std::string describeChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    // Space and control characters are shown as a byte code, e.g. a tab as "byte 0x09", so an
    // invisible character is still named.
    if (u >= 0x21 && u < 0x7F)
        return std::string("'") + c + "'";
    char hex[16];
    std::snprintf(hex, sizeof hex, "byte 0x%02X", u);
    return hex;
}

std::string hex2(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

} // namespace

SRecordFile::SRecordFile(std::uint32_t capacity) : capacity(capacity) {}

SRecordFile::~SRecordFile() = default;

bool OpenForReading(std::ifstream& stream, const fs::path& path, std::string& error)
{
    const std::string name = "'" + Utf8FromPath(path) + "'";
    std::error_code ec;
    // With the error_code overload a failed status yields a type other than not_found or
    // directory, so the open below reports the cause.
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) {
        error = "cannot open " + name + ": no such file";
        return false;
    }
    if (status.type() == fs::file_type::directory) {
        error = "cannot open " + name + ": is a directory";
        return false;
    }
    // errno is cleared so that a value left by an earlier call is not reported; when open fails
    // without setting errno, the message says "cannot be read".
    errno = 0;
    stream.open(path, std::ios::in | std::ios::binary);
    if (!stream.is_open()) {
        const int cause = errno;
        error = "cannot open " + name + ": ";
        error += (cause == EACCES || cause == EPERM) ? std::string("permission denied")
                 : cause != 0                        ? std::string(std::strerror(cause))
                                                     : std::string("cannot be read");
        return false;
    }
    return true;
}

bool SRecordFile::Open(const fs::path& path, Digest wanted)
{
    Close();
    error.clear();
    fileName = "'" + Utf8FromPath(path) + "'";

    // Unbuffered: every read below asks for a large block anyway.
    handle.rdbuf()->pubsetbuf(nullptr, 0);
    if (!OpenForReading(handle, path, error))
        return false;

    // A size that cannot be told (a pipe, a device) streams.
    std::uint64_t size = UINT64_MAX;
    // The end offset is the size. A failed seek sets failbit, which clear() below resets before
    // the seek back to the start.
    if (handle.seekg(0, std::ios::end)) {
        const std::streamoff end = handle.tellg();
        if (end >= 0)
            size = static_cast<std::uint64_t>(end);
    }
    handle.clear();
    handle.seekg(0);

    opened = true;
    // An unknown size stays UINT64_MAX and never fits. Example: capacity 8192 and a 5000-byte file
    // give a 8192-byte zeroed buffer with filled 5000.
    if (capacity > 0 && size <= capacity) {
        memory.assign(capacity, 0);
        handle.read(memory.data(), static_cast<std::streamsize>(size));
        const bool complete = static_cast<std::uint64_t>(handle.gcount()) == size;
        // In memory mode the stream is closed at once; Rewind and Fill never use it again.
        handle.close();
        if (!complete) {
            Close();
            error = "cannot read " + fileName;
            return false;
        }
        text = memory.data();
        filled = static_cast<std::size_t>(size);
        // atFileEnd makes Fill return at once, so the null chunk is never touched in memory mode.
        atFileEnd = true;
    } else {
        if (!chunk)
            chunk = std::make_unique<char[]>(kChunkSize);
        text = chunk.get();
        filled = 0;
        atFileEnd = false;
        // Only stream mode keeps a running digest; memory mode hashes the buffer when asked.
        if (wanted == Digest::Content)
            digest.emplace();
    }
    return true;
}

// Only a record error gets the file name in front; an open failure already quotes it.
std::string SRecordFile::ErrorDetail() const { return opened && !error.empty() ? fileName + ": " + error : error; }

void SRecordFile::Close()
{
    if (handle.is_open())
        handle.close();
    handle.clear();
    // Swapping with an empty vector releases the capacity; InMemory() depends on memory being
    // empty after this.
    std::vector<char>().swap(memory);
    chunk.reset();
    text = nullptr;
    position = filled = 0;
    atFileEnd = false;
    opened = false;
    state = State::Reading;
    linesDone = dataRecords = 0;
    digest.reset();
    firstRecord = true;
    header.clear();
}

bool SRecordFile::Rewind()
{
    if (!opened)
        return false;
    position = 0;
    linesDone = dataRecords = 0;
    state = State::Reading;
    firstRecord = true;
    // Memory mode needs no reread: the buffer still holds the whole file.
    if (!memory.empty())
        return true;
    filled = 0;
    atFileEnd = false;
    // The digest restarts because the file will be fed through it again from its first byte.
    if (digest)
        digest.emplace();
    // The stream's eof and fail bits must be cleared, or the seek fails after the file was read to
    // its end.
    handle.clear();
    if (!handle.seekg(0)) {
        Fail("the file cannot be read again from its start");
        return false;
    }
    return true;
}

// Makes at least `wanted` characters available from position, unless the
// file ends first. False on a read failure.
bool SRecordFile::Fill(std::size_t wanted)
{
    // Example: filled 65536, position 65300, wanted 516: the 236 unread characters move to the
    // front and up to 65300 new ones are read behind them.
    if (filled - position >= wanted || atFileEnd)
        return true;
    const std::size_t rest = filled - position;
    std::memmove(chunk.get(), chunk.get() + position, rest);
    position = 0;
    filled = rest;
    handle.read(chunk.get() + filled, static_cast<std::streamsize>(kChunkSize - filled));
    const auto got = static_cast<std::size_t>(handle.gcount());
    // Only the newly read bytes go into the digest, so the moved tail is not hashed twice.
    if (digest)
        digest->Update(chunk.get() + filled, got);
    filled += got;
    if (handle.bad())
        return false;
    // A short read sets both eof and fail, so eof is tested first; fail without eof is a read
    // error.
    if (handle.eof())
        atFileEnd = true;
    else if (handle.fail())
        return false;
    return true;
}

SRecordStatus SRecordFile::Fail(std::string message)
{
    error = std::move(message);
    // A Failed state makes ReadRecord return FormatError without reading again until Rewind.
    state = State::Failed;
    return SRecordStatus::FormatError;
}

// Decodes the next data record into bytes/byteCount/recordAddress/recordType,
// passing over line ends, blank lines and S0/S5/S6 records.
SRecordStatus SRecordFile::Next()
{
    for (;;) {
        // kLookahead keeps a whole longest line and its CR LF in view, so the length checks below
        // see the whole record unless the file ends.
        if (!Fill(kLookahead))
            return Fail("line " + std::to_string(linesDone + 1) + ": the file cannot be read");
        if (position == filled)
            return SRecordStatus::End;

        const char* line = text + position;
        const std::size_t available = filled - position;
        if (line[0] == '\n') {
            ++position;
            ++linesDone;
            continue;
        }
        if (line[0] == '\r') {
            // Fill() keeps a whole CR LF in view unless the file ends.
            position += (available > 1 && line[1] == '\n') ? 2 : 1;
            ++linesDone;
            continue;
        }

        // A file held in memory ends its data at the first line that does
        // not begin with "S": the Ctrl-Z an old editor left behind, a
        // comment. Nothing after it is read. A streamed file ends only at an
        // end record or at its end, so there such a line is a bad record.
        if (line[0] != 'S' && InMemory())
            return SRecordStatus::End;
        // A line shorter than four characters, or not starting with 'S', has no count field to
        // decode.
        if (available < 4 || line[0] != 'S')
            return Reject(line, available);
        const char type = line[1];
        const std::size_t addressSize = addressBytes(type);
        const std::uint8_t countHigh = kHex[line[2]], countLow = kHex[line[3]];
        if (addressSize == 0 || ((countHigh | countLow) & 0xF0) != 0)
            return Reject(line, available);
        const std::size_t count = static_cast<std::size_t>(countHigh << 4 | countLow);
        const std::size_t length = 4 + 2 * count;
        // Example: S1 with count 0x13 gives length 4 + 38 = 42 and 16 data bytes. The count must
        // cover the address and the checksum, and the record must end at a line end or at the
        // file's end.
        if (count < addressSize + 1 || available < length || (available > length && !isLineEnd(line[length])))
            return Reject(line, available);

        // Table-driven decode; bad digits are collected and tested once.
        const char* digit = line + 4;
        // The sum starts at the count byte; a good checksum brings the low byte of count + address
        // + data + checksum to 0xFF, e.g. count 03, address 0000 and checksum FC give 0x03 + 0xFC
        // = 0xFF.
        unsigned sum = static_cast<unsigned>(count);
        std::uint8_t badDigits = 0;
        std::uint32_t address = 0;
        for (std::size_t i = 0; i < addressSize; ++i, digit += 2) {
            const std::uint8_t high = kHex[digit[0]], low = kHex[digit[1]];
            badDigits |= high | low;
            const auto value = static_cast<std::uint8_t>(high << 4 | low);
            sum += value;
            address = address << 8 | value;
        }
        const std::size_t dataSize = count - addressSize - 1;
        // bytes has 256 entries; dataSize is at most 0xFF - 2 - 1 = 252.
        std::uint8_t* out = bytes.data();
        for (std::size_t i = 0; i < dataSize; ++i, digit += 2) {
            const std::uint8_t high = kHex[digit[0]], low = kHex[digit[1]];
            badDigits |= high | low;
            out[i] = static_cast<std::uint8_t>(high << 4 | low);
            sum += out[i];
        }
        const std::uint8_t checkHigh = kHex[digit[0]], checkLow = kHex[digit[1]];
        badDigits |= checkHigh | checkLow;
        sum += static_cast<unsigned>(checkHigh << 4 | checkLow);
        if ((badDigits & 0xF0) != 0 || (sum & 0xFF) != 0xFF)
            return Reject(line, available);

        position += length; // the line end is passed over on the next call
        // firstRecord is cleared by the first record of any type, so only an S0 on the first line
        // becomes the header.
        if (std::exchange(firstRecord, false) && type == '0')
            header.assign(reinterpret_cast<const char*>(out), dataSize);
        switch (type) {
        case '1':
        case '2':
        case '3':
            ++dataRecords;
            byteCount = static_cast<std::uint32_t>(dataSize);
            recordAddress = address;
            recordType = static_cast<std::uint8_t>(type - '0');
            return SRecordStatus::Ok;
        case '5':
        case '6': {
            // The count field holds the number of data records so far; a
            // mismatch means lines were lost or added.
            const std::uint32_t mask = type == '5' ? 0xFFFFu : 0xFFFFFFu;
            if (address != (dataRecords & mask))
                return Fail("line " + std::to_string(linesDone + 1) + ": S" + type + " record counts " +
                            std::to_string(address) + " data records, the file has " + std::to_string(dataRecords) +
                            " before it");
            continue;
        }
        case '7':
        case '8':
        // End is returned without reading further; ReadRecord keeps it in state.
        case '9': return SRecordStatus::End;
        default: // '0': the header carries no image data
            continue;
        }
    }
}

// Works out why the line at `line` is not a good record, in the order a
// reader of the file would check it, and fails with that reason.
SRecordStatus SRecordFile::Reject(const char* line, std::size_t available)
{
    const std::string where = "line " + std::to_string(linesDone + 1) + ": ";
    std::size_t size = 0;
    // The scan stops one past kLongestLine, so an overlong line is caught without measuring all of
    // it.
    while (size < available && size <= kLongestLine && !isLineEnd(line[size]))
        ++size;

    // The checks repeat Next's in reading order, each failing with its own message.
    if (line[0] != 'S')
        return Fail(where + "does not begin with 'S' but with " + describeChar(line[0]));
    if (size < 2)
        return Fail(where + "record type missing");
    if (addressBytes(line[1]) == 0)
        return Fail(where + "unknown record type S" +
                    (line[1] > ' ' && line[1] < 0x7F ? std::string(1, line[1]) : " (" + describeChar(line[1]) + ")"));
    if (size < 4)
        return Fail(where + "too short for a record (" + std::to_string(size) + " characters)");
    for (std::size_t i = 2; i < 4; ++i)
        if (kHex[line[i]] > 15)
            return Fail(where + "count is not hexadecimal (" + describeChar(line[i]) + ")");
    const std::size_t count = static_cast<std::size_t>(kHex[line[2]] << 4 | kHex[line[3]]);
    const std::size_t addressSize = addressBytes(line[1]);
    if (count < addressSize + 1)
        return Fail(where + "count " + hex2(static_cast<unsigned>(count)) + " is too small for an S" + line[1] +
                    " record");
    const std::size_t length = 4 + 2 * count;
    if (size > kLongestLine)
        return Fail(where + "longer than any record can be (" + std::to_string(kLongestLine) + " characters)");
    if (size != length)
        return Fail(where + std::to_string(size) + " characters, but count " + hex2(static_cast<unsigned>(count)) +
                    " needs " + std::to_string(length));
    for (std::size_t i = 4; i < length; ++i)
        if (kHex[line[i]] > 15)
            return Fail(where + "not a hexadecimal digit: " + describeChar(line[i]) + " at column " +
                        std::to_string(i + 1));
    unsigned sum = 0;
    // The sum covers the count, address and data bytes, leaving out the last two digits, which are
    // the stated checksum; ~sum & 0xFF is the checksum the content needs.
    for (std::size_t i = 2; i + 2 < length; i += 2)
        sum += static_cast<unsigned>(kHex[line[i]] << 4 | kHex[line[i + 1]]);
    const unsigned stated = static_cast<unsigned>(kHex[line[length - 2]] << 4 | kHex[line[length - 1]]);
    if (((sum + stated) & 0xFF) != 0xFF)
        return Fail(where + "checksum mismatch (record says " + hex2(stated) + ", content gives " + hex2(~sum & 0xFF) +
                    ")");
    return Fail(where + "malformed record");
}

SRecordStatus SRecordFile::ReadRecord(SRecord& record)
{
    SRecordStatus status;
    // An end or failure is repeated from state, not read again, until a Rewind.
    if (!opened)
        status = Fail("no file is open");
    else if (state == State::Ended)
        status = SRecordStatus::End;
    else if (state == State::Failed)
        status = SRecordStatus::FormatError;
    else
        status = Next();

    if (status == SRecordStatus::Ok) {
        // The caller's buffer must hold kSRecordMaxData bytes; byteCount never exceeds that.
        std::memcpy(record.data, bytes.data(), byteCount);
        record.length = byteCount;
        record.address = recordAddress;
        record.type = recordType;
        return status;
    }
    if (status == SRecordStatus::End)
        state = State::Ended;
    // The end marker is written only when the caller gave a buffer.
    if (record.data)
        record.data[0] = 0;
    record.length = 0;
    record.address = 0;
    record.type = 0;
    return status;
}

bool SRecordFile::Validate(std::uint32_t& records)
{
    records = 0;
    if (!opened) {
        Fail("no file is open");
        return false;
    }
    // Rewinding first makes the count start at the first record wherever the reader stood.
    if (!Rewind())
        return false;
    SRecordStatus status;
    while ((status = Next()) == SRecordStatus::Ok)
        ++records;
    // Rewind runs even after a bad record, clearing the Failed state while LastError() keeps the
    // reason.
    return Rewind() && status == SRecordStatus::End;
}

bool SRecordFile::Validate()
{
    std::uint32_t records = 0;
    return Validate(records);
}

std::uint32_t SRecordFile::CountRecords()
{
    if (!opened)
        return 0;
    std::uint32_t records = 0;
    // The result of Validate is not used: the count of good records before a bad one is returned
    // either way.
    Validate(records);
    return records;
}

bool SRecordFile::DecodeAll(SRecordImage& image, std::uint32_t imageCapacity)
{
    image.length = 0;
    SRecord record;
    std::array<std::uint8_t, 256> buffer;
    record.data = buffer.data();
    for (;;) {
        const SRecordStatus status = ReadRecord(record);
        if (status == SRecordStatus::End)
            return true;
        if (status == SRecordStatus::FormatError)
            return false;
        // Comparing with the remaining room avoids overflowing image.length + record.length.
        // Example: capacity 8192, length 8180, a 16-byte record exceeds 12, nothing of it is
        // copied, and image.length stays 8180.
        if (record.length > imageCapacity - image.length) {
            error = "line " + std::to_string(linesDone + 1) + ": the data exceed the image's " +
                    std::to_string(imageCapacity) + " bytes";
            return false;
        }
        if (record.length > 0)
            std::memcpy(image.bytes + image.length, record.data, record.length);
        image.length += record.length;
    }
}

std::optional<std::string> SRecordFile::ContentSha256()
{
    if (!opened)
        return std::nullopt;
    // Only the file's filled bytes are hashed, not the zero padding up to capacity.
    if (InMemory())
        return Sha256::HexOf(text, filled);
    if (!digest)
        return std::nullopt;
    while (!atFileEnd) {
        // Moving position to filled drops the unread text, so each Fill reads and digests the next
        // part of the file.
        position = filled;
        if (!Fill(1))
            return std::nullopt;
    }
    position = filled;
    // A failed reader stays failed; a reading one is ended, since its position is now the file's
    // end.
    if (state == State::Reading)
        state = State::Ended;
    // Final is taken from a copy, so the member digest is left unfinished.
    Sha256 whole = *digest;
    return Sha256::Hex(whole.Final());
}

SRecordFileFacts DescribeSRecordFile(const std::filesystem::path& path)
{
    SRecordFileFacts facts;
    // Capacity 0 streams the file, so its digest is of the very bytes the records came from.
    SRecordFile file(0);
    if (!file.Open(path, SRecordFile::Digest::Content)) {
        facts.error = file.ErrorDetail();
        return facts;
    }
    std::error_code sizeError;
    facts.size = std::filesystem::file_size(path, sizeError);
    std::array<std::uint8_t, kSRecordMaxData> data{};
    SRecord record;
    record.data = data.data();
    SRecordStatus status;
    while ((status = file.ReadRecord(record)) == SRecordStatus::Ok) {
        ++facts.records;
        facts.dataBytes += record.length;
    }
    facts.ok = status == SRecordStatus::End;
    if (!facts.ok)
        facts.error = file.ErrorDetail();
    // Called after the records, this reads whatever follows the end record through the digest too.
    facts.sha256 = file.ContentSha256().value_or(std::string());
    return facts;
}
