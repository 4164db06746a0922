/*
 * Runs a job so that an exception it throws becomes a failed outcome with an error box, then puts
 * every message the journal kept into the outcome.
 */
#include "JobOutcome.h"

#include "JobContext.h"
#include "ServiceLog.h"

#include <exception>

std::vector<std::string> JobOutcome::Warnings() const
{
    std::vector<std::string> texts;
    for (const BoxContent& message : messages)
        if (message.kind == MSG_WARNING)
            texts.push_back(message.text);
    return texts;
}

JobOutcome RunGuardedJob(const JobContext& context, const ServiceJournal& journal, const JobFunction& job)
{
    JobOutcome outcome;
    try {
        outcome = job(context);
    } catch (const std::exception& failure) {
        context.messages.ShowMessageWith(MSG_ERROR, MessageId::JobError, failure.what());
        outcome = context.Outcome(false);
    }
    // This is set on both paths, so the journal's list replaces whatever messages the job
    // returned, the JobError box included.
    outcome.messages = journal.Shown();
    return outcome;
}
