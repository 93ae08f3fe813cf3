// Reading a column of the current row.
#include "firebird/Field.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <firebird/Interface.h>

#include "firebird/Charset.h"
#include "firebird/Error.h"
#include "firebird/FbClient.h"

namespace firebird {
namespace {

// Zero or a negative n gives 1. The largest n whose power fits in 64 bits is 18.
std::int64_t pow10(int n)
{
    std::int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Copies the bytes instead of casting the pointer: `data_` is a plain byte pointer, and reading
// through a cast would depend on its alignment.
template <class T> T load(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

Date decodeDate(ISC_DATE d)
{
    unsigned y = 0, m = 0, day = 0;
    fb::util()->decodeDate(d, &y, &m, &day);
    return Date{static_cast<int>(y), static_cast<int>(m), static_cast<int>(day)};
}

Time decodeTime(ISC_TIME t)
{
    unsigned h = 0, m = 0, s = 0, f = 0;
    fb::util()->decodeTime(t, &h, &m, &s, &f);
    return Time{static_cast<int>(h), static_cast<int>(m), static_cast<int>(s), static_cast<int>(f)};
}

}  // namespace

// The view points into the row buffer and owns nothing, so the callers copy or convert it at once.
std::string_view Field::textBytes() const
{
    // A Varying value starts with a 16-bit byte count, then its text. `length_` is not used here,
    // and trailing blanks stay because they belong to the value.
    if (type_ == FieldType::Varying)
        return {reinterpret_cast<const char*>(data_ + 2), load<std::uint16_t>(data_)};
    // A Text value fills its whole width of `length_` bytes, so one made only of blanks comes out
    // empty.
    std::string_view raw(reinterpret_cast<const char*>(data_), length_);
    while (!raw.empty() && raw.back() == ' ')
        raw.remove_suffix(1);
    return raw;
}

std::string Field::asBytes() const
{
    if (!null_ && (type_ == FieldType::Text || type_ == FieldType::Varying))
        return std::string(textBytes());
    return asText();
}

std::string Field::asText() const
{
    // The null test comes before any use of `data_`, which is a null pointer in a
    // default-constructed field.
    if (null_)
        return {};
    switch (type_) {
    case FieldType::Text:
    case FieldType::Varying:
        return fromConnectionCharset(textBytes(), charset_);
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::Int64:
        // Goes through Decimal, not double, so that a 64-bit value keeps every digit.
        return asDecimal().text();
    case FieldType::Float:
    case FieldType::Double: {
        char buf[64];
        // Fifteen significant digits hide the binary noise of a double: 0.1 prints as 0.1.
        std::snprintf(buf, sizeof buf, "%.15g", asDouble());
        return buf;
    }
    case FieldType::Date:
        return asDate().iso();
    case FieldType::Timestamp:
        return asTimestamp().iso();
    case FieldType::Time: {
        const Time t = decodeTime(load<ISC_TIME>(data_));
        char buf[32];
        // The fraction of a second is left out of the text.
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
        return buf;
    }
    case FieldType::Boolean:
        return data_[0] ? "True" : "False";
    default:
        throw Error("Field '" + name_ + "' cannot be read as text");
    }
}

// The result stands for value × 10^scale: a stored 12345 with scale -2 is 123.45.
Decimal Field::asDecimal() const
{
    if (null_)
        return Decimal{0, 0};
    switch (type_) {
    case FieldType::Short: return Decimal{load<std::int16_t>(data_), scale_};
    case FieldType::Long: return Decimal{load<std::int32_t>(data_), scale_};
    case FieldType::Int64: return Decimal{load<std::int64_t>(data_), scale_};
    case FieldType::Text:
    case FieldType::Varying: {
        const std::string text = asText();
        const auto dot = text.find('.');
        std::string digits = text;
        int scale = 0;
        // "12.50" has its point at index 2 of 5 characters: the digits become 1250 and the scale
        // -(5 - 2 - 1) = -2.
        if (dot != std::string::npos) {
            digits.erase(dot, 1);
            scale = -static_cast<int>(text.size() - dot - 1);
        }
        char* end = nullptr;
        // strtoll sets errno on overflow but never clears it, so an older ERANGE would reject a
        // good number.
        errno = 0;
        const long long v = std::strtoll(digits.c_str(), &end, 10);
        // Parsing must reach the end of the text: "12a", "1,5" and the second point of "1.2.3" all
        // stop it early and throw.
        if (digits.empty() || *end != '\0' || errno == ERANGE)
            throw Error("'" + text + "' is not a valid number (field '" + name_ + "')");
        return Decimal{v, scale};
    }
    // Float and Double are rounded to four decimals: 1.23456 gives 12346 with scale -4. Other
    // types throw inside asDouble, which sends back to asDecimal only the types handled above, so
    // the two never loop.
    default: {
        const double d = asDouble();
        return Decimal{static_cast<std::int64_t>(std::llround(d * 10000.0)), -4};
    }
    }
}

std::int64_t Field::asInt64() const
{
    if (null_)
        return 0;
    switch (type_) {
    case FieldType::Float:
    case FieldType::Double:
        return static_cast<std::int64_t>(std::llround(asDouble()));
    // Handled before the default case, where asDecimal would end in an exception for a Boolean.
    case FieldType::Boolean:
        return data_[0] ? 1 : 0;
    default: {
        const Decimal d = asDecimal();
        if (d.scale >= 0)
            return d.value * pow10(d.scale);
        // Rounds half away from zero, as the server does when it drops digits.
        const std::int64_t p = pow10(-d.scale);
        const std::int64_t q = d.value / p;
        const std::int64_t r = d.value % p;
        // Division truncates towards zero and the remainder takes the value's sign. With scale -2,
        // 1250 gives q = 12, r = 50, and 2 × 50 >= 100 makes it 13. The sign is taken from the
        // value because q may be 0: -5 with scale -1 must give -1.
        if (2 * (r < 0 ? -r : r) >= p)
            return q + (d.value < 0 ? -1 : 1);
        return q;
    }
    }
}

std::int32_t Field::asInt() const
{
    const std::int64_t v = asInt64();
    // Checked after rounding, so a value that rounds past the limit throws instead of wrapping.
    if (v < INT32_MIN || v > INT32_MAX)
        throw Error("Value of field '" + name_ + "' is out of the integer range");
    return static_cast<std::int32_t>(v);
}

double Field::asDouble() const
{
    if (null_)
        return 0.0;
    switch (type_) {
    case FieldType::Float: return load<float>(data_);
    case FieldType::Double: return load<double>(data_);
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::Int64:
    case FieldType::Text:
    case FieldType::Varying:
        return asDecimal().toDouble();
    default:
        throw Error("Field '" + name_ + "' cannot be read as a number");
    }
}

Date Field::asDate() const
{
    if (null_)
        return Date{};
    switch (type_) {
    case FieldType::Date: return decodeDate(load<ISC_DATE>(data_));
    // The time of day is dropped, not rounded to the nearest day.
    case FieldType::Timestamp: return asTimestamp().date;
    default: throw Error("Field '" + name_ + "' cannot be read as a date");
    }
}

Timestamp Field::asTimestamp() const
{
    if (null_)
        return Timestamp{};
    switch (type_) {
    case FieldType::Timestamp: {
        const auto ts = load<ISC_TIMESTAMP>(data_);
        return Timestamp{decodeDate(ts.timestamp_date), decodeTime(ts.timestamp_time)};
    }
    // A plain date carries no time, so the time part is a default Time.
    case FieldType::Date: return Timestamp{decodeDate(load<ISC_DATE>(data_)), Time{}};
    default: throw Error("Field '" + name_ + "' cannot be read as a date and time");
    }
}

}  // namespace firebird
