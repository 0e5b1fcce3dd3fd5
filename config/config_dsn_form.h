// The data-source dialog's window, "Configure VELDOR DSN", over a
// TConfigDSNModel. No button answers Escape or Enter: only the buttons and the
// close box end the dialog.
#pragma once

#include "config/config_dsn_model.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>

namespace veldor::config {

class TConfigDSNForm : public Fl_Double_Window {
public:
    explicit TConfigDSNForm(TConfigDSNModel& model);

    // Shows the dialog modally and returns how it was closed.
    platform::TModalResult Execute();

    // The controls, in tab order.
    Fl_Input* DSNName;
    Fl_Input* DataPathName;
    Fl_Button* DataPathIndexButton;
    Fl_Input* IP;
    Fl_Input* Port;
    Fl_Button* CancelButton;
    Fl_Button* OkButton;
    Fl_Input* Timeout;
    Fl_Button* HelpButton;
    Fl_Box* Note;

private:
    Fl_Input* AddEdit(int x, int y, int width, const char* caption);
    Fl_Button* AddButton(int x, int y, const char* caption, Fl_Callback* onClick);
    void ReadControls();
    void WriteControls();
    static void OnBrowse(Fl_Widget*, void* form);
    static void OnCancel(Fl_Widget*, void* form);
    static void OnOk(Fl_Widget*, void* form);
    static void OnHelp(Fl_Widget*, void* form);
    static void OnWindow(Fl_Widget*, void* form);

    TConfigDSNModel& model_;
};

// ConfigDSN's add and configure requests with the dialog: shows it for
// `request` and `attributes` and writes the entry when it closes with OK.
bool ConfigureWithDialog(int request, const char* attributes);

}  // namespace veldor::config
