#pragma once
// Writer of S-record text files, for EEPROM images read from a radio. The
// files read back with SRecordFile (and so can be written into a radio as
// codeplugs) and with the usual S-record tools.
//
// Layout: one S0 header record (the header text, cut to 60 characters), data
// records of 32 bytes each (the last one shorter) at ascending addresses, S1
// with 16-bit addresses while the image stays below 64 KiB and S2 with 24-bit
// addresses above, a count record (S5, or S6 above 65,535 data records) and the
// matching end record (S9 after S1, S8 after S2) with address 0. Lines end in
// LF; hexadecimal digits are upper case.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

inline constexpr size_t kSRecordWriterLineBytes = 32;

// The whole file as text: the count bytes of image at address start on.
// Addresses above 0xFFFFFF cannot be written (the result is empty).
std::string FormatSRecords(const uint8_t* image, size_t count, uint32_t start, const std::string& header);

// Writes FormatSRecords to path with WriteFileSafely: the file is replaced
// whole and is on the disk when this returns; a failed write never leaves half
// a file (nor harms one already there). False with *error set ("cannot write
// PATH: No space left on device") on failure.
bool WriteSRecordFile(const std::filesystem::path& path, const uint8_t* image, size_t count, uint32_t start,
                      const std::string& header, std::string* error = nullptr);
