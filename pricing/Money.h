// Money: an amount held as a signed count of ten-thousandths, the form in
// which prices travel from the arithmetic to the database parameters.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace pricing {

// Prices are worked out in the x87 80-bit format; a platform whose long double
// is plain double (or 128-bit) would round some fraction prices differently.
static_assert(std::numeric_limits<long double>::digits == 64,
              "price arithmetic needs an 80-bit long double with a 64-bit significand");

struct Money {
    std::int64_t count = 0;  // ten-thousandths: 12.3400 is 123400

    // The count nearest to an amount already scaled to ten-thousandths,
    // halfway cases going to the even count. Empty when the amount is not a
    // finite number or its count does not fit in 64 bits.
    static std::optional<Money> nearest(long double tenThousandths);

    // Decimal text with four places and a point: "3.3333", "-0.0312".
    std::string toString() const;

    friend bool operator==(const Money&, const Money&) = default;
};

}  // namespace pricing
