#include "FaultOracle.h"

#include "CodeplugUpdate.h"
#include "RadioLink.h"

#include <algorithm>
#include <iterator>

namespace {
using K = FaultKind;
using R = Result;

// A request with its two replies (ACK, then the answer), one attempt.
// Where the reaction is less than obvious the comment says why.
struct DialogueRow {
    FaultKind kind;
    int reply;
    Reaction reaction;
};
constexpr DialogueRow kDialogue[] = {
    {K::Silence, 1, {R::NoAnswer, MessageId::NoResponse}},
    {K::Silence, 2, {R::NoAnswer, MessageId::NoResponse}},
    {K::Nak, 1, {R::Refused, MessageId::NakReceived}},
    {K::Nak, 2, {R::Refused, MessageId::NakReceived}},
    {K::NotSupported, 1, {R::Refused, MessageId::UnexpectedResponse}}, // 0x86 in place of the ACK is just unexpected
    {K::NotSupported, 2, {R::NotSupported, MessageId::NotSupported}},
    {K::BadChecksum, 1, {R::NoAnswer, MessageId::ChecksumError}},
    {K::BadChecksum, 2, {R::NoAnswer, MessageId::ChecksumError}},
    // The cut ACK announces a checksum: the answer's first byte is taken for it.
    {K::Truncated, 1, {R::NoAnswer, MessageId::ChecksumError}},
    {K::Truncated, 2, {R::NoAnswer, MessageId::MessageIncomplete}},
    {K::OverLong, 1, {R::NoAnswer, MessageId::MessageTooLong}},
    {K::OverLong, 2, {R::NoAnswer, MessageId::MessageTooLong}},
    {K::Garbage, 1, {R::NoAnswer, kAnyReceiveBox}},
    {K::Garbage, 2, {R::NoAnswer, kAnyReceiveBox}},
    {K::OtherOpcode, 1, {R::Refused, MessageId::UnexpectedResponse}},
    {K::OtherOpcode, 2, {R::Refused, MessageId::UnexpectedResponse}},
    {K::RefuseSetting, 2, {R::Refused, MessageId::UnexpectedResponse}}, // a 0x87 where another answer is due
    // A missing echo: see Single.
};

// The reset has one reply: faults of a second reply change nothing.
constexpr DialogueRow kReset[] = {
    {K::Silence, 1, {R::NoAnswer, MessageId::NoResponse}},
    {K::Nak, 1, {R::Refused, MessageId::NakReceived}},
    {K::NotSupported, 1, {R::Refused, MessageId::UnexpectedResponse}},
    {K::BadChecksum, 1, {R::NoAnswer, MessageId::ChecksumError}},
    {K::Truncated, 1, {R::NoAnswer, MessageId::MessageIncomplete}}, // nothing follows the cut ACK
    {K::OverLong, 1, {R::NoAnswer, MessageId::MessageTooLong}},
    {K::Garbage, 1, {R::NoAnswer, kAnyReceiveBox}},
    {K::OtherOpcode, 1, {R::Refused, MessageId::UnexpectedResponse}},
    // The ACK comes where the echo belongs: it is taken as the answer.
    {K::MissingEcho, 0, {R::Success, 0}},
};

// The upgrade's write: a NAK, and a failed receive of the second reply, make
// the next attempt; a failed receive of the first reply, or an answer that is
// neither ACK nor NAK, ends the write.
constexpr DialogueRow kFlashWrite[] = {
    {K::Silence, 1, {R::NoAnswer, 0}},
    {K::Silence, 2, {R::Success, 0}},
    {K::Nak, 1, {R::Success, 0}},
    {K::Nak, 2, {R::Success, 0}},
    {K::NotSupported, 1, {R::Refused, 0}},
    {K::NotSupported, 2, {R::NotSupported, 0}},
    {K::BadChecksum, 1, {R::NoAnswer, 0}},
    {K::BadChecksum, 2, {R::Success, 0}},
    {K::Truncated, 1, {R::NoAnswer, 0}},
    {K::Truncated, 2, {R::Success, 0}},
    // Too long makes the next attempt, once the rest of the long reply is over.
    {K::OverLong, 1, {R::Success, MessageId::MessageTooLong}},
    {K::OverLong, 2, {R::Success, MessageId::MessageTooLong}},
    {K::Garbage, 1, {R::NoAnswer, 0}},
    {K::Garbage, 2, {R::Success, 0}},
    {K::OtherOpcode, 1, {R::Refused, 0}},
    {K::OtherOpcode, 2, {R::Refused, 0}},
    {K::RefuseSetting, 2, {R::Refused, 0}},
    {K::MissingEcho, 0, {R::Success, 0}}, // the ACK where the echo belongs is the answer
};

template <size_t N>
const Reaction* Find(const DialogueRow (&rows)[N], FaultKind kind, int reply)
{
    for (const DialogueRow& row : rows)
        if (row.kind == kind && (row.reply == reply || row.reply == 0))
            return &row.reaction;
    return nullptr;
}

// RefuseSetting always spoils the second reply, MissingEcho no reply at all.
int EffectiveReply(FaultKind kind, int reply)
{
    if (kind == K::RefuseSetting)
        return 2;
    if (kind == K::MissingEcho)
        return 0;
    return reply;
}
} // namespace

