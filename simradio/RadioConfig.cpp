/*
 * Turns the text settings described with RadioConfig into field values. ParseRadioConfig splits
 * the text into lines and ';'-separated key=value settings and hands each one to
 * ApplyRadioSetting. ApplyRadioSetting edits a copy of the config and stores it back only when the
 * value parses, so a failed setting leaves config as it was while earlier settings stay applied.
 * Number, byte, byte-set and switch parsers serve the individual keys, and fault scripts go
 * through ParseFault and the kKindNames table. FieldValue pads text identity items to their fixed
 * fields, and Repad swaps the pad byte of items already set when pad= arrives.
 */
#include "RadioConfig.h"

#include "SRecord.h"
#include "Utf8Path.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cctype>
#include <filesystem>

namespace {

// Strips whitespace at both ends, including the '\r' of a CRLF line. The unsigned char cast keeps
// bytes above 0x7F valid for isspace.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Lower-cases each byte. Keys, modes, switches and fault kinds are compared after this, so their
// case does not matter.
std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Copies the characters as raw bytes, with no terminator.
std::vector<uint8_t> Text(std::string_view s) { return {s.begin(), s.end()}; }

// Parses an unsigned decimal or 0x-prefixed hex number that must fill all of s after trimming and
// be at most max, then narrows it to T. For example, " 0x1F " gives 31. "0x" alone keeps base 10
// and fails at the 'x', and "-1", "12a" and "" also fail. The max test runs before the cast, so a
// narrow T is never truncated. out is untouched on failure.
template <typename T>
bool ParseNumber(std::string_view s, T& out, uint64_t max)
{
    s = Trim(s);
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty() || v > max)
        return false;
    out = static_cast<T>(v);
    return true;
}

// The data of a codeplug file (S-records in file order from address 0) into
// out; false when it cannot be read or holds a bad record.
bool ReadCodeplugFile(std::string_view path, std::vector<uint8_t>& out)
{
    // Decodes into 1 MiB of zeros, then cuts the data to the length the image holds after
    // decoding.
    constexpr uint32_t kMost = 1u << 20;
    SRecordFile reader(kMost);
    if (!reader.Open(PathFromUtf8(path)))
        return false;
    out.assign(kMost, 0);
    SRecordImage image{out.data(), 0};
    if (!reader.DecodeAll(image, kMost))
        return false;
    out.resize(image.length);
    return true;
}

