// The logic of the data-source dialog (TConfigDSNForm): the texts of its five
// edit boxes, how they start for an add or a configure request, what the
// buttons do, and the entry written when the dialog closes with OK. The window
// copies its edit texts into Controls before each event and back afterwards.
#pragma once

#include "config/data_source_store.h"
#include "platform/forms/modal_result.h"

#include <functional>
#include <optional>
#include <string>

namespace veldor::config {

// The edit boxes of the dialog, and the same five texts as its result.
struct TConfigDSNTexts {
    std::string DSNName;
    std::string DataPathName;
    std::string IP;
    std::string Port;
    std::string Timeout;
};

// Shows the directory picker; the chosen directory, or nothing when the user
// cancelled.
using TDirectoryChooser = std::function<std::optional<std::string>()>;

class TConfigDSNModel {
public:
    // The dialog for ConfigDSN request `request` (ODBC_ADD_DSN or
    // ODBC_CONFIG_DSN). A configure request whose attributes name a data
    // source shows that data source's settings. Raises EDataSourceRefused for
    // attributes that are refused (an over-long or broken name or value).
    TConfigDSNModel(int request, const char* attributes);
    virtual ~TConfigDSNModel() = default;

    TConfigDSNTexts Controls;

    void OkButtonClick();
    void CancelButtonClick();
    void HelpButtonClick() {}
    void DataPathIndexButtonClick(const TDirectoryChooser& chooseDirectory);

    platform::TModalResult GetModalResult() const { return modalResult_; }
    const TConfigDSNTexts& Results() const { return results_; }

    // ConfigDSN's answer once the dialog has closed: with OK the entry is
    // written and the answer is true; otherwise false and nothing is written.
    // Configuring a data source that exists changes only its four settings;
    // any other name (an add, or a rename in the dialog) registers the entry
    // afresh. A refused entry raises EDataSourceRefused.
    bool Save() const;

private:
    void LoadDataSource(const std::string& name);

    int request_;
    TConfigDSNTexts results_;
    platform::TModalResult modalResult_ = platform::mrNone;
};

// The texts a new dialog starts with.
inline constexpr char kDefaultPort[] = "9000";
inline constexpr char kDefaultTimeout[] = "30";

}  // namespace veldor::config
