// ConfigDSN without a dialog, for SQLConfigDataSource callers that have no
// window or no display: the settings come from the attribute list.
#pragma once

namespace veldor::config {

// Adds (ODBC_ADD_DSN) or changes (ODBC_CONFIG_DSN) the data source named by
// the "DSN" attribute, taking "DataPath", "IP", "Port" and "Timeout" from the
// attributes. An add starts from the dialog's defaults; a change keeps the
// settings it is not given. False when there is no name, a text is too long
// or the store refuses the entry.
bool ConfigureFromAttributes(int request, const char* attributes);

}  // namespace veldor::config
