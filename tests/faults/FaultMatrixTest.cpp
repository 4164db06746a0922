// The fault matrix: every job of both programs, run once without a fault to
// learn its exchanges, then once for every exchange and every fault the
// simulated radio can put into it, each time from a fresh radio in virtual
// time. Each run is held against FaultOracle's rules and against invariants
// that hold whatever the fault: the job ends, the port is closed and the link
// detached, nothing is written after the failure and nothing wrong ever,
// no success box follows an error box, and a job that reports success has
// left the radio as the fault-free run did.
#include "CodeplugUpdate.h"
#include "FaultOracle.h"
#include "JobFixture.h"
#include "RadioInfo.h"
#include "RegionalId.h"
#include "UpgradeJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// ---- the jobs ----

struct RunResult {
    // True only when the job's run function reported success; Check compares it with
    // Expectation::succeeds.
    bool ok = false;
    // Left empty by the upgrade and codeplug jobs; Check compares it only when the expectation
    // names an outcome.
    std::string outcome;
    // Filled only by Radio Info, one entry per row; Check compares it row by row with the
    // fault-free run's values.
    std::vector<std::string> infoValues;
};

// kind and program choose the rules in RoleOf and Expect, and options is read by
// PlaceInCodeplugUpdate for codeplug jobs; the other jobs leave options at its default.
struct MatrixJob {
    std::string name;
    JobKind kind;
    Program program;
    RadioConfig config;
    // Writes the job's input files into the fixture's folder and runs the job; RunJob calls it
    // once on each fresh fixture.
    std::function<RunResult(JobFixture&)> run;
    CodeplugOptions options = {}; // the codeplug update's
};

constexpr int kFlashRate = 19200;
// Passed both to BootstrapRadio and to LoaderImage, so the radio and the loader file agree on the
// bootcode size.
constexpr size_t kBootcodeSize = 13; // two 8-byte blocks

// The radio info and regional ID jobs use a default RadioConfig instead, and the upgrade uses
// BootstrapRadio.
RadioConfig CodeplugRadio()
{
    RadioConfig config;
    config.eepromSize = 2048;
    return config;
}

MatrixJob UpgradeJobOf()
{
    return {"upgrade", JobKind::Upgrade, Program::Kindlemark, BootstrapRadio(kBootcodeSize), [](JobFixture& f) {
                // The literal rate here equals kFlashRate, which RunUpgrade is given below.
                f.WriteFile("ldr19.mot", LoaderImage(19200, kBootcodeSize));
                // Three records, one of them longer than a write request.
                const std::string firmware =
                    f.WriteFile("fw.0", S1(0x0100, Pattern(16, 1)) + S1(0x0200, Pattern(60, 2)) +
                                            S1(0x0400, {0x00, 0x11}) + "S9030000FC\n");
                // The outcome stays empty, so only success, boxes and radio state decide this
                // job's cases.
                return RunResult{RunUpgrade(f.job, firmware, f.folder.string(), kFlashRate).Ok(), {}, {}};
            }};
}

// The options are stored twice: the lambda runs the update with them, and MatrixJob::options lets
// PlaceInCodeplugUpdate place each exchange.
MatrixJob CodeplugJobOf(const std::string& name, CodeplugOptions options)
{
    return {"codeplug update, " + name,
            JobKind::Codeplug,
            Program::Plugsmith,
            CodeplugRadio(),
            [options](JobFixture& f) {
                const std::string file = f.WriteFile("plug.0", srtest::codeplugFile(Pattern(560, 3)));
                // A copy, so each run's backups go to that run's own folder without changing the
                // captured options.
                CodeplugOptions inFolder = options;
                inFolder.backupFolder = (f.folder / "backups").string();
                return RunResult{RunCodeplugUpdate(f.job, file, inFolder).Ok(), {}, {}};
            },
            options};
}

// The backup before the write and the read-back after it, when safety is on.
CodeplugOptions Options(bool hardware, bool application, bool keepAll, bool safety = false)
{
    CodeplugOptions o;
    o.backup = safety;
    o.verify = safety;
    o.writeHardware = hardware;
    o.writeApplication = application;
    // One flag sets all four keep options; PlaceInCodeplugUpdate counts keepHardwareData only with
    // writeHardware, and the other three only with writeApplication.
    o.keepHardwareData = o.keepRegionalId = o.keepSerialNumber = o.keepEsn = keepAll;
    return o;
}

