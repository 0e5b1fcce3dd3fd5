#include "driver/connect_string.h"

#include <cctype>

namespace veldor::odbc {

namespace {

bool SameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Reads a braced value starting after its "{"; false when unclosed.
bool ReadBraced(std::string_view text, std::size_t& pos, std::string& value) {
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c != '}') {
            value += c;
            continue;
        }
        if (pos < text.size() && text[pos] == '}') {
            value += '}';
            ++pos;
            continue;
        }
        return true;
    }
    return false;
}

bool NeedsBraces(std::string_view value) {
    if (value.find_first_of(";{}") != std::string_view::npos) return true;
    return !value.empty() && (std::isspace(static_cast<unsigned char>(value.front())) ||
                              std::isspace(static_cast<unsigned char>(value.back())));
}

}  // namespace

std::optional<TConnectString> TConnectString::Parse(std::string_view text, std::string& problem) {
    TConnectString parsed;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of(";=", pos);
        if (end == std::string_view::npos || text[end] == ';') {
            const std::string_view stray = Trim(text.substr(pos, end == std::string_view::npos ? end : end - pos));
            if (!stray.empty()) return problem = "attribute '" + std::string(stray) + "' has no '='", std::nullopt;
            pos = end == std::string_view::npos ? text.size() : end + 1;
            continue;
        }
        const std::string key(Trim(text.substr(pos, end - pos)));
        if (key.empty()) return problem = "an attribute has no name", std::nullopt;
        pos = end + 1;
        while (pos < text.size() && text[pos] == ' ') ++pos;
        std::string value;
        if (pos < text.size() && text[pos] == '{') {
            ++pos;
            if (!ReadBraced(text, pos, value))
                return problem = "the value of '" + key + "' has no closing '}'", std::nullopt;
            const std::size_t next = text.find(';', pos);
            if (!Trim(text.substr(pos, next == std::string_view::npos ? next : next - pos)).empty())
                return problem = "text follows the braced value of '" + key + "'", std::nullopt;
            pos = next == std::string_view::npos ? text.size() : next + 1;
        } else {
            const std::size_t next = text.find(';', pos);
            value = std::string(Trim(text.substr(pos, next == std::string_view::npos ? next : next - pos)));
            pos = next == std::string_view::npos ? text.size() : next + 1;
        }
        parsed.Add(key, std::move(value));
    }
    return parsed;
}

const std::string* TConnectString::Find(std::string_view key) const {
    for (const TConnectPair& pair : pairs_)
        if (SameKey(pair.key, key)) return &pair.value;
    return nullptr;
}

void TConnectString::Add(std::string key, std::string value) {
    pairs_.push_back({std::move(key), std::move(value)});
}

void TConnectString::Set(const std::string& key, std::string value) {
    for (TConnectPair& pair : pairs_) {
        if (!SameKey(pair.key, key)) continue;
        pair.value = std::move(value);
        return;
    }
    Add(key, std::move(value));
}

std::string TConnectString::Build() const {
    std::string out;
    for (const TConnectPair& pair : pairs_) {
        if (Find(pair.key) != &pair.value) continue;  // a repeat: the first counts
        out += pair.key + "=";
        if (!NeedsBraces(pair.value)) {
            out += pair.value;
        } else {
            out += '{';
            for (const char c : pair.value) out += c == '}' ? std::string("}}") : std::string(1, c);
            out += '}';
        }
        out += ';';
    }
    return out;
}

}  // namespace veldor::odbc
