#include "JsonText.h"

#include "PrintableText.h"

#include <cstdio>


std::string JsonQuote(std::string_view text)
{
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            const size_t length = Utf8SequenceLength(text, at);
            if (length == 0) {
                out += "\\ufffd";
                ++at;
            } else {
                out.append(text.substr(at, length));
                at += length;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++at;
    }
    return out + "\"";
}

void JsonObject::Key(std::string_view key)
{
    if (text.size() > 1)
        text += ',';
    text += JsonQuote(key);
    text += ':';
}

JsonObject& JsonObject::AddString(std::string_view key, std::string_view value)
{
    Key(key);
    text += JsonQuote(value);
    return *this;
}

JsonObject& JsonObject::AddNumber(std::string_view key, long long value)
{
    Key(key);
    text += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::AddBool(std::string_view key, bool value)
{
    Key(key);
    text += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::AddNull(std::string_view key)
{
    Key(key);
    text += "null";
    return *this;
}

JsonObject& JsonObject::AddRaw(std::string_view key, std::string_view json)
{
    Key(key);
    text.append(json);
    return *this;
}

JsonArray& JsonArray::Add(std::string_view json)
{
    if (text.size() > 1)
        text += ',';
    text.append(json);
    return *this;
}
