#pragma once
// Attaches an open port to theRadioLink for the lifetime of the object, so the
// link is detached on every path out of a job.
#include "RadioLink.h"

class CSerialPort;

class CLinkAttachment {
public:
    explicit CLinkAttachment(CSerialPort& port) : port(port) { theRadioLink.SetPort(&port); }
    ~CLinkAttachment()
    {
        if (theRadioLink.GetPort() == &port)
            theRadioLink.SetPort(nullptr);
    }
    CLinkAttachment(const CLinkAttachment&) = delete;
    CLinkAttachment& operator=(const CLinkAttachment&) = delete;

private:
    CSerialPort& port;
};
