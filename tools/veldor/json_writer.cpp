/*
 * Writes JSON straight to a stream and puts in the commas itself. Each value first calls Separate,
 * which looks at the innermost open container in first_ to see whether a comma is due. Key goes
 * through String for its name, then sets afterKey_ so that the value behind the colon gets no
 * comma. Begin and End calls must pair up, because End pops first_ without a check.
 */
#include "tools/veldor/json_writer.h"

#include <cstdio>

namespace veldor::tools {

void JsonWriter::Separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_ << ',';
        first_.back() = false;
    }
}

void JsonWriter::BeginObject() {
    Separate();
    out_ << '{';
    first_.push_back(true);
}

void JsonWriter::EndObject() {
    first_.pop_back();
    out_ << '}';
}

void JsonWriter::BeginArray() {
    Separate();
    out_ << '[';
    first_.push_back(true);
}

void JsonWriter::EndArray() {
    first_.pop_back();
    out_ << ']';
}

void JsonWriter::Key(std::string_view name) {
    String(name);
    out_ << ':';
    afterKey_ = true;
}

void JsonWriter::String(std::string_view text) {
    Separate();
    out_ << '"';
    // The unsigned type matters: with a signed char, UTF-8 bytes from 0x80 up would be negative
    // and be escaped as control characters.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out_ << '\\' << c;
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out_ << escaped;
        } else {
            out_ << c;
        }
    }
    out_ << '"';
}

void JsonWriter::Number(std::string_view digits) {
    Separate();
    out_ << digits;
}

void JsonWriter::Integer(long long value) {
    Separate();
    out_ << value;
}

void JsonWriter::Bool(bool value) {
    Separate();
    out_ << (value ? "true" : "false");
}

void JsonWriter::Null() {
    Separate();
    out_ << "null";
}

}  // namespace veldor::tools
