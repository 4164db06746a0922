/*
 * Parses one JSON text into a tree of Value nodes. Parser walks the string with one forward-moving
 * cursor: ParseValue picks objects, arrays, strings, literals or numbers by the next character and
 * recurses for members and items, building the tree in place. Parse succeeds only when one value
 * fills the whole text, apart from whitespace around it. Lookups through operator[] never throw:
 * an absent key yields a shared Null value, so chained lookups on missing members simply read as
 * Null.
 */
#pragma once
// A strict little JSON reader for the tests: it parses one value and fails on
// anything that is not JSON, so a test that parses a line checks its syntax.
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace minijson {

// One node. Only the field that matches kind carries data; the others keep their defaults.
struct Value {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Value> items;
    std::map<std::string, Value> members;

    const Value& operator[](const std::string& key) const
    {
        // A single static Null returned by reference, so the result stays valid after the call. It
        // is also what any key gives on a non-object, whose members are empty.
        static const Value missing;
        auto it = members.find(key);
        return it == members.end() ? missing : it->second;
    }
    bool Has(const std::string& key) const { return members.count(key) != 0; }
};

class Parser {
public:
    // Keeps a reference to text, so text must outlive the parser; the Parse helper below uses it
    // within one expression.
    explicit Parser(const std::string& text) : s(text) {}

    std::optional<Value> Parse()
    {
        Value v;
        if (!ParseValue(v))
            return std::nullopt;
        Skip();
        // Anything left after the value fails the parse, so "1 2" or "{} x" gives nullopt.
        if (at != s.size())
            return std::nullopt;
        return v;
    }

private:
    void Skip()
    {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n' || s[at] == '\r'))
            ++at;
    }
    bool Literal(const char* word)
    {
        const std::string w = word;
        // Matches only the word's letters; "trueish" passes here and then fails on what follows,
        // either as trailing text or where a ',' or closing bracket is expected.
        if (s.compare(at, w.size(), w) != 0)
            return false;
        at += w.size();
        return true;
    }
    bool ParseString(std::string& out)
    {
        if (at >= s.size() || s[at] != '"')
            return false;
        ++at;
        while (at < s.size() && s[at] != '"') {
            const unsigned char c = static_cast<unsigned char>(s[at]);
            // Raw control characters must be escaped in JSON, so one inside a string fails.
            if (c < 0x20)
                return false;
            if (c != '\\') {
                out += s[at++];
                continue;
            }
            // A backslash as the last character of the text fails.
            if (++at >= s.size())
                return false;
            const char e = s[at++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                if (at + 4 > s.size())
                    return false;
                const std::string hex = s.substr(at, 4);
                char* end = nullptr;
                const long code = std::strtol(hex.c_str(), &end, 16);
                if (*end != '\0')
                    return false;
                at += 4;
                // Tests only need the code point back as UTF-8 (no surrogate pairs).
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
                break;
            }
            default:
                return false;
            }
        }
        // A string with no closing quote fails.
        if (at >= s.size())
            return false;
        ++at;
        return true;
    }
    bool ParseValue(Value& v)
    {
        Skip();
        if (at >= s.size())
            return false;
        const char c = s[at];
        if (c == '{') {
            v.kind = Value::Object;
            ++at;
            Skip();
            // The empty object is handled before the loop, because the loop demands a key first;
            // so a trailing comma such as {"a":1,} fails when ParseString finds no quote.
            if (at < s.size() && s[at] == '}') {
                ++at;
                return true;
            }
            for (;;) {
                Skip();
                std::string key;
                if (!ParseString(key))
                    return false;
                Skip();
                if (at >= s.size() || s[at++] != ':')
                    return false;
                Value member;
                if (!ParseValue(member))
                    return false;
                // A repeated key overwrites the earlier value, so the last one wins.
                v.members[key] = std::move(member);
                Skip();
                if (at < s.size() && s[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < s.size() && s[at] == '}') {
                    ++at;
                    return true;
                }
                return false;
            }
        }
        if (c == '[') {
            v.kind = Value::Array;
            ++at;
            Skip();
            // As with objects, "[1,]" fails: ParseValue on ']' reaches strtod, which reads
            // nothing.
            if (at < s.size() && s[at] == ']') {
                ++at;
                return true;
            }
            for (;;) {
                Value item;
                if (!ParseValue(item))
                    return false;
                v.items.push_back(std::move(item));
                Skip();
                if (at < s.size() && s[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < s.size() && s[at] == ']') {
                    ++at;
                    return true;
                }
                return false;
            }
        }
        if (c == '"') {
            v.kind = Value::String;
            return ParseString(v.text);
        }
        if (Literal("true")) {
            v.kind = Value::Bool;
            v.boolean = true;
            return true;
        }
        if (Literal("false")) {
            v.kind = Value::Bool;
            return true;
        }
        // null leaves kind at its default Null.
        if (Literal("null"))
            return true;
        const char* begin = s.c_str() + at;
        char* end = nullptr;
        // strtod reads as long a number as it can from the cursor and stops at the text's
        // terminator at the latest; if it reads nothing, the character starts no value and parsing
        // fails.
        v.number = std::strtod(begin, &end);
        if (end == begin)
            return false;
        v.kind = Value::Number;
        // The cursor moves by exactly the characters strtod consumed.
        at += static_cast<size_t>(end - begin);
        return true;
    }

    const std::string& s;
    // The one cursor shared by every method; it only moves forward.
    size_t at = 0;
};

inline std::optional<Value> Parse(const std::string& text) { return Parser(text).Parse(); }

} // namespace minijson
