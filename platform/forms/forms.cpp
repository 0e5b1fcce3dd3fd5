#include "platform/forms/forms.h"

#include <cstdlib>

#include <FL/Fl.H>
#include <FL/Fl_Browser_.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Menu_.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <X11/Xlib.h>

namespace veldor::platform {

namespace {

// A handler run from a timer rather than from a window event can end the
// dialog; waiting at most this long lets the loop notice.
constexpr double kModalPollSeconds = 0.1;

}  // namespace

bool DisplayAvailable() {
    if (fl_display != nullptr) return true;
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return false;
    // The connection that answered becomes the windowing library's own:
    // opening a second one could fail where this one worked (the server may
    // be resetting after a client left), and the library ends the process
    // when its own connection fails.
    Display* display = XOpenDisplay(name);
    if (display == nullptr) return false;
    fl_open_display(display);
    return true;
}

void ApplyFormFont(Fl_Widget& widget) {
    widget.labelsize(kFormFontSize);
    if (auto* input = dynamic_cast<Fl_Input_*>(&widget)) input->textsize(kFormFontSize);
    if (auto* list = dynamic_cast<Fl_Browser_*>(&widget)) list->textsize(kFormFontSize);
    if (auto* menu = dynamic_cast<Fl_Menu_*>(&widget)) menu->textsize(kFormFontSize);
    if (Fl_Group* group = widget.as_group()) {
        for (int i = 0; i < group->children(); ++i) ApplyFormFont(*group->child(i));
    }
}

TModalResult ShowModal(Fl_Window& window, const std::function<TModalResult()>& modalResult) {
    window.set_modal();
    window.show();
    TModalResult result = mrNone;
    while ((result = modalResult()) == mrNone) {
        if (!window.shown()) {
            result = mrCancel;
            break;
        }
        Fl::wait(kModalPollSeconds);
    }
    window.hide();
    Fl::flush();
    return result;
}

void ShowMessage(const std::string& text) {
    fl_message_title("Veldor ODBC");
    fl_message("%s", text.c_str());
}

}  // namespace veldor::platform
