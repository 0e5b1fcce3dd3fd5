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

// Days before 0001-01-01 in the days-from-civil count of 1970-based
// algorithms, so that 0001-01-01 becomes day 1.
constexpr std::int64_t kDayOneOffset = 719163;

std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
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

std::int32_t DayNumberFromDate(const CivilDate& date) {
    return static_cast<std::int32_t>(DaysFromCivil(date.year, static_cast<unsigned>(date.month),
                                                   static_cast<unsigned>(date.day)) +
                                     kDayOneOffset);
}

CivilDate DateFromDayNumber(std::int32_t dayNumber) {
    std::int64_t z = std::int64_t{dayNumber} - kDayOneOffset + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    return CivilDate{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

}  // namespace veldor::engine
