// One column of the current row of a query, read by its reader's rules: a
// null reads as the empty text or as 0, CHAR values lose their padding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "firebird/Charset.h"
#include "firebird/Types.h"

namespace firebird {

enum class FieldType { Null, Text, Varying, Short, Long, Int64, Float, Double, Date, Time, Timestamp, Boolean, Blob, Other };

class Field {
public:
    Field() = default;
    Field(std::string name, FieldType type, int scale, const unsigned char* data, bool null, unsigned length,
          Charset charset)
        : name_(std::move(name)), type_(type), scale_(scale), data_(data), null_(null), length_(length),
          charset_(charset) {}

    const std::string& name() const { return name_; }
    // The statement that owns the row buffer marks each fetched value.
    void setNull(bool null) { null_ = null; }
    FieldType type() const { return type_; }
    int scale() const { return scale_; }
    bool isNull() const { return null_; }

    std::string asText() const;
    // A text value's bytes as the server sent them, without the connection's
    // conversion (a CHAR's trailing blanks removed); the same as asText for
    // other types.
    std::string asBytes() const;
    std::int32_t asInt() const;
    std::int64_t asInt64() const;
    double asDouble() const;      // the nearest double to the stored value
    Decimal asDecimal() const;
    Date asDate() const;          // a null gives 30 December 1899, the zero date
    Timestamp asTimestamp() const;

private:
    // A Text or Varying value's bytes, a CHAR's trailing blanks removed.
    std::string_view textBytes() const;

    std::string name_;
    FieldType type_ = FieldType::Null;
    int scale_ = 0;
    const unsigned char* data_ = nullptr;
    bool null_ = true;
    unsigned length_ = 0;
    Charset charset_ = Charset::Win1252;
};

}  // namespace firebird
