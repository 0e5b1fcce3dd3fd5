#include "config/config_dsn_headless.h"

#include "config/config_dsn_model.h"
#include "config/data_source_store.h"
#include "config/dsn_attributes.h"

#include <algorithm>
#include <string>
#include <vector>

#include <odbcinst.h>

namespace veldor::config {

namespace {

constexpr char kNameKeyword[] = "DSN";

struct TSettingSlot {
    const char* key;
    std::optional<std::string> TDataSourceEntry::*field;
};

constexpr TSettingSlot kSettingSlots[] = {{kDataPathKey, &TDataSourceEntry::dataPath},
                                          {kIPKey, &TDataSourceEntry::ip},
                                          {kPortKey, &TDataSourceEntry::port},
                                          {kTimeoutKey, &TDataSourceEntry::timeout}};

// The settings the data source has now; keys it lacks stay unset.
void LoadExistingSettings(TDataSourceEntry& entry) {
    const std::vector<std::string> keys = ReadSettingKeys(entry.name);
    for (const auto& slot : kSettingSlots) {
        const bool present = std::any_of(keys.begin(), keys.end(), [&slot](const std::string& key) {
            return SameKeyword(key, slot.key);
        });
        if (present) entry.*slot.field = ReadSetting(entry.name, slot.key, "");
    }
}

}  // namespace

bool ConfigureFromAttributes(int request, const char* attributes) {
    const TAttributeList list = ParseAttributeList(attributes);
    const auto name = FindAttribute(list, kNameKeyword);
    if (!name || name->empty()) return false;
    CheckSettingLength(*name);
    TDataSourceEntry entry{*name, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    if (request == ODBC_ADD_DSN) {
        entry.dataPath = "";
        entry.ip = "";
        entry.port = kDefaultPort;
        entry.timeout = kDefaultTimeout;
    } else {
        LoadExistingSettings(entry);
    }
    for (const auto& slot : kSettingSlots) {
        if (const auto given = FindAttribute(list, slot.key)) entry.*slot.field = *given;
    }
    return WriteDataSource(entry);
}

}  // namespace veldor::config
