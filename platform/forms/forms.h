// The windowing stand-ins the dialogs share: whether a display can be used,
// the common look of the forms, running a window modally, and message boxes.
// Forms are FLTK windows; each keeps its logic in a plain class and the
// window only copies texts to and from it.
#pragma once

#include "platform/forms/modal_result.h"

#include <functional>
#include <string>

class Fl_Window;
class Fl_Widget;

namespace veldor::platform {

// The dialogs' font: a sans-serif face at 8 points (11 pixels at 96 dpi).
constexpr int kFormFontSize = 11;

// True when an X display can be opened; the connection is then the windowing
// library's for the rest of the process. Checked before any window is
// created: the windowing library ends the process when it finds no display.
bool DisplayAvailable();

// Gives `widget` (and a group's children) the forms' font size.
void ApplyFormFont(Fl_Widget& widget);

// Shows `window` modally and processes events until `modalResult` answers
// something other than mrNone or the window is hidden (its close box: then
// the result is mrCancel). The window is hidden again before returning.
TModalResult ShowModal(Fl_Window& window, const std::function<TModalResult()>& modalResult);

// A plain message box with one OK button, shown modally.
void ShowMessage(const std::string& text);

}  // namespace veldor::platform
