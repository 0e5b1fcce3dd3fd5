// The directory picker's window, "Select Directory": a directory list, Cancel,
// OK and a drive box over a TSelectDirModel.
#pragma once

#include "config/select_dir_model.h"

#include <optional>
#include <string>

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Return_Button.H>

namespace veldor::config {

class TSelectDirForm : public Fl_Double_Window {
public:
    explicit TSelectDirForm(TSelectDirModel& model);

    // Shows the form modally (saving and restoring the working directory
    // around it) and returns how it was closed.
    platform::TModalResult Execute();

    // The controls, in tab order, and the hidden label holding the chosen
    // directory.
    Fl_Hold_Browser* DirListBox;
    Fl_Button* CancelButton;
    Fl_Return_Button* OkButton;
    Fl_Choice* DriveComboBox;
    Fl_Box* Dir;

private:
    static void OnDirListBox(Fl_Widget*, void* form);
    static void OnDrive(Fl_Widget*, void* form);
    static void OnCancel(Fl_Widget*, void* form);
    static void OnOk(Fl_Widget*, void* form);
    static void OnWindow(Fl_Widget*, void* form);
    void ShowDirectory();

    TSelectDirModel& model_;
};

// Shows a directory picker in `mode`; the chosen directory, or nothing when
// the user cancelled.
std::optional<std::string> ChooseDirectory(int mode);

}  // namespace veldor::config
