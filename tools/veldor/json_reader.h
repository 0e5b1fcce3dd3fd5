// A small JSON reader for the tool's input (schemas and record lines):
// objects keep their members in order, numbers stay as their text. Input
// nested deeper than kMaxJsonDepth is refused.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veldor::tools {

constexpr int kMaxJsonDepth = 64;

struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;  // a number's text or a string (UTF-8)
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // The member named `key`, or nullptr.
    const JsonValue* Find(std::string_view key) const;
};

// False with a message saying where, when `input` is not one JSON value.
bool ParseJson(std::string_view input, JsonValue& value, std::string& error);

}  // namespace veldor::tools