// Built anew on each call; the test and JobTestName index it by the parameter, so this order ties
// each test to its job.
std::vector<MatrixJob> AllJobs()
{
    std::vector<MatrixJob> jobs = {
        UpgradeJobOf(),
        CodeplugJobOf("both areas", Options(true, true, false)),
        CodeplugJobOf("hardware only", Options(true, false, false)),
        CodeplugJobOf("application only", Options(false, true, false)),
        CodeplugJobOf("both areas keeping the radio's data", Options(true, true, true)),
        CodeplugJobOf("neither area", Options(false, false, false)),
        CodeplugJobOf("both areas with backup and verify", Options(true, true, false, true)),
        CodeplugJobOf("keeping the radio's data, with backup and verify", Options(true, true, true, true)),
    };
    jobs.push_back({"radio info", JobKind::RadioInfo, Program::Plugsmith, RadioConfig{}, [](JobFixture& f) {
                        // info.read separates a failure after every value was read from an earlier
                        // abort; these outcome words are the ones Expect uses for Radio Info.
                        RadioInfo info;
                        const bool ok = RunRadioInfo(f.job, info).Ok();
                        // Read but failed: the closing reset failed.
                        return RunResult{ok,
                                         ok          ? "Complete"
                                         : info.read ? "ResetFailed"
                                                     : "Aborted",
                                         {info.values.begin(), info.values.end()}};
                    }});
    jobs.push_back({"regional ID read", JobKind::RegionRead, Program::Plugsmith, RadioConfig{}, [](JobFixture& f) {
                        // Only whether the read succeeded is kept; the reading itself is not
                        // compared.
                        RegionalIdReading reading;
                        const bool ok = RunRegionalIdRead(f.job, reading).Ok();
                        return RunResult{ok, ok ? "Valid" : "Failed", {}};
                    }});
    jobs.push_back(
        {"regional ID program", JobKind::RegionProgram, Program::Plugsmith, RadioConfig{}, [](JobFixture& f) {
             const bool ok = RunRegionalIdProgram(f.job, 3).Ok();
             return RunResult{ok, ok ? "Programmed" : "Failed", {}};
         }});
    return jobs;
}

// ---- what a run leaves behind ----

struct Trace {
    RunResult result;
    std::vector<SimRadio::Request> log;
    std::vector<BoxContent> boxes;
    std::vector<ProgressEvent> progress;
    Bytes eeprom;
    std::map<uint32_t, uint8_t> flash;
    std::map<uint8_t, Bytes> items;
    // Whole 8-byte blocks in the radio's bootcode; CasesOf puts one wrong-echo fault and one
    // short-echo fault on each block.
    size_t bootcodeBlocks = 0;
    bool portOpen = false;
    bool linkAttached = false;
    // The fixture clock when the job returned; Check measures how long the run lasted after the
    // faulted exchange's atMs.
    uint64_t virtualMs = 0;
};

// Each call builds a new JobFixture, so no radio or port state passes between runs; the faults
// travel in the config the simulated radio starts from.
Trace RunJob(const MatrixJob& job, const std::vector<Fault>& faults)
{
    RadioConfig config = job.config;
    config.faults = faults;
    JobFixture f(job.program, config);
    Trace t;
    t.result = job.run(f);
    t.log = f.radio.Log();
    t.boxes = f.sink.boxes;
    t.progress = f.progress.events;
    t.eeprom = f.radio.Eeprom();
    t.flash = f.radio.FlashWritten();
    // Only items 1, 2 and 16, and only those the radio holds, are recorded for the identity
    // comparison after a success.
    for (uint8_t item : {uint8_t{1}, uint8_t{2}, uint8_t{16}})
        if (const Bytes* value = f.radio.Item(item))
            t.items[item] = *value;
    t.bootcodeBlocks = f.radio.Bootcode().size() / 8;
    t.portOpen = f.line.PcIsOpen();
    // A port still held here counts as a broken invariant in Check.
    t.linkAttached = f.link.GetPort() != nullptr;
    t.virtualMs = f.clock.NowMs();
    return t;
}

