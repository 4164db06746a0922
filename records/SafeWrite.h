#pragma once
// Writing the files a technician relies on (codeplug backups, codeplugs read
// from a radio, settings, the service log) so that a full disk, a crash or a
// power cut never leaves half a file behind. Platform code: posix/ and win32/.
#include <filesystem>
#include <string_view>
#include <system_error>

// Replaces the file at path with contents, whole or not at all: contents go to
// a new temporary file beside it, which is flushed to the disk and then renamed
// over path; then the folder itself is flushed (where the platform can), so the
// new name survives a power cut too. On failure the temporary file is removed
// and a file already at path is left as it was. A file replaced keeps its
// permissions; a new one gets the usual ones for the user. The folder must
// exist. Returns the reason of a failure (disk full, read-only, permission
// denied, ...), or an empty code.
std::error_code WriteFileSafely(const std::filesystem::path& path, std::string_view contents);

// Appends line (ending in '\n') to the file at path, made when missing, with
// one write, so that lines of two programs never interleave. When the file
// does not end with a line end (a line cut short earlier, by a full disk say),
// a line end goes first: every line starts on a line of its own. Returns the
// reason of a failure, or an empty code.
std::error_code AppendLineWhole(const std::filesystem::path& path, std::string_view line);
