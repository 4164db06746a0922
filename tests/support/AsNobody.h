#pragma once
// Code run as the unprivileged user nobody, for the tests of what a user
// without permissions sees: root reads every file, so a test of an unreadable
// file proves nothing as root. Linux only.
#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace proc {

// The unprivileged user the tests drop to when they run as root.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Drops root to nobody in a child; false when that is refused.
inline bool DropToNobody()
{
    if (::getuid() != 0)
        return true; // already unprivileged
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNogroup) == 0 && ::setuid(kNobody) == 0;
}

// Runs body in a child process as nobody; its return value is the child's
// exit code (0..125). Returns -1 when the child could not drop root.
inline int RunAsNobody(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!DropToNobody())
            ::_exit(126);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 126)
        return -1;
    return WEXITSTATUS(status);
}

} // namespace proc
