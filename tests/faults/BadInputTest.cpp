// Bad files and bad ports at the start of a job: each one gets its own clear
// box, and nothing is erased or written on the radio (not a byte is sent).
#include "CodeplugUpdate.h"
#include "JobFixture.h"
#include "AsNobody.h"
#include "RadioInfo.h"
#include "RegionalId.h"
#include "UpgradeJob.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

namespace {

using Ids = std::vector<unsigned>;
// Baud rate of every upgrade here: the same 19200 the fixture's loader image ldr19.mot is built
// with.
constexpr int kRate = 19200;
// 100 MiB, that is 104,857,600 bytes; WriteHugeFile writes whole 1 MiB chunks until it has written
// at least this much.
constexpr size_t kHundredMegabytes = 100u * 1024 * 1024;

// An S3 record of `length` bytes of `fill` at a 32-bit address, with its line end.
std::string S3(uint32_t address, size_t length, uint8_t fill)
{
    // Record type 3 carries a four-byte address; the newline lets records simply be concatenated
    // into a file.
    return srtest::encode(3, address, std::vector<uint8_t>(length, fill)) + "\n";
}

// A 100 MB file of well-formed records: firmware of consecutive 32-byte S3
// records (an image far larger than the flash), or codeplug S1 records.
std::string WriteHugeFile(const std::filesystem::path& path, bool firmware)
{
    // One encoded line is reused for every record and patched in place, rather than encoded again
    // for each of about 1.3 million lines.
    static const char kHex[] = "0123456789ABCDEF";
    std::ofstream out(path, std::ios::binary);
    // For firmware the line is 79 characters: S3, the count 25 in hex, eight address digits from
    // index 4, 64 data digits, two checksum digits and the newline. For a codeplug it is one S1
    // record of 32 bytes at 0x0000, repeated unchanged.
    std::string line = firmware ? S3(0, 32, 0x5A) : S1(0x0000, Pattern(32, 9));
    std::string chunk;
    size_t written = 0;
    uint32_t address = 0;
    while (written < kHundredMegabytes) {
        chunk.clear();
        // Each chunk grows a line at a time until it holds at least 1 MiB, so the file ends
        // slightly above 100 MiB and never below it.
        while (chunk.size() < (1u << 20)) {
            if (firmware) {
                // Only the address and the checksum change from line to line.
                unsigned sum = 37 + 32 * 0x5A;
                // The sum starts with the count byte 37 (0x25) and the 32 data bytes of 0x5A; each
                // address byte is added, most significant first, and written as two hex digits at
                // indices 4 to 11.
                for (int i = 0; i < 4; ++i) {
                    const uint8_t b = static_cast<uint8_t>(address >> (24 - 8 * i));
                    sum += b;
                    line[4 + 2 * i] = kHex[b >> 4];
                    line[5 + 2 * i] = kHex[b & 15];
                }
                // Ones' complement of the sum's low byte. For address 0x20: 37 + 2880 + 0x20 =
                // 2949 = 0xB85, low byte 0x85, checksum 0x7A.
                const uint8_t check = static_cast<uint8_t>(0xFF - (sum & 0xFF));
                // The two checksum digits sit just before the newline, at size-3 and size-2.
                line[line.size() - 3] = kHex[check >> 4];
                line[line.size() - 2] = kHex[check & 15];
                // The records are consecutive at 32 bytes each, so over 100 MiB the addresses
                // climb to about 42 million, far past 24 bits.
                address += 32;
            }
            chunk += line;
        }
        out << chunk;
        written += chunk.size();
    }
    // A single end record closes the file after all the data.
    out << "S9030000FC\n";
    return path.string();
}

// A small well-formed firmware: two S1 data records and the end record.
const std::string kFirmware = S1(0x0100, Pattern(16, 1)) + S1(0x0200, Pattern(60, 2)) + "S9030000FC\n";
// Two records that read well and then a last line the cases call bad, so the error turns up only
// after data has been read.
const std::string kBadAtEnd = S1(0x0100, Pattern(16, 1)) + S1(0x0200, Pattern(30, 2)) + "S10500100102E8\n";

class Upgrade : public JobFixture {
public:
    // The loader goes into the fixture's folder first, so a run can fail only through the firmware
    // file or what a test spoils; Run passes that folder as the bootcode folder.
    Upgrade() : JobFixture(Program::Kindlemark, BootstrapRadio()) { WriteFile("ldr19.mot", LoaderImage(19200, 13)); }
    bool Run(const std::string& firmwarePath) { return RunUpgrade(job, firmwarePath, folder.string(), kRate).Ok(); }
    // Nothing sent means no byte from the PC on the line and no erase or write seen by the radio.
    bool NothingSent() const { return line.BytesFromPc() == 0 && radio.Erases() == 0 && radio.Writes() == 0; }
};

class Update : public JobFixture {
public:
    Update() : JobFixture(Program::Plugsmith, RadioConfig{}) {}
    bool Run(const std::string& path) { return RunCodeplugUpdate(job, path, {}).Ok(); }
    // Unlike Upgrade, erases are not counted here: only bytes from the PC and radio writes.
    bool NothingSent() const { return line.BytesFromPc() == 0 && radio.Writes() == 0; }
};

// Every box has its text: a box without one tells the technician nothing.
void ExpectTexts(const JobFixture& f, const std::string& name)
{
    // With no boxes this checks nothing; it is the Boxes() comparisons in each test that require
    // the boxes to exist.
    for (const auto& box : f.sink.boxes)
        EXPECT_FALSE(box.text.empty()) << name << ": box " << box.id;
}

// How PathFor produces the file that a case hands to the job.
enum class Place { Content, Missing, Directory, Huge };

// One bad input and the box IDs, in order, that each program must show for it: upgradeBoxes for
// the firmware upgrade, codeplugBoxes for the codeplug update.
struct FileCase {
    const char* name;
    Place place;
    std::string content;
    Ids upgradeBoxes;
    Ids codeplugBoxes;
};

// Missing names a file never created in the fixture's folder, Directory hands over the folder
// itself, Content writes content to file.0, and Huge writes a fresh 100 MB file of the kind the
// job reads.
std::string PathFor(JobFixture& f, const FileCase& c, bool firmware)
{
    switch (c.place) {
    case Place::Missing: return (f.folder / "no-such-file.0").string();
    case Place::Directory: return f.folder.string();
    case Place::Huge: {
        const std::string path = WriteHugeFile(f.folder / "huge.0", firmware);
        EXPECT_GE(std::filesystem::file_size(path), kHundredMegabytes);
        // Well formed: what fails is its size, not its first records.
        SRecordFile file(0);
        std::vector<uint8_t> data(kSRecordMaxData);
        SRecord record;
        // ReadRecord fills record.data, which points into this buffer of kSRecordMaxData bytes.
        record.data = data.data();
        EXPECT_TRUE(file.Open(path));
        for (int i = 0; i < 1000; ++i)
            EXPECT_EQ(file.ReadRecord(record), SRecordStatus::Ok) << file.LastError();
        return path;
    }
    case Place::Content: break;
    }
    return f.WriteFile("file.0", c.content);
}

TEST(BadFiles, EachGetsItsBoxAndNothingReachesTheRadio)
{
    const std::vector<FileCase> cases = {
        {"missing file",
         Place::Missing,
         "",
         {MessageId::OpenFirmwareFailed, MessageId::UpgradeFailed},
         {MessageId::OpenEepromFileFailed}},
        {"a directory",
         Place::Directory,
         "",
         {MessageId::OpenFirmwareFailed, MessageId::UpgradeFailed},
         {MessageId::OpenEepromFileFailed}},
        // A codeplug this small is read in memory, where the data end at the
        // first line that does not begin with "S": it holds none.
        {"binary garbage",
         Place::Content,
         std::string("\x7F"
                     "ELF\x02\x01\x01\x00\xFF\xFE",
                     10),
         {MessageId::SRecordError, MessageId::UpgradeFailed},
         {MessageId::CodeplugEmpty}},
        {"one bad record at its end",
         Place::Content,
         kBadAtEnd,
         {MessageId::SRecordError, MessageId::UpgradeFailed},
         {MessageId::SRecordError}},
        {"a 100 MB file",
         Place::Huge,
         "",
         {MessageId::SRecordError, MessageId::UpgradeFailed},
         {MessageId::SRecordError}},
    };
    // Each case runs as firmware and as codeplug, each in a fresh fixture inside its own scope, so
    // one run's files, boxes and line counts never carry into the next.
    for (const FileCase& c : cases) {
        {
            Upgrade u;
            EXPECT_FALSE(u.Run(PathFor(u, c, true))) << "firmware: " << c.name;
            EXPECT_EQ(u.Boxes(), c.upgradeBoxes) << "firmware: " << c.name;
            ExpectTexts(u, c.name);
            EXPECT_TRUE(u.NothingSent()) << "firmware: " << c.name;
        }
        {
            Update u;
            EXPECT_FALSE(u.Run(PathFor(u, c, false))) << "codeplug: " << c.name;
            EXPECT_EQ(u.Boxes(), c.codeplugBoxes) << "codeplug: " << c.name;
            ExpectTexts(u, c.name);
            EXPECT_TRUE(u.NothingSent()) << "codeplug: " << c.name;
        }
    }
}

TEST(BadFiles, FirmwareBeyond24BitsIsRefusedBeforeTheRadioIsTouched)
{
    // A request carries a 24-bit address: a record whose data, with bit 22
    // ORed in, run past 0xFFFFFF would land, cut, somewhere else.
    const std::vector<std::pair<const char*, std::string>> outside = {
        {"above 24 bits", S3(0x01000100, 16, 1)},
        {"running past 24 bits", S3(0x00FFFFF0, 32, 1)},
    };
    // Each record outside 24 bits follows a good S1 record, yet nothing may be sent, so the whole
    // file must be checked before the radio is touched.
    for (const auto& [name, record] : outside) {
        Upgrade u;
        EXPECT_FALSE(u.Run(u.WriteFile("fw.0", S1(0x0100, Pattern(16, 1)) + record + "S9030000FC\n"))) << name;
        EXPECT_EQ(u.Boxes(), (Ids{MessageId::SRecordError, MessageId::UpgradeFailed})) << name;
        EXPECT_TRUE(u.NothingSent()) << name;
    }
    // Addresses just inside 24 bits must pass. The checks expect a record with bit 22 set to land
    // in flash with that bit cleared: 0x7FFF00 at 0x3FFF00 and 0xFFFFF0 at 0xBFFFF0, while
    // 0x3FFFE0 and 0x800000 stay where they are.
    Upgrade u;
    EXPECT_TRUE(u.Run(u.WriteFile("fw.0", S3(0x003FFFE0, 32, 1) + S3(0x007FFF00, 16, 2) + S3(0x00800000, 16, 3) +
                                              S3(0x00FFFFF0, 16, 4) + "S9030000FC\n")))
        << "bit 22 set already, bit 23 set, and the last bytes 24 bits reach";
    EXPECT_EQ(u.radio.FlashRange(0x3FFFE0, 32), std::vector<uint8_t>(32, 1));
    EXPECT_EQ(u.radio.FlashRange(0x3FFF00, 16), std::vector<uint8_t>(16, 2));
    EXPECT_EQ(u.radio.FlashRange(0x800000, 16), std::vector<uint8_t>(16, 3));
    EXPECT_EQ(u.radio.FlashRange(0xBFFFF0, 16), std::vector<uint8_t>(16, 4));
}

TEST(BadFiles, BootcodeProblemsStopBeforeAByteIsSent)
{
    struct Case {
        const char* name;
        // spoil changes the loader in the fixture's folder after the fixture has written a good
        // one.
        std::function<void(Upgrade&)> spoil;
        Ids boxes;
        std::string why; // below the first box, after "cannot open '<the loader's path>': "
    };
    const std::vector<Case> cases = {
        {"too big",
         [](Upgrade& u) { u.WriteFile("ldr19.mot", LoaderImage(19200, 5001)); },
         {MessageId::BootcodeTooLarge, MessageId::UpgradeFailed},
         ""},
        {"missing",
         [](Upgrade& u) { std::filesystem::remove(u.folder / "ldr19.mot"); },
         {MessageId::OpenBootcodeFailed, MessageId::UpgradeFailed},
         "no such file"},
        {"a directory",
         [](Upgrade& u) {
             std::filesystem::remove(u.folder / "ldr19.mot");
             std::filesystem::create_directory(u.folder / "ldr19.mot");
         },
         {MessageId::OpenBootcodeFailed, MessageId::UpgradeFailed},
         "is a directory"},
    };
    // Besides the boxes, the port must never have been opened: PcIsOpen stays false, so the loader
    // is checked before the line is used.
    for (const Case& c : cases) {
        Upgrade u;
        c.spoil(u);
        EXPECT_FALSE(u.Run(u.WriteFile("fw.0", kFirmware))) << c.name;
        EXPECT_EQ(u.Boxes(), c.boxes) << c.name;
        ExpectTexts(u, c.name);
        // The detail is compared only for cases that give a reason and only when a box exists,
        // since front() on an empty list would be undefined.
        if (!c.why.empty() && !u.sink.boxes.empty()) {
            EXPECT_EQ(u.sink.boxes.front().detail, "cannot open '" + (u.folder / "ldr19.mot").string() + "': " + c.why)
                << c.name;
        }
        EXPECT_TRUE(u.NothingSent()) << c.name;
        EXPECT_FALSE(u.line.PcIsOpen()) << c.name;
    }
}

// Runs a job as nobody on a file that only root may read (root reads
// anything). Returns 0 when the boxes are the expected ones, the first saying
// below its text that permission was denied for the file, and nothing was
// sent; -1 when the test cannot drop root.
template <class Fixture>
int RunOnUnreadable(const std::string& path, const Ids& boxes)
{
    // The checks run in order, so the code says which failed first: 1 for other boxes, 3 for a
    // detail without the denied reason, 2 for bytes sent. front() is reached only once Boxes()
    // equals the expected, non-empty list.
    return proc::RunAsNobody([&] {
        Fixture f;
        f.Run(path);
        if (f.Boxes() != boxes)
            return 1;
        if (f.sink.boxes.front().detail != "cannot open '" + path + "': permission denied")
            return 3;
        return f.NothingSent() ? 0 : 2;
    });
}

TEST(BadFiles, UnreadableFilesGetTheirOpenBox)
{
    // The file is written by the test's own user and then made unreadable; the folder is opened to
    // all so nobody can reach the file, and any error in doing so is ignored.
    Upgrade owner;
    const std::string firmware = owner.WriteFile("unreadable.0", kFirmware);
    ASSERT_EQ(::chmod(firmware.c_str(), 0), 0);
    std::error_code error;
    std::filesystem::permissions(owner.folder, std::filesystem::perms::all, error);

    const int asFirmware =
        RunOnUnreadable<Upgrade>(firmware, {MessageId::OpenFirmwareFailed, MessageId::UpgradeFailed});
    // A negative result means root could not be dropped, and the test ends as skipped.
    if (asFirmware < 0)
        GTEST_SKIP() << "cannot drop root to nobody here";
    EXPECT_EQ(asFirmware, 0) << "firmware (1: other boxes, 2: bytes sent, 3: no reason)";
    // The codeplug update is handed the same unreadable file; its content plays no part, because
    // it is never opened.
    EXPECT_EQ(RunOnUnreadable<Update>(firmware, {MessageId::OpenEepromFileFailed}), 0)
        << "codeplug (1: other boxes, 2: bytes sent, 3: no reason)";

    // The bootcode beside the program, unreadable: the upgrade's own folder.
    const int asBootcode = proc::RunAsNobody([&] {
        // This fixture is made inside the nobody process, so its loader is written by nobody and
        // made unreadable there.
        Upgrade u;
        const std::filesystem::path bootcode = u.folder / "ldr19.mot";
        ::chmod(bootcode.c_str(), 0);
        if (::access(bootcode.c_str(), R_OK) == 0)
            return 3; // still readable: the check would prove nothing
        u.Run(u.WriteFile("fw.0", kFirmware));
        if (u.Boxes() != Ids{MessageId::OpenBootcodeFailed, MessageId::UpgradeFailed})
            return 1;
        if (u.sink.boxes.front().detail != "cannot open '" + bootcode.string() + "': permission denied")
            return 4;
        return u.NothingSent() ? 0 : 2;
    });
    EXPECT_EQ(asBootcode, 0) << "bootcode (1: other boxes, 2: bytes sent, 3: readable, 4: no reason)";
}

// ---- ports that do not open ----

enum class PortTrouble { Busy, Missing };

// A job, the program whose fixture it needs, and a run that returns whether the job succeeded.
struct JobEntry {
    const char* name;
    Program program;
    std::function<bool(JobFixture&)> run;
};

// Every job of both programs, each writing the files it needs into the fixture's folder before it
// runs.
std::vector<JobEntry> EveryJob()
{
    return {
        {"upgrade", Program::Kindlemark,
         [](JobFixture& f) {
             f.WriteFile("ldr19.mot", LoaderImage(19200, 13));
             return RunUpgrade(f.job, f.WriteFile("fw.0", kFirmware), f.folder.string(), kRate).Ok();
         }},
        {"codeplug update", Program::Plugsmith,
         [](JobFixture& f) {
             return RunCodeplugUpdate(f.job, f.WriteFile("p.0", srtest::codeplugFile(Pattern(90, 1))), {}).Ok();
         }},
        {"radio info", Program::Plugsmith,
         [](JobFixture& f) {
             RadioInfo info;
             return RunRadioInfo(f.job, info).Ok();
         }},
        {"regional ID read", Program::Plugsmith,
         [](JobFixture& f) {
             RegionalIdReading reading;
             return RunRegionalIdRead(f.job, reading).Ok();
         }},
        {"regional ID program", Program::Plugsmith, [](JobFixture& f) { return RunRegionalIdProgram(f.job, 2).Ok(); }},
    };
}

// Both troubles against all five jobs, each in a fresh fixture: Busy marks COM1 as held by another
// program, and Missing points the job at COM7 instead.
TEST(BadPorts, EachJobSaysWhichPortAndWhatToDo)
{
    struct Case {
        PortTrouble trouble;
        const char* hint;
    };
    const Case cases[] = {
        {PortTrouble::Busy, "Another program is using it: close that program, then try again."},
        {PortTrouble::Missing, "The device does not exist: check the port name and that the adapter is plugged in."},
    };
    for (const Case& c : cases) {
        for (const JobEntry& entry : EveryJob()) {
            JobFixture f(entry.program, entry.program == Program::Kindlemark ? BootstrapRadio() : RadioConfig{});
            if (c.trouble == PortTrouble::Busy)
                f.ports.SetBusy("COM1");
            else
                f.job.portName = "COM7";
            EXPECT_FALSE(entry.run(f)) << entry.name;
            ASSERT_FALSE(f.sink.boxes.empty()) << entry.name;
            const BoxContent& box = f.sink.boxes.front();
            // The port is read back from the job, so the expected text names whichever port that
            // job tried.
            const std::string port = f.job.portName;
            // Kindlemark shows the open failure and then UpgradeFailed, with the port and the hint
            // in the first box's detail; Plugsmith shows one box that names the port in its text
            // and carries the hint alone as its detail.
            if (entry.program == Program::Kindlemark) {
                EXPECT_EQ(f.Boxes(), (Ids{MessageId::OpenComPortFailed, MessageId::UpgradeFailed})) << entry.name;
                EXPECT_EQ(box.text, "Open Com Port failed") << entry.name;
                EXPECT_EQ(box.detail, "Port: " + port + "\n" + c.hint) << entry.name;
            } else {
                EXPECT_EQ(f.Boxes(), Ids{MessageId::PortOpenFailed}) << entry.name;
                EXPECT_EQ(box.text,
                          "The serial port " + port + " could not be opened.\nIt may be in use by another program.")
                    << entry.name;
                EXPECT_EQ(box.detail, c.hint) << entry.name;
            }
            // Whatever the box, not one byte may leave the PC.
            EXPECT_EQ(f.line.BytesFromPc(), 0u) << entry.name;
        }
    }
}

} // namespace
