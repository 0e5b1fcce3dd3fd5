/*
 * Translates an operating-system error into an engine code by a linear search of a constant table,
 * with one catch-all code when no row matches.
 */
#include "engine/storage/native_errors.h"

#include "engine/storage/error_codes.h"

namespace veldor::engine {

namespace {

struct NativeErrorEntry {
    std::errc error;
    std::uint16_t code;
};

constexpr NativeErrorEntry kNativeErrors[] = {
    {std::errc::no_such_file_or_directory, ec::kInvalidPath},
    {std::errc::not_a_directory, ec::kInvalidPath},
    {std::errc::too_many_files_open, ec::kTooManyFiles},
    {std::errc::too_many_files_open_in_system, ec::kTooManyFiles},
    {std::errc::permission_denied, ec::kAccessDenied},
    {std::errc::operation_not_permitted, ec::kAccessDenied},
    {std::errc::read_only_file_system, ec::kAccessDenied},
    {std::errc::device_or_resource_busy, ec::kAccessDenied},
    {std::errc::bad_file_descriptor, ec::kInvalidFileHandle},
    {std::errc::not_enough_memory, ec::kOutOfMemory},
    {std::errc::no_such_device, ec::kDeviceAccessDenied},
    {std::errc::no_such_device_or_address, ec::kDeviceAccessDenied},
    {std::errc::cross_device_link, ec::kTableMoved},
};

}  // namespace

std::uint16_t NativeErrorToEngineCode(const std::error_code& error) {
    // An errc is compared as a portable error condition, so a row also matches the platform's own
    // number for the same failure.
    for (const auto& entry : kNativeErrors)
        if (error == entry.error) return entry.code;
    // A success value matches no row either and ends here too.
    return ec::kUnknownOsError;
}

}  // namespace veldor::engine
