/*
 * Writes and reads the loader signature, which is the four magic bytes followed by the rate in
 * big-endian order. LoaderRate looks for it only inside an image's opening window, and LoaderImage
 * pads a new signature out to a file's length.
 */
#include "LoaderImage.h"

#include <algorithm>

namespace {

constexpr uint8_t kMagic[4] = {'L', 'D', 'R', '@'};

} // namespace

std::vector<uint8_t> LoaderSignature(uint32_t baud)
{
    // The rate is stored high byte first. For example, 19200 Bd is 0x00004B00, which is stored as
    // 00 00 4B 00.
    return {kMagic[0],
            kMagic[1],
            kMagic[2],
            kMagic[3],
            static_cast<uint8_t>(baud >> 24),
            static_cast<uint8_t>(baud >> 16),
            static_cast<uint8_t>(baud >> 8),
            static_cast<uint8_t>(baud)};
}

std::optional<uint32_t> LoaderRate(const uint8_t* image, size_t length)
{
    const uint8_t* end = image + std::min(length, kLoaderSignatureWindow);
    const uint8_t* at = std::search(image, end, std::begin(kMagic), std::end(kMagic));
    // When the magic is not found, at equals end and the distance is 0. A signature cut short by
    // the window's end is also refused.
    if (end - at < static_cast<std::ptrdiff_t>(kLoaderSignatureLength))
        return std::nullopt;
    const uint32_t baud = uint32_t(at[4]) << 24 | uint32_t(at[5]) << 16 | uint32_t(at[6]) << 8 | at[7];
    if (baud == 0)
        return std::nullopt;
    return baud;
}

std::string LoaderImage(uint32_t baud, size_t length, char fill)
{
    const std::vector<uint8_t> signature = LoaderSignature(baud);
    std::string image(signature.begin(), signature.end());
    // The result is never shorter than the 8 signature bytes, even when length is smaller.
    image.resize(std::max(length, image.size()), fill);
    return image;
}