// Used only by the writes-after-failure check; the content check in Check looks only at memory and
// setting writes.
bool IsWrite(uint8_t opcode)
{
    return opcode == RadioOp::kEraseFlash || opcode == RadioOp::kWriteMemory || opcode == RadioOp::kWriteSetting;
}

// Compares opcode and payload, not the time, so the same request sent at another moment still
// matches.
bool SameRequest(const SimRadio::Request& a, const SimRadio::Request& b)
{
    return a.opcode == b.opcode && a.payload == b.payload;
}

// The four boxes that the no-success-after-an-error rule looks for.
bool IsSuccessBox(unsigned id)
{
    return id == MessageId::UpgradeDone || id == MessageId::Ready || id == MessageId::ReadyBackupSaved ||
           id == MessageId::RegionalIdProgrammed;
}

// Order and length must both agree. A kAnyReceiveBox entry accepts any one of three receive
// errors: [MessageTooLong, UpgradeFailed] matches [kAnyReceiveBox, UpgradeFailed].
bool BoxesMatch(const std::vector<BoxContent>& shown, const std::vector<unsigned>& expected)
{
    if (shown.size() != expected.size())
        return false;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (expected[i] == kAnyReceiveBox) {
            if (shown[i].id != MessageId::ChecksumError && shown[i].id != MessageId::MessageTooLong &&
                shown[i].id != MessageId::MessageIncomplete)
                return false;
        } else if (shown[i].id != expected[i]) {
            return false;
        }
    }
    return true;
}

// Joins the ids with commas inside brackets: boxes with ids 5 and 7 give "[5,7]".
std::string Ids(const std::vector<BoxContent>& boxes)
{
    std::string text;
    for (const auto& b : boxes)
        text += (text.empty() ? "" : ",") + std::to_string(b.id);
    return "[" + text + "]";
}

// Writes the wildcard out in words so that a failure message shows it.
std::string Ids(const std::vector<unsigned>& ids)
{
    std::string text;
    for (unsigned id : ids)
        text += (text.empty() ? "" : ",") + (id == kAnyReceiveBox ? std::string("any receive") : std::to_string(id));
    return "[" + text + "]";
}

// ---- the invariants ----

