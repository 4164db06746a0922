#pragma once
#include "RadioLink.h"
#include "SerialPort.h"
#include "SimBench.h"

#include <gtest/gtest.h>

// A PC port on a simulated line with a scripted radio, on virtual time, and
// the link over it.
class LinkFixture : public SimBench {
public:
    // openPort false: the test opens COM1 itself (through a connection).
    explicit LinkFixture(Program program = Program::Plugsmith, bool openPort = true) : SimBench(program), port(ports)
    {
        line.Attach(&radio);
        link.SetEnvironment(&messages, &clock);
        if (openPort) {
            EXPECT_TRUE(port.Open("COM1", 9600));
            link.SetPort(&port);
        }
    }
    ~LinkFixture() { link.SetPort(nullptr); }

    // The radio's replies to the next request.
    void Answer(std::vector<ScriptedReply> replies) { radio.script.push_back(std::move(replies)); }
    static std::vector<uint8_t> Frame(uint8_t opcode, std::vector<uint8_t> payload = {})
    {
        return radioframe::Encode(opcode, payload);
    }
    static ScriptedReply Ack() { return {2, {0x50}}; }
    static ScriptedReply Nak() { return {2, {0x60}}; }
    static ScriptedReply Reply(uint8_t opcode, std::vector<uint8_t> payload = {})
    {
        return {5, Frame(opcode, std::move(payload))};
    }

    ScriptedRadio radio;
    CSerialPort port;
    CRadioLink link;
};