// Anything not starting with the exact lower-case "hex:" is taken literally. After the prefix,
// whitespace is skipped and digit pairs form bytes: "hex:8A 5" fails on the odd digit, "hex:8g"
// fails on the non-hex character, and "hex:" alone gives no bytes. out changes only on success.
bool ParseBytes(std::string_view s, std::vector<uint8_t>& out)
{
    if (s.substr(0, 4) != "hex:") {
        out = Text(s);
        return true;
    }
    std::vector<uint8_t> bytes;
    int high = -1;
    for (char c : s.substr(4)) {
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        int digit;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    if (high >= 0)
        return false;
    out = std::move(bytes);
    return true;
}

// Reads comma-separated numbers 0..255 into a set, so duplicates collapse. "1, 2" gives {1,2}, and
// a trailing comma ends the list, so "1," gives {1}. An empty part ("1,,2") fails. An empty value
// gives an empty set, which replaces the previous one.
bool ParseByteSet(std::string_view s, std::set<uint8_t>& out)
{
    std::set<uint8_t> set;
    while (!Trim(s).empty()) {
        const size_t comma = s.find(',');
        uint8_t v;
        if (!ParseNumber(s.substr(0, comma), v, 255))
            return false;
        set.insert(v);
        s = comma == std::string_view::npos ? std::string_view() : s.substr(comma + 1);
    }
    out = std::move(set);
    return true;
}

// Takes on/1/true/yes and off/0/false/no in any case, and leaves out alone for anything else.
bool ParseSwitch(std::string_view s, bool& out)
{
    const std::string v = Lower(Trim(s));
    if (v == "on" || v == "1" || v == "true" || v == "yes")
        out = true;
    else if (v == "off" || v == "0" || v == "false" || v == "no")
        out = false;
    else
        return false;
    return true;
}

// Pairs a fault= kind name with the FaultKind it selects and the Fault::reply it starts with. A
// reply of 2 marks the aliases aimed at the second reply, and an explicit R still overrides it.
struct KindName {
    const char* name;
    FaultKind kind;
    int reply;
};

constexpr KindName kKindNames[] = {
    {"silence", FaultKind::Silence, 0},
    {"silenceafterack", FaultKind::Silence, 2},
    {"nak", FaultKind::Nak, 0},
    {"naksecond", FaultKind::Nak, 2},
    {"notsupported", FaultKind::NotSupported, 0},
    {"badchecksum", FaultKind::BadChecksum, 0},
    {"truncated", FaultKind::Truncated, 0},
    {"overlong", FaultKind::OverLong, 0},
    {"garbage", FaultKind::Garbage, 0},
    {"otheropcode", FaultKind::OtherOpcode, 0},
    {"refusesetting", FaultKind::RefuseSetting, 0},
    {"corruptwrite", FaultKind::CorruptWrite, 0},
    {"missingecho", FaultKind::MissingEcho, 0},
    {"unplug", FaultKind::Unplug, 0},
    {"nobreak", FaultKind::NoBreak, 0},
    {"endlessbreak", FaultKind::EndlessBreak, 0},
    {"wrongsync", FaultKind::WrongSyncAnswer, 0},
    {"wrongsyncanswer", FaultKind::WrongSyncAnswer, 0},
    {"wrongblockecho", FaultKind::WrongBlockEcho, 0},
    {"shortblockecho", FaultKind::ShortBlockEcho, 0},
    {"nop", FaultKind::NoP, 0},
    {"wrongp", FaultKind::WrongP, 0},
};

// Keys naming the items of the radio's identity.
constexpr std::pair<const char*, uint8_t> kItemKeys[] = {
    {"model", 0}, {"serial", 1}, {"esn", 2},  {"software", 3}, {"codeplug", 4},
    {"date", 10}, {"cpn", 11},   {"fpn", 12}, {"ic", 14},
};

// Does a linear lookup in kTextFields and returns null for items with no fixed field, such as
// items 2 and 14.
const TextField* FieldOf(uint8_t item)
{
    for (const TextField& field : kTextFields) {
        if (field.item == item)
            return &field;
    }
    return nullptr;
}

// Gives the text items already set pad in place of the old pad byte after
// their text, so that pad= may come before or after them.
void Repad(RadioConfig& c, uint8_t pad)
{
    // Only items exactly at their field's length are touched, so hex: or itemK= values of another
    // length stay as stored. Trailing bytes equal to the old pad are rewritten from the end until
    // another byte is met. With nul and then pad=blank, "SIM-R4" in its 16-byte field gets ten
    // 0x20 bytes.
    for (const TextField& field : kTextFields) {
        auto it = c.items.find(field.item);
        if (it == c.items.end() || it->second.size() != field.length)
            continue;
        for (auto b = it->second.rbegin(); b != it->second.rend() && *b == c.padByte; ++b)
            *b = pad;
    }
    c.padByte = pad;
}

} // namespace

// text is taken by value so callers can move it in, and resize only ever pads because the longer
// case is rejected first. For example, item 1 (length 10) with "SN1" gives "SN1" plus seven pad
// bytes, and eleven characters give nullopt.
std::optional<std::vector<uint8_t>> FieldValue(uint8_t item, std::vector<uint8_t> text, uint8_t pad)
{
    const TextField* field = FieldOf(item);
    if (!field)
        return text;
    if (text.size() > field->length)
        return std::nullopt;
    text.resize(field->length, pad);
    return text;
}

// Each default text fits its field, so FieldValue's result always holds a value here. The defaults
// are padded with 0x00 whatever pad= later says, and Repad converts them when pad= is applied.
std::map<uint8_t, std::vector<uint8_t>> RadioConfig::DefaultItems()
{
    const auto text = [](uint8_t item, std::string_view value) {
        return std::pair<const uint8_t, std::vector<uint8_t>>(item, *FieldValue(item, Text(value), 0x00));
    };
    return {
        text(0, "SIM-R4"),      text(1, "SN00012345"),  {2, {0x8A, 0x51, 0x23, 0x45, 0x00}},
        text(3, "R02.10.04"),   text(4, "CP-01.07"),    text(10, "2024-03-18"),
        text(11, "CPN-4410-A"), text(12, "FWP-8820-C"), {14, {0x01, 0xA3}},
        {16, {0x01}},
    };
}

