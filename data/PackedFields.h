// The fields of the batched blocks' packed parameters (data/BatchBlock.h):
// each value in a field of fixed width, right-aligned, blanks before it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace data::batch {

// `text` right-aligned in `width` characters at the end of `into`. A text
// longer than the field fails with `batch` ("gravação", "restauração") and
// the text in the message: it cannot be carried, and the caller's batch
// is not sent.
void appendField(std::string& into, std::string_view text, int width, std::string_view batch);
// `value` in decimal digits (a minus before a negative one), as appendField.
void appendInteger(std::string& into, std::int64_t value, int width, std::string_view batch);
// A null: a field of '*', which no value begins with.
void appendNull(std::string& into, int width);

}  // namespace data::batch
