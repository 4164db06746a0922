#pragma once
// CRadioLink: the framed message exchange with the radio (or the flash loader
// running in it) and the radio commands built on it.
//
// The frames themselves are FrameCodec.h's.
#include "Clock.h"
#include "FrameCodec.h"
#include "Messages.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CSerialPort;
class StopToken;
struct FrameReport;

enum LinkStatus : int32_t {
    LINK_OK = 0,
    LINK_NO_RESPONSE = 1,
    LINK_INCOMPLETE = 2,
    LINK_TOO_LONG = 3, // also: a WriteMemory asked for more than kMaxWriteData bytes (nothing sent)
    LINK_CHECKSUM_ERROR = 4,
    LINK_NOT_SUPPORTED = 6,
    LINK_NO_PORT = 9,
    LINK_REJECTED = 11,
    // Not sent: the job was asked to stop (StopToken).
    LINK_STOPPED = 12,
};

// Opcodes of requests and replies.
namespace RadioOp {
constexpr uint8_t kReset = 0x10;
constexpr uint8_t kReadMemory = 0x11;
constexpr uint8_t kEraseFlash = 0x15;
constexpr uint8_t kWriteMemory = 0x17;
constexpr uint8_t kWriteSetting = 0x18;
constexpr uint8_t kReadInfoItem = 0x23;
constexpr uint8_t kAckOpcode = 0x05;
constexpr uint8_t kNakOpcode = 0x06;
constexpr uint8_t kMemoryData = 0x80;
constexpr uint8_t kDone = 0x84;
constexpr uint8_t kNotSupported = 0x86;
constexpr uint8_t kSettingResult = 0x87;
constexpr uint8_t kInfoItem = 0x8B;
} // namespace RadioOp

// The radio's information items (ReadInfoItem), by the byte that names them.
enum class InfoItem : uint8_t {
    ModelNumber = 0,
    SerialNumber = 1,
    Esn = 2,
    SoftwareVersion = 3,
    CodeplugVersion = 4,
    LastProgrammed = 10,
    CodeplugPartNumber = 11,
    FirmwarePartNumber = 12,
    RadioIcVersions = 14,
    RegionalId = 16,
};

// Time-outs, pauses and retry counts of the exchange and the commands.
namespace LinkTiming {
constexpr uint32_t kEchoBaseMs = 1000; // echo receive: 1000 ms + 250 ms a payload byte
constexpr uint32_t kEchoPerByteMs = 250;
constexpr uint32_t kInterByteMs = 250;    // deadline restarted after every received byte
constexpr uint32_t kReplyMs = 1000;       // every reply of every command
constexpr uint32_t kEraseSettleMs = 5000; // EraseFlash sleeps this before its first reply...
constexpr uint32_t kEraseReplyMs = 30000; // ...and then allows this much for it
constexpr uint32_t kAfterCommandMs = 100; // pause after every command but WriteMemory
constexpr uint32_t kAfterResetMs = 1000;  // pause after an acknowledged reset
constexpr int kFlashWriteAttempts = 5;    // WriteMemory attempts of the upgrader
// The longest an erase waits for its reply, as the progress window counts it.
constexpr uint32_t kEraseLimitMs = kEraseSettleMs + kEraseReplyMs;
} // namespace LinkTiming

using radioframe::kMaxMessage; // header and checksum included
constexpr size_t kPayloadBuffer = 264;
constexpr size_t kMaxWriteData = 45; // WriteMemory data bytes per request
constexpr size_t kMaxReadData = 37;  // ReadMemory data bytes per request
constexpr size_t kInfoValueMax = 39; // item value bytes; buffers hold 40

// How a program's link reports failures. The upgrader reports by status
// alone; the codeplug programmer shows a box for every failure.
struct LinkProfile {
    bool receiveMessages; // ChecksumError, MessageIncomplete, NoResponse from Receive
    bool commandMessages; // NakReceived, UnexpectedResponse, NotSupported from the commands
    int writeMemoryAttempts;
};
LinkProfile ProfileOf(Program program);

class CRadioLink {
public:
    CRadioLink() = default;
    CRadioLink(const CRadioLink&) = delete;
    CRadioLink& operator=(const CRadioLink&) = delete;

    // The program's boxes and clock, and the job's stop request (none: the
    // job cannot be stopped); set for each job (and by tests).
    void SetEnvironment(const CMessages* messages, IClock* clock, const StopToken* stop = nullptr);
    const CMessages* Messages() const { return messages; }
    IClock& Clock() const { return *clock; }