// Splits the text at up to three colons into E, KIND, R and C, trimming each part; a fourth colon
// fails. For example, "0:wrongsync:1:2" gives exchange 0, WrongSyncAnswer, reply 1 and count 2.
// "3:naksecond" gives exchange 3, Nak, reply 2 and count 1.
std::optional<Fault> ParseFault(std::string_view text)
{
    Fault fault;
    std::string_view parts[4];
    size_t n = 0;
    while (n < 4) {
        const size_t colon = text.find(':');
        parts[n++] = Trim(text.substr(0, colon));
        if (colon == std::string_view::npos)
            break;
        text = text.substr(colon + 1);
        if (n == 4)
            return std::nullopt; // a fifth part
    }
    // Both E and KIND are required, and E may take any size_t value.
    if (n < 2 || !ParseNumber(parts[0], fault.exchange, SIZE_MAX))
        return std::nullopt;
    const std::string kind = Lower(parts[1]);
    bool known = false;
    for (const KindName& k : kKindNames) {
        if (kind == k.name) {
            fault.kind = k.kind;
            fault.reply = k.reply;
            known = true;
        }
    }
    if (!known)
        return std::nullopt;
    // An explicit R must be 1 or 2 and replaces the table's reply. An explicit C must be at least
    // 1.
    if (n >= 3 && !(ParseNumber(parts[2], fault.reply, 2) && fault.reply >= 1))
        return std::nullopt;
    if (n >= 4 && !(ParseNumber(parts[3], fault.count, SIZE_MAX) && fault.count >= 1))
        return std::nullopt;
    return fault;
}

