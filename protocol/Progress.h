#pragma once
// Progress requests of long jobs and the state they drive. The desktop window
// and the command-line bar are views of ProgressModel.
//
// Besides the seven requests of the progress window a job may send
// PM_SET_WAIT once it has hidden the bar for a stage without measurable
// steps that has a time limit (the flash erase): the desktop window then
// counts the seconds waited of that limit. A view that does not show it
// ignores it.
#include "Messages.h"

#include <functional>
#include <string>

enum ProgressRequest : unsigned {
    PM_OPEN = 0x8000,       // wParam: range
    PM_SET_RANGE = 0x8001,  // wParam: range; position back to 0
    PM_SET_POS = 0x8002,    // wParam: position
    PM_SET_STATUS = 0x8003, // wParam: string identifier
    PM_CLOSE = 0x8004,
    PM_SHOW_BAR = 0x8005,
    PM_HIDE_BAR = 0x8006,
    PM_SET_WAIT = 0x8007, // wParam: the longest the wait begun now may take, in ms
};

// What a job sends its progress to; Send returns once the request is applied.
class IProgressTarget {
public:
    virtual ~IProgressTarget() = default;
    virtual void Send(unsigned request, long wParam) = 0;
};

// A target that drops every request (jobs that nobody watches).
class NullProgress final : public IProgressTarget {
public:
    void Send(unsigned, long) override {}
};
