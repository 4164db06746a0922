#pragma once
// Which names the programs may write a file to. Every file they write (a
// codeplug read, a backup, a line trace, the service log, the settings) goes
// to a regular file or to a new name in a folder, never to a device, a named
// pipe, a socket or a folder: writing a codeplug "into" /dev/null, a FIFO or
// COM6 would lose it, or send it out of a serial port, or (as root) replace
// the device node with a regular file. The check is made before a job
// touches the radio, and again where the file is written.
#include <filesystem>
#include <string_view>
#include <system_error>

// Why a name is refused as an output file.
enum class OutputRefusal {
    Folder = 1,   // an existing folder
    Device,       // a character or block device (/dev/null, /dev/ttyS0, \\.\COM6)
    Fifo,         // a named pipe
    Socket,       // a socket
    ReservedName, // a device name Windows keeps for itself (NUL, CON, COM1, aux.0, ...)
    NotAFile,     // any other kind of file
};

// The category of OutputRefusal codes; their messages read after a name:
// "/dev/full: it is a device, not a file".
const std::error_category& OutputFileCategory();
std::error_code make_error_code(OutputRefusal refusal);

namespace std {
template <>
struct is_error_code_enum<OutputRefusal> : true_type {};
} // namespace std

// Empty when path may be written: a regular file (or a link to one), or a
// name nothing has yet (whether its folder exists is the writer's business).
// Else an OutputRefusal, or the platform's reason when the name cannot be
// looked at (a loop of symbolic links, a folder that cannot be read). Follows
// symbolic links: a link to a device is a device. Platform code (posix/,
// win32/); Windows also refuses its reserved device names.
std::error_code CheckOutputFile(const std::filesystem::path& path);

// Whether the last part of a path is one of the names Windows keeps for its
// devices: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, COM¹ to COM³
// and LPT¹ to LPT³ (superscript digits), in any case, with or without an
// extension ("nul.txt", "COM6.0"), with blanks or a colon after it ("con ",
// "LPT1:"), after a folder or a drive ("C:\aux.0", "C:nul"). Portable, so
// that it is tested everywhere.
bool IsReservedDeviceName(std::string_view fileName);
