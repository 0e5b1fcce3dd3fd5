// The name under which the driver is registered and which every data source
// of the driver names. Setup writes it; the configuration code and the
// data-source picker look for it, case-sensitively.
#pragma once

namespace veldor::config {

inline constexpr char kDriverName[] = "Veldor";

}  // namespace veldor::config
