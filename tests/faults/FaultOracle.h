#pragma once
// What every job must do when one exchange with the radio goes wrong: the
// rules of the message exchange and the commands (how each command reacts to
// each fault of the simulated radio) and of the four jobs (what a failed
// command means for the job: which boxes, whether the radio is reset, how the
// job ends). The fault matrix compares every run against these tables.
#include "RadioConfig.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How a command ends under a fault, as the job sees it.
enum class Result {
    Success,      // the fault did not matter, or a retry recovered
    NoAnswer,     // a receive failed: silence, incomplete, checksum, too long (status not LINK_OK)
    Refused,      // a reply came but was NAK or unexpected (status LINK_OK)
    NotSupported, // the second reply was 0x86 (LINK_NOT_SUPPORTED)
    Rejected,     // a setting answered with a non-zero result (LINK_REJECTED)
};

// The command a request belongs to, as far as its reactions differ.
enum class Command {
    Reset,      // one reply only
    Dialogue,   // request, ACK, second reply; one attempt
    Erase,      // a dialogue whose ACK comes only after the erase time
    Setting,    // a dialogue whose 0x87 reply carries a result byte
    FlashWrite, // the upgrade's write: up to five attempts
};

// A box id that stands for any one of the receive-failure boxes (checksum,
// too long, incomplete): what garbage on the line ends as depends on its bytes.
constexpr unsigned kAnyReceiveBox = 1;

struct Reaction {
    Result result = Result::Success;
    unsigned box = 0; // the box the Plugsmith link shows (0: none)
    size_t shows = 1; // how often it shows (once per attempt of the upgrade's write)
};

// The reactions a command may show to `count` consecutive faults of one kind
// on reply 1 or 2 (count > 1 only for the upgrade's write, whose attempts
// recover from a fault that a retry cures while attempts remain). One
// reaction, except for garbage, which may read as any of several replies.
// quiet is the command's quiet flag (it hides only NotSupported); the upgrader's
// link shows only MessageTooLong.
std::vector<Reaction> Reactions(Command command, FaultKind kind, int reply, size_t count, bool quiet, bool kindlemark);

// Jobs and the roles of their exchanges.
enum class JobKind { Upgrade, Codeplug, RadioInfo, RegionRead, RegionProgram };

struct ExchangeRole {
    Command command = Command::Dialogue;
    bool quiet = false;
    int infoRow = -1; // Radio Info: the row of the item read
    // The codeplug update's safety steps: the backup's identity items and
    // EEPROM reads before the write, the read-back after it.
    enum class Step { Update, BackupIdentity, BackupRead, Verify } step = Step::Update;
    bool backupOn = false;    // the run saves a backup (its closing boxes name it)
    bool backupSaved = false; // ...and has saved it before this exchange
};

// What the job must show and do after the fault.
struct Expectation {
    bool succeeds = true;
    std::vector<unsigned> boxes; // exactly these, in order (kAnyReceiveBox: one of them)
    bool resetAfter = false;     // a reset request follows the faulted exchange
    std::string outcome;         // the job's own outcome (e.g. "Aborted"); empty: not checked
    std::string infoValue = "="; // Radio Info: the faulted row's value ("=": as without the fault)
    // A success box after an error box, where the rules of the jobs ask for it.
    bool successAfterError = false;
    // The job must end within this much virtual time after the faulted request (0: not checked).
    uint64_t endsWithinMs = 0;
    // The exchange from which on the job knows it failed, when that comes
    // later than the fault (-1: the faulted exchange itself).
    long failureSeenAt = -1;
};

// The expectation for a fault at an exchange of the given role.
Expectation Expect(JobKind job, const ExchangeRole& role, const Reaction& reaction);

// The cable pulled as the request of the given role arrives: the exchange
// fails with MessageId::ConnectionLost (once), and nothing reaches the radio after it.
Expectation ExpectUnplug(JobKind job, const ExchangeRole& role);

// A write that the radio acknowledges but stores with its first byte wrong,
// in a codeplug update that reads its writes back: the read-back at exchange
// verifyStart and after finds it, unless that byte is one of the radio's own
// data that the update puts back after the write (healed). (The upgrade
// cannot read flash back.)
Expectation ExpectCorruptWrite(long verifyStart, bool healed);

// The upgrade's bootstrap download: a fault of a bootstrap kind at the sync
// attempt or bootcode block fault.exchange, for fault.count of them.
Expectation ExpectBootstrap(const Fault& fault);

const char* Name(FaultKind kind);
