#include "engine/storage/field_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace veldor::engine {

namespace {

constexpr std::size_t kExtendedBytes = 10;
// Largest magnitude an int64 holds exactly enough for our purpose.
constexpr double kInt64Limit = 9.2e18;

double PowerOfTen(int exponent) {
    return std::pow(10.0, exponent);
}

}  // namespace

std::optional<std::int64_t> EncodeBcd(double value, std::uint8_t decimals) {
    if (!std::isfinite(value)) return std::nullopt;
    const int kept = std::min(decimals, kMaxBcdDecimals);
    const double rounded =
        std::round(std::fabs(value) * PowerOfTen(kept)) * PowerOfTen(decimals - kept);
    const double scaled = rounded * 10.0 + decimals;
    if (scaled >= kInt64Limit) return std::nullopt;
    const auto magnitude = static_cast<std::int64_t>(scaled);
    return value < 0 && rounded != 0 ? -magnitude : magnitude;
}

double DecodeBcd(std::int64_t stored, std::uint8_t decimals) {
    const double magnitude =
        static_cast<double>((stored < 0 ? -stored : stored) - decimals) / PowerOfTen(decimals + 1);
    return stored < 0 ? -magnitude : magnitude;
}

void PutExtended(std::uint8_t* destination, long double value) {
    static_assert(sizeof(long double) >= kExtendedBytes, "x87 extended precision expected");
    std::uint8_t image[sizeof(long double)] = {};
    std::memcpy(image, &value, sizeof value);
    std::memcpy(destination, image, kExtendedBytes);
}

long double GetExtended(const std::uint8_t* source) {
    std::uint8_t image[sizeof(long double)] = {};
    std::memcpy(image, source, kExtendedBytes);
    long double value = 0;
    std::memcpy(&value, image, sizeof value);
    return value;
}

// Stored as sign x (|v| x 10^(d+1) + d): after taking d off, the last digit
// is 0 and the digits before it are |v| at scale d. Anything else (less
// than d, or a last digit that is not 0) is a damaged value. Only digits
// are handled, never a power of ten, so any number of decimals is exact.
std::optional<std::string> BcdText(std::int64_t stored, std::uint8_t decimals) {
    const bool negative = stored < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(stored) : static_cast<std::uint64_t>(stored);
    if (magnitude < decimals || (magnitude - decimals) % 10 != 0) return std::nullopt;
    std::string digits = std::to_string((magnitude - decimals) / 10);
    if (decimals > 0) {
        if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
        // One character, not the string ".": GCC 12 at -O3 takes inserting a
        // C string for an overlapping copy (-Wrestrict).
        digits.insert(digits.size() - decimals, 1, '.');
    }
    return (negative ? "-" : "") + digits;
}

}  // namespace veldor::engine
