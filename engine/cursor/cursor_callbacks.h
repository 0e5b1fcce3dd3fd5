// The callbacks of a cursor's maintenance, repair and upgrade work, each
// kept with the context it was set with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace veldor::engine {

// Why a restructure would lose a record's data, and the callbacks of the
// maintenance, repair and upgrade work (each with the context it was set with).
enum TDataLossCause : std::uint8_t {
    dlUnknown = 0,
    dlKeyViolation = 1,
    dlValidityCheckFail = 2,
    dlFieldDeletion = 3,
    dlFieldConversion = 4
};
using TProgressCallback =
    std::function<void(void* context, std::int32_t currentRecord, std::uint16_t percentDone)>;
using TLogCallback = std::function<void(void* context, const std::string& message)>;
using TUpgradeProgressCallback =
    std::function<void(void* context, const std::string& step, std::uint16_t percentDone)>;
using TDataLostCallback =
    std::function<void(void* context, TDataLossCause cause, const std::string& contextInfo,
                       bool& continueRestructure, bool& stopAsking)>;
template <typename Function>
struct TCursorCallback {
    void* context = nullptr;
    Function function;
};

}  // namespace veldor::engine
