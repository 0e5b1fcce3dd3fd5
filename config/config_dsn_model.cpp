/*
 * Keeps the dialog's state apart from its window. Controls is the working copy; OK and Cancel copy
 * it to results_ and set the modal result, and Save works from that snapshot alone.
 */
#include "config/config_dsn_model.h"

#include "config/dsn_attributes.h"

#include <odbcinst.h>

namespace veldor::config {

TConfigDSNModel::TConfigDSNModel(int request, const char* attributes) : request_(request) {
    Controls.Port = kDefaultPort;
    Controls.Timeout = kDefaultTimeout;
    // Other requests keep the defaults and ignore the attributes, even a DSN among them.
    if (request != ODBC_CONFIG_DSN) return;
    if (const auto name = ExtractDSNName(attributes)) LoadDataSource(*name);
}

void TConfigDSNModel::LoadDataSource(const std::string& name) {
    Controls.DSNName = name;
    // A missing key shows as "Unknown" for the data path and empty otherwise,
    // replacing the defaults.
    Controls.DataPathName = ReadSetting(Controls.DSNName, kDataPathKey, kUnknownDataPath);
    Controls.IP = ReadSetting(Controls.DSNName, kIPKey, "");
    Controls.Port = ReadSetting(Controls.DSNName, kPortKey, "");
    Controls.Timeout = ReadSetting(Controls.DSNName, kTimeoutKey, "");
}

void TConfigDSNModel::OkButtonClick() {
    results_ = Controls;
    modalResult_ = platform::mrOk;
}

void TConfigDSNModel::CancelButtonClick() {
    results_ = Controls;
    modalResult_ = platform::mrCancel;
}

void TConfigDSNModel::DataPathIndexButtonClick(const TDirectoryChooser& chooseDirectory) {
    if (const auto directory = chooseDirectory()) Controls.DataPathName = *directory;
}

bool TConfigDSNModel::Save() const {
    if (modalResult_ != platform::mrOk) return false;
    // The name as edited decides. Configuring "Sales" and renaming it to "Sales2" registers a new
    // entry if "Sales2" does not exist and updates that one if it does; "Sales" itself is left in
    // place.
    const bool update = request_ == ODBC_CONFIG_DSN && DataSourceExists(results_.DSNName);
    WriteDataSource(TDataSourceEntry{results_.DSNName, results_.DataPathName, results_.IP,
                                     results_.Port, results_.Timeout},
                    update ? TWriteMode::Update : TWriteMode::Register);
    return true;
}

}  // namespace veldor::config
