/*
 * JsonObject and JsonArray are built over nlohmann's ordered_json, held behind a unique_ptr to
 * JsonValue so the header needs no JSON library. Copying a builder copies its JSON deeply, and
 * moving it moves only the pointer. Members keep the order in which they were first added, and
 * Text dumps the value on one line.
 */
#include "JsonText.h"

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

struct JsonValue {
    ordered_json json;
};

namespace {
// Compact, UTF-8 kept as it is, bytes that are not UTF-8 replaced.
std::string Dump(const ordered_json& value)
{
    // dump(-1) gives no indentation and no newlines; ensure_ascii false keeps UTF-8 as it is, and
    // replace turns invalid bytes into U+FFFD instead of throwing.
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Throws nlohmann's parse_error on text that is not JSON; AddRaw and Add let it pass to their
// caller.
ordered_json Parsed(std::string_view json) { return ordered_json::parse(json.begin(), json.end()); }
} // namespace

std::string JsonQuote(std::string_view text) { return Dump(ordered_json(std::string(text))); }

JsonObject::JsonObject() : value(std::make_unique<JsonValue>(JsonValue{ordered_json::object()})) {}
JsonObject::~JsonObject() = default;
// Copies the whole JSON tree, so the two builders change independently afterwards.
JsonObject::JsonObject(const JsonObject& other) : value(std::make_unique<JsonValue>(*other.value)) {}
JsonObject& JsonObject::operator=(const JsonObject& other)
{
    value = std::make_unique<JsonValue>(*other.value);
    return *this;
}
JsonObject::JsonObject(JsonObject&&) noexcept = default;
JsonObject& JsonObject::operator=(JsonObject&&) noexcept = default;

JsonObject& JsonObject::AddString(std::string_view key, std::string_view text)
{
    // operator[] on a key already present replaces its value in place, so the key keeps its first
    // position.
    value->json[std::string(key)] = std::string(text);
    return *this;
}

JsonObject& JsonObject::AddNumber(std::string_view key, long long number)
{
    value->json[std::string(key)] = number;
    return *this;
}

JsonObject& JsonObject::AddBool(std::string_view key, bool flag)
{
    value->json[std::string(key)] = flag;
    return *this;
}

JsonObject& JsonObject::AddNull(std::string_view key)
{
    value->json[std::string(key)] = nullptr;
    return *this;
}

JsonObject& JsonObject::AddRaw(std::string_view key, std::string_view json)
{
    value->json[std::string(key)] = Parsed(json);
    return *this;
}

std::string JsonObject::Text() const { return Dump(value->json); }

JsonArray::JsonArray() : value(std::make_unique<JsonValue>(JsonValue{ordered_json::array()})) {}
JsonArray::~JsonArray() = default;
JsonArray::JsonArray(const JsonArray& other) : value(std::make_unique<JsonValue>(*other.value)) {}
JsonArray& JsonArray::operator=(const JsonArray& other)
{
    value = std::make_unique<JsonValue>(*other.value);
    return *this;
}
JsonArray::JsonArray(JsonArray&&) noexcept = default;
JsonArray& JsonArray::operator=(JsonArray&&) noexcept = default;

JsonArray& JsonArray::Add(std::string_view json)
{
    value->json.push_back(Parsed(json));
    return *this;
}

std::string JsonArray::Text() const { return Dump(value->json); }
