/*
 * Turns JSON text into a JsonValue tree in one pass of recursive descent, with no separate token
 * stage. ParseJson starts a parser on the input; Value looks at one character and hands over to
 * the method for that kind, and Object and Array call back into Value one level deeper. The
 * methods share one read position, which moves forward as text is accepted, and one error text,
 * which keeps the first failure. Failure travels up as false, and Parse adds the offset at the
 * end. Strings and numbers are copied out, so the finished tree does not depend on the input's
 * memory.
 */
#include "tools/veldor/json_reader.h"

#include <cstdint>

namespace veldor::tools {

// Scans in input order, so when a name occurs twice the first member wins. A value that is not an
// object has no members and gives nullptr. The pointer leads into `members` and is good only until
// that vector changes or this value goes away.
const JsonValue* JsonValue::Find(std::string_view key) const {
    for (const auto& member : members)
        if (member.first == key) return &member.second;
    return nullptr;
}

namespace {

class JsonParser {
public:
    explicit JsonParser(std::string_view input) : input_(input) {}

    bool Parse(JsonValue& value, std::string& error) {
        // A value alone is not enough: after trailing space the position must be at the end. "1 2"
        // reads the 1, skips to offset 2 and fails there.
        const bool ok = Value(value, 0) && (SkipSpace(), position_ == input_.size());
        // error_ is still empty here when a whole value was read but more text follows, hence the
        // default message.
        if (!ok) error = (error_.empty() ? "unexpected text" : error_) + " at offset " +
                         std::to_string(position_);
        return ok;
    }

private:
    // Returns false so that callers can write `return Fail(...)`. The first message is kept. The
    // offset is not stored with it: Parse reports wherever position_ stands when the failure gets
    // back to it.
    bool Fail(const char* message) {
        if (error_.empty()) error_ = message;
        return false;
    }

    void SkipSpace() {
        while (position_ < input_.size() &&
               (input_[position_] == ' ' || input_[position_] == '\t' ||
                input_[position_] == '\n' || input_[position_] == '\r'))
            ++position_;
    }

    // Moves on only after a full match, so the offset in the error is the start of the word.
    // substr shortens itself near the end of the input, so "tru" simply compares unequal.
    bool Literal(std::string_view word) {
        if (input_.substr(position_, word.size()) != word) return Fail("unknown literal");
        position_ += word.size();
        return true;
    }

    // Reads one value at the current position. On failure `value` may already carry a kind or some
    // children, so callers must go by the result and not by the contents.
    bool Value(JsonValue& value, int depth) {
        // The outermost value has depth 0, so 65 arrays inside one another pass, the innermost at
        // depth 64, and a value inside that one is refused. This bounds the recursion and with it
        // the stack used.
        if (depth > kMaxJsonDepth) return Fail("nested too deeply");
        SkipSpace();
        if (position_ >= input_.size()) return Fail("value expected");
        const char c = input_[position_];
        if (c == '{') return Object(value, depth);
        if (c == '[') return Array(value, depth);
        if (c == '"') return value.kind = JsonValue::Kind::String, String(value.text);
        if (c == 't') return value.kind = JsonValue::Kind::Boolean, value.boolean = true, Literal("true");
        // Leaves `boolean` alone and relies on the value being freshly made, with false as its
        // default.
        if (c == 'f') return value.kind = JsonValue::Kind::Boolean, Literal("false");
        if (c == 'n') return value.kind = JsonValue::Kind::Null, Literal("null");
        // Any other character goes to Number, which reports "value expected" if it cannot begin
        // there.
        return Number(value);
    }

    // Collects the run of characters that occur in numbers and keeps it as text without converting
    // it, so no digits are lost to rounding.
    bool Number(JsonValue& value) {
        const std::size_t start = position_;
        while (position_ < input_.size() &&
               std::string_view("+-0123456789.eE").find(input_[position_]) != std::string_view::npos)
            ++position_;
        if (position_ == start) return Fail("value expected");
        value.kind = JsonValue::Kind::Number;
        value.text = std::string(input_.substr(start, position_ - start));
        return true;
    }

