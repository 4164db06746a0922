/*
 * Explains why a serial device may not open or may answer slowly, from the device node, the user
 * and group databases, /proc and sysfs. NotADevice names what a path is when it is not a character
 * device, CheckDeviceRights reads owner, group and mode and picks a command that would grant
 * access, ProcessesHolding scans every process's open descriptors, and ReadAdapterLatency reads
 * the low-latency flag and the adapter's latency timer. The functions share no state and may be
 * called in any order.
 */
#include "PortFacts.h"

#include <filesystem>
#include <cerrno>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A name without a slash is taken under /dev ("ttyUSB0" gives "/dev/ttyUSB0"); any other name is
// used as it stands.
std::string DevicePath(const std::string& name) { return name.find('/') == std::string::npos ? "/dev/" + name : name; }

std::string GroupName(gid_t gid)
{
    const group* entry = ::getgrgid(gid);
    return entry ? entry->gr_name : std::to_string(gid);
}

std::string UserName()
{
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : std::to_string(::geteuid());
}

// Whether the group database lists user in gid (as a member or as the
// user's primary group): then a new login gives the rights.
bool ListedInGroup(gid_t gid, const std::string& user)
{
    // A user whose primary group is gid belongs to it without being named among its members.
    if (const passwd* account = ::getpwnam(user.c_str()); account && account->pw_gid == gid)
        return true;
    const group* entry = ::getgrgid(gid);
    if (!entry)
        return false;
    for (char** member = entry->gr_mem; member && *member; ++member)
        if (user == *member)
            return true;
    return false;
}

std::string ModeText(mode_t mode)
{
    // Renders the mode as ls does: a character device with mode 0660 gives "crw-rw----".
    std::string text = S_ISCHR(mode)    ? "c"
                       : S_ISBLK(mode)  ? "b"
                       : S_ISDIR(mode)  ? "d"
                       : S_ISFIFO(mode) ? "p"
                       : S_ISSOCK(mode) ? "s"
                                        : "-";
    const char* letters = "rwxrwxrwx";
    for (int bit = 0; bit < 9; ++bit)
        text += (mode & (0400 >> bit)) ? letters[bit] : '-';
    return text;
}

} // namespace

std::string NotADevice(const std::string& name)
{
    struct stat info {};
    // A missing path gives empty text, as a character device does; of the failures of stat only a
    // loop of links is named.
    if (::stat(DevicePath(name).c_str(), &info) != 0)
        return errno == ELOOP ? "a loop of symbolic links" : "";
    switch (info.st_mode & S_IFMT) {
    case S_IFCHR: return {};
    case S_IFDIR: return "a folder";
    case S_IFIFO: return "a named pipe (FIFO)";
    case S_IFREG: return "a regular file";
    case S_IFSOCK: return "a socket";
    case S_IFBLK: return "a block device";
    default: return "not a device";
    }
}

DeviceRights CheckDeviceRights(const std::string& name)
{
    DeviceRights rights;
    const std::string device = DevicePath(name);
    struct stat info {};
    if (::stat(device.c_str(), &info) != 0)
        return rights;
    // The fields keep their defaults (not known) when the path cannot be stat'ed.
    rights.known = true;
    rights.group = GroupName(info.st_gid);
    const passwd* owner = ::getpwuid(info.st_uid);
    rights.why =
        ModeText(info.st_mode) + " " + (owner ? owner->pw_name : std::to_string(info.st_uid)) + ":" + rights.group;
    rights.allowed = ::access(device.c_str(), R_OK | W_OK) == 0;
    if (rights.allowed)
        return rights;
    const std::string user = UserName();
    // 060 is the group's read and write bits: without both, joining the group would not help, so
    // the fix changes the mode.
    if ((info.st_mode & 060) != 060) {
        rights.why += "; its group may not read and write it";
        rights.fix = "sudo chmod g+rw " + device;
    } else if (ListedInGroup(info.st_gid, user)) {
        rights.why += "; " + user + " is in " + rights.group + ", but not in this login yet";
        rights.fix = "log out and log in again (or run: newgrp " + rights.group + ")";
    } else {
        rights.why += "; " + user + " is not in " + rights.group;
        rights.fix = "sudo usermod -aG " + rights.group + " $USER, then log out and log in again";
    }
    return rights;
}

PortHolders ProcessesHolding(const std::string& name, const std::string& procRoot)
{
    PortHolders found;
    found.known = true;
    const std::string device = DevicePath(name);
    std::error_code ec;
    // canonical stays empty on failure; then only descriptors pointing at the literal path match.
    const fs::path canonical = fs::canonical(device, ec);
    const std::string self = std::to_string(::getpid());
    for (fs::directory_iterator it(procRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string pid = it->path().filename().string();
        // Only numeric entries are processes; this program's own descriptors are skipped.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self)
            continue;
        std::error_code fdError;
        fs::directory_iterator fd(it->path() / "fd", fdError);
        // Another user's process (or one that ended just now).
        if (fdError && fdError != std::errc::no_such_file_or_directory)
            ++found.unseen;
        for (fs::directory_iterator fdEnd; !fdError && fd != fdEnd; fd.increment(fdError)) {
            std::error_code linkError;
            const fs::path target = fs::read_symlink(fd->path(), linkError);
            if (linkError || (target != device && (canonical.empty() || target != canonical)))
                continue;
            PortHolder holder;
            holder.pid = std::stol(pid);
            std::ifstream comm(it->path() / "comm");
            std::getline(comm, holder.program);
            found.holders.push_back(std::move(holder));
            // One entry per process, however many descriptors it holds on the device.
            break;
        }
    }
    return found;
}

AdapterLatency ReadAdapterLatency(const std::string& name, const std::string& sysRoot)
{
    AdapterLatency latency;
    const std::string device = DevicePath(name);
    // O_NONBLOCK keeps the open from waiting for modem lines; a failed open just leaves the flag
    // unknown.
    const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        serial_struct serial{};
        if (::ioctl(fd, TIOCGSERIAL, &serial) == 0) {
            latency.known = true;
            latency.lowLatency = (serial.flags & ASYNC_LOW_LATENCY) != 0;
        }
        ::close(fd);
    }
    // Relative so that it joins under sysRoot: /dev/ttyUSB0 gives
    // sys/bus/usb-serial/devices/ttyUSB0/latency_timer.
    const fs::path timer = fs::path("sys/bus/usb-serial/devices") / fs::path(device).filename() / "latency_timer";
    std::ifstream in(fs::path(sysRoot) / timer);
    int ms = -1;
    if (in >> ms) {
        latency.known = true;
        latency.timerMs = ms;
        latency.timerSource = (fs::path("/") / timer).string();
    }
    // With a timer file the fix writes 1 to it; without one it sets the tty's low-latency flag.
    latency.fix = latency.timerSource.empty() ? "sudo setserial " + device + " low_latency"
                                              : "echo 1 | sudo tee " + latency.timerSource;
    return latency;
}
