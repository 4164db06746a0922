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
    // Where the command line found the port: "option", "setting", "probe", "auto"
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
    // (path, SHA-256) of what a job read from a file and used (the bootcode it
    // sent, the firmware it checked and wrote), taken as it read it. The log
    // names such a file by this digest rather than by what the file holds
    // when the line is written.
    std::vector<std::pair<std::string, std::string>> digests;
    // What a failed job's closing box says below its text: where the job
    // stopped and what to do next. Empty when there is nothing to add.
    std::string detail;

    void NoteFile(const std::string& role, const std::string& path) { files.emplace_back(role, path); }

    // What the job counted, by name in the order noted: ("pieces_sent", 27),
    // ("pieces_held", 247) for a codeplug write.
    std::vector<std::pair<std::string, long long>> figures;

    // The radio's item key as noted, or "" when it was not.
    std::string RadioItem(const std::string& key) const { return Find(radio, key); }
    // The path of the first file noted in role, or "" when none was.
    std::string FileIn(const std::string& role) const { return Find(files, role); }
    void NoteDigest(const std::string& path, const std::string& sha256)
    {
        for (auto& entry : digests)
            if (entry.first == path) {
                entry.second = sha256;
                return;
            }
        digests.emplace_back(path, sha256);
    }
    // The digest noted for path, or null.
    const std::string* DigestOf(const std::string& path) const
    {
        for (const auto& entry : digests)
            if (entry.first == path)
                return &entry.second;
        return nullptr;
    }

private:
    static std::string Find(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& key)
    {
        for (const auto& [k, value] : pairs)
            if (k == key)
                return value;
        return {};
    }
};
