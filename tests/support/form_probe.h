// Looking at live FLTK windows in a test: waiting until a window is on the
// screen, acting on a dialog that code under test shows, finding controls by
// caption, walking the tab order with real Tab key presses, and saving a
// screenshot under the build tree for a person to look at. Every wait is
// bounded, so a window that never comes fails the test within seconds.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class Fl_Group;
class Fl_Window;
class Fl_Widget;

namespace veldor::test {

// Shows `window` and processes events until the server has mapped it; false
// when it is not mapped within a few seconds.
bool ShowAndWait(Fl_Window& window);

// Runs `act` on the first window, from the event loop of the code under test
// (a modal dialog's), once that window is shown. When no window is shown
// within a few seconds, or one is still shown a few seconds later (the action
// did not close it), every window is hidden instead, which ends a modal loop,
// and TimedOut() answers true. Create it just before the call that shows the
// dialog.
class TActWhenShown {
public:
    explicit TActWhenShown(std::function<void(Fl_Window&)> act);
    ~TActWhenShown();
    TActWhenShown(const TActWhenShown&) = delete;
    TActWhenShown& operator=(const TActWhenShown&) = delete;

    bool Acted() const { return acted_; }
    bool TimedOut() const { return timedOut_; }

private:
    static void Tick(void* self);
    void Check();

    std::function<void(Fl_Window&)> act_;
    std::chrono::steady_clock::time_point deadline_;
    bool acted_ = false;
    bool timedOut_ = false;
};

// The widget inside `group` (at any depth) whose caption is `caption`, or
// nullptr.
Fl_Widget* FindWidget(Fl_Group& group, const std::string& caption);

// Gives `first` the focus and presses Tab `presses` times; the widgets that
// held the focus, starting with `first`.
std::vector<Fl_Widget*> WalkTabOrder(Fl_Window& window, Fl_Widget* first, int presses);

// Presses one key in `window` (a shortcut such as Escape or Enter).
void PressKey(Fl_Window& window, int key);

// Writes the window's pixels as a PPM picture to build/screenshots/<name>.ppm
// and returns the path (empty on failure).
std::filesystem::path SaveScreenshot(Fl_Window& window, const std::string& name);

}  // namespace veldor::test
