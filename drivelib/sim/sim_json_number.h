// Whole numbers of a bay description, checked against the field they go into before they are
// converted. nlohmann's get<T>() converts without a range check (-1 into an unsigned field
// becomes its maximum, 4294967297 into an int becomes 1), so a mistyped file would run another
// bay than the one written, without a word.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace kvsim {

// Reads the JSON number `value` into `into` when it is a whole number in lo..hi (by default
// every value of T) and returns ""; otherwise leaves `into` alone and returns why not, such as
// "-1 is not in 0..4294967295" or "1.5 is not a whole number in 0..65535". A number written
// with a fraction part of zero (2.0, 1e3) counts as the whole number it is. `value` must be a
// number (is_number()).
template <typename T>
std::string ReadWholeNumber(const nlohmann::json& value, T& into, T lo = std::numeric_limits<T>::min(),
                            T hi = std::numeric_limits<T>::max()) {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "whole-number fields only");
    const auto range = [&] { return std::to_string(lo) + ".." + std::to_string(hi); };
    // The number as a signed or an unsigned 64-bit value: one of them holds every whole
    // number that can be in range of any field.
    bool negative = false;
    std::int64_t asSigned = 0;
    std::uint64_t asUnsigned = 0;
    if (value.is_number_unsigned()) {
        asUnsigned = value.get<std::uint64_t>();
    } else if (value.is_number_integer()) {
        asSigned = value.get<std::int64_t>();
        negative = asSigned < 0;
        asUnsigned = static_cast<std::uint64_t>(asSigned);
    } else {
        const double d = value.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d)) {
            return value.dump() + " is not a whole number in " + range();
        }
        constexpr double kTwoTo63 = 9223372036854775808.0;
        constexpr double kTwoTo64 = 18446744073709551616.0;
        if (d < -kTwoTo63 || d >= kTwoTo64) {
            return value.dump() + " is not in " + range();
        }
        negative = d < 0;
        if (negative) {
            asSigned = static_cast<std::int64_t>(d);
        } else {
            asUnsigned = static_cast<std::uint64_t>(d);
        }
    }
    bool inRange = false;
    if constexpr (std::is_signed_v<T>) {
        if (negative) {
            inRange = asSigned >= static_cast<std::int64_t>(lo) && asSigned <= static_cast<std::int64_t>(hi);
        } else {
            inRange = hi >= 0 && asUnsigned <= static_cast<std::uint64_t>(hi) &&
                      (lo <= 0 || asUnsigned >= static_cast<std::uint64_t>(lo));
        }
    } else {
        inRange = !negative && asUnsigned >= lo && asUnsigned <= hi;
    }
    if (!inRange) {
        return value.dump() + " is not in " + range();
    }
    into = negative ? static_cast<T>(asSigned) : static_cast<T>(asUnsigned);
    return "";
}

}  // namespace kvsim
