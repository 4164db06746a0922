// The ports listing read from a folder laid out as a machine's /dev and /sys,
// and the facts the pre-flight check reads about a device: its rights, the
// processes holding it and the adapter's latency.
#include "AsNobody.h"
#include "PortFacts.h"
#include "PortList.h"
#include "Settings.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

void Link(const fs::path& link, const fs::path& target)
{
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
}

// A machine with an FTDI adapter (ttyUSB0), a CDC modem (ttyACM0), one
// built-in UART (ttyS0) and a pseudo-terminal (pts/3), as Linux lays them out.
class FakeSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* dev : {"dev/ttyS0", "dev/ttyUSB0", "dev/ttyACM0", "dev/pts/3", "dev/tty0"})
            Write(root / dev, "");
        const fs::path usb = root / "sys/devices/pci0000:00/0000:00:14.0/usb1/1-2";
        Write(usb / "idVendor", "0403");
        Write(usb / "idProduct", "6001");
        Write(usb / "serial", "A10K3XYZ");
        Write(usb / "manufacturer", "FTDI");
        Write(usb / "product", "FT232R USB UART");
        const fs::path ftdi = usb / "1-2:1.0/ttyUSB0";
        fs::create_directories(ftdi);
        Link(ftdi / "driver", "../../../../../../bus/usb-serial/drivers/ftdi_sio");
        Link(root / "sys/class/tty/ttyUSB0/device",
             "../../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0");
        const fs::path acm = root / "sys/devices/pci0000:00/0000:00:14.0/usb1/1-3";
        Write(acm / "idVendor", "1fc9");
        Write(acm / "idProduct", "0083");
        fs::create_directories(acm / "1-3:1.0");
        Link(acm / "1-3:1.0/driver", "../../../../../../bus/usb/drivers/cdc_acm");
        Link(root / "sys/class/tty/ttyACM0/device", "../../../devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0");
        // A newer kernel's UART: the serial core's port and controller
        // devices between the tty and the device with the driver.
        const fs::path uart = root / "sys/devices/platform/serial8250";
        const fs::path corePort = uart / "serial8250:0/serial8250:0.0";
        fs::create_directories(corePort);
        Link(uart / "driver", "../../../bus/platform/drivers/serial8250");
        Link(uart / "serial8250:0/driver", "../../../../bus/serial-base/drivers/ctrl");
        Link(corePort / "driver", "../../../../../bus/serial-base/drivers/port");
        Link(root / "sys/class/tty/ttyS0/device", "../../../devices/platform/serial8250/serial8250:0/serial8250:0.0");
        Link(root / "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0", "../../ttyUSB0");
        Write(root / "sys/bus/usb-serial/devices/ttyUSB0/latency_timer", "16");
    }
    TempFolder scratch{"bench-sys-"};
    fs::path root = scratch.root();
};

TEST_F(FakeSystem, ListsSerialPortsWithWhatIdentifiesThem)
{
    const std::vector<PortDescription> ports = ListSerialPortsUnder(root.string());
    ASSERT_EQ(ports.size(), 3u); // no pty, no virtual console
    EXPECT_EQ(ports[0].name, (root / "dev/ttyS0").string());
    EXPECT_EQ(ports[0].driver, "serial8250");
    EXPECT_EQ(ports[0].vendorId, "");

    const PortDescription& ftdi = ports[1];
    EXPECT_EQ(ftdi.name, (root / "dev/ttyUSB0").string());
    EXPECT_EQ(ftdi.byId, (root / "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0").string());
    EXPECT_EQ(ftdi.vendorId, "0403");
    EXPECT_EQ(ftdi.productId, "6001");
    EXPECT_EQ(ftdi.serialNumber, "A10K3XYZ");
    EXPECT_EQ(ftdi.driver, "ftdi_sio");
    EXPECT_EQ(ftdi.Summary(), "FT232R USB UART, FTDI (0403:6001, ftdi_sio)");

    const PortDescription& acm = ports[2];
    EXPECT_EQ(acm.vendorId, "1fc9");
    EXPECT_EQ(acm.driver, "cdc_acm");
    EXPECT_EQ(acm.Summary(), "1fc9:0083, cdc_acm");
}

TEST_F(FakeSystem, NamedPortOutsideTheListIsDescribedByItsNameAlone)
{
    const PortDescription byId =
        DescribePort((root / "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0").string(), root.string());
    EXPECT_EQ(byId.vendorId, "0403");
    const PortDescription pty = DescribePort("/dev/pts/3", root.string());
    EXPECT_EQ(pty.name, "/dev/pts/3");
    EXPECT_EQ(pty.Summary(), "");
}

TEST_F(FakeSystem, AdapterLatencyTimerIsRead)
{
    const AdapterLatency latency = ReadAdapterLatency("/dev/ttyUSB0", root.string());
    EXPECT_TRUE(latency.known);
    EXPECT_EQ(latency.timerMs, 16);
    EXPECT_EQ(latency.timerSource, "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer");
    EXPECT_EQ(latency.fix, "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer");
    EXPECT_FALSE(ReadAdapterLatency("/dev/ttyACM0", root.string()).known);
}

