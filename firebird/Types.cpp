// Text forms of the layer's value types.
#include "firebird/Types.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace firebird {

std::string Date::iso() const
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

std::string Timestamp::iso() const
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", date.year, date.month, date.day,
                  time.hour, time.minute, time.second);
    return buf;
}

double Decimal::toDouble() const
{
    // Dividing the count by a power of ten rounds twice once the count is
    // beyond 2^53; from_chars rounds the decimal text once, to the nearest
    // double, and reads a point whatever the locale.
    const std::string digits = text();
    double result = 0.0;
    std::from_chars(digits.data(), digits.data() + digits.size(), result);
    return result;
}

std::string Decimal::text() const
{
    // Work on the magnitude as unsigned so that INT64_MIN does not overflow.
    const bool negative = value < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value)
                                       : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    const int places = scale < 0 ? -scale : 0;
    if (scale > 0)
        digits.append(static_cast<std::size_t>(scale), '0');
    if (places > 0) {
        if (digits.size() <= static_cast<std::size_t>(places))
            digits.insert(0, static_cast<std::size_t>(places) - digits.size() + 1, '0');
        digits.insert(digits.size() - static_cast<std::size_t>(places), 1, '.');
    }
    return negative ? "-" + digits : digits;
}

}  // namespace firebird
