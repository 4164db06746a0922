#include "Messages.h"

#include "PrintableText.h"
#include "SerialDriver.h"

#include <algorithm>
#include <iterator>

namespace {

// Which program's table carries a text.
enum Owner : unsigned { KM = 1, PS = 2, BOTH = KM | PS };

struct StringEntry {
    unsigned id;
    unsigned owner;
    const char* text;
};

// Sorted by id. The texts are the programs' own, letter for letter, old
// spellings and trailing blanks included: technicians compare them with what
// they have seen before, and scripts match them.
constexpr StringEntry kStrings[] = {
    {20000, BOTH, "Error"},
    {20001, BOTH, "The serial port %s could not be opened.\nIt may be in use by another program."},
    {20010, PS, "The Regional ID of the connected radio is invalid."},
    {20011, PS, "No Regional ID selected."},
    {20012, PS, "The Regional ID was successfully programmed."},
    {20013, PS, "The Regional ID could not be programmed."},
    {20100, BOTH, "No serial port assigned."},
    {20101, BOTH, "Checksum error in received message."},
    {20102, BOTH, "Received message too long."},
    {20103, BOTH, "Received message incomplete."},
    {20104, BOTH, "No response from radio."},
    {20105, BOTH, "NAK received from radio."},
    {20106, BOTH, "Unexpected response from radio."},
    {20107, BOTH, "Operation not supported by this radio."},
    {20108, BOTH, "Buffer Error"},
    {20109, BOTH, "Open bootcode file failed"},
    {20110, BOTH, "Open Com Port failed"},
    {20111, BOTH, "Error in Srecord file"},
    {20113, BOTH, "Timeout while waiting for ACK"},
    {20114, KM, "Open firmware file failed"},
    {20121, BOTH, "FL0 Baudrate set wrong"},
    {20122, BOTH, "FL0 Sync failed"},
    {20123, BOTH, "FL0 Download failed"},
    {20124, KM, "Radio not in Bootstrap mode"},
    {20125, KM, "FL0 Bootcode verify failed"},
    {20127, KM, "Downloading Bootcode..."},
    {20128, KM, "Downloading Firmware..."},
    {20129, KM, "Erasing Flash ROM..."},
    {20134, PS, "Ready!"},
    {20135, BOTH, "Resetting radio..."},
    {20140, KM,
     "To flash the connected radio set the flash adapter switch to ON, then connect your radio "
     "to the power supply and turn the radio on. Press the START UPGRADE button to begin the "
     "flash procedure."},
    {20143, BOTH, "Checking radio data..."},
    {20144, BOTH, "Writing EEPROM..."},
    {20145, BOTH, "Writing radio specific data..."},
    {20146, KM, "An error occured during the upgrade process."},
    // 15 blanks at the end, as the program has always shown it.
    {20147, PS, "No response from radio or not supported radio type.               "},
    // The closing box of a codeplug update whose reset worked after a step failed.
    {20148, PS,
     "The codeplug was not completely written.\nThe radio was reset; check the connection and write the "
     "codeplug again."},
    {20152, PS, "Open EEPROM-data file failed."},
    {20154, KM,
     "Upgrade Successfully done!\nSet the flash adapter switch to OFF and turn the radio OFF and "
     "then ON again."},
    // The safety steps around a codeplug write: backup, verify, reading a
    // codeplug into a file. %s is filled in by ShowMessageWith.
    {20160, PS, "Reading EEPROM..."},
    {20161, PS, "Saving a backup of the EEPROM..."},
    {20162, PS, "Verifying EEPROM..."},
    {20163, PS, "Verify failed at EEPROM address %s."},
    {20164, PS, "The backup of the EEPROM could not be read. Nothing was written."},
    {20165, PS, "The backup of the EEPROM could not be saved in %s. Nothing was written."},
    {20166, PS, "Ready!\nThe EEPROM as it was before the write is saved in %s"},
    {20167, PS, "The codeplug was read from the radio and saved in %s"},
    {20168, PS, "The codeplug could not be read from the radio."},
    {20169, PS, "The codeplug file %s could not be written."},
    // The desktop programs' "Save line trace…" command.
    {20170, BOTH, "No job has run yet: there is no line trace to save."},
    {20171, BOTH, "The line trace could not be saved in %s."},
    // 20148 for a run that had saved a backup.
    {20172, PS,
     "The codeplug was not completely written.\nThe radio was reset. The EEPROM as it was before the write is "
     "saved in %s: write that file to put it back."},
    {20200, PS, "Super Voruna"},
    {20201, PS, "North America"},
    {20202, PS, "Latin America"},
    {20203, PS, "EMEA"},
    {20204, PS, "Asia"},
    {20205, PS, "No Region defined"},
    // Texts the programs have added since; their ids follow the table's.
    {20210, BOTH, "The connection to the radio was lost (the serial device disappeared)."},
    {20211, KM, "The bootcode file is larger than 5000 bytes."},
    // The upgrade's own checks of its files, and the detail of its closing
    // error box: where it stopped and how to go on.
    {20220, KM,
     "The bootcode file %s is a sample loader for the simulated radio, not a loader for a real radio. It was "
     "not sent.\nPut the radio's own loader files (ldr19.mot, ldr38.mot, ldr115.mot) in the program's folder "
     "(on Linux also share/kindlemark/bootcode of the installation); kindlemark-cli also takes their folder with "
     "--bootcode-dir."},
    {20221, KM, "The firmware file %s holds no data records: there is nothing to write into the radio."},
    {20222, KM, "The firmware file %s changed while the upgrade was reading it: what was checked is not what was "
                "written."},
    {20223, KM, "Stage: preparing the upgrade (files and port). Nothing was sent to the radio."},
    {20224, KM,
     "Stage: bootcode download (2400 Bd) and start of the flash loader (%s Bd). Switch the radio off, start it "
     "in bootstrap mode again, then start the upgrade again."},
    {20225, KM, "Stage: erasing the flash ROM."},
    {20226, KM, "Stage: writing record %s of %s (address %s)."},
    {20227, KM, "Stage: resetting the radio; the firmware was written."},
    {20228, KM,
     "The flash loader still runs in the radio: run the upgrade again with --skip-bootcode to continue from the "
     "erase."},
    {20229, KM,
     "The flash loader still runs in the radio: start the upgrade again with \"The flash loader already runs "
     "(skip the bootcode)\" ticked to continue from the erase."},
    // The codeplug write: a file saved from another radio, closing boxes that
    // name the backup, a backup the radio does not allow, an empty file.
    {20230, PS,
     "The codeplug file was saved from the radio with serial number %s, but the connected radio has serial "
     "number %s.\nWriting it copies that radio's own data (serial number, ESN, tuning) into this one.\nWrite it "
     "into this radio all the same?"},
    {20231, PS,
     "The codeplug file was saved from the radio with serial number %s, but the connected radio has serial "
     "number %s. Nothing was written.\nTo write it into this radio all the same: plugsmith-cli write "
     "--allow-other-radio, or answer Yes when Plugsmith asks."},
    {20232, PS,
     "The codeplug file was saved from the radio with serial number %s; it is written into the connected radio, "
     "serial number %s, as asked."},
    // 20147 for a run that had saved a backup.
    {20233, PS,
     "No response from radio or not supported radio type.\nThe EEPROM as it was before the write is saved in %s: "
     "writing that file puts it back."},
    {20234, PS,
     "The radio does not allow its EEPROM to be read, so no backup could be saved. Nothing was written.\nTo write "
     "the codeplug without a backup: plugsmith-cli write --no-backup, or clear \"Save a backup of the EEPROM "
     "before writing\" in Plugsmith."},
    {20235, PS, "The codeplug file %s holds no data. Nothing was written."},
    // An interrupted job (Ctrl+C, SIGTERM): said before the closing box of
    // its failure; the upgrade adds where it left the radio.
    {20240, BOTH, "Interrupted: the job was stopped after the request on the line."},
    {20241, KM,
     "The flash ROM is erased and the flash loader still runs in the radio: upgrade again with "
     "--skip-bootcode to continue from the erase."},
    {20242, KM,
     "The flash ROM was not erased and the flash loader runs in the radio: upgrade again with "
     "--skip-bootcode, or turn the radio off and on again to keep its firmware."},
    {20243, KM,
     "The flash ROM was not erased: turn the radio off and on again, then upgrade again."},
    {20244, PS, "Nothing was written into the radio."},
    {20260, BOTH, "A job is running: wait for it to end."},
    // A desktop job with no port set (none stored, none of the built-in
    // ports opens): said instead of the port-open box for a port that cannot exist.
    {20280, BOTH,
     "No serial port is set in %s, and none of %s opens.\nChoose the port in the Configuration dialog "
     "(Configuration in the menu bar)."},
};

// Looked up by binary search (LoadString): a text added out of order would be
// silently missing.
constexpr bool SortedById()
{
    for (size_t i = 1; i < std::size(kStrings); ++i)
        if (kStrings[i - 1].id >= kStrings[i].id)
            return false;
    return true;
}
static_assert(SortedById(), "keep kStrings sorted by id");

constexpr unsigned kCaptionError = 20000;
constexpr unsigned kPortOpenText = 20001;

unsigned OwnerBit(Program program)
{
    return program == Program::Kindlemark ? KM : PS;
}

std::string TextOrEmpty(Program program, unsigned id)
{
    const char* text = LoadString(program, id);
    return text ? text : "";
}

// What the technician can do about a port that would not open. It follows
// text 20001, whose fixed line guesses "It may be in use by another
// program.": where the cause rules that guess out, the hint says so first.
const char* PortOpenHint(OpenResult why)
{
    switch (why) {
    case OpenResult::NotFound:
        return "No program is using it: the device does not exist. Check the port name and that the "
               "adapter is plugged in.";
    case OpenResult::Busy:
        return "Another program is using it: close that program, then try again.";
    case OpenResult::AccessDenied:
#ifdef _WIN32
        // Windows answers "access denied" for a port another program holds.
        return "Another program may be using it: close that program, then try again.";
#else
        return "You do not have permission to use this device. Add yourself to the "
               "\"dialout\" group, then log out and log in again.";
#endif
    case OpenResult::Failed:
        return "The device could not be set up as a serial line; check that it is a serial port.";
    case OpenResult::Ok:
        break;
    }
    return nullptr;
}

// A box of text id: an error box has the error caption, an information box
// and a question the program's title.
MessageBox BoxOf(Program program, int kind, unsigned id)
{
    MessageBox box;
    box.kind = kind;
    box.id = id;
    box.caption = kind == MSG_ERROR ? TextOrEmpty(program, kCaptionError) : ProgramTitle(program);
    box.text = TextOrEmpty(program, id);
    return box;
}

// The text with argument, escaped, in place of its first %s from position
// from on; returns where the search for the next %s goes on.
size_t FillIn(std::string& text, const std::string& argument, size_t from = 0)
{
    const size_t at = text.find("%s", from);
    if (at == std::string::npos)
        return text.size();
    const std::string shown = Printable(argument);
    text.replace(at, 2, shown);
    return at + shown.size();
}

// A box of text id with the arguments in place of its %s, in order.
MessageBox FilledBox(Program program, int kind, unsigned id, std::initializer_list<std::string> arguments)
{
    MessageBox box = BoxOf(program, kind, id);
    size_t from = 0;
    for (const std::string& argument : arguments)
        from = FillIn(box.text, argument, from);
    return box;
}

// The hint for why, on a line of its own, when there is one.
void AddHint(std::string& text, OpenResult why)
{
    if (const char* hint = PortOpenHint(why)) {
        text += '\n';
        text += hint;
    }
}

// Text 20001 with the port name in place of its %s, in an error box that is
// not system-modal.
MessageBox PortOpenBox(Program program, const std::string& portName)
{
    MessageBox box = BoxOf(program, MSG_ERROR, kPortOpenText);
    FillIn(box.text, portName);
    box.systemModal = false;
    return box;
}

} // namespace