// Checks one faulted run; `at` is the faulted exchange (-1: before the first
// framed request, as in the bootstrap download). Returns what broke.
std::vector<std::string> Check(const MatrixJob& job, const Trace& base, const Trace& run, long at,
                               const Expectation& expected)
{
    std::vector<std::string> broken;
    // Collects every broken rule instead of stopping at the first, so a report lists them all.
    const auto fail = [&](std::string what) { broken.push_back(std::move(what)); };

    if (run.result.ok != expected.succeeds)
        fail(std::string("the job ") + (run.result.ok ? "succeeded" : "failed") + ", expected it to " +
             (expected.succeeds ? "succeed" : "fail"));
    if (!expected.outcome.empty() && run.result.outcome != expected.outcome)
        fail("outcome " + run.result.outcome + ", expected " + expected.outcome);
    if (!BoxesMatch(run.boxes, expected.boxes))
        fail("boxes " + Ids(run.boxes) + ", expected " + Ids(expected.boxes));
    // Scans from the first error box only; the break follows that one scan, since it already
    // covers every later box. Expectations that allow a success after an error skip the rule.
    for (size_t i = 0; i < run.boxes.size() && !expected.successAfterError; ++i) {
        if (run.boxes[i].kind != MSG_ERROR)
            continue;
        for (size_t j = i + 1; j < run.boxes.size(); ++j)
            if (IsSuccessBox(run.boxes[j].id))
                fail("success box " + std::to_string(run.boxes[j].id) + " after an error box");
        break;
    }
    for (const auto& box : run.boxes)
        if (box.text.empty())
            fail("box " + std::to_string(box.id) + " has no text");
    if (run.portOpen)
        fail("the port is still open");
    if (run.linkAttached)
        fail("the link still has a port");

    size_t resets = 0;
    // Starts just after the faulted exchange; with at = -1 this is the first request.
    for (size_t i = static_cast<size_t>(at + 1); i < run.log.size(); ++i) {
        const auto& request = run.log[i];
        if (request.opcode == RadioOp::kReset)
            ++resets;
        // failureSeenAt moves the failure point later, as for a corrupt write that shows up only
        // at the read-back.
        const long failedAt = expected.failureSeenAt >= 0 ? expected.failureSeenAt : at;
        // A write logged after the failure point fails the rule unless it repeats the faulted
        // request. For example, with the fault at 5, a memory write at 7 with another payload
        // breaks it. With at = -1 and no failureSeenAt, failedAt is negative and the check is
        // skipped.
        if (!expected.succeeds && failedAt >= 0 && static_cast<long>(i) > failedAt && IsWrite(request.opcode) &&
            !SameRequest(request, run.log[static_cast<size_t>(at)]))
            fail("request " + std::to_string(i) + " (opcode " + std::to_string(request.opcode) +
                 ") writes after the failure");
    }
    // Exactly one reset after the fault when resetAfter is set, none otherwise.
    if (resets != (expected.resetAfter ? 1u : 0u))
        fail(std::to_string(resets) + " resets after the fault, expected " + (expected.resetAfter ? "1" : "none"));

    // Every write carries what the fault-free run writes at that address.
    for (const auto& request : run.log) {
        // Each memory or setting write must appear somewhere in the fault-free log; where it
        // appears is not compared.
        if (request.opcode != RadioOp::kWriteMemory && request.opcode != RadioOp::kWriteSetting)
            continue;
        const bool known = std::any_of(base.log.begin(), base.log.end(),
                                       [&](const SimRadio::Request& b) { return SameRequest(b, request); });
        if (!known)
            fail("a write request the fault-free run does not send");
    }
    // Only a successful run must leave EEPROM, flash and identity items exactly as the fault-free
    // run did.
    if (run.result.ok) {
        if (run.eeprom != base.eeprom)
            fail("success, but the EEPROM differs from the fault-free run's");
        if (run.flash != base.flash)
            fail("success, but the flash differs from the fault-free run's");
        if (run.items != base.items)
            fail("success, but the radio's identity items differ from the fault-free run's");
    }

    // Only ExpectUnplug sets a limit here, 2000 ms. For example, a cable pulled at an exchange
    // logged at 1500 ms must leave the clock at or below 3500 ms.
    if (expected.endsWithinMs && at >= 0 &&
        run.virtualMs > run.log.at(static_cast<size_t>(at)).atMs + expected.endsWithinMs)
        fail("the job ended " + std::to_string(run.virtualMs - run.log[static_cast<size_t>(at)].atMs) +
             " ms after the fault, expected within " + std::to_string(expected.endsWithinMs));

    const bool opened = std::any_of(run.progress.begin(), run.progress.end(),
                                    [](const ProgressEvent& e) { return e.request == PM_OPEN; });
    // Once the progress window was opened, the last progress event must close it.
    if (opened && run.progress.back().request != PM_CLOSE)
        fail("the progress window is left open");

    if (job.kind == JobKind::RadioInfo && run.result.ok) {
        for (size_t row = 0; row < base.result.infoValues.size(); ++row) {
            // The faulted row must show the expected value unless that value is "="; every other
            // row must match the fault-free run. Row numbers are exchange indexes, because RoleOf
            // sets infoRow to at.
            const bool faulted = static_cast<long>(row) == at && expected.infoValue != "=";
            const std::string& want = faulted ? expected.infoValue : base.result.infoValues[row];
            if (run.result.infoValues.at(row) != want)
                fail("row " + std::to_string(row) + " shows \"" + run.result.infoValues[row] + "\", expected \"" +
                     want + "\"");
        }
    }
    return broken;
}

// ---- enumerating the cases ----

