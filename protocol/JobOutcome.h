#pragma once
// How a job ended, the one answer every job gives and every host reads: the
// command lines (console/JobSession, console/MultiPort), the desktop's job
// runner and its several radios' window (through RunRadioJob).
#include "Messages.h"

#include <functional>
#include <string>
#include <vector>

class ServiceJournal;
struct JobContext;

enum class JobStatus {
    Succeeded,
    Failed,
    Interrupted, // failed after it was asked to stop (JobContext::stop)
};

struct JobOutcome {
    JobStatus status = JobStatus::Failed;
    // Every message the job showed, in order, as the host that ran it kept
    // them (RunGuardedJob); empty from a job called on its own.
    std::vector<BoxContent> messages;
    // Where a failed job stopped and what to do next, as its closing box
    // says it (JobContext::NoteDetail); empty when it has none.
    std::string detail;

    bool Ok() const { return status == JobStatus::Succeeded; }
    bool Interrupted() const { return status == JobStatus::Interrupted; }
    // The texts of its warnings (MSG_WARNING: what went wrong around the
    // job, such as a service log not written), in order.
    std::vector<std::string> Warnings() const;
};

// A job: what it is handed, and how it ended.
using JobFunction = std::function<JobOutcome(const JobContext&)>;

// Runs job with context, whose messages go through journal, and returns its
// outcome with every message the journal kept. A job that throws ends as
// failed (interrupted when it was asked to stop), the exception's text its
// last message (MessageId::JobError). Every host runs its jobs through here.
JobOutcome RunGuardedJob(const JobContext& context, const ServiceJournal& journal, const JobFunction& job);
