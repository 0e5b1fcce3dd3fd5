// Looking at live FLTK windows in a test: waiting until a window is on the
// screen, walking its tab order with real Tab key presses, and saving a
// screenshot under the build tree for a person to look at.
#pragma once

#include <filesystem>
#include <vector>

class Fl_Window;
class Fl_Widget;

namespace veldor::test {

// Shows `window` and processes events until the server has mapped it.
bool ShowAndWait(Fl_Window& window);

// Gives `first` the focus and presses Tab `presses` times; the widgets that
// held the focus, starting with `first`.
std::vector<Fl_Widget*> WalkTabOrder(Fl_Window& window, Fl_Widget* first, int presses);

// Presses one key in `window` (a shortcut such as Escape or Enter).
void PressKey(Fl_Window& window, int key);

// Writes the window's pixels as a PPM picture to build/screenshots/<name>.ppm
// and returns the path (empty on failure).
std::filesystem::path SaveScreenshot(Fl_Window& window, const std::string& name);

}  // namespace veldor::test