// Where an exchange stands in the codeplug update: the reads that keep the
// radio's data, the backup (three identity items, then the EEPROM), the
// write and restores, the read-back after them.
void PlaceInCodeplugUpdate(const CodeplugOptions& o, const std::vector<SimRadio::Request>& log, size_t at,
                           ExchangeRole& role)
{
    // Index of the first memory write, or log.size() when the run writes none.
    size_t firstWrite = log.size();
    for (size_t i = 0; i < log.size() && firstWrite == log.size(); ++i)
        if (log[i].opcode == RadioOp::kWriteMemory)
            firstWrite = i;
    const bool writes = firstWrite < log.size();
    // The flags add up as ints. For example, hardware with keepHardwareData gives 4, and
    // application with all three keeps gives 3, so keepReads is 7. With backup on, exchanges 7 to
    // 9 are then the identity backup, and 10 up to firstWrite - 1 are the EEPROM backup reads.
    const size_t keepReads = (o.writeHardware && o.keepHardwareData ? 4 : 0) +
                             (o.writeApplication ? o.keepRegionalId + o.keepSerialNumber + o.keepEsn : 0);
    role.backupOn = o.backup && writes;
    // From the first write on, the backup has already been taken.
    role.backupSaved = role.backupOn && at >= firstWrite;
    if (role.backupOn && at >= keepReads && at < keepReads + 3)
        role.step = ExchangeRole::Step::BackupIdentity;
    else if (role.backupOn && at >= keepReads + 3 && at < firstWrite)
        role.step = ExchangeRole::Step::BackupRead;
    else if (o.verify && writes && at > firstWrite && log[at].opcode == RadioOp::kReadMemory)
        role.step = ExchangeRole::Step::Verify;
}

// Radio Info shows a box when the radio does not support the model number,
// the serial number, the software or the codeplug version; the other six
// items (last programmed, both part numbers, ESN, region, IC versions) it
// reads quietly. Stated here, not taken from the job's own table, so that a
// row that changes its rule fails the matrix.
bool InfoItemReadQuietly(uint8_t item)
{
    // Four items show a box and six are read quietly. Any other item number fails the test itself,
    // and false lets the run go on.
    switch (item) {
    case 0:
    case 1:
    case 3:
    case 4: return false;
    case 10:
    case 11:
    case 12:
    case 2:
    case 16:
    case 14: return true;
    default: ADD_FAILURE() << "Radio Info reads item " << int(item) << ", which is none of its ten"; return false;
    }
}

ExchangeRole RoleOf(const MatrixJob& job, const std::vector<SimRadio::Request>& log, size_t at)
{
    ExchangeRole role;
    // Placed first, because the info-item case below reads role.step.
    if (job.kind == JobKind::Codeplug)
        PlaceInCodeplugUpdate(job.options, log, at, role);
    switch (log[at].opcode) {
    case RadioOp::kReset: role.command = Command::Reset; break;
    case RadioOp::kEraseFlash: role.command = Command::Erase; break;
    case RadioOp::kWriteMemory:
        // The upgrader's writes are flash writes with their own retry table; the codeplug update's
        // writes follow the plain dialogue rules.
        role.command = job.program == Program::Kindlemark ? Command::FlashWrite : Command::Dialogue;
        role.quiet = true; // the EEPROM writes of the codeplug update
        break;
    case RadioOp::kReadMemory:
        role.command = Command::Dialogue;
        role.quiet = true;
        break;
    case RadioOp::kWriteSetting: role.command = Command::Setting; break;
    case RadioOp::kReadInfoItem:
        role.command = Command::Dialogue;
        role.quiet = role.step == ExchangeRole::Step::BackupIdentity;
        if (job.kind == JobKind::RadioInfo) {
            // The exchange index is the Radio Info row, which Check then compares against the
            // expected value.
            role.infoRow = static_cast<int>(at);
            // The first payload byte is the item number being read.
            role.quiet = InfoItemReadQuietly(log[at].payload.at(0));
        }
        break;
    }
    return role;
}

struct Case {
    std::string name;
    std::vector<Fault> faults;
    long at;                           // the faulted exchange, -1 for the bootstrap download
    // Several expectations when a fault can be read more than one way, as garbage can.
    std::vector<Expectation> expected; // the run must meet one of them
};

// Each kind is tried on every logged exchange; cable pulls and corrupt writes are added separately
// in CasesOf.
std::vector<FaultKind> FramedFaults()
{
    return {FaultKind::Silence,       FaultKind::Nak,        FaultKind::NotSupported, FaultKind::BadChecksum,
            FaultKind::Truncated,     FaultKind::OverLong,   FaultKind::Garbage,      FaultKind::OtherOpcode,
            FaultKind::RefuseSetting, FaultKind::MissingEcho};
}

