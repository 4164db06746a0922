#include "RadioLink.h"

#include "Deadline.h"
#include "LineTrace.h"
#include "SerialPort.h"
#include "StopToken.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
// The fewest bytes of an acknowledged request's answer: the one-byte
// acknowledgement, then the shortest message with the reply's opcode.
unsigned AnswerBytes(uint8_t reply) { return 1 + static_cast<unsigned>(radioframe::ShortestFrame(reply)); }
} // namespace

LinkProfile ProfileOf(Program program)
{
    if (program == Program::Plugsmith)
        return {true, true, 1};
    return {false, false, LinkTiming::kFlashWriteAttempts};
}

void CRadioLink::SetEnvironment(const CMessages* newMessages, IClock* newClock, const StopToken* newStop)
{
    messages = newMessages;
    clock = newClock ? newClock : &SystemClock();
    stop = newStop;
}

void CRadioLink::SetPort(CSerialPort* newPort)
{
    port = newPort;
    held.clear();
    lostShown = false;
    answered = false;
}

LinkProfile CRadioLink::Profile() const { return ProfileOf(messages ? messages->GetProgram() : Program::Kindlemark); }

void CRadioLink::Show(MessageId::Id id) const
{
    if (messages)
        messages->ShowMessage(MSG_ERROR, id);
}

void CRadioLink::Send(unsigned opcodeToSend, const uint8_t* payload, unsigned length, unsigned answerBytes)
{
    echoed = false;
    held.clear();
    if (!port) {
        Show(MessageId::NoPortAssigned);
        status = LINK_NO_PORT;
        return;
    }
    // A stopped job still resets the radio: that ends its failure.
    if (stop && stop->Requested() && opcodeToSend != RadioOp::kReset) {
        status = LINK_STOPPED;
        return;
    }
    port->PurgeInput();
    uint8_t frame[radioframe::FrameSize(kMaxMessage)];
    if (length > kMaxMessage - 5)
        length = static_cast<unsigned>(kMaxMessage - 5);
    const size_t size = radioframe::Encode(static_cast<uint8_t>(opcodeToSend), {payload, length}, frame);
    // One write of the whole frame: the bytes on the line are those of a
    // byte-by-byte write, without a system call per byte.
    port->Write(frame, size);
    if (answerBytes)
        port->ExpectAnswer(answerBytes);
    FrameReport sent;
    sent.direction = LineDirection::Sent;
    sent.opcode = static_cast<uint8_t>(opcodeToSend);
    sent.length = size == 1 ? 0 : length + 1;
    sent.bytes = static_cast<unsigned>(size);
    TraceFrame(sent);
    uint8_t echoOpcode = 0;
    unsigned echoLength = 0;
    const LinkStatus echo =
        Receive(echoOpcode, nullptr, echoLength, LinkTiming::kEchoBaseMs + LinkTiming::kEchoPerByteMs * length);
    // The echo is the request's own bytes; a radio's answer is not one.
    const auto received = decoder.Raw();
    echoed = echo == LINK_OK && received.size() == size && std::equal(received.begin(), received.end(), frame);
    // A whole message that is not the request came first: the cable does not
    // echo (the radio heard the request all the same), and that message is
    // the radio's first answer. It is kept for the receive that waits for it.
    if (echo == LINK_OK && !echoed)
        held.assign(received.begin(), received.end());
}

