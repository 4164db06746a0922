#pragma once
// The PC end of a SimLine behind a pseudo-terminal (POSIX only): a program
// opens the slave as its serial port; the owner runs a loop that waits on the
// master and moves bytes between it and the line with these steps. The loops
// differ (the radiosim server paces and traces, a test's thread can pull the
// cable), the pty handling below is the same for both.
//
// A program opening and closing the slave is seen through the master's
// hang-up state (POLLHUP while no program holds the slave). The slave's rate is
// read on the master (TCGETS2), which Linux answers with the slave's settings;
// it is never set from here. A pty carries no break.
#include "SimLine.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PtyLineEnd {
public:
    explicit PtyLineEnd(SimLine& line) : line(line) {}
    ~PtyLineEnd() { Close(); }
    PtyLineEnd(const PtyLineEnd&) = delete;
    PtyLineEnd& operator=(const PtyLineEnd&) = delete;

    // Creates the pseudo-terminal and opens and closes the slave once, so that
    // the master reports a hang-up until a program holds the slave. False,
    // with error set, when the system gives no pseudo-terminal.
    bool Open(std::string& error);
    const std::string& SlavePath() const { return slavePath; }
    // The master to wait on: -1 before Open and after Close.
    int Master() const { return master; }
    // Closes the master: a program holding the slave sees its device hang up.
    void Close();

    // Whether a program held the slave when last looked at.
    bool ProgramHere() const { return pcOpen; }
    // For a wake-up with a hang-up on the master: closes the line's PC end
    // and drops what the program left behind (unread, or written and not
    // passed on yet). True when a program held the slave until now.
    bool ProgramLeft();
    // For any other wake-up: a program holds the slave. True when it has just
    // come; the line's PC end is then opened at the slave's rate.
    bool ProgramCame();
    // Puts the slave's rate (one set with BOTHER too) on the line's PC end.
    // Returns the new rate when it changed, else 0 (also when it cannot be read).
    uint32_t FollowRate();
    // Reads what the program wrote (one read of the master, at most
    // buffer.size() bytes) and hands it to the line: the radio receives it and
    // its echo goes to the PC side. Returns the number of bytes, left at the
    // start of buffer; 0 when there were none or the read failed.
    size_t PassProgramBytes(std::vector<uint8_t>& buffer);
    // Writes count bytes to the program; false when the program went away
    // (its bytes are lost with it).
    bool WriteAll(const uint8_t* data, size_t count);
    // Milliseconds from now to the line's next event, at most capMs.
    int MsToNextEvent(int capMs) const;

private:
    SimLine& line;
    int master = -1;
    std::string slavePath;
    bool pcOpen = false;
};
