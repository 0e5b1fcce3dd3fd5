/*
 * Splits ODBC attribute lists into key and value pairs, looks keys up in them, and holds the
 * checks that names and values must pass. Parsing checks each pair as it goes, so a list that
 * comes back holds no over-long value or control character. The data-source store runs the same
 * checks again before it writes.
 */
#include "config/dsn_attributes.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <odbcinst.h>

namespace veldor::config {

namespace {

constexpr char kNameKeyword[] = "DSN";
constexpr char kNameEnd = ',';
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr char kSectionBrackets[] = "[]";

}  // namespace

EAttributeTooLong::EAttributeTooLong(const std::string& what)
    : EDataSourceRefused(ODBC_ERROR_INVALID_KEYWORD_VALUE, what) {}

bool SameKeyword(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // std::tolower is undefined for negative values other than EOF, and bytes above 0x7F can
        // be negative in a plain char, hence the casts.
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool HasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < kFirstPrintable || byte == kDelete;
    });
}

void CheckSettingLength(const std::string& text) {
    // The length is counted in bytes, and a text of exactly kMaxSettingLength passes.
    if (text.size() > kMaxSettingLength)
        throw EAttributeTooLong("A data source name or setting is longer than " +
                                std::to_string(kMaxSettingLength) + " characters");
}

void CheckSettingValue(const std::string& key, const std::string& value) {
    CheckSettingLength(value);
    if (HasControlCharacter(key) || HasControlCharacter(value))
        throw EDataSourceRefused(ODBC_ERROR_INVALID_KEYWORD_VALUE,
                                 "An attribute holds a control character (such as a line break)");
}

void CheckDataSourceName(const std::string& name) {
    if (name.empty())
        throw EDataSourceRefused(ODBC_ERROR_INVALID_DSN, "The data source name is empty");
    CheckSettingLength(name);
    if (HasControlCharacter(name))
        throw EDataSourceRefused(ODBC_ERROR_INVALID_DSN,
                                 "The data source name holds a control character");
    // Brackets delimit section headers in the ini file, and the name becomes such a header.
    if (name.find_first_of(kSectionBrackets) != std::string::npos)
        throw EDataSourceRefused(ODBC_ERROR_INVALID_DSN,
                                 "The data source name holds \"[\" or \"]\"");
}

TAttributeList ParseAttributeList(const char* attributes) {
    TAttributeList list;
    if (attributes == nullptr) return list;
    // Each step skips one string and its terminator. In "DSN=Sales\0Port=9100\0\0" the first
    // string has 9 characters, so the next starts at offset 10, and the empty string at offset 20
    // ends the loop.
    for (const char* at = attributes; *at != '\0'; at += std::strlen(at) + 1) {
        const std::string attribute(at);
        // Only the first "=" separates, so "DataPath=/a=b" gives the value "/a=b". Without one,
        // the whole text becomes the key and the value is empty.
        const std::size_t equals = attribute.find('=');
        std::string key = attribute.substr(0, equals);
        std::string value = equals == std::string::npos ? "" : attribute.substr(equals + 1);
        CheckSettingValue(key, value);
        list.emplace_back(std::move(key), std::move(value));
    }
    return list;
}

std::optional<std::string> FindAttribute(const TAttributeList& list, const std::string& key) {
    std::optional<std::string> value;
    for (const auto& [name, text] : list) {
        // The loop runs on after a match, so the last of several equal keys wins.
        if (SameKeyword(name, key)) value = text;
    }
    return value;
}

std::optional<std::string> DataSourceName(const TAttributeList& list) {
    auto name = FindAttribute(list, kNameKeyword);
    // "DSN=Sales,x" yields "Sales"; without a comma the whole value is kept. "DSN=,x" yields an
    // empty name rather than nullopt, which CheckDataSourceName refuses.
    if (name) name = name->substr(0, name->find(kNameEnd));
    return name;
}

std::optional<std::string> ExtractDSNName(const char* attributes) {
    return DataSourceName(ParseAttributeList(attributes));
}

}  // namespace veldor::config
