// Plain value types that cross the database layer: dates, times and exact
// decimals. They carry no time zone and no locale; formatting for the user
// happens above this layer.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace firebird {

struct Date {
    int year = 1899;
    int month = 12;
    int day = 30;
    auto operator<=>(const Date&) const = default;
    std::string iso() const;  // yyyy-mm-dd
};

struct Time {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int fraction = 0;  // ten-thousandths of a second, as the server keeps them
    auto operator<=>(const Time&) const = default;
};

struct Timestamp {
    Date date;
    Time time;
    auto operator<=>(const Timestamp&) const = default;
    std::string iso() const;  // yyyy-mm-dd hh:mm:ss
};

// An exact decimal: value × 10^scale (scale ≤ 0). NUMERIC(18,2) arrives as
// scale −2; money leaves the program as scale −4.
struct Decimal {
    std::int64_t value = 0;
    int scale = 0;
    auto operator<=>(const Decimal&) const = default;
    std::string text() const;  // "12.34", "-0.0312"
    double toDouble() const;   // the nearest double
};

}  // namespace firebird
