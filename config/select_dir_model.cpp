/*
 * Keeps the chosen directory in step with the directory list and guards the working directory
 * while the picker is open. FormShow has to run before FormClose.
 */
#include "config/select_dir_model.h"

#include "platform/directories.h"

namespace veldor::config {

TSelectDirModel::TSelectDirModel(int mode)
    : DirListBox(platform::GetWorkingDirectory()), mode_(mode), dir_(DirListBox.GetDirectory()) {
    // The handler captures this object's address, so the model must stay where it was built.
    DirListBox.OnChange = [this](const std::string& directory) { dir_ = directory; };
}

void TSelectDirModel::FormShow() {
    savedDirectory_ = platform::GetWorkingDirectory();
}

// In mode 1 a directory "/data" becomes "/data/" where the delimiter is "/"; one already ending in
// it, or an empty one, is unchanged.
void TSelectDirModel::OkButtonClick() {
    if (mode_ == kSelectDirTrailingDelimiter && !dir_.empty() &&
        dir_.back() != platform::kPathDelimiter)
        dir_ += platform::kPathDelimiter;
    modalResult_ = platform::mrOk;
}

// An index outside the list, such as -1 for no selection, is ignored.
void TSelectDirModel::DriveComboBoxChange(int index) {
    const auto& drives = DriveComboBox.Items();
    if (index >= 0 && index < static_cast<int>(drives.size()))
        DirListBox.SetDirectory(drives[index]);
}

void TSelectDirModel::FormClose() {
    // Whatever happened while the form was open, the caller gets its working
    // directory back.
    if (!savedDirectory_.empty() && platform::GetWorkingDirectory() != savedDirectory_)
        platform::SetWorkingDirectory(savedDirectory_);
}

}  // namespace veldor::config
