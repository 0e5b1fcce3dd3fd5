// Reading the attribute text that ConfigDSN receives: ODBC's list of
// "key=value" attributes, each NUL-terminated, the list ended by an empty one.
// Adding, configuring and removing all read it the same way. The texts are
// outside input: a name or value that could break the line structure of
// odbc.ini (a control character, or a bracket in a name) or that does not fit
// the working buffer of 120 characters is refused, never cut or escaped.
#pragma once

#include "config/config_error.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veldor::config {

// Room for a data source name or setting value, terminator included.
constexpr std::size_t kWorkingBufferSize = 120;
constexpr std::size_t kMaxSettingLength = kWorkingBufferSize - 1;

// A name or value longer than kMaxSettingLength.
class EAttributeTooLong : public EDataSourceRefused {
public:
    explicit EAttributeTooLong(const std::string& what);
};

using TAttributeList = std::vector<std::pair<std::string, std::string>>;

// All "key=value" attributes in order; an attribute without "=" has an empty
// value. Raises EAttributeTooLong for an over-long value and
// EDataSourceRefused for a key or value holding a control character.
TAttributeList ParseAttributeList(const char* attributes);

// The value of `key` (letter case ignored, as for ODBC keywords); the last
// one wins when a key repeats.
std::optional<std::string> FindAttribute(const TAttributeList& list, const std::string& key);

// The data source name: the value of the "DSN" attribute wherever it stands,
// up to the first "," (a character no data source name may hold). Nothing
// when the list has no "DSN" attribute.
std::optional<std::string> DataSourceName(const TAttributeList& list);

// DataSourceName of the parsed attribute text; nothing for a null text.
std::optional<std::string> ExtractDSNName(const char* attributes);

// Keywords and setting names match without regard to letter case.
bool SameKeyword(const std::string& a, const std::string& b);

// True when `text` holds a character below 0x20 or DEL.
bool HasControlCharacter(const std::string& text);

// Raises EAttributeTooLong when `text` does not fit the working buffer.
void CheckSettingLength(const std::string& text);

// Raises EDataSourceRefused unless setting `key` may be written as `value`.
void CheckSettingValue(const std::string& key, const std::string& value);

// Raises EDataSourceRefused unless `name` can be a section of odbc.ini: not
// empty, within the working buffer, no control character, no "[" or "]".
void CheckDataSourceName(const std::string& name);

}  // namespace veldor::config
