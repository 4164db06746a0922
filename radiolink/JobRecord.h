#pragma once
// What a job learned and used, for its line in the service log: the radio's
// identity as far as the job read it, and the files it read or wrote. Jobs
// note into it through JobContext; the caller adds the rest (time, program,
// outcome, the boxes shown) when it writes the line.
#include <string>
#include <utility>
#include <vector>

struct JobRecord {
    // ("serial_number", "SN00012345"), ("software_version", ...), the Radio
    // Info items' JSON names (InfoItemKey), in the
    // order learned; a key noted again keeps its place and takes the new value.
    std::vector<std::pair<std::string, std::string>> radio;
    // (role, path): ("codeplug", ...), ("backup", ...), ("output", ...),
    // ("firmware", ...), ("bootcode", ...), in the order noted.
    std::vector<std::pair<std::string, std::string>> files;
    // Where the command line found the port: "option", "setting", "probe"
    // (empty: not told, as for the desktop's jobs).
    std::string portSource;
    // The port was the built-in simulated radio: nothing reached a real radio.
    bool simulated = false;

    void NoteRadio(const std::string& key, const std::string& value)
    {
        for (auto& entry : radio)
            if (entry.first == key) {
                entry.second = value;
                return;
            }
        radio.emplace_back(key, value);
    }
    void NoteFile(const std::string& role, const std::string& path) { files.emplace_back(role, path); }
};
