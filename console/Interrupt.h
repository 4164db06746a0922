#pragma once
// Interrupts of the command-line programs. The first Ctrl+C, SIGTERM or
// SIGHUP (a closed terminal; on Windows the console's Ctrl+C, Ctrl+Break and
// close events, taskkill without /F, a log-off and a shut-down) asks the running
// job to stop through the returned token, and says at once on standard error
// that the job is stopping: it finishes the request on the line and ends as a
// failure ends it (a codeplug write resets the radio and names its backup),
// with its service-log line and exit status 1. A second interrupt ends the
// program at once, saying so; a second hang-up does not (it comes from the
// shell and from the system for one closed terminal, and no one is there).
// On Windows a closed console, a log-off and a shut-down are no second
// interrupt either, and they end the process some seconds after the event
// whatever the program does: the job gets what time Windows gives. A log-off
// heard by a program that runs as a service is another user's: its job goes on.
//
// A closed standard output (a pipe whose reader has gone) never stops a job:
// SIGPIPE is ignored, and writes to it fail quietly.
class StopToken;

// Installs the handlers (once; later calls only return the token).
const StopToken& InstallInterruptHandlers();

// The lines said on standard error at the first and at the second interrupt.
inline constexpr char kStoppingNotice[] =
    "\nInterrupted: stopping after the request on the line (interrupt again to stop at once).\n";
inline constexpr char kStoppedAtOnceNotice[] =
    "\nInterrupted again: stopped at once. The job did not finish: the radio may be left in the middle "
    "of a request, and the service log has no line for this job.\n";
