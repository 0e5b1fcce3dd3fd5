/*
 * Turns connection-string text into an ordered list of pairs and writes such a list back as text.
 * Parse walks the text with one position that the helpers move forward: the key runs up to "=",
 * then ReadValue takes either a braced value or the plain text up to the next ";". Repeated keys
 * stay in the list; Find and Set stop at the first match and Build skips the later ones, so all
 * three agree on which value counts.
 */
#include "driver/connect_string.h"

#include <cctype>

namespace veldor::odbc {

namespace {

// The casts to unsigned char matter: toupper is undefined for a negative char, which UTF-8 bytes
// can be.
bool SameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The result is a view into the caller's text, so it must not outlive that text.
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
        // `pos` is already past the first "}", so this looks at the character after it. Reading
        // "a}}b}" gives "a}b": the pair adds one "}", the last one closes the value.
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
    // A bare ";" would end the value early on reading, and blanks at either end would be trimmed
    // away. "=" needs no braces, since a value is read only up to ";".
    if (value.find_first_of(";{}") != std::string_view::npos) return true;
    return !value.empty() && (std::isspace(static_cast<unsigned char>(value.front())) ||
                              std::isspace(static_cast<unsigned char>(value.back())));
}

constexpr std::size_t kNone = std::string_view::npos;

// The text from `pos` up to the next ";" (or the end), trimmed; `pos` moves
// past the ";".
std::string_view TakeSegment(std::string_view text, std::size_t& pos) {
    const std::size_t next = text.find(';', pos);
    const std::size_t end = next == kNone ? text.size() : next;
    const std::string_view segment = Trim(text.substr(pos, end - pos));
    pos = next == kNone ? text.size() : next + 1;
    return segment;
}

// Reads the value of `key` from just after its "="; false with `problem`
// set when a braced value is unclosed or followed by more text.
bool ReadValue(std::string_view text, std::size_t& pos, const std::string& key, std::string& value,
               std::string& problem) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos >= text.size() || text[pos] != '{') {
        value = TakeSegment(text, pos);
        return true;
    }
    ++pos;
    if (!ReadBraced(text, pos, value)) {
        problem = "the value of '" + key + "' has no closing '}'";
        return false;
    }
    // This call is also what moves `pos` past the ";" after the closing brace.
    if (!TakeSegment(text, pos).empty()) {
        problem = "text follows the braced value of '" + key + "'";
        return false;
    }
    return true;
}

}  // namespace

std::optional<TConnectString> TConnectString::Parse(std::string_view text, std::string& problem) {
    TConnectString parsed;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t equals = text.find('=', pos);
        // With no ";" left, find returns npos, the largest value, so the test stays false. In
        // "A;B=1" the ";" at 1 comes before the "=" at 3, so "A" is stray; empty segments, as in
        // ";;", are skipped.
        if (equals == kNone || text.find(';', pos) < equals) {
            const std::string_view stray = TakeSegment(text, pos);
            if (stray.empty()) continue;
            problem = "attribute '" + std::string(stray) + "' has no '='";
            return std::nullopt;
        }
        const std::string key(Trim(text.substr(pos, equals - pos)));
        if (key.empty()) {
            problem = "an attribute has no name";
            return std::nullopt;
        }
        pos = equals + 1;
        std::string value;
        if (!ReadValue(text, pos, key, value, problem)) return std::nullopt;
        parsed.Add(key, std::move(value));
    }
    return parsed;
}

// The pointer leads into the pair list, so a later Add may leave it dangling.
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
        // Addresses are compared, not texts: in "A=1;a=1" the second pair is still recognised as a
        // repeat.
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
