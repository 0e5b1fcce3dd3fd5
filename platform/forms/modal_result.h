// Modal results of the dialogs: how a modal form was closed. Form logic uses
// them without depending on the windowing library.
#pragma once

namespace veldor::platform {

using TModalResult = int;

constexpr TModalResult mrNone = 0;    // still open
constexpr TModalResult mrOk = 1;      // closed by the OK button
constexpr TModalResult mrCancel = 2;  // closed by Cancel, Escape or the close box

}  // namespace veldor::platform
