#pragma once
// What every radio job is handed by its caller (desktop dialog, command line
// or test): where ports come from, where boxes and progress go, which port.
#include "Clock.h"
#include "JobOutcome.h"
#include "JobRecord.h"
#include "LineTrace.h"
#include "Messages.h"
#include "Progress.h"
#include "RadioLink.h"
#include "SerialDriver.h"
#include "StopToken.h"
#include "Utf8Path.h"

#include <filesystem>
#include <functional>
#include <string>

// Who runs a job: its boxes name that program's way to go on (a command
// line's option, or the desktop window's control), never the other's.
enum class FrontEnd { CommandLine, Desktop };

struct JobContext {
    IPortProvider& ports;
    // The link the job talks over: one per job that runs at the same time as
    // others (the desktop programs run one job at a time over theirs).
    CRadioLink& link;
    const CMessages& messages;
    IProgressTarget& progress;
    std::string portName;
    // Where the job notes the radio's identity and its files for the service
    // log; null when nobody keeps a log (tests, mostly).
    JobRecord* record = nullptr;
    // Told of each file whose content the job has read and is about to use
    // (role, absolute path, SHA-256): the command lines print it. Null when
    // nobody shows it.
    std::function<void(const std::string& role, const std::string& path, const std::string& sha256)> fileUsed = {};
    // Asks the job to stop (an interrupt); null when nobody can.
    const StopToken* stop = nullptr;
    FrontEnd frontEnd = FrontEnd::CommandLine;

    // Points the job's link at its boxes, clock and stop request.
    void PrepareLink() const { link.SetEnvironment(&messages, &ports.Clock(), stop); }

    bool Desktop() const { return frontEnd == FrontEnd::Desktop; }
    bool StopRequested() const { return stop && stop->Requested(); }
    // For a job that failed: when it was asked to stop, says so (the box the
    // closing box of the failure then follows).
    void SayIfInterrupted() const
    {
        if (StopRequested())
            messages.ShowMessage(MSG_ERROR, MessageId::Interrupted);
    }
    // How the job ended, ok or not: a failure after a stop request is
    // interrupted; the detail is what NoteDetail noted. (The host adds the
    // messages: RunGuardedJob.)
    JobOutcome Outcome(bool ok) const
    {
        JobOutcome outcome;
        outcome.status = ok ? JobStatus::Succeeded : StopRequested() ? JobStatus::Interrupted : JobStatus::Failed;
        if (record)
            outcome.detail = record->detail;
        return outcome;
    }

    void NoteRadio(const std::string& key, const std::string& value) const
    {
        if (record)
            record->NoteRadio(key, value);
    }
    void NoteFigure(const std::string& key, long long value) const
    {
        if (record)
            record->figures.emplace_back(key, value);
    }
    void NoteFile(const std::string& role, const std::string& path) const
    {
        if (record)
            record->NoteFile(role, path);
    }
    // The content the job read from path (noted with NoteFile) and uses, by
    // its SHA-256: into the service log, the line trace and fileUsed.
    void NoteContent(const std::string& role, const std::string& path, const std::string& sha256) const
    {
        if (record)
            record->NoteDigest(path, sha256);
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(path), error);
        const std::string shown = error ? path : Utf8FromPath(absolute);
        if (ILineTrace* trace = ports.LineTrace())
            trace->OnEvent(ports.Clock().NowMs(), role + " " + shown + ", SHA-256 " + sha256);
        if (fileUsed)
            fileUsed(role, shown, sha256);
    }
    // Where a failed job stopped and what to do next, as its closing box says it.
    void NoteDetail(const std::string& detail) const
    {
        if (record)
            record->detail = detail;
    }
};
