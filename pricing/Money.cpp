// Rounding into Money and its decimal text.
#include "pricing/Money.h"

#include <cmath>

namespace pricing {

std::optional<Money> Money::nearest(long double tenThousandths)
{
    if (!std::isfinite(tenThousandths))
        return std::nullopt;

    // floor, the subtraction of the floor and the comparisons are all exact in
    // long double, so the result is the same whatever rounding mode some other
    // code may have left in force.
    const long double whole = std::floor(tenThousandths);
    const long double fraction = tenThousandths - whole;

    constexpr long double twoTo63 = 9223372036854775808.0L;
    if (whole < -twoTo63 || whole >= twoTo63)
        return std::nullopt;

    std::int64_t count = static_cast<std::int64_t>(whole);
    const bool roundUp = fraction > 0.5L || (fraction == 0.5L && (count & 1) != 0);
    if (roundUp) {
        if (count == std::numeric_limits<std::int64_t>::max())
            return std::nullopt;
        ++count;
    }
    return Money{count};
}

std::string Money::toString() const
{
    // Work on the magnitude as unsigned so that the most negative count has
    // one too.
    const bool negative = count < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);

    std::string decimals = std::to_string(magnitude % 10000);
    decimals.insert(0, 4 - decimals.size(), '0');

    std::string text = negative ? "-" : "";
    text += std::to_string(magnitude / 10000);
    text += '.';
    text += decimals;
    return text;
}

}  // namespace pricing
