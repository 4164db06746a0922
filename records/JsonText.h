#pragma once
// One-line JSON records (the service log, the command lines' --json output),
// built member by member in the order added and written compactly.
#include <memory>
#include <string>
#include <string_view>

// text as a JSON string literal, quotes included. Control characters are
// escaped; bytes that are not valid UTF-8 (a Linux file name may hold any)
// become U+FFFD, so the line always parses.
std::string JsonQuote(std::string_view text);

// A JSON value under construction (JsonText.cpp).
struct JsonValue;

// Builds "{...}" one member at a time, in the order added.
class JsonObject {
public:
    JsonObject();
    ~JsonObject();
    JsonObject(const JsonObject& other);
    JsonObject& operator=(const JsonObject& other);
    JsonObject(JsonObject&&) noexcept;
    JsonObject& operator=(JsonObject&&) noexcept;

    // Named per type: an overloaded Add would take a pointer for a bool.
    JsonObject& AddString(std::string_view key, std::string_view value);
    JsonObject& AddNumber(std::string_view key, long long value);
    JsonObject& AddBool(std::string_view key, bool value);
    JsonObject& AddNull(std::string_view key);
    // value is already JSON (an object or an array built elsewhere).
    JsonObject& AddRaw(std::string_view key, std::string_view json);
    std::string Text() const;

private:
    std::unique_ptr<JsonValue> value;
};

// A JSON array built up of values that are already JSON.
class JsonArray {
public:
    JsonArray();
    ~JsonArray();
    JsonArray(const JsonArray& other);
    JsonArray& operator=(const JsonArray& other);
    JsonArray(JsonArray&&) noexcept;
    JsonArray& operator=(JsonArray&&) noexcept;

    JsonArray& Add(std::string_view json);
    std::string Text() const;

private:
    std::unique_ptr<JsonValue> value;
};
