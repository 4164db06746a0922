#include "ParmrkDecoder.h"

#include "SerialDriver.h"

uint32_t CParmrkDecoder::Feed(const uint8_t* chunk, size_t size, std::vector<uint8_t>& out)
{
    uint32_t flags = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = chunk[i];
        switch (state) {
        case State::Data:
            if (c == 0xFF)
                state = State::Marked;
            else
                out.push_back(c);
            break;
        case State::Marked:
            if (c == 0x00) {
                state = State::Error;
            } else {
                // FF FF is a literal 0xFF. FF then anything else cannot come
                // from the line discipline; keep both bytes rather than lose one.
                out.push_back(0xFF);
                if (c != 0xFF)
                    out.push_back(c);
                state = State::Data;
            }
            break;
        case State::Error:
            if (c == 0x00) {
                flags |= CE_BREAK_FLAG;
            } else {
                flags |= CE_FRAME_FLAG;
                out.push_back(c);
            }
            state = State::Data;
            break;
        }
    }
    return flags;
}
