/*
 * Collects the driver's data source names and copies the selected one into a caller's C string
 * buffer.
 */
#include "config/select_dsn_model.h"

#include "config/data_source_store.h"

#include <algorithm>
#include <cstring>

namespace veldor::config {

TSelectDSNModel::TSelectDSNModel(char* buffer, std::size_t bufferSize, const void* environment)
    : buffer_(buffer), bufferSize_(bufferSize), environment_(environment) {}

void TSelectDSNModel::FormShow() {
    List.clear();
    // An index from an earlier showing would point into the old list.
    ItemIndex = -1;
    for (const auto scope : {TDataSourceScope::System, TDataSourceScope::User}) {
        const auto names = ListDriverDataSources(scope);
        List.insert(List.end(), names.begin(), names.end());
    }
}

// The index is checked first, so a refusal leaves buffer and result unchanged. A null or
// zero-sized buffer still gives mrOk, with nothing written.
void TSelectDSNModel::OkButtonClick() {
    if (ItemIndex < 0 || ItemIndex >= static_cast<int>(List.size()))
        throw EListError("List index out of bounds (" + std::to_string(ItemIndex) + ")");
    if (buffer_ != nullptr && bufferSize_ > 0) {
        const std::string& name = List[ItemIndex];
        // One character is kept for the terminator: with a size of 5, "Sales" is stored as "Sale".
        const std::size_t length = std::min(name.size(), bufferSize_ - 1);
        std::memcpy(buffer_, name.data(), length);
        buffer_[length] = '\0';
    }
    modalResult_ = platform::mrOk;
}

}  // namespace veldor::config
