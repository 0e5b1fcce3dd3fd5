// Whether the environment names an X display, told without the windowing
// library, so that code outside the dialogs can decide whether to load them.
#pragma once

namespace veldor::platform {

// True when DISPLAY is set and not empty. Whether the server accepts a
// connection is only known once the windowing library tries it.
bool DisplayNamed();

}  // namespace veldor::platform
