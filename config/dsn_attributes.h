// Reading the attribute text that ConfigDSN receives: ODBC's list of
// "key=value" attributes, each NUL-terminated, the list ended by an empty one.
// Every name and value goes into a working buffer of 120 characters, so
// longer texts are refused rather than cut.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace veldor::config {

// Room for a data source name or setting value, terminator included.
constexpr std::size_t kWorkingBufferSize = 120;
constexpr std::size_t kMaxSettingLength = kWorkingBufferSize - 1;

// A name or value longer than kMaxSettingLength.
class EAttributeTooLong : public std::length_error {
public:
    explicit EAttributeTooLong(const std::string& what) : std::length_error(what) {}
};

// The data source name as the dialog and the removal take it: the text after
// "DSN=" (case-sensitive) up to the first "," or the end, searched in the
// first attribute only. Nothing when there is no "DSN=" there.
std::optional<std::string> ExtractDSNName(const char* attributes);

using TAttributeList = std::vector<std::pair<std::string, std::string>>;

// All "key=value" attributes in order; an attribute without "=" has an empty
// value. Raises EAttributeTooLong for an over-long value.
TAttributeList ParseAttributeList(const char* attributes);

// The value of `key` (letter case ignored, as for ODBC keywords); the last
// one wins when a key repeats.
std::optional<std::string> FindAttribute(const TAttributeList& list, const std::string& key);

// Keywords and setting names match without regard to letter case.
bool SameKeyword(const std::string& a, const std::string& b);

// Raises EAttributeTooLong when `text` does not fit the working buffer.
void CheckSettingLength(const std::string& text);

}  // namespace veldor::config
