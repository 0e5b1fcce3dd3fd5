#include "config/dsn_attributes.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace veldor::config {

namespace {

constexpr char kDSNPrefix[] = "DSN=";
constexpr char kNameEnd = ',';

}  // namespace

bool SameKeyword(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

void CheckSettingLength(const std::string& text) {
    if (text.size() > kMaxSettingLength)
        throw EAttributeTooLong("data source setting longer than " +
                                std::to_string(kMaxSettingLength) + " characters");
}

std::optional<std::string> ExtractDSNName(const char* attributes) {
    if (attributes == nullptr) return std::nullopt;
    const char* found = std::strstr(attributes, kDSNPrefix);
    if (found == nullptr) return std::nullopt;
    std::string name(found + std::strlen(kDSNPrefix));
    name = name.substr(0, name.find(kNameEnd));
    CheckSettingLength(name);
    return name;
}

TAttributeList ParseAttributeList(const char* attributes) {
    TAttributeList list;
    if (attributes == nullptr) return list;
    for (const char* at = attributes; *at != '\0'; at += std::strlen(at) + 1) {
        const std::string attribute(at);
        const std::size_t equals = attribute.find('=');
        std::string key = attribute.substr(0, equals);
        std::string value = equals == std::string::npos ? "" : attribute.substr(equals + 1);
        CheckSettingLength(value);
        list.emplace_back(std::move(key), std::move(value));
    }
    return list;
}

std::optional<std::string> FindAttribute(const TAttributeList& list, const std::string& key) {
    std::optional<std::string> value;
    for (const auto& [name, text] : list) {
        if (SameKeyword(name, key)) value = text;
    }
    return value;
}

}  // namespace veldor::config
