// The logic of the directory picker (TSelectDirForm): the directory list, the
// drive box, the chosen directory (the text of the hidden label Dir), and the
// working directory, which is put back as it was when the form closes.
#pragma once

#include "platform/directory_list.h"
#include "platform/forms/modal_result.h"

#include <string>

namespace veldor::config {

// Mode 1 makes the chosen directory end with the path delimiter; any other
// mode leaves it as the list shows it.
inline constexpr int kSelectDirTrailingDelimiter = 1;

class TSelectDirModel {
public:
    explicit TSelectDirModel(int mode);
    virtual ~TSelectDirModel() = default;

    platform::TDirectoryList DirListBox;
    platform::TDriveList DriveComboBox;

    // The chosen directory; follows DirListBox.
    const std::string& GetDir() const { return dir_; }

    void FormShow();
    void OkButtonClick();
    void CancelButtonClick() { modalResult_ = platform::mrCancel; }
    // The drive box switched to entry `index`.
    void DriveComboBoxChange(int index);
    void FormClose();

    platform::TModalResult GetModalResult() const { return modalResult_; }

private:
    int mode_;
    std::string dir_;
    std::string savedDirectory_;
    platform::TModalResult modalResult_ = platform::mrNone;
};

}  // namespace veldor::config
