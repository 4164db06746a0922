// The per-user settings store on Linux: one small INI-style text file per
// program, $XDG_CONFIG_HOME/<appname>/settings.ini. The desktop shell and the
// command line of a program both use it, so they agree on the port.
//
// The file is read again on every access, so two processes of the same
// program (the desktop shell and its command line, say) do not overwrite each
// other's keys with stale copies; it holds a handful of lines.
#include "SafeWrite.h"
#include "Settings.h"
#include "XdgFolder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
};
using IniData = std::vector<Section>;

std::string Trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Names compare without regard to case, as they do in the Windows registry.
bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Reads what it can: a line that is neither a "[Section]" header, nor a
// "Key=value" line under one, nor a comment is skipped; so are keys before
// the first header and under a header with no name.
IniData Parse(std::istream& in)
{
    IniData data;
    Section* current = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[') {
            current = nullptr;
            if (line.back() != ']')
                continue;
            const std::string name = Trim(line.substr(1, line.size() - 2));
            if (name.empty())
                continue;
            auto it = std::find_if(data.begin(), data.end(), [&](const Section& s) { return SameName(s.name, name); });
            current = it != data.end() ? &*it : &data.emplace_back(Section{name, {}});
            continue;
        }
        const auto eq = line.find('=');
        if (!current || eq == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, eq));
        if (key.empty())
            continue;
        const std::string value = Trim(line.substr(eq + 1));
        auto it = std::find_if(current->entries.begin(), current->entries.end(),
                               [&](const auto& e) { return SameName(e.first, key); });
        if (it != current->entries.end())
            it->second = value; // the last of two lines wins
        else
            current->entries.emplace_back(key, value);
    }
    return data;
}

std::string Format(const IniData& data)
{
    std::string text;
    for (const Section& section : data) {
        if (!text.empty())
            text += '\n';
        text += '[' + section.name + "]\n";
        for (const auto& [key, value] : section.entries)
            text += key + '=' + value + '\n';
    }
    return text;
}

// A value that would not read back the same: a line break ends the line,
// '=' in a key or ']' in a section name changes where the line splits, and
// blanks at either end are trimmed away.
bool Storable(const std::string& section, const std::string& key, const std::string& value)
{
    auto hasBreak = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
    return !section.empty() && !key.empty() && !hasBreak(section) && !hasBreak(key) && !hasBreak(value) &&
           section.find(']') == std::string::npos && key.find('=') == std::string::npos && Trim(section) == section &&
           Trim(key) == key && Trim(value) == value;
}

std::optional<int> ParseInt(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

// Writes text to path so that the file is either the old one or the new one,
// never a mix, and is on the disk when this returns.
bool ReplaceFile(const fs::path& path, const std::string& text)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    return !WriteFileSafely(path, text);
}

class FileSettingsStore final : public ISettingsStore {
public:
    explicit FileSettingsStore(fs::path file) : path(std::move(file)) {}

    std::optional<int> ReadInt(const std::string& section, const std::string& key) override
    {
        if (auto text = ReadString(section, key))
            return ParseInt(*text);
        return std::nullopt;
    }

    void WriteInt(const std::string& section, const std::string& key, int value) override
    {
        WriteString(section, key, std::to_string(value));
    }

    std::optional<std::string> ReadString(const std::string& section, const std::string& key) override
    {
        const IniData data = Load();
        for (const Section& s : data) {
            if (!SameName(s.name, section))
                continue;
            for (const auto& [k, v] : s.entries)
                if (SameName(k, key))
                    return v;
        }
        return std::nullopt;
    }

    void WriteString(const std::string& section, const std::string& key, const std::string& value) override
    {
        if (path.empty() || !Storable(section, key, value))
            return;
        IniData data = Load();
        if (!problem.empty())
            return; // replacing a file that could not be read would lose it
        auto s = std::find_if(data.begin(), data.end(), [&](const Section& x) { return SameName(x.name, section); });
        if (s == data.end())
            s = data.insert(data.end(), Section{section, {}});
        auto e =
            std::find_if(s->entries.begin(), s->entries.end(), [&](const auto& x) { return SameName(x.first, key); });
        if (e != s->entries.end())
            e->second = value;
        else
            s->entries.emplace_back(key, value);
        ReplaceFile(path, Format(data));
    }

    std::string Location() const override { return path.string(); }
    std::string Problem() const override { return problem; }

private:
    // The file's values; none, with problem set, when it is there but is not
    // a regular file of at most kMaxSettingsFile bytes that can be read. It is
    // opened without waiting (a FIFO would block until a writer came) and
    // read no further than the limit (a link to /dev/zero never ends).
    IniData Load() const
    {
        problem.clear();
        if (path.empty())
            return {};
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT)
                problem = errno == EACCES ? "permission denied" : std::strerror(errno);
            return {};
        }
        std::string text;
        struct stat status {};
        if (fstat(fd, &status) != 0)
            problem = std::strerror(errno);
        else if (S_ISDIR(status.st_mode))
            problem = "is a directory";
        else if (!S_ISREG(status.st_mode))
            problem = "is not a regular file";
        else
            problem = ReadBounded(fd, text);
        close(fd);
        if (!problem.empty())
            return {};
        std::istringstream in(text);
        return Parse(in);
    }

    // Reads the whole file into text; the problem, or empty.
    static std::string ReadBounded(int fd, std::string& text)
    {
        char block[4096];
        for (;;) {
            const ssize_t n = read(fd, block, sizeof block);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return std::strerror(errno);
            if (n == 0)
                return {};
            text.append(block, static_cast<size_t>(n));
            if (text.size() > kMaxSettingsFile)
                return "larger than " + std::to_string(kMaxSettingsFile / 1024) + " KiB";
        }
    }

    fs::path path;
    mutable std::string problem;
};

} // namespace

// A USB adapter's port has no number: the "Device" setting names it.
bool HasDeviceSetting() { return true; }

std::unique_ptr<ISettingsStore> OpenUserSettings(const std::string& appName)
{
    const fs::path folder = XdgFolder("XDG_CONFIG_HOME", ".config", appName);
    return std::make_unique<FileSettingsStore>(folder.empty() ? fs::path{} : folder / "settings.ini");
}
