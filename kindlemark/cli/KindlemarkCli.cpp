// kindlemark-cli: upgrades a radio's firmware from an S-record file.
#include "CommandLine.h"

int main(int argc, char** argv)
{
    // The command line is described as data and handed to RunCommandLine with argc and argv; its
    // return value becomes the program's exit code.
    const ProgramLine kindlemark{
        Program::Kindlemark,
        "kindlemark-cli",
        "Kindlemark command line: upgrades the firmware of a radio in bootstrap mode.",
        "upgrade",
        "'auto': upgrade the radios on every port where one answers (in bootstrap mode, or in the flash loader), all "
        "at the same time",
        "fault=3:nak",
        true,
        {MakeUpgradeCommand, MakePortsCommand, MakeDoctorCommand, MakeHistoryCommand}};
    return RunCommandLine(kindlemark, argc, argv);
}