    bool Object(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::Object;
        ++position_;
        SkipSpace();
        // The empty object is settled before the loop. Inside the loop a name is required, so a
        // comma before the closing brace, as in {"a":1,}, fails with "member name expected".
        if (position_ < input_.size() && input_[position_] == '}') return ++position_, true;
        while (true) {
            SkipSpace();
            std::string key;
            if (position_ >= input_.size() || input_[position_] != '"') return Fail("member name expected");
            if (!String(key)) return false;
            SkipSpace();
            if (position_ >= input_.size() || input_[position_] != ':') return Fail("':' expected");
            ++position_;
            JsonValue member;
            if (!Value(member, depth + 1)) return false;
            // Appended without looking for an equal name, so duplicates stay in the list in input
            // order.
            value.members.emplace_back(std::move(key), std::move(member));
            SkipSpace();
            if (position_ < input_.size() && input_[position_] == ',') { ++position_; continue; }
            if (position_ < input_.size() && input_[position_] == '}') return ++position_, true;
            return Fail("',' or '}' expected");
        }
    }

    bool Array(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::Array;
        ++position_;
        SkipSpace();
        if (position_ < input_.size() && input_[position_] == ']') return ++position_, true;
        while (true) {
            JsonValue item;
            // After a comma a value must follow: in [1,] the bracket reaches Number and fails with
            // "value expected".
            if (!Value(item, depth + 1)) return false;
            value.items.push_back(std::move(item));
            SkipSpace();
            if (position_ < input_.size() && input_[position_] == ',') { ++position_; continue; }
            if (position_ < input_.size() && input_[position_] == ']') return ++position_, true;
            return Fail("',' or ']' expected");
        }
    }

    // Reads four hex digits, highest first, shifting the code by four bits before adding the next:
    // "00e9" gives 0xE9. The length is checked up front, so the loop can index without testing for
    // the end.
    bool Hex4(std::uint32_t& code) {
        if (position_ + 4 > input_.size()) return Fail("bad \\u escape");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = input_[position_++];
            code <<= 4;
            if (h >= '0' && h <= '9') code |= static_cast<std::uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f') code |= static_cast<std::uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') code |= static_cast<std::uint32_t>(h - 'A' + 10);
            else return Fail("bad \\u escape");
        }
        return true;
    }

    // Writes one code point in one to four bytes, six bits to a continuation byte. 0xE9 becomes C3
    // A9, and 0x20AC becomes E2 82 AC.
    static void PutUtf8(std::string& out, std::uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    // Entered with the position just past the backslash. Appends the decoded character to `out`.
    bool Escape(std::string& out) {
        if (position_ >= input_.size()) return Fail("unterminated string");
        const char e = input_[position_++];
        switch (e) {
        case '"': case '\\': case '/': out += e; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        default: return Fail("bad escape");
        }
        std::uint32_t code = 0;
        if (!Hex4(code)) return false;
        // Code points above 0xFFFF are written in JSON as two escapes, a high and a low surrogate,
        // which must be joined before encoding.
        if (code >= 0xD800 && code < 0xDC00 && input_.substr(position_, 2) == "\\u") {
            position_ += 2;
            std::uint32_t low = 0;
            if (!Hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Fail("bad surrogate pair");
            // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        PutUtf8(out, code);
        return true;
    }

    // The caller must have seen the opening quote, which is skipped unchecked. Bytes other than a
    // quote or backslash are copied as they are. Multi-byte UTF-8 passes through whole, since its
    // bytes are 0x80 or higher and cannot match either.
    bool String(std::string& out) {
        ++position_;
        while (position_ < input_.size()) {
            const char c = input_[position_++];
            if (c == '"') return true;
            if (c == '\\') {
                if (!Escape(out)) return false;
            } else {
                out += c;
            }
        }
        return Fail("unterminated string");
    }

    std::string_view input_;
    std::size_t position_ = 0;
    std::string error_;
};

}  // namespace

bool ParseJson(std::string_view input, JsonValue& value, std::string& error) {
    // Clears what an earlier parse left, since the parser appends to text, items and members.
    // `input` must therefore not view text held by `value`.
    value = JsonValue();
    return JsonParser(input).Parse(value, error);
}

}  // namespace veldor::tools
