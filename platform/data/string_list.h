// A list of texts (SQL lines and name lists).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace veldor::platform {

class TStringList {
public:
    // Called after every change, so that an owner can follow its text.
    std::function<void()> OnChange;

    void Clear() {
        items_.clear();
        Changed();
    }
    void Add(const std::string& text) {
        items_.push_back(text);
        Changed();
    }
    std::size_t Count() const { return items_.size(); }
    const std::string& Strings(std::size_t index) const { return items_.at(index); }
    // The lines joined, each followed by a line feed.
    std::string Text() const {
        std::string text;
        for (const std::string& item : items_) text += item + "\n";
        return text;
    }

private:
    void Changed() const {
        if (OnChange) OnChange();
    }

    std::vector<std::string> items_;
};

}  // namespace veldor::platform
