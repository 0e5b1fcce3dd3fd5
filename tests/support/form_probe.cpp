/*
 * Steps FLTK's event loop by hand so a test can wait for a window, press keys in it and read its
 * pixels. Key presses are made by filling in FLTK's global event fields and passing the event to
 * the window, not by going through the X server. The dialog watcher runs inside somebody else's
 * loop: a timer callback looks at the first window and re-arms itself until the dialog has closed
 * or a deadline passes.
 */
#include "tests/support/form_probe.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

// The sanitizer build checks for leaks at exit; fontconfig, which FLTK uses
// for its fonts, keeps caches for the life of the process on purpose.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace veldor::test {

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a window on a busy machine under the sanitizers.
constexpr auto kShowTimeout = std::chrono::seconds(10);
constexpr double kStepSeconds = 0.02;
constexpr double kTickSeconds = 0.05;
constexpr int kRgbDepth = 3;

void Settle() {
    for (int i = 0; i < 5; ++i) Fl::wait(kStepSeconds);
    Fl::flush();
    // Waits until the server has handled the drawing requests, so that a later pixel read sees
    // them; False keeps queued events for FLTK.
    XSync(fl_display, False);
}

}  // namespace

bool ShowAndWait(Fl_Window& window) {
    const auto deadline = Clock::now() + kShowTimeout;
    window.show();
    while (!window.visible() && Clock::now() < deadline) Fl::wait(kStepSeconds);
    Settle();
    return window.visible() != 0;
}

TActWhenShown::TActWhenShown(std::function<void(Fl_Window&)> act)
    : act_(std::move(act)), deadline_(Clock::now() + kShowTimeout) {
    Fl::add_timeout(kTickSeconds, Tick, this);
}

TActWhenShown::~TActWhenShown() {
    Fl::remove_timeout(Tick, this);
}

void TActWhenShown::Tick(void* self) {
    static_cast<TActWhenShown*>(self)->Check();
}

void TActWhenShown::Check() {
    Fl_Window* window = Fl::first_window();
    const bool shown = window != nullptr && window->shown();
    // The window closed after the action: the timer is not armed again and the watch ends.
    if (acted_ && !shown) return;
    if (Clock::now() >= deadline_) {
        timedOut_ = true;
        while ((window = Fl::first_window()) != nullptr) window->hide();
        return;
    }
    // Armed before the action runs, because the action may start a nested event loop and the
    // deadline must still be watched there. For the same reason acted_ is set before the call, or
    // a nested tick would act a second time.
    Fl::repeat_timeout(kTickSeconds, Tick, this);
    if (shown && !acted_) {
        acted_ = true;
        deadline_ = Clock::now() + kShowTimeout;
        act_(*window);
    }
}

// Searches depth first in child order: a child is compared before its own children, and the first
// match wins. Widgets without a caption are passed over, and `group` itself is not compared.
Fl_Widget* FindWidget(Fl_Group& group, const std::string& caption) {
    for (int i = 0; i < group.children(); ++i) {
        Fl_Widget* child = group.child(i);
        if (child->label() != nullptr && caption == child->label()) return child;
        if (Fl_Group* inner = child->as_group()) {
            if (Fl_Widget* found = FindWidget(*inner, caption)) return found;
        }
    }
    return nullptr;
}

void PressKey(Fl_Window& window, int key) {
    Fl::e_keysym = key;
    Fl::e_state = 0;
    Fl::e_text = const_cast<char*>("");
    Fl::e_length = 0;
    // The key is offered as a shortcut only when no widget used it as a keyboard event.
    if (!Fl::handle(FL_KEYBOARD, &window)) Fl::handle(FL_SHORTCUT, &window);
    Settle();
}

std::vector<Fl_Widget*> WalkTabOrder(Fl_Window& window, Fl_Widget* first, int presses) {
    std::vector<Fl_Widget*> order;
    first->take_focus();
    // Records the actual focus, so a `first` that refuses it shows up in the result, which holds
    // presses + 1 entries.
    order.push_back(Fl::focus());
    for (int i = 0; i < presses; ++i) {
        Fl::e_keysym = FL_Tab;
        Fl::e_state = 0;
        Fl::handle(FL_KEYBOARD, &window);
        order.push_back(Fl::focus());
    }
    return order;
}

std::filesystem::path SaveScreenshot(Fl_Window& window, const std::string& name) {
    Settle();
    window.make_current();
    const int width = window.w();
    const int height = window.h();
    std::unique_ptr<uchar[]> pixels(fl_read_image(nullptr, 0, 0, width, height));
    if (!pixels) return {};
    const std::filesystem::path dir = std::filesystem::path(VELDOR_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    const auto path = dir / (name + ".ppm");
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    // The cast comes first so that the product is computed in the wider type; 1024 by 768 pixels
    // give 2359296 bytes.
    out.write(reinterpret_cast<const char*>(pixels.get()),
              static_cast<std::streamsize>(width) * height * kRgbDepth);
    return out ? path : std::filesystem::path();
}

}  // namespace veldor::test
