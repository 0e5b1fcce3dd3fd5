// Small ASCII text helpers used by the expression parser and evaluator.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace veldor::engine {

inline char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

inline bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiUpper(x) == AsciiUpper(y);
           });
}

inline std::string CutText(std::string_view text, std::size_t length) {
    return std::string(text.substr(0, std::min(text.size(), length)));
}

}  // namespace veldor::engine
