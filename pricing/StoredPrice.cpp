// The pharmacy server's decimal arithmetic on stored prices, step by step as
// the server takes it (checked against the server at every bound).
#include "pricing/StoredPrice.h"

#include <limits>

namespace pricing {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
// The largest magnitudes the server still multiplies by ten.
constexpr std::int64_t kMaxByTen = kMax / 10;
constexpr std::int64_t kMinByTen = kMin / 10;

bool canScale(std::int64_t value) { return value >= 0 ? value <= kMaxByTen : value >= kMinByTen; }

// a / b for two amounts of two places, giving four places; empty where the
// server fails.
std::optional<std::int64_t> quotient(std::int64_t dividend, std::int64_t divisor)
{
    if (divisor == 0 || (dividend == kMin && divisor == -1))
        return std::nullopt;
    int missing = 4;   // powers of ten the four places of the result need
    while (missing > 0 && canScale(dividend)) {
        dividend *= 10;
        --missing;
    }
    while (missing > 0 && divisor % 10 == 0) {
        divisor /= 10;
        --missing;
    }
    std::int64_t result = dividend / divisor;   // truncated, as the server does
    while (missing > 0 && canScale(result)) {
        result *= 10;
        --missing;
    }
    if (missing > 0)
        return std::nullopt;
    return result;
}

}  // namespace

std::int64_t storedHundredths(Money amount)
{
    const std::int64_t whole = amount.count / 100;
    const std::int64_t rest = amount.count % 100;
    if (rest >= 50)
        return whole + 1;
    if (rest <= -50)
        return whole - 1;
    return whole;
}

double marginPercent(Money packSale, Money packCost)
{
    if (packCost.count == 0)
        return 0.0;
    // Both counts are exact in long double (64-bit significand); the common
    // scale of ten-thousandths cancels in the ratio.
    const long double ratio =
        static_cast<long double>(packSale.count) / static_cast<long double>(packCost.count);
    return static_cast<double>((ratio - 1.0L) * 100.0L);
}

std::optional<std::int64_t> closingMarginHundredths(std::int64_t saleHundredths, std::int64_t costHundredths)
{
    // (sale / cost): four places.
    const auto ratio = quotient(saleHundredths, costHundredths);
    if (!ratio)
        return std::nullopt;
    // - 1: the one taken with four places, as the ratio has them.
    if (*ratio < kMin + 10000)
        return std::nullopt;
    const std::int64_t less = *ratio - 10000;
    // * 100: still four places; the column then keeps two, which drops the
    // two zeros the multiplication added, so the hundredths are `less` itself.
    const std::int64_t limit = kMax / 100;   // |less| * 100 within 64 bits either way
    if (less > limit || less < -limit)
        return std::nullopt;
    return less;
}

bool marginFitsColumn(double margin)
{
    constexpr double twoTo63 = 9223372036854775808.0;
    const double scaled = margin * 100.0;
    return scaled >= -twoTo63 && scaled < twoTo63;   // false for NaN too
}

}  // namespace pricing