// Works on the copy c so that a value failing part-way never reaches config; for example, itemK=
// creates the item through operator[] before its bytes parse. The key is trimmed and lower-cased,
// while the value is only trimmed, and each branch decides whether case matters for it.
bool ApplyRadioSetting(RadioConfig& config, std::string_view rawKey, std::string_view rawValue, std::string* error)
{
    const std::string key = Lower(Trim(rawKey));
    const std::string_view value = Trim(rawValue);
    RadioConfig c = config;
    bool ok = true;

    if (key == "mode") {
        const std::string v = Lower(value);
        if (v == "normal")
            c.mode = PowerOnMode::Normal;
        else if (v == "bootstrap")
            c.mode = PowerOnMode::Bootstrap;
        else if (v == "loader")
            c.mode = PowerOnMode::FlashLoader;
        else
            ok = false;
    } else if (key == "poweron") {
        // open:K needs K in 1..2^20. "open:0" is refused because 0 already stands for start.
        const std::string v = Lower(value);
        if (v == "start")
            c.powerOnAtOpen = 0;
        else if (v == "off")
            c.powerOnAtOpen = RadioConfig::kPowerOnByHand;
        else
            ok = v.rfind("open:", 0) == 0 && ParseNumber(std::string_view(v).substr(5), c.powerOnAtOpen, 1u << 20) &&
                 c.powerOnAtOpen > 0;
    } else if (key == "baud") {
        // Rates must be 1..4,000,000 Bd.
        ok = ParseNumber(value, c.normalBaud, 4000000) && c.normalBaud > 0;
    } else if (key == "bootbaud") {
        ok = ParseNumber(value, c.bootBaud, 4000000) && c.bootBaud > 0;
    } else if (key == "flashbaud") {
        ok = ParseNumber(value, c.flashBaud, 4000000) && c.flashBaud > 0;
    } else if (key == "loader") {
        ok = ParseNumber(value, c.loaderLength, 1u << 20);
    } else if (key == "eeprom") {
        ok = ParseNumber(value, c.eepromSize, 1u << 24);
    } else if (key == "eepromfile") {
        // A failed read may have changed c.eepromStart, but c is then dropped.
        ok = ReadCodeplugFile(value, c.eepromStart);
    } else if (key == "eepromfill") {
        ok = ParseNumber(value, c.eepromFill, 255);
    } else if (key == "flashfill") {
        ok = ParseNumber(value, c.flashFill, 255);
    } else if (key.rfind("item", 0) == 0) {
        // The number comes from the lower-cased key, so "ITEM0x1F" names item 31. A key such as
        // "items" is reported as a bad value, not as an unknown setting.
        uint8_t item;
        ok = ParseNumber(std::string_view(key).substr(4), item, 255) && ParseBytes(value, c.items[item]);
    } else if (key == "unsupported") {
        ok = ParseByteSet(value, c.unsupportedItems);
    } else if (key == "refuse") {
        ok = ParseByteSet(value, c.refusedSelectors);
    } else if (key == "region") {
        // Always replaces item 16 with exactly one byte.
        uint8_t region;
        ok = ParseNumber(value, region, 255);
        if (ok)
            c.items[16] = {region};
    } else if (key == "ackdelay") {
        ok = ParseNumber(value, c.ackDelayMs, UINT32_MAX);
    } else if (key == "replydelay") {
        ok = ParseNumber(value, c.replyDelayMs, UINT32_MAX);
    } else if (key == "erasetime") {
        ok = ParseNumber(value, c.eraseTimeMs, UINT32_MAX);
    } else if (key == "breakdelay") {
        ok = ParseNumber(value, c.breakDelayMs, UINT32_MAX);
    } else if (key == "breaklength") {
        ok = ParseNumber(value, c.breakLengthMs, UINT32_MAX);
    } else if (key == "pdelay") {
        ok = ParseNumber(value, c.pDelayMs, UINT32_MAX);
    } else if (key == "gap") {
        ok = ParseNumber(value, c.gapMs, UINT32_MAX);
    } else if (key == "restart") {
        ok = ParseNumber(value, c.restartMs, UINT32_MAX);
    } else if (key == "limits") {
        ok = ParseSwitch(value, c.requestLimits);
    } else if (key == "pad") {
        // Only nul or blank are accepted. Repad rewrites the text items already set before padByte
        // changes, and later text settings pad with the new byte.
        const std::string v = Lower(value);
        ok = v == "nul" || v == "blank";
        if (ok)
            Repad(c, v == "nul" ? 0x00 : 0x20);
    } else if (key == "pacing") {
        ok = ParseSwitch(value, c.pacing);
    } else if (key == "echo") {
        ok = ParseSwitch(value, c.echo);
    } else if (key == "adapter") {
        const auto profile = ParseAdapterProfile(value);
        ok = profile.has_value();
        if (ok)
            c.adapter = *profile;
    } else if (key == "fault") {
        // Each fault= appends, so several faults accumulate in the order they are written.
        const auto fault = ParseFault(value);
        ok = fault.has_value();
        if (ok)
            c.faults.push_back(*fault);
    } else {
        // Any other key must be one of the named identity items. Anything else is an unknown
        // setting, reported before the value is looked at.
        const auto named =
            std::find_if(std::begin(kItemKeys), std::end(kItemKeys), [&](const auto& k) { return key == k.first; });
        if (named == std::end(kItemKeys)) {
            if (error)
                *error = "unknown setting \"" + key + "\"";
            return false;
        }
        const uint8_t item = named->second;
        std::vector<uint8_t> bytes;
        ok = ParseBytes(value, bytes);
        // A text goes into the item's field (refused when longer); hex:
        // bytes are stored as they stand.
        std::optional<std::vector<uint8_t>> stored = std::move(bytes);
        // The hex: test looks at the value text, just as ParseBytes does. For example, serial=SN1
        // stores 10 bytes padded with c.padByte, while serial=hex:01 stores the single byte 01.
        if (ok && value.substr(0, 4) != "hex:")
            stored = FieldValue(item, std::move(*stored), c.padByte);
        ok = ok && stored.has_value();
        if (ok)
            c.items[item] = std::move(*stored);
    }
    // One message serves every branch whose key was recognised but whose value was not.
    if (!ok) {
        if (error)
            *error = "bad value for \"" + key + "\": \"" + std::string(value) + "\"";
        return false;
    }
    config = std::move(c);
    return true;
}

// Each '\n' ends a line, '#' cuts the rest of it, ';' splits settings, and only the first '='
// splits key from value, so a value may itself hold '='. Empty settings, such as ";;" or blank
// lines, are skipped. Settings go into config one at a time, so those before a failing one remain
// applied.
bool ParseRadioConfig(RadioConfig& config, std::string_view text, std::string* error)
{
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        line = line.substr(0, line.find('#'));
        while (!line.empty()) {
            const size_t semi = line.find(';');
            const std::string_view setting = Trim(line.substr(0, semi));
            line = semi == std::string_view::npos ? std::string_view() : line.substr(semi + 1);
            if (setting.empty())
                continue;
            const size_t eq = setting.find('=');
            if (eq == std::string_view::npos) {
                if (error)
                    *error = "expected key=value: \"" + std::string(setting) + "\"";
                return false;
            }
            if (!ApplyRadioSetting(config, setting.substr(0, eq), setting.substr(eq + 1), error))
                return false;
        }
    }
    return true;
}
