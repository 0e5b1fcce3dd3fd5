// Setup's one window, "Install Veldor ODBC Driver": Cancel, OK and the
// "Uninstall Driver" box over a TInstallModel. Enter presses OK, Escape
// presses Cancel.
#pragma once

#include "installer/install_model.h"

#include <memory>

#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>

namespace veldor::installer {

class TInstallForm : public Fl_Double_Window {
public:
    explicit TInstallForm(TInstallModel& model);

    // Shows the window and processes events until it closes.
    void Run();

    // The controls, in tab order.
    Fl_Button* CancelButton;
    Fl_Return_Button* OkButton;
    Fl_Check_Button* Uninstall;

private:
    static void OnCancel(Fl_Widget*, void* form);
    static void OnOk(Fl_Widget*, void* form);
    static void OnWindow(Fl_Widget*, void* form);
    void Sync();

    TInstallModel& model_;
};

}  // namespace veldor::installer