LinkStatus CRadioLink::Receive(uint8_t& outOpcode, uint8_t* payload, unsigned& length, uint32_t timeout)
{
    using Result = radioframe::FrameDecoder::Result;
    CDeadline deadline(*clock);
    deadline.Start(timeout);
    decoder.Reset();
    if (!port) {
        Show(MessageId::NoPortAssigned);
        status = LINK_NO_PORT;
        return status;
    }

    Result result = Result::NeedMore;
    for (const uint8_t b : held)
        result = decoder.Feed(b);
    held.clear();
    bool gone = false;
    uint8_t bytes[kMaxMessage];
    while (result == Result::NeedMore) {
        // Asked for together, the bytes the message still needs are read
        // without a wait per byte, and a byte of the next message is never
        // taken.
        const size_t wanted = decoder.Wanted();
        const size_t got = port->ReadBytes(bytes, wanted);
        if (got == 0) {
            // A vanished device answers at once: stop instead of spinning.
            gone = port->IsGone();
            if (gone || deadline.Expired())
                break;
            continue;
        }
        for (size_t i = 0; i < got && result == Result::NeedMore; ++i) {
            result = decoder.Feed(bytes[i]);
            deadline.Start(LinkTiming::kInterByteMs);
        }
        // Fewer bytes than asked: the next one did not come within a read
        // period (1000 ms), which outlasts the inter-byte deadline, or the
        // device is gone. Either ends the receive, as a byte-wise read would.
        if (result == Result::NeedMore && got < wanted) {
            gone = port->IsGone();
            break;
        }
    }

    const auto received = decoder.Raw();
    FrameReport report;
    report.opcode = decoder.Opcode();
    report.length = static_cast<unsigned>(decoder.LengthField());
    report.bytes = static_cast<unsigned>(received.size());
    if (result == Result::Complete || result == Result::BadChecksum) {
        report.verdict = result == Result::Complete ? FrameVerdict::Ok : FrameVerdict::BadChecksum;
        TraceFrame(report);
        if (result == Result::BadChecksum) {
            if (Profile().receiveMessages)
                Show(MessageId::ChecksumError);
            status = LINK_CHECKSUM_ERROR;
            return status;
        }
        outOpcode = decoder.Opcode();
        if (payload) {
            const auto delivered = decoder.Payload();
            length = static_cast<unsigned>(delivered.size());
            std::copy(delivered.begin(), delivered.end(), payload);
        }
        status = LINK_OK;
        return status;
    }
    // Overflow, or a full buffer whose message went on past the last read.
    const bool tooLong = result == Result::Overflow || received.size() >= kMaxMessage;
    report.verdict = tooLong             ? FrameVerdict::TooLong
                     : !received.empty() ? FrameVerdict::Incomplete
                                         : FrameVerdict::NoResponse;
    TraceFrame(report);
    if (tooLong) {
        Show(MessageId::MessageTooLong);
        status = LINK_TOO_LONG;
        return status;
    }
    status = !received.empty() ? LINK_INCOMPLETE : LINK_NO_RESPONSE;
    if (gone) {
        // Said once for the port, in both programs: every later exchange of
        // the job fails the same way, and "no response" would send the
        // technician looking at the radio instead of the cable.
        if (!lostShown)
            Show(MessageId::ConnectionLost);
        lostShown = true;
        return status;
    }
    if (status == LINK_INCOMPLETE)
        port->PurgeInput();
    if (Profile().receiveMessages)
        Show(status == LINK_INCOMPLETE ? MessageId::MessageIncomplete : MessageId::NoResponse);
    return status;
}

LinkStatus CRadioLink::ReceiveReply(uint8_t& outOpcode, uint8_t* payload, unsigned& length, uint32_t timeout)
{
    const LinkStatus received = Receive(outOpcode, payload, length, timeout);
    answered = answered || ReceivedLength() > 0;
    return received;
}

void CRadioLink::TraceFrame(const FrameReport& frame) const
{
    if (ILineTrace* trace = port ? port->Trace() : nullptr)
        trace->OnFrame(clock->NowMs(), frame);
}

bool CRadioLink::NothingSent() const
{
    return status == LINK_NO_RESPONSE || status == LINK_NO_PORT || status == LINK_STOPPED;
}

void CRadioLink::AfterCommand() { CDeadline::Pause(*clock, LinkTiming::kAfterCommandMs); }

