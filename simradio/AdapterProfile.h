#pragma once
// The simulated line's adapter: what stands between the wire and the PC's
// serial port.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Direct: a UART, bytes are the PC's as they arrive. Ftdi: a USB adapter that holds received bytes
// until 62 are waiting or the line has been quiet for its latency timer.
// UsbFrames: a USB adapter that moves bytes in 1 ms frames, both ways.
// NoEcho: a cable that does not echo the PC's bytes (the peer hears them).
struct AdapterProfile {
    enum class Kind { Direct, Ftdi, UsbFrames, NoEcho };
    Kind kind = Kind::Direct;
    uint32_t latencyMs = 16; // Ftdi only
    static constexpr size_t kFtdiPacket = 62;
};

// "direct", "ftdi" (16 ms latency timer), "ftdi-1ms" (low latency),
// "usb-frames", "no-echo"; nothing for another name.
std::optional<AdapterProfile> ParseAdapterProfile(std::string_view name);
// The name ParseAdapterProfile takes for profile ("ftdi-Nms" for other timers).
std::string AdapterProfileName(const AdapterProfile& profile);
