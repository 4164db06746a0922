#pragma once
// Attaches an open port to a job's link for the lifetime of the object, so the
// link is detached on every path out of a job.
#include "RadioLink.h"

class CSerialPort;

class CLinkAttachment {
public:
    CLinkAttachment(CRadioLink& link, CSerialPort& port) : link(link), port(port) { link.SetPort(&port); }
    ~CLinkAttachment()
    {
        if (link.GetPort() == &port)
            link.SetPort(nullptr);
    }
    CLinkAttachment(const CLinkAttachment&) = delete;
    CLinkAttachment& operator=(const CLinkAttachment&) = delete;

private:
    CRadioLink& link;
    CSerialPort& port;
};
