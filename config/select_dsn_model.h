// The logic of the data-source picker (TSelectDSNForm): the data sources of
// this driver, machine-wide ones first, then the user's (a name in both is
// listed twice), and the caller's buffer that receives the chosen name.
#pragma once

#include "platform/forms/modal_result.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace veldor::config {

// OK with no entry selected, as the list box reports it.
class EListError : public std::out_of_range {
public:
    explicit EListError(const std::string& what) : std::out_of_range(what) {}
};

class TSelectDSNModel {
public:
    // `buffer` has room for `bufferSize` characters with the terminator. The
    // environment of the calling connection is kept but not used.
    TSelectDSNModel(char* buffer, std::size_t bufferSize, const void* environment);
    virtual ~TSelectDSNModel() = default;

    std::vector<std::string> List;
    int ItemIndex = -1;

    void FormShow();
    // Copies the selected name into the buffer, cut to fit; raises EListError
    // when nothing is selected (the form then stays open).
    void OkButtonClick();
    void CancelButtonClick() { modalResult_ = platform::mrCancel; }

    platform::TModalResult GetModalResult() const { return modalResult_; }

private:
    char* buffer_;
    std::size_t bufferSize_;
    const void* environment_;
    platform::TModalResult modalResult_ = platform::mrNone;
};

}  // namespace veldor::config
