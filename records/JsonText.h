#pragma once
// Just enough JSON for one-line records (the service log, the command lines'
// --json output): quoted strings and a flat object built field by field.
#include <cstdint>
#include <string>
#include <string_view>

// text as a JSON string literal, quotes included. Control characters are
// escaped; bytes that are not valid UTF-8 (a Linux file name may hold any)
// become U+FFFD, so the line always parses.
std::string JsonQuote(std::string_view text);

// Builds "{...}" one member at a time, in the order added.
class JsonObject {
public:
    // Named per type: an overloaded Add would take a pointer for a bool.
    JsonObject& AddString(std::string_view key, std::string_view value);
    JsonObject& AddNumber(std::string_view key, long long value);
    JsonObject& AddBool(std::string_view key, bool value);
    JsonObject& AddNull(std::string_view key);
    // value is already JSON (an object or an array built elsewhere).
    JsonObject& AddRaw(std::string_view key, std::string_view json);
    std::string Text() const { return text + "}"; }

private:
    void Key(std::string_view key);
    std::string text = "{";
};

// A JSON array built up of values that are already JSON.
class JsonArray {
public:
    JsonArray& Add(std::string_view json);
    std::string Text() const { return text + "]"; }

private:
    std::string text = "[";
};
