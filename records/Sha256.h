#pragma once
// SHA-256 (FIPS 180-4), small and self-contained: the service log names every
// file a job used by its digest, on Linux and Windows alike, without a crypto
// library for one hash.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class Sha256 {
public:
    using Digest = std::array<uint8_t, 32>;

    Sha256();
    // Adds count bytes to the message; may be called any number of times.
    void Update(const void* data, size_t count);
    // Pads and finishes the message; the object must not be updated afterwards.
    Digest Final();

    // The digest as 64 lower-case hexadecimal digits.
    static std::string Hex(const Digest& digest);
    static std::string HexOf(const void* data, size_t count);

private:
    void Block(const uint8_t* block);

    std::array<uint32_t, 8> state;
    std::array<uint8_t, 64> buffer{};
    size_t buffered = 0;
    uint64_t totalBytes = 0;
};

// The hex digest of a file's content; nullopt when it cannot be read.
std::optional<std::string> Sha256OfFile(const std::filesystem::path& path);