    // Attaches a job's open port (not owned), or detaches with nullptr.
    void SetPort(CSerialPort* port);
    // Whether anything answered a request since the port was attached: any
    // byte of a reply, well formed or not (the echo of the request does not
    // count). Tells a radio that answered badly from a line where nothing
    // answers at all.
    bool Answered() const { return answered; }
    // Whether the echo of the last request sent came back whole: a one-wire
    // cable returns every byte of a request, a radio behind it or not.
    bool Echoed() const { return echoed; }
    CSerialPort* GetPort() const { return port; }

    // The status of the last exchange: every command and every Send and
    // Receive sets it, so after a command it is that command's.
    LinkStatus Status() const { return status; }
    // Frames and sends one message, then receives its echo; the echo's status
    // becomes the link status (LINK_NO_RESPONSE: not even the echo came back).
    // Once the job is asked to stop, nothing but a reset is sent: the status
    // is then LINK_STOPPED, without a box. A request already sent is
    // finished, replies and all. answerBytes: the fewest bytes the radio
    // answers with (ExpectAnswer), so that the echo and an answer given at
    // once are read in one wake-up.
    void Send(unsigned opcode, const uint8_t* payload, unsigned length, unsigned answerBytes = 0);
    // Receives one message within timeout ms (a silent radio costs whole
    // 1000 ms read periods). On LINK_OK, opcode and (when payload is given)
    // the payload are delivered. A device that disappears ends it at once
    // (status 1 or 2), with box MessageId::ConnectionLost the first time for the port.
    LinkStatus Receive(uint8_t& opcode, uint8_t* payload, unsigned& length, uint32_t timeout);

    // ---- commands (each one request/reply dialogue with its pauses) ----
    bool ResetRadio();
    bool ReadMemory(uint32_t address, unsigned count, uint8_t* buffer, bool quiet);
    bool EraseFlash(bool quiet);
    // Writes count data bytes (1 to kMaxWriteData) at address. A count above
    // kMaxWriteData fails at once: nothing is sent, no box is shown, and the
    // status is LINK_TOO_LONG (the request would not fit the 48-byte request
    // buffer: 3 address bytes and at most 45 data bytes). Callers send longer
    // data in pieces.
    bool WriteMemory(uint32_t address, unsigned count, const uint8_t* data, bool quiet);
    bool WriteSetting(const uint8_t* payload, unsigned length);
    bool ReadInfoItem(uint8_t* buffer, uint8_t item, unsigned& valueLength, bool quiet);
    bool ReadInfoItem(uint8_t* buffer, InfoItem item, unsigned& valueLength, bool quiet)
    {
        return ReadInfoItem(buffer, static_cast<uint8_t>(item), valueLength, quiet);
    }

    // Bytes of the last received message (for traces and tests).
    const uint8_t* ReceivedBytes() const { return decoder.Raw().data(); }
    unsigned ReceivedLength() const { return static_cast<unsigned>(decoder.Raw().size()); }

private:
    enum class Outcome { Success, Failed, NotSupported };
    // One attempt of the common dialogue: request, ACK, expected reply.
    Outcome Dialogue(uint8_t opcode, const uint8_t* payload, unsigned length, uint8_t expected, uint32_t firstTimeout,
                     uint32_t settleMs, bool quiet, unsigned& replyLength);
    bool KindlemarkWriteMemory(const uint8_t* request, unsigned length);
    // Waits until the line has been quiet for kInterByteMs (kReplyMs at
    // most), dropping whatever arrives meanwhile.
    void Settle();
    void Show(MessageId::Id id) const;
    // Receive for a reply to the request sent (notes Answered).
    LinkStatus ReceiveReply(uint8_t& opcode, uint8_t* payload, unsigned& length, uint32_t timeout);
    // After Send: the request did not go out, or nothing came back of it.
    bool NothingSent() const;
    LinkProfile Profile() const;
    void AfterCommand();
    // Tells the port's line trace, when there is one, about a frame.
    void TraceFrame(const FrameReport& frame) const;

    LinkStatus status = LINK_OK;
    CSerialPort* port = nullptr;
    bool lostShown = false; // MessageId::ConnectionLost shown for the attached port
    bool answered = false;  // Answered()
    bool echoed = false;    // Echoed()
    // A whole message that came where the request's echo belonged and is not
    // that echo: the first answer, over a cable that does not echo. The next
    // Receive delivers it.
    std::vector<uint8_t> held;
    const CMessages* messages = nullptr;
    IClock* clock = &SystemClock();
    const StopToken* stop = nullptr;
    radioframe::FrameDecoder decoder;
    uint8_t payloadBuffer[kPayloadBuffer] = {};
};