// RefuseSetting spoils only the second reply and MissingEcho no numbered reply; the others are
// tried on each of the two replies.
std::vector<int> RepliesOf(FaultKind kind)
{
    if (kind == FaultKind::RefuseSetting)
        return {2};
    if (kind == FaultKind::MissingEcho)
        return {0};
    return {1, 2};
}

std::vector<Case> CasesOf(const MatrixJob& job, const Trace& base)
{
    std::vector<Case> cases;
    const bool kindlemark = job.program == Program::Kindlemark;
    // Index of the first read-back exchange, or -1; corrupt-write cases are made only when a
    // read-back exists.
    long firstVerify = -1;
    for (size_t at = 0; at < base.log.size() && firstVerify < 0; ++at)
        if (RoleOf(job, base.log, at).step == ExchangeRole::Step::Verify)
            firstVerify = static_cast<long>(at);
    for (size_t at = 0; at < base.log.size(); ++at) {
        const ExchangeRole role = RoleOf(job, base.log, at);
        for (FaultKind kind : FramedFaults()) {
            for (int reply : RepliesOf(kind)) {
                std::vector<size_t> counts = {1};
                // The upgrade's write retries: a fault that a retry cures, on
                // four attempts and on all five.
                if (role.command == Command::FlashWrite && kind != FaultKind::Garbage &&
                    Reactions(role.command, kind, reply, 1, false, true).front().result == Result::Success)
                    counts = {1, 4, 5};
                for (size_t count : counts) {
                    std::vector<Expectation> expected;
                    // One expectation for each way the reply can be read; the run must meet any
                    // one of them.
                    for (const Reaction& r : Reactions(role.command, kind, reply, count, role.quiet, kindlemark))
                        expected.push_back(Expect(job.kind, role, r));
                    std::ostringstream name;
                    name << job.name << ": exchange " << at << " (opcode 0x" << std::hex << int(base.log[at].opcode)
                         << std::dec << "), " << Name(kind) << " reply " << reply << " x" << count;
                    cases.push_back({name.str(), {Fault{at, kind, reply, count}}, static_cast<long>(at), expected});
                }
            }
        }
        const std::string name = job.name + ": exchange " + std::to_string(at) + ", cable pulled";
        cases.push_back({name, {Fault{at, FaultKind::Unplug}}, static_cast<long>(at), {ExpectUnplug(job.kind, role)}});
        if (firstVerify >= 0 && base.log[at].opcode == RadioOp::kWriteMemory) {
            // The wrong byte is put right when a later write covers it (the
            // restore of the radio's own data).
            const auto address = [](const SimRadio::Request& r) {
                // The first three payload bytes, most significant first, give the address.
                return r.payload[0] << 16 | r.payload[1] << 8 | r.payload[2];
            };
            const int wrong = address(base.log[at]);
            bool healed = false;
            for (size_t later = at + 1; later < base.log.size(); ++later) {
                const auto& r = base.log[later];
                // Covered when a later write's data range holds the address. For example, a later
                // write to 0x000100 with a 19-byte payload covers 0x100 to 0x10F.
                if (r.opcode == RadioOp::kWriteMemory && address(r) <= wrong &&
                    wrong < address(r) + static_cast<int>(r.payload.size()) - 3)
                    healed = true;
            }
            cases.push_back({job.name + ": exchange " + std::to_string(at) + ", stored wrongly",
                             {Fault{at, FaultKind::CorruptWrite}},
                             static_cast<long>(at),
                             {ExpectCorruptWrite(firstVerify, healed)}});
        }
    }
    if (job.kind == JobKind::Upgrade) {
        std::vector<Fault> faults = {
            {0, FaultKind::NoBreak}, {0, FaultKind::EndlessBreak}, {0, FaultKind::NoP}, {0, FaultKind::WrongP}};
        // Gives the pairs (0,1), (0,2), (0,3), (1,1), (1,2) and (2,1). ExpectBootstrap fails only
        // (0,3), where all three sync attempts get wrong answers.
        for (size_t attempt = 0; attempt < 3; ++attempt)
            for (size_t count = 1; attempt + count <= 3; ++count)
                faults.push_back({attempt, FaultKind::WrongSyncAnswer, 0, count});
        for (size_t block = 0; block < base.bootcodeBlocks; ++block) {
            faults.push_back({block, FaultKind::WrongBlockEcho});
            faults.push_back({block, FaultKind::ShortBlockEcho});
        }
        for (const Fault& fault : faults) {
            const std::string name = job.name + ": bootstrap, " + Name(fault.kind) + " at " +
                                     std::to_string(fault.exchange) + " x" + std::to_string(fault.count);
            // -1 because the bootstrap faults come before any framed exchange.
            cases.push_back({name, {fault}, -1, {ExpectBootstrap(fault)}});
        }
    }
    return cases;
}

