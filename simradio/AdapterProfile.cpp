/*
 * Converts adapter profile names to profiles and back. The fixed names map to their kinds, and
 * "ftdi" may carry a latency timer written as "-Nms". A default profile already is Direct with 16
 * ms, so "direct" and plain "ftdi" need no further setting.
 */
#include "AdapterProfile.h"

#include <charconv>

std::optional<AdapterProfile> ParseAdapterProfile(std::string_view name)
{
    using Kind = AdapterProfile::Kind;
    AdapterProfile profile;
    if (name == "direct")
        return profile;
    if (name == "usb-frames") {
        profile.kind = Kind::UsbFrames;
        return profile;
    }
    if (name == "no-echo") {
        profile.kind = Kind::NoEcho;
        return profile;
    }
    // Any other name not starting with "ftdi" is refused.
    if (name.substr(0, 4) != "ftdi")
        return std::nullopt;
    profile.kind = Kind::Ftdi;
    name.remove_prefix(4);
    // Plain "ftdi" keeps the default latency of 16 ms.
    if (name.empty())
        return profile;
    // "ftdi-Nms": a latency timer of N ms (1 to 255, as the adapters take).
    if (name.size() < 4 || name.front() != '-' || name.substr(name.size() - 2) != "ms")
        return std::nullopt;
    // Example: "ftdi-250ms" leaves "-250ms"; its size is 6, so the digits are the 3 characters
    // from index 1, "250". The size check guarantees at least one digit.
    const std::string_view digits = name.substr(1, name.size() - 3);
    uint32_t ms = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
    // from_chars must use every digit, so "ftdi-1xms" and "ftdi--1ms" fail, while 0 and 256 fall
    // outside the timer's range.
    if (error != std::errc{} || end != digits.data() + digits.size() || ms < 1 || ms > 255)
        return std::nullopt;
    profile.latencyMs = ms;
    return profile;
}

std::string AdapterProfileName(const AdapterProfile& profile)
{
    switch (profile.kind) {
    case AdapterProfile::Kind::Direct: return "direct";
    case AdapterProfile::Kind::UsbFrames: return "usb-frames";
    case AdapterProfile::Kind::NoEcho: return "no-echo";
    case AdapterProfile::Kind::Ftdi: break;
    }
    // The default 16 ms gets the short name, so "ftdi-16ms" parses to the same profile and is
    // named "ftdi".
    return profile.latencyMs == 16 ? "ftdi" : "ftdi-" + std::to_string(profile.latencyMs) + "ms";
}