const char* ProgramTitle(Program program)
{
    return program == Program::Kindlemark ? "Kindlemark" : "Plugsmith";
}

const char* LoadString(Program program, unsigned id)
{
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const StringEntry& e, unsigned key) { return e.id < key; });
    if (it == std::end(kStrings) || it->id != id || !(it->owner & OwnerBit(program)))
        return nullptr;
    return it->text;
}

void CMessages::ShowMessage(int kind, unsigned id) const { sink.Show(BoxOf(program, kind, id)); }

void CMessages::ShowMessageWith(int kind, unsigned id, const std::string& argument) const
{
    MessageBox box = BoxOf(program, kind, id);
    FillIn(box.text, argument);
    sink.Show(box);
}

std::string TextWith(Program program, unsigned id, const std::vector<std::string>& arguments)
{
    std::string text = TextOrEmpty(program, id);
    size_t from = 0;
    for (const std::string& argument : arguments)
        from = FillIn(text, argument, from);
    return text;
}

void CMessages::ShowMessageDetail(int kind, unsigned id, const std::string& detail) const
{
    MessageBox box = BoxOf(program, kind, id);
    box.detail = Printable(detail, LineBreaks::Keep);
    sink.Show(box);
}

void CMessages::ShowMessageWithReason(int kind, unsigned id, const std::string& argument,
                                      const std::string& reason) const
{
    MessageBox box = BoxOf(program, kind, id);
    FillIn(box.text, argument);
    if (!reason.empty())
        box.text += "\nReason: " + reason;
    sink.Show(box);
}

void CMessages::ShowMessageWith(int kind, unsigned id, std::initializer_list<std::string> arguments) const
{
    sink.Show(FilledBox(program, kind, id, arguments));
}

bool CMessages::Ask(unsigned id, std::initializer_list<std::string> arguments) const
{
    return sink.Ask(FilledBox(program, MSG_QUESTION, id, arguments)) == Answer::Yes;
}

void CMessages::ShowPortOpenError(const std::string& portName) const
{
    sink.Show(PortOpenBox(program, portName));
}

void CMessages::ShowPortOpenFailure(unsigned id, const std::string& portName, OpenResult why) const
{
    MessageBox box = BoxOf(program, MSG_ERROR, id);
    box.text += "\nPort: " + Printable(portName);
    AddHint(box.text, why);
    sink.Show(box);
}

void CMessages::ShowPortOpenError(const std::string& portName, OpenResult why) const
{
    MessageBox box = PortOpenBox(program, portName);
    AddHint(box.text, why);
    sink.Show(box);
}