CRadioLink::Outcome CRadioLink::Dialogue(uint8_t request, const uint8_t* payload, unsigned length, uint8_t expected,
                                         uint32_t firstTimeout, uint32_t settleMs, bool quiet, unsigned& replyLength)
{
    const bool talk = Profile().commandMessages;
    replyLength = 0;
    Send(request, payload, length, AnswerBytes(expected));
    // No echo at all (or no port, or a stopped job): nobody is there to answer.
    if (NothingSent())
        return Outcome::Failed;
    // The erase's settle time. A device that vanishes meanwhile cuts it
    // short: nothing will answer, and the receive below says so at once.
    if (settleMs)
        port->WaitForInput(std::numeric_limits<size_t>::max(), settleMs);
    uint8_t reply = 0;
    if (ReceiveReply(reply, payloadBuffer, replyLength, firstTimeout) != LINK_OK)
        return Outcome::Failed;
    if (reply != RadioOp::kAckOpcode) {
        if (talk)
            Show(reply == RadioOp::kNakOpcode ? MessageId::NakReceived : MessageId::UnexpectedResponse);
        return Outcome::Failed;
    }
    if (ReceiveReply(reply, payloadBuffer, replyLength, LinkTiming::kReplyMs) != LINK_OK)
        return Outcome::Failed;
    if (reply == expected)
        return Outcome::Success;
    if (reply == RadioOp::kNotSupported) {
        status = LINK_NOT_SUPPORTED;
        if (talk && !quiet)
            Show(MessageId::NotSupported);
        return Outcome::NotSupported;
    }
    if (talk)
        Show(reply == RadioOp::kNakOpcode ? MessageId::NakReceived : MessageId::UnexpectedResponse);
    return Outcome::Failed;
}

bool CRadioLink::ResetRadio()
{
    Send(RadioOp::kReset, nullptr, 0, 1);
    if (NothingSent())
        return false;
    uint8_t reply = 0;
    unsigned length = 0;
    if (ReceiveReply(reply, payloadBuffer, length, LinkTiming::kReplyMs) != LINK_OK)
        return false;
    if (reply != RadioOp::kAckOpcode) {
        if (Profile().commandMessages)
            Show(reply == RadioOp::kNakOpcode ? MessageId::NakReceived : MessageId::UnexpectedResponse);
        return false;
    }
    CDeadline::Pause(*clock, LinkTiming::kAfterResetMs);
    return true;
}