// Processes as /proc shows them: fd links to the files they have open.
TEST_F(FakeSystem, ProcessesHoldingTheDeviceAreNamed)
{
    const fs::path proc = root / "proc";
    Write(proc / "4242/comm", "minicom");
    Link(proc / "4242/fd/3", "/dev/ttyUSB0");
    Write(proc / "4343/comm", "bash");
    Link(proc / "4343/fd/0", "/dev/pts/3");
    Write(proc / "self/comm", "not a process");
    Write(proc / std::to_string(::getpid()) / "comm", "this test");
    Link(proc / std::to_string(::getpid()) / "fd/5", "/dev/ttyUSB0");
    const PortHolders found = ProcessesHolding("/dev/ttyUSB0", proc.string());
    ASSERT_EQ(found.holders.size(), 1u);
    EXPECT_EQ(found.holders[0].pid, 4242);
    EXPECT_EQ(found.holders[0].program, "minicom");
    EXPECT_EQ(found.unseen, 0u);
    EXPECT_TRUE(ProcessesHolding("/dev/ttyACM0", proc.string()).holders.empty());

    // A process whose open files cannot be listed is counted, not taken
    // for one that holds nothing.
    Write(proc / "4444/comm", "hidden");
    Write(proc / "4444/fd", "not a folder");
    const PortHolders partly = ProcessesHolding("/dev/ttyUSB0", proc.string());
    EXPECT_EQ(partly.holders.size(), 1u);
    EXPECT_EQ(partly.unseen, 1u);
}

// What a path given as a port is when it is no serial device.
TEST(PortFacts, APathThatIsNoDeviceIsNamedForWhatItIs)
{
    TempFolder dir;
    const fs::path fifo = dir.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(dir.path("loop"), dir.path("loop"));
    const struct {
        std::string path;
        std::string kind;
    } cases[] = {
        {"/dev/null", ""},
        {dir.root().string(), "a folder"},
        {fifo.string(), "a named pipe (FIFO)"},
        {dir.write("file", "x").string(), "a regular file"},
        {dir.path("loop").string(), "a loop of symbolic links"},
        {dir.path("missing").string(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NotADevice(c.path), c.kind) << c.path;
    // The rights say what the path is, not the mode of a file.
    const DeviceRights folder = CheckDeviceRights(dir.root().string());
    EXPECT_EQ(folder.why.substr(0, 1), "d") << folder.why;
}

// Two names of one device are one port; two devices are two.
TEST(PortNames, TwoNamesOfOneDeviceAreOnePort)
{
    TempFolder dir;
    fs::create_symlink("/dev/null", dir.path("link"));
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {"/dev/null", "/dev/null", true},
        {"/dev/null", "/dev//null", true},
        {"/dev/null", dir.path("link").string(), true},
        {"/dev/null", "/dev/zero", false},
        {"/dev/null", dir.path("missing").string(), false},
        {"COM1", "COM2", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SamePort(c.a, c.b), c.same) << c.a << " " << c.b;
}

// Run by another user, the search says that it could not see every process.
TEST(PortFacts, ProcessesOfOtherUsersAreCountedAsUnseen)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to drop to nobody";
    const int status = proc::RunAsNobody([] {
        const PortHolders found = ProcessesHolding("/dev/null");
        return found.known && found.unseen > 0 ? 0 : 1;
    });
    if (status == -1)
        GTEST_SKIP() << "cannot drop to nobody here";
    EXPECT_EQ(status, 0) << "root's processes are not seen by nobody, and the search must say so";
}

// The machine's own /proc: a child that holds a file open is found.
TEST(PortFacts, ChildHoldingADeviceIsFoundInProc)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open("/dev/null", O_RDONLY);
        (void)fd;
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    bool found = false;
    for (const PortHolder& holder : ProcessesHolding("/dev/null").holders)
        found = found || holder.pid == child;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(found);
}

// A user outside the device's group is told the command that adds them.
TEST(PortFacts, RightsNameTheGroupAndTheCommandThatFixesThem)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to give a device to the dialout group and drop to nobody";
    const group* dialout = ::getgrnam("dialout");
    if (!dialout)
        GTEST_SKIP() << "this system has no dialout group";
    char pattern[] = "/tmp/bench-devXXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string device = std::string(pattern) + "/ttyUSB9";
    ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0660, makedev(1, 3)), 0); // /dev/null's numbers
    ASSERT_EQ(::chown(device.c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(device.c_str(), 0660), 0); // whatever the umask
    ::chmod(pattern, 0755);

    EXPECT_TRUE(CheckDeviceRights(device).allowed); // root
    const int status = proc::RunAsNobody([&] {
        const DeviceRights rights = CheckDeviceRights(device);
        if (!rights.known || rights.allowed || rights.group != "dialout")
            return 1;
        return rights.fix == "sudo usermod -aG dialout $USER, then log out and log in again" ? 0 : 2;
    });
    fs::remove_all(pattern);
    if (status == -1)
        GTEST_SKIP() << "cannot drop to nobody here";
    EXPECT_EQ(status, 0);
}

} // namespace
