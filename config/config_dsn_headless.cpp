/*
 * Carries out add, configure and remove requests straight from the attribute list. The name is
 * extracted and checked first, then the settings are gathered in a TDataSourceEntry, where nullopt
 * means "do not write", and handed to the store.
 */
#include "config/config_dsn_headless.h"

#include "config/config_dsn_model.h"
#include "config/config_error.h"
#include "config/data_source_store.h"
#include "config/dsn_attributes.h"

#include <string>

#include <odbcinst.h>

namespace veldor::config {

namespace {

struct TSettingSlot {
    const char* key;
    std::optional<std::string> TDataSourceEntry::*field;
};

constexpr TSettingSlot kSettingSlots[] = {{kDataPathKey, &TDataSourceEntry::dataPath},
                                          {kIPKey, &TDataSourceEntry::ip},
                                          {kPortKey, &TDataSourceEntry::port},
                                          {kTimeoutKey, &TDataSourceEntry::timeout}};

std::string RequiredName(const TAttributeList& list) {
    const auto name = DataSourceName(list);
    if (!name)
        throw EDataSourceRefused(ODBC_ERROR_INVALID_DSN, "The attributes name no data source (DSN=)");
    CheckDataSourceName(*name);
    return *name;
}

}  // namespace

void ConfigureFromAttributes(int request, const char* attributes) {
    const TAttributeList list = ParseAttributeList(attributes);
    TDataSourceEntry entry{RequiredName(list), std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt};
    TWriteMode mode = TWriteMode::Register;
    if (request == ODBC_ADD_DSN) {
        entry.dataPath = "";
        entry.ip = "";
        entry.port = kDefaultPort;
        entry.timeout = kDefaultTimeout;
    } else {
        // Update mode does not register the name, so a missing data source has to be refused here.
        if (!DataSourceExists(entry.name))
            throw EDataSourceRefused(ODBC_ERROR_INVALID_DSN,
                                     "Data source \"" + entry.name + "\" does not exist");
        mode = TWriteMode::Update;
    }
    // A key that is not given keeps what the entry already holds: the default for an add, nullopt
    // for a change. "Port=" counts as given and writes an empty text.
    for (const auto& slot : kSettingSlots) {
        if (const auto given = FindAttribute(list, slot.key)) entry.*slot.field = *given;
    }
    WriteDataSource(entry, mode);
}

void RemoveFromAttributes(const char* attributes) {
    RemoveDataSource(RequiredName(ParseAttributeList(attributes)));
}

}  // namespace veldor::config
