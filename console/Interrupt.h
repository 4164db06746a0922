#pragma once
// Interrupts of the command-line programs. The first Ctrl+C or SIGTERM (on
// Windows the console's Ctrl+C, Ctrl+Break and close events) asks the running
// job to stop through the returned token, and says at once on standard error
// that the job is stopping: it finishes the request on the line and ends as a
// failure ends it (a codeplug write resets the radio and names its backup),
// with its service-log line and exit status 1. A second interrupt ends the
// program at once, saying so.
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
