// Connection strings: "key=value" pairs split on ";". Keys are found
// ignoring letter case and blanks around them; a value in braces ("{...}")
// may hold ";" and "=", and "}}" inside braces is one "}". The first of
// repeated keys counts. The output string is written back from the pairs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldor::odbc {

struct TConnectPair {
    std::string key;    // as written, blanks trimmed
    std::string value;  // braces removed
};

class TConnectString {
public:
    // Parses `text`; nullopt with `problem` set when it is malformed (an
    // attribute without "=", an empty key, or an unclosed "{").
    static std::optional<TConnectString> Parse(std::string_view text, std::string& problem);

    // The value of the first pair named `key` (letter case ignored).
    const std::string* Find(std::string_view key) const;
    bool Has(std::string_view key) const { return Find(key) != nullptr; }
    void Add(std::string key, std::string value);
    // Replaces the value of the first pair named `key`, or adds the pair.
    void Set(const std::string& key, std::string value);
    const std::vector<TConnectPair>& Pairs() const { return pairs_; }

    // "key=value;" for each pair in order, braced where the value needs it.
    std::string Build() const;

private:
    std::vector<TConnectPair> pairs_;
};

}  // namespace veldor::odbc
