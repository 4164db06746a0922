#pragma once
// How a flash loader image (the bootcode) tells the simulated radio the rate
// it runs at. A loader is built for one flash rate: it sets the processor's
// serial port to that rate, announces itself with "P" and serves the flash
// requests there. The images the simulated radio runs carry a signature
// that says so, in their first kLoaderSignatureWindow bytes:
//
//   'L' 'D' 'R' '@', then the rate in Bd, 4 bytes big-endian, not 0
//
// (the first such signature counts). An image without one is code the radio
// cannot run: it jumps into it and is lost (see SimRadio). The sample loaders
// (samples/bootcode) carry it after their "SAMPLE LOADER" text; the tests'
// loader files begin with it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr size_t kLoaderSignatureLength = 8;
inline constexpr size_t kLoaderSignatureWindow = 64;

// The signature block of a loader that runs at baud.
std::vector<uint8_t> LoaderSignature(uint32_t baud);

// The rate image[0..length) runs at, or nothing when it carries no signature.
std::optional<uint32_t> LoaderRate(const uint8_t* image, size_t length);

// A loader file's content of length bytes (at least the signature's): the
// signature for baud, then fill.
std::string LoaderImage(uint32_t baud, size_t length, char fill = '\x5A');
