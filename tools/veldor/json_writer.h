// A small streaming JSON writer for the tool's machine-readable output.
#pragma once

#include <ostream>
#include <string_view>
#include <vector>

namespace veldor::tools {

class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out) : out_(out) {}

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(std::string_view name);
    void String(std::string_view text);  // text is UTF-8
    void Number(std::string_view digits);
    void Integer(long long value);
    void Bool(bool value);
    void Null();

private:
    void Separate();

    std::ostream& out_;
    std::vector<bool> first_;
    bool afterKey_ = false;
};

}  // namespace veldor::tools
