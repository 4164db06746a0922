// plugsmith-cli: writes a codeplug into a radio (with a backup before and a
// verify after), reads a radio's codeplug into a file, shows the radio's
// information, reads and programs its Regional ID.
#include "CommandLine.h"

int main(int argc, char** argv)
{
    const ProgramLine plugsmith{
        Program::Plugsmith,
        "plugsmith-cli",
        "Plugsmith command line: writes a codeplug file into a radio's EEPROM, reads a radio's codeplug into a file, "
        "shows the radio's information and programs its Regional ID.",
        "write",
        "'auto': write into the radios on every port where one answers, all at the same time",
        "region=3;serial=SN00000042",
        false,
        {MakeWriteCommand, MakeReadCommand, MakeInfoCommand, MakeRegionCommand, MakePortsCommand, MakeDoctorCommand,
         MakeHistoryCommand}};
    return RunCommandLine(plugsmith, argc, argv);
}
