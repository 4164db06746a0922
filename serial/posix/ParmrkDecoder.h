#pragma once
// Decodes what a Linux tty delivers with PARMRK and INPCK on (IGNBRK, BRKINT
// and ISTRIP off): the line discipline marks events in-band with 0xFF.
//   FF FF     a received 0xFF
//   FF 00 00  a break (a zero byte with a framing error is a break too)
//   FF 00 c   byte c received with a framing or parity error
// A sequence may be split across reads; the decoder keeps the partial state.
#include <cstddef>
#include <cstdint>
#include <vector>

class CParmrkDecoder {
public:
    // Appends the received data bytes of chunk to out and returns the CE_*
    // flags of the events found in it (CE_BREAK_FLAG, CE_FRAME_FLAG). A break
    // adds no byte; a byte with an error is kept, as the comm API keeps it.
    uint32_t Feed(const uint8_t* chunk, size_t size, std::vector<uint8_t>& out);
    // Forgets a partial sequence (after the tty's queue was flushed).
    void Reset() { state = State::Data; }

private:
    enum class State { Data, Marked, Error };
    State state = State::Data;
};