bool CRadioLink::ReadMemory(uint32_t address, unsigned count, uint8_t* buffer, bool quiet)
{
    const uint8_t request[4] = {static_cast<uint8_t>(count), static_cast<uint8_t>(address >> 16),
                                static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
    unsigned replyLength = 0;
    bool ok = Dialogue(RadioOp::kReadMemory, request, sizeof request, RadioOp::kMemoryData, LinkTiming::kReplyMs, 0,
                       quiet, replyLength) == Outcome::Success;
    if (ok) {
        // The reply's three leading bytes are skipped. Never more than asked
        // is copied, and a reply with fewer bytes than asked is not a success:
        // the caller would take stale buffer contents for radio data.
        const unsigned considered = std::min(replyLength, 40u);
        const unsigned delivered = considered >= 3 ? considered - 3 : 0;
        std::memcpy(buffer, payloadBuffer + 3, std::min(delivered, count));
        if (delivered < count) {
            if (Profile().commandMessages)
                Show(MessageId::UnexpectedResponse);
            ok = false;
        }
    }
    AfterCommand();
    return ok;
}

bool CRadioLink::EraseFlash(bool quiet)
{
    const uint8_t request[1] = {0x40};
    unsigned replyLength = 0;
    const bool ok = Dialogue(RadioOp::kEraseFlash, request, 1, RadioOp::kDone, LinkTiming::kEraseReplyMs,
                             LinkTiming::kEraseSettleMs, quiet, replyLength) == Outcome::Success;
    AfterCommand();
    return ok;
}

bool CRadioLink::WriteMemory(uint32_t address, unsigned count, const uint8_t* data, bool quiet)
{
    // The request buffer holds the address and kMaxWriteData bytes. More is
    // refused whole: a cut request would report success for data never sent.
    if (count > kMaxWriteData) {
        status = LINK_TOO_LONG;
        return false;
    }
    uint8_t request[3 + kMaxWriteData];
    request[0] = static_cast<uint8_t>(address >> 16);
    request[1] = static_cast<uint8_t>(address >> 8);
    request[2] = static_cast<uint8_t>(address);
    std::memcpy(request + 3, data, count);
    if (Profile().writeMemoryAttempts > 1)
        return KindlemarkWriteMemory(request, count + 3);
    unsigned replyLength = 0;
    return Dialogue(RadioOp::kWriteMemory, request, count + 3, RadioOp::kDone, LinkTiming::kReplyMs, 0, quiet,
                    replyLength) == Outcome::Success;
}

void CRadioLink::Settle()
{
    if (!port)
        return;
    CDeadline limit(*clock);
    limit.Start(LinkTiming::kReplyMs);
    port->PurgeInput();
    while (!limit.Expired() && port->WaitForInput(1, LinkTiming::kInterByteMs))
        port->PurgeInput();
}

bool CRadioLink::KindlemarkWriteMemory(const uint8_t* request, unsigned length)
{
    // After a reply that broke off (too long, or a failed second reply) its
    // rest may still be coming; taken for the next attempt's answer it would
    // spoil the very retry that is meant to recover.
    bool settle = false;
    for (int attempt = 0; attempt < Profile().writeMemoryAttempts; ++attempt) {
        if (settle)
            Settle();
        settle = false;
        Send(RadioOp::kWriteMemory, request, length, AnswerBytes(RadioOp::kDone));
        if (NothingSent())
            return false;
        uint8_t reply = 0;
        unsigned replyLength = 0;
        const LinkStatus first = ReceiveReply(reply, payloadBuffer, replyLength, LinkTiming::kReplyMs);
        if (first == LINK_CHECKSUM_ERROR || first == LINK_INCOMPLETE || first == LINK_NO_RESPONSE ||
            first == LINK_NO_PORT)
            return false;
        if (first != LINK_OK) {
            settle = true;
            continue;
        }
        if (reply == RadioOp::kNakOpcode)
            continue;
        if (reply != RadioOp::kAckOpcode)
            return false;
        if (ReceiveReply(reply, payloadBuffer, replyLength, LinkTiming::kReplyMs) != LINK_OK) {
            settle = true;
            continue;
        }
        if (reply == RadioOp::kDone)
            return true;
        if (reply == RadioOp::kNotSupported) {
            status = LINK_NOT_SUPPORTED;
            return false;
        }
        if (reply != RadioOp::kNakOpcode)
            return false;
    }
    return false;
}

bool CRadioLink::WriteSetting(const uint8_t* payload, unsigned length)
{
    unsigned replyLength = 0;
    const Outcome outcome = Dialogue(RadioOp::kWriteSetting, payload, length, RadioOp::kSettingResult,
                                     LinkTiming::kReplyMs, 0, false, replyLength);
    bool ok = false;
    if (outcome == Outcome::Success) {
        ok = replyLength == 1 && payloadBuffer[0] == 0;
        if (!ok)
            status = LINK_REJECTED;
    }
    AfterCommand();
    return ok;
}

bool CRadioLink::ReadInfoItem(uint8_t* buffer, uint8_t item, unsigned& valueLength, bool quiet)
{
    valueLength = 0;
    const uint8_t request[1] = {item};
    unsigned replyLength = 0;
    const bool ok = Dialogue(RadioOp::kReadInfoItem, request, 1, RadioOp::kInfoItem, LinkTiming::kReplyMs, 0, quiet,
                             replyLength) == Outcome::Success;
    if (ok) {
        const unsigned considered = std::min(replyLength, 40u);
        valueLength = considered > 0 ? considered - 1 : 0;
        std::memcpy(buffer, payloadBuffer + 1, valueLength);
        buffer[valueLength] = 0;
    }
    AfterCommand();
    return ok;
}