namespace {
Reaction Single(Command command, FaultKind kind, int reply, bool quiet, bool kindlemark)
{
    reply = EffectiveReply(kind, reply);
    Reaction reaction;
    switch (command) {
    case Command::Reset:
        if (const Reaction* r = Find(kReset, kind, reply))
            reaction = *r; // else: a second reply that does not exist
        break;
    case Command::FlashWrite: reaction = *Find(kFlashWrite, kind, reply); break;
    case Command::Dialogue:
    case Command::Erase:
    case Command::Setting:
        if (kind == K::MissingEcho)
            // The ACK that comes where the echo belongs is taken as the ACK;
            // but the erase's ACK comes only after the erase time, too late
            // for the echo's receive: nothing answered.
            reaction =
                command == Command::Erase ? Reaction{R::NoAnswer, MessageId::NoResponse} : Reaction{R::Success, 0};
        else
            reaction = *Find(kDialogue, kind, reply);
        if (command == Command::Setting && kind == K::RefuseSetting)
            reaction = {R::Rejected, 0};
        break;
    }
    // The quiet flag hides only "not supported"; the setting write takes none.
    if (reaction.box == MessageId::NotSupported && quiet && command != Command::Setting)
        reaction.box = 0;
    // The upgrader's link shows only "Received message too long.".
    if (kindlemark && reaction.box != MessageId::MessageTooLong)
        reaction.box = 0;
    return reaction;
}

// Eight random bytes can read as a broken message (a bad checksum, one cut
// short, one too long), as a whole message of any opcode (a NAK, something
// unexpected), or even as the reply that was due.
std::vector<Reaction> GarbageReadings(Command command, int reply, bool quiet, bool kindlemark)
{
    std::vector<Reaction> readings;
    Reaction broken = Single(command, K::BadChecksum, reply, quiet, kindlemark);
    readings.push_back(broken);
    if (broken.box) {
        broken.box = MessageId::MessageIncomplete;
        readings.push_back(broken);
    }
    for (FaultKind like : {K::OverLong, K::Nak, K::OtherOpcode})
        readings.push_back(Single(command, like, reply, quiet, kindlemark));
    readings.push_back({R::Success, 0});
    return readings;
}
} // namespace

std::vector<Reaction> Reactions(Command command, FaultKind kind, int reply, size_t count, bool quiet, bool kindlemark)
{
    std::vector<Reaction> reactions = kind == K::Garbage
                                          ? GarbageReadings(command, reply, quiet, kindlemark)
                                          : std::vector<Reaction>{Single(command, kind, reply, quiet, kindlemark)};
    // A write whose echo is missing succeeds at its first attempt: the
    // answer that comes where the echo belongs is taken; no retry is made.
    if (command == Command::FlashWrite && count > 1 && kind != K::MissingEcho) {
        const size_t attempts = LinkTiming::kFlashWriteAttempts;
        for (Reaction& r : reactions) {
            if (r.result != R::Success)
                continue; // the first attempt ends the write
            r.shows = std::min(count, attempts);
            if (count >= attempts)
                r.result = R::NoAnswer; // every attempt spent
        }
    }
    return reactions;
}

