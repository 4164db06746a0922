// libFuzzer target of the message exchange: whatever a radio sends, in
// whatever pieces and with whatever pauses, CRadioLink's receive and its
// commands must end in bounded (virtual) time, stay inside the caller's
// buffers, deliver only messages whose bytes add up to 0xFF, and show only
// boxes that the program's string table holds.
//
// Input: one selector byte (bit 0: Plugsmith's profile, else Kindlemark's;
// bits 1..3: what to run; bits 4..7: a parameter such as the read count),
// then the radio's answers as pieces: [timing][length][length bytes]. Timing
// bits 0..6 are the delay in 8 ms steps before the piece starts, bit 7 spaces
// its bytes 300 ms apart (longer than the 250 ms allowed between bytes). Each
// request the PC sends is answered with the next piece; a bare Receive gets
// all of them one after the other. A piece of length 0 with timing 0xFF
// pulls the cable instead.
#include "FrameCodec.h"
#include "LinkAttachment.h"
#include "Messages.h"
#include "RadioLink.h"
#include "SerialPort.h"
#include "SimLine.h"
#include "SimPorts.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 16;
constexpr uint64_t kVirtualBoundMs = 30ull * 60 * 1000; // far beyond any command's time-outs

class Pieces {
public:
    Pieces(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool Empty() const { return at >= size; }
    // Schedules the next piece on the line from now on; false when it pulls the cable.
    bool SendNext(SimLine& line)
    {
        if (Empty())
            return true;
        const uint8_t timing = data[at++];
        const size_t length = at < size ? data[at++] : 0;
        if (length == 0 && timing == 0xFF) {
            line.Unplug();
            return false;
        }
        const size_t n = std::min(length, size - at);
        // A piece starts after the one before it has ended.
        uint64_t when = std::max(line.Clock().NowMs(), lastAt) + (timing & 0x7F) * 8u;
        const uint64_t step = (timing & 0x80) ? 300 : 0;
        for (size_t i = 0; i < n; ++i, when += step)
            line.Send(when, &data[at + i], 1);
        at += n;
        lastAt = when;
        return true;
    }
    uint64_t LastAt() const { return lastAt; }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint64_t lastAt = 0;
};

// Answers every whole request frame that reaches it with the next piece.
class FuzzRadio final : public ISimPeer {
public:
    explicit FuzzRadio(Pieces& pieces) : pieces(pieces) {}
    void OnReceive(SimLine& line, uint64_t, const uint8_t* bytes, size_t count) override
    {
        for (size_t i = 0; i < count; ++i) {
            if (request.Feed(bytes[i]) != radioframe::FrameDecoder::Result::NeedMore) {
                ++requests;
                pieces.SendNext(line);
            }
        }
    }
    size_t requests = 0;

private:
    Pieces& pieces;
    radioframe::FrameDecoder request;
};

// Every box must have a text in the program's table.
class CheckingSink final : public IMessageSink {
public:
    explicit CheckingSink(Program program) : program(program) {}
    void Show(const BoxContent& box) override
    {
        require(MessageText(program, box.id) != nullptr);
        require(!box.text.empty());
        ++shown;
    }
    size_t shown = 0;

private:
    Program program;
};

// A buffer of `size` bytes followed by guard bytes that nothing may touch.
struct Guarded {
    explicit Guarded(size_t size) : size(size), bytes(size + kGuardBytes, kGuard) {}
    uint8_t* data() { return bytes.data(); }
    void Check() const
    {
        for (size_t i = size; i < bytes.size(); ++i)
            require(bytes[i] == kGuard);
    }
    size_t size;
    std::vector<uint8_t> bytes;
};

// A delivered message's bytes add up to 0xFF (a one-byte message has no checksum).
void CheckDelivered(const CRadioLink& link)
{
    const unsigned n = link.ReceivedLength();
    require(n >= 1 && n <= kMaxMessage);
    unsigned sum = 0;
    for (unsigned i = 0; i < n; ++i)
        sum += link.ReceivedBytes()[i];
    require(n == 1 || (sum & 0xFF) == 0xFF);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const Program program = (selector & 1) ? Program::Plugsmith : Program::Kindlemark;
    const unsigned what = (selector >> 1) & 7;
    const unsigned parameter = selector >> 4;
    Pieces pieces(data + 1, size - 1);

    VirtualClock clock;
    SimLine line(clock);
    FuzzRadio radio(pieces);
    line.Attach(&radio);
    SimPortProvider ports(clock);
    ports.AddPort("COM1", line);
    CheckingSink sink(program);
    const CMessages messages(program, sink);
    CRadioLink link;
    link.SetEnvironment(&messages, &clock);

    CSerialPort port(ports);
    require(port.Open("COM1", 9600));
    {
        CLinkAttachment attached(link, port);
        switch (what) {
        case 0:
        case 1: {
            // A bare receive, with and without a payload buffer.
            while (!pieces.Empty())
                if (!pieces.SendNext(line))
                    break;
            Guarded payload(kPayloadBuffer);
            uint8_t opcode = 0;
            unsigned length = 0;
            const uint32_t timeout = 250u * parameter;
            const LinkStatus status = link.Receive(opcode, what == 0 ? payload.data() : nullptr, length, timeout);
            payload.Check();
            if (status == LINK_OK) {
                CheckDelivered(link);
                require(what == 1 || length < link.ReceivedLength());
            }
            require(link.Status() == status);
            break;
        }
        case 2: link.ResetRadio(); break;
        case 3: {
            const unsigned count = 1 + parameter * 36 / 15; // 1..37
            Guarded buffer(count);
            const bool ok = link.ReadMemory(0x100, count, buffer.data(), parameter & 1);
            buffer.Check();
            if (ok)
                CheckDelivered(link);
            break;
        }
        case 4: {
            Guarded buffer(kInfoValueMax + 1);
            unsigned length = 0;
            const bool ok = link.ReadInfoItem(buffer.data(), static_cast<uint8_t>(parameter), length, parameter & 1);
            buffer.Check();
            require(length <= kInfoValueMax);
            if (ok)
                require(buffer.bytes[length] == 0);
            else
                require(length == 0);
            break;
        }
        case 5: {
            const uint8_t payload[2] = {4, static_cast<uint8_t>(parameter)};
            if (link.WriteSetting(payload, 2))
                CheckDelivered(link);
            break;
        }
        case 6: link.EraseFlash(parameter & 1); break;
        case 7: {
            uint8_t bytes[kMaxWriteData];
            std::memset(bytes, static_cast<int>(parameter), sizeof bytes);
            link.WriteMemory(0x400000, 1 + parameter * 44 / 15, bytes, false);
            // The upgrader's write makes at most five attempts.
            require(radio.requests <= static_cast<size_t>(ProfileOf(program).writeMemoryAttempts));
            break;
        }
        }
    }
    require(link.GetPort() == nullptr);
    require(clock.NowMs() < kVirtualBoundMs);
    return 0;
}
