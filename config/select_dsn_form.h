// The data-source picker's window, "Select DSN": the list of this driver's
// data sources, Cancel and OK over a TSelectDSNModel.
#pragma once

#include "config/select_dsn_model.h"

#include <cstddef>

#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Return_Button.H>

namespace veldor::config {

class TSelectDSNForm : public Fl_Double_Window {
public:
    explicit TSelectDSNForm(TSelectDSNModel& model);

    // Fills the list, shows the form modally and returns how it was closed.
    platform::TModalResult Execute();

    // The controls, in tab order.
    Fl_Hold_Browser* List;
    Fl_Button* CancelButton;
    Fl_Return_Button* OkButton;

private:
    static void OnCancel(Fl_Widget*, void* form);
    static void OnOk(Fl_Widget*, void* form);
    static void OnWindow(Fl_Widget*, void* form);
    void FillList();

    TSelectDSNModel& model_;
};

// Lets the user choose one of this driver's data sources into `buffer`
// (`bufferSize` characters with the terminator). mrOk when a name was
// chosen; mrCancel when the user cancelled or no display is available.
platform::TModalResult SelectDataSource(char* buffer, std::size_t bufferSize,
                                        const void* environment);

}  // namespace veldor::config