// A run that never ends is reported by its name before the process dies.
char runningCase[512];

// Uses only write and _exit, keeping stdio and allocation out of the handler; the exit status is
// 3.
void OnHang(int)
{
    const char prefix[] = "\nfault matrix: a case did not end: ";
    (void)!::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!::write(STDERR_FILENO, runningCase, std::strlen(runningCase));
    (void)!::write(STDERR_FILENO, "\n", 1);
    _exit(3);
}

// Real seconds allowed per run; alarm is set again before each run.
constexpr unsigned kCaseRealSeconds = 30;

// One test for each job, so that the jobs' matrices run side by side.
class FaultMatrix : public ::testing::TestWithParam<size_t> {};

TEST_P(FaultMatrix, EveryExchangeEveryFault)
{
    // Each case re-arms the alarm, so SIGALRM fires only when a single run overruns.
    std::signal(SIGALRM, OnHang);
    const MatrixJob job = AllJobs()[GetParam()];
    size_t total = 0;
    size_t brokenCases = 0;
    size_t reported = 0;
    std::snprintf(runningCase, sizeof runningCase, "%s without a fault", job.name.c_str());
    ::alarm(kCaseRealSeconds);
    // Cases come from this run's log and the invariants compare against its state, so a failing
    // fault-free run stops the test.
    const Trace base = RunJob(job, {});
    ASSERT_TRUE(base.result.ok) << job.name << " fails without a fault: " << Ids(base.boxes);
    ASSERT_FALSE(base.log.empty()) << job.name;
    const std::vector<Case> cases = CasesOf(job, base);
    uint64_t longestMs = 0;
    for (const Case& c : cases) {
        std::snprintf(runningCase, sizeof runningCase, "%s", c.name.c_str());
        ::alarm(kCaseRealSeconds);
        const Trace run = RunJob(job, c.faults);
        longestMs = std::max(longestMs, run.virtualMs);
        // What broke is told against the first reading the rules allow.
        std::vector<std::string> broken = Check(job, base, run, c.at, c.expected.front());
        for (size_t i = 1; i < c.expected.size() && !broken.empty(); ++i)
            if (Check(job, base, run, c.at, c.expected[i]).empty())
                broken.clear();
        ++total;
        if (broken.empty())
            continue;
        ++brokenCases;
        // At most 40 failing cases are reported in detail; every one is still counted.
        if (++reported > 40)
            continue;
        std::string text;
        for (const auto& b : broken)
            text += "\n    " + b;
        ADD_FAILURE() << c.name << text;
    }
    ::alarm(0);
    // Printed whether or not cases broke, as a summary of this job's matrix.
    std::printf("%-45s %4zu exchanges, %4zu cases, longest run %.1f s (virtual)\n", job.name.c_str(), base.log.size(),
                cases.size(), static_cast<double>(longestMs) / 1000.0);
    std::printf("fault matrix: %s: %zu cases, %zu broke an invariant\n", job.name.c_str(), total, brokenCases);
    EXPECT_EQ(brokenCases, 0u);
}

// The test's name: the job's, in letters and digits.
std::string JobTestName(const ::testing::TestParamInfo<size_t>& info)
{
    // For example, "codeplug update, both areas" becomes "CodeplugUpdateBothAreas": each run of
    // letters and digits keeps its case except its first character, which is made upper case.
    const std::string job = AllJobs()[info.param].name;
    std::string name;
    bool upper = true;
    for (char c : job) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

// One test per index into AllJobs, named by JobTestName.
INSTANTIATE_TEST_SUITE_P(Jobs, FaultMatrix, ::testing::Range(size_t{0}, AllJobs().size()), JobTestName);

} // namespace
