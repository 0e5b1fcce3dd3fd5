// ConfigDSN without a dialog, for SQLConfigDataSource callers that have no
// window or no display: the settings come from the attribute list.
#pragma once

namespace veldor::config {

// Adds (ODBC_ADD_DSN) or changes (ODBC_CONFIG_DSN) the data source named by
// the "DSN" attribute, taking "DataPath", "IP", "Port" and "Timeout" from the
// attributes. An add starts from the dialog's defaults and replaces an entry
// of the same name; a change writes only the settings it is given into the
// existing entry and leaves every other key as it was. Raises
// EDataSourceRefused, with nothing written, when there is no name, the data
// source to change does not exist, a text is refused or the store refuses
// the entry.
void ConfigureFromAttributes(int request, const char* attributes);

// Removes (ODBC_REMOVE_DSN) the data source named by the "DSN" attribute,
// read as an add reads it. Raises EDataSourceRefused when there is no name
// or no such data source, or the store refuses.
void RemoveFromAttributes(const char* attributes);

}  // namespace veldor::config