namespace {
std::vector<unsigned> With(const Reaction& reaction, std::vector<unsigned> then)
{
    if (reaction.box)
        then.insert(then.begin(), reaction.shows, reaction.box);
    return then;
}
} // namespace

Expectation Expect(JobKind job, const ExchangeRole& role, const Reaction& reaction)
{
    const bool ok = reaction.result == R::Success;
    const bool isReset = role.command == Command::Reset;
    Expectation e;
    switch (job) {
    case JobKind::Upgrade:
        // Any failed command ends the upgrade; the reset comes only after the
        // whole firmware is written.
        // A write that recovered from a reply too long has shown MessageTooLong (the
        // link shows it in both programs) before the closing UpgradeDone.
        e.succeeds = ok;
        e.boxes = With(reaction, {ok ? MessageId::UpgradeDone : MessageId::UpgradeFailed});
        e.resetAfter = ok && !isReset;
        e.successAfterError = ok && reaction.box != 0;
        break;
    case JobKind::Codeplug: {
        // After a failed step only the reset is sent; the closing box tells
        // whether that reset still worked, and names the backup once one is
        // saved. A backup that cannot be read says so, and that nothing was
        // written, in the one box that ends the run: a radio that answers a
        // memory read with anything but the memory refuses it, and the box
        // names the way out. An identity item the radio does not know only
        // leaves its name out of the backup's.
        using Step = ExchangeRole::Step;
        e.succeeds = ok || (role.step == Step::BackupIdentity && reaction.result == R::NotSupported);
        if (e.succeeds)
            e.boxes = With(reaction, {role.backupOn ? MessageId::ReadyBackupSaved : MessageId::Ready});
        else if (isReset)
            e.boxes =
                With(reaction, {role.backupSaved ? MessageId::NoResetWithBackup : MessageId::NoResponseOrUnsupported});
        else if (role.step == Step::BackupIdentity)
            e.boxes = With(reaction, {MessageId::BackupUnreadable});
        else if (role.step == Step::BackupRead)
            e.boxes = With(reaction, {reaction.result == R::NoAnswer ? MessageId::BackupUnreadable
                                                                     : MessageId::BackupReadsRefused});
        else
            e.boxes = With(
                reaction, {role.backupSaved ? MessageId::CodeplugIncompleteWithBackup : MessageId::CodeplugIncomplete});
        e.resetAfter = !isReset;
        break;
    }
    case JobKind::RadioInfo: {
        // Model and serial number: a refusal (status LINK_OK) leaves the field
        // empty and reading goes on; "not supported" there aborts. The other
        // rows: "not supported" shows "n/a", anything else aborts. An abort
        // closes without a reset. A failed closing reset fails the job
        // (ResetFailed) after all ten values were read.
        e.boxes = With(reaction, {});
        bool complete = true;
        if (isReset) {
            e.succeeds = ok;
            e.outcome = ok ? "Complete" : "ResetFailed";
            e.resetAfter = false;
            break;
        } else if (reaction.result == R::Success) {
            complete = true;
        } else if (role.infoRow <= 1) {
            complete = reaction.result == R::Refused;
            e.infoValue = "";
        } else {
            complete = reaction.result == R::NotSupported;
            e.infoValue = "n/a";
        }
        e.succeeds = complete;
        e.outcome = complete ? "Complete" : "Aborted";
        e.resetAfter = complete && !isReset;
        break;
    }
    case JobKind::RegionRead:
        // A refused read (status LINK_OK) still resets the radio; no answer or
        // "not supported" closes without a reset. The reset's result is not used.
        e.boxes = With(reaction, {});
        if (isReset || reaction.result == R::Success) {
            e.succeeds = true;
            e.outcome = "Valid";
            e.resetAfter = !isReset;
        } else {
            e.succeeds = false;
            e.outcome = "Failed";
            e.resetAfter = reaction.result == R::Refused;
        }
        break;
    case JobKind::RegionProgram:
        // The write decides the outcome; the reset follows it whatever it
        // gave, so a failed reset's box comes before "successfully programmed".
        e.succeeds = isReset || ok;
        e.boxes = With(reaction, {e.succeeds ? MessageId::RegionalIdProgrammed : MessageId::RegionalIdNotProgrammed});
        e.outcome = e.succeeds ? "Programmed" : "Failed";
        e.resetAfter = !isReset;
        e.successAfterError = e.succeeds && reaction.box != 0;
        break;
    }
    return e;
}

