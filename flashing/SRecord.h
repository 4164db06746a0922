#pragma once
// Reader of S-record text files: firmware files, streamed record by record,
// and codeplug files, decoded whole into an EEPROM image.
//
// Accepted records: S0 (header, skipped), S1/S2/S3 (data with a 16/24/32-bit
// address), S5/S6 (count of the data records before them, checked, skipped),
// S7/S8/S9 (end of file; anything after it is not read). Every record read is
// verified: "S", a known type digit, hexadecimal digits in either case, a
// count that matches the line's length and a correct checksum. The first bad
// record stops reading with SRecordStatus::FormatError; LastError() says
// which line and why, e.g. "line 12: checksum mismatch" (but see below for a
// line that does not begin with "S" in memory mode).
//
// Line ends: LF, CR LF and a lone CR all end a line; blank lines are skipped.
//
// Besides an end record, what ends the data depends on the mode:
// - memory mode: at the end of the file's content, or at the first line that
//   does not begin with "S" (a Ctrl-Z byte 0x1A left by an editor, a comment
//   line). That line and everything after it are not read, records included;
//   it is the end, not an error. A line that begins with "S" and is not a
//   good record stays an error with its line number.
// - stream mode: at the end of the file only. A line that does not begin
//   with "S" is an error like any other bad line (a firmware image is never
//   cut short by a stray line).
//
// Stream mode holds one fixed 64 KiB chunk of the file, whatever the file's
// size. Memory mode (capacity > 0 and the file no larger) holds the whole file
// in a buffer of `capacity` bytes.
#include "Sha256.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Most data bytes a record can carry: a count of 0xFF less 2 address bytes
// and the checksum. A record's data buffer must have room for this many.
inline constexpr std::uint32_t kSRecordMaxData = 252;

// One decoded data record, filled into storage owned by the caller.
struct SRecord {
    std::uint8_t* data = nullptr; // caller's buffer, at least kSRecordMaxData bytes
    std::uint32_t length = 0;     // data bytes in this record; 0 is legal for S1/S2/S3
    std::uint32_t address = 0;    // load address: 16 bits (S1), 24 (S2) or 32 (S3)
    std::uint8_t type = 0;        // 1, 2 or 3 for a data record; 0 at the end or on an error
};

// The result of decoding a whole file.
struct SRecordImage {
    std::uint8_t* bytes = nullptr; // caller's buffer
    std::uint32_t length = 0;      // bytes written into it
};

enum class SRecordStatus {
    Ok,          // a data record was read
    End,         // end record or end of the file; repeats until a rewind
    FormatError, // a malformed record or a read failure; repeats until a rewind
};

// Opens path for binary reading into stream. False when it cannot be, with
// error saying which file and why: "cannot open '/x/ldr19.mot': no such file"
// (also "is a directory", "permission denied", or the system's reason).
bool OpenForReading(std::ifstream& stream, const std::filesystem::path& path, std::string& error);

class SRecordFile {
public:
    // capacity: bytes of the memory-mode buffer; 0 streams every file.
    explicit SRecordFile(std::uint32_t capacity);
    ~SRecordFile();
    SRecordFile(const SRecordFile&) = delete;
    SRecordFile& operator=(const SRecordFile&) = delete;

    // Whether a streamed file's bytes go through a SHA-256 as they are read
    // (ContentSha256); a file held in memory is digested when asked.
    enum class Digest { None, Content };

    // Opens an existing file for reading and positions at its first record;
    // closes any file opened before. A file of at most `capacity` bytes is read
    // whole into memory (then false also means that read failed). Returns false
    // with LastError() naming the reason ("no such file", "is a directory",
    // "permission denied", ...); nothing is checked of the content here.
    bool Open(const std::filesystem::path& path, Digest digest = Digest::None);

    // Closes the file and releases its buffers. Also done by the destructor.
    void Close();

    bool IsOpen() const { return opened; }
    // True when the open file is held whole in memory.
    bool InMemory() const { return opened && !memory.empty(); }

