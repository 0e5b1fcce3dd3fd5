// A list of texts (SQL lines and name lists).
#pragma once

#include <string>
#include <vector>

namespace veldor::platform {

class TStringList {
public:
    void Clear() { items_.clear(); }
    void Add(const std::string& text) { items_.push_back(text); }
    std::size_t Count() const { return items_.size(); }
    const std::string& Strings(std::size_t index) const { return items_.at(index); }
    // The lines joined, each followed by a line feed.
    std::string Text() const {
        std::string text;
        for (const std::string& item : items_) text += item + "\n";
        return text;
    }

private:
    std::vector<std::string> items_;
};

}  // namespace veldor::platform
