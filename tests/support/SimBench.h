#pragma once
// The bench every test of a job or of the link starts from: port COM1 on a
// simulated line in virtual time, and the program's messages with their
// boxes recorded. What sits at the line's far end (the simulated radio, a
// scripted one, a test's own peer) is the test's choice.
#include "Clock.h"
#include "Messages.h"
#include "SimLine.h"
#include "SimPorts.h"
#include "TestSupport.h"

struct SimBench {
    explicit SimBench(Program program) : line(clock), ports(clock), messages(program, sink)
    {
        ports.AddPort("COM1", line);
    }

    VirtualClock clock;
    SimLine line;
    SimPortProvider ports;
    RecordingSink sink;
    CMessages messages;
};