    // The SHA-256 of the file's whole content: the very bytes the records
    // were read from, so a file that changes while it is read cannot have
    // records of one content and the digest of another. Reads what is left
    // of the file through the digest, which leaves the reader at the file's
    // end. Null without an open file, for a streamed file opened without
    // Digest::Content, or when the rest cannot be read.
    std::optional<std::string> ContentSha256();

    // The text of the file's first record when it is an S0 header, once that
    // record has been read; empty otherwise.
    const std::string& Header() const { return header; }

    // Back to the first record; clears an end or error reached before.
    // Returns false when the file cannot be repositioned (LastError()).
    bool Rewind();

    // Reads the next data record into record.data/length/address/type.
    // At the end, and on a format error, record gets the end marker the
    // older callers stop on: length 0, data[0] = 0, address 0, type 0; only
    // the status tells the end from an error, and a data record of length 0
    // from either. Without an open file: FormatError.
    SRecordStatus ReadRecord(SRecord& record);

    // Number of data records from the first to the end record, then rewinds.
    // Stops counting at a bad record (LastError()); 0 without an open file.
    std::uint32_t CountRecords();

    // Reads every record from the first to the end, checking each, and
    // rewinds. Returns false at the first bad record or read failure
    // (LastError() says where); records then holds the good ones before it.
    bool Validate(std::uint32_t& records);
    bool Validate();

    // Appends the data bytes of every record from the current position to
    // the end to image.bytes, in file order, ignoring the records' addresses;
    // image.length becomes their total. Never writes more than `capacity`
    // bytes: when the data exceed it, returns false with image.length the
    // bytes that fitted. Also false on a format error.
    bool DecodeAll(SRecordImage& image, std::uint32_t capacity);

    // What went wrong last: an open failure, a bad record with its line
    // number, an image overflow. Empty when nothing failed since Open().
    const std::string& LastError() const { return error; }
    // LastError() as it goes below a box: a record's error with the file's
    // name in front ("'/x/fw.0': line 7: checksum mismatch"); an open
    // failure, which names the file already, as it stands.
    std::string ErrorDetail() const;

private:
    enum class State { Reading, Ended, Failed };

    SRecordStatus Next();
    bool Fill(std::size_t wanted);
    SRecordStatus Fail(std::string message);
    SRecordStatus Reject(const char* line, std::size_t available);

    const std::uint32_t capacity;
    std::ifstream handle;          // stream mode only
    std::vector<char> memory;      // memory mode: the file, then zeros up to capacity
    std::unique_ptr<char[]> chunk; // stream mode: the part of the file being read
    const char* text = nullptr;    // memory.data() or chunk.get()
    std::size_t position = 0;      // read offset into text
    std::size_t filled = 0;        // valid characters in text
    bool atFileEnd = false;        // text holds the file's last character
    bool opened = false;
    State state = State::Reading;
    std::uint32_t linesDone = 0;   // line ends consumed so far
    std::uint32_t dataRecords = 0; // S1/S2/S3 records since the first line
    std::string error;
    std::string fileName;         // quoted, as the errors show it
    std::optional<Sha256> digest; // stream mode with Digest::Content: of every byte read so far
    bool firstRecord = true;      // no record read since the start
    std::string header;

    // The record just decoded by Next().
    std::array<std::uint8_t, 256> bytes{};
    std::uint32_t byteCount = 0;
    std::uint32_t recordAddress = 0;
    std::uint8_t recordType = 0;
};

// What a technician is shown of a chosen S-record file before a job uses
// it: its size, its records and data bytes, its SHA-256, and whether every
// record is good (else error says where, as SRecordFile::ErrorDetail does).
// The file is read once, for the records and the digest alike.
struct SRecordFileFacts {
    bool ok = false;
    std::string error;
    std::uintmax_t size = 0;
    std::uint32_t records = 0;   // data records up to the end record (or the first bad one)
    std::uint64_t dataBytes = 0; // their data bytes
    std::string sha256;          // of the file's bytes, empty when they could not be read
};
SRecordFileFacts DescribeSRecordFile(const std::filesystem::path& path);