Expectation ExpectUnplug(JobKind job, const ExchangeRole& role)
{
    // As a request that nobody answers, but said as a lost connection; every
    // later exchange fails at once without a box of its own, the reset too.
    Expectation e = Expect(job, role, {R::NoAnswer, MessageId::ConnectionLost});
    if (job == JobKind::Codeplug && e.boxes.back() == MessageId::CodeplugIncomplete)
        e.boxes.back() = MessageId::NoResponseOrUnsupported;
    if (job == JobKind::Codeplug && e.boxes.back() == MessageId::CodeplugIncompleteWithBackup)
        e.boxes.back() = MessageId::NoAnswerPartlyWritten;
    e.resetAfter = false;
    e.endsWithinMs = 2000;
    return e;
}

Expectation ExpectCorruptWrite(long verifyStart, bool healed)
{
    // "Verify failed at EEPROM address ..." and the closing box with the backup.
    Expectation e;
    e.succeeds = healed;
    e.boxes = {healed ? MessageId::ReadyBackupSaved : MessageId::VerifyFailedAt};
    if (!healed)
        e.boxes.push_back(MessageId::CodeplugIncompleteWithBackup);
    e.resetAfter = true;
    e.failureSeenAt = verifyStart;
    return e;
}

Expectation ExpectBootstrap(const Fault& fault)
{
    unsigned box = 0;
    switch (fault.kind) {
    case K::NoBreak:
    case K::EndlessBreak:
        box = MessageId::NotInBootstrapMode; // "Radio not in Bootstrap mode"
        break;
    case K::WrongSyncAnswer:
        // Three sync attempts: only wrong answers to all three fail.
        if (fault.exchange == 0 && fault.count >= 3)
            box = MessageId::SyncFailed;
        break;
    case K::WrongBlockEcho:
    case K::ShortBlockEcho:
        box = MessageId::BootcodeVerifyFailed; // the block's echo does not match
        break;
    case K::NoP:
    case K::WrongP:
        box = MessageId::AckTimeout; // no "P", or another byte in its place
        break;
    default: break;
    }
    Expectation e;
    e.succeeds = box == 0;
    e.boxes =
        box ? std::vector<unsigned>{box, MessageId::UpgradeFailed} : std::vector<unsigned>{MessageId::UpgradeDone};
    e.resetAfter = e.succeeds;
    return e;
}

const char* Name(FaultKind kind)
{
    switch (kind) {
    case K::Silence: return "silence";
    case K::Nak: return "nak";
    case K::NotSupported: return "notsupported";
    case K::BadChecksum: return "badchecksum";
    case K::Truncated: return "truncated";
    case K::OverLong: return "overlong";
    case K::Garbage: return "garbage";
    case K::OtherOpcode: return "otheropcode";
    case K::RefuseSetting: return "refusesetting";
    case K::CorruptWrite: return "corruptwrite";
    case K::MissingEcho: return "missingecho";
    case K::Unplug: return "unplug";
    case K::NoBreak: return "nobreak";
    case K::EndlessBreak: return "endlessbreak";
    case K::WrongSyncAnswer: return "wrongsync";
    case K::WrongBlockEcho: return "wrongblockecho";
    case K::ShortBlockEcho: return "shortblockecho";
    case K::NoP: return "nop";
    case K::WrongP: return "wrongp";
    }
    return "?";
}
