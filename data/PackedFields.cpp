// The packed parameters' fields.
#include "data/PackedFields.h"

#include <charconv>
#include <iterator>
#include <stdexcept>

namespace data::batch {

void appendField(std::string& into, std::string_view text, int width, std::string_view batch)
{
    if (static_cast<int>(text.size()) > width)
        throw std::invalid_argument("valor longo demais para o lote de " + std::string(batch) + ": " +
                                    std::string(text));
    into.append(static_cast<std::size_t>(width) - text.size(), ' ');
    into.append(text);
}

void appendInteger(std::string& into, std::int64_t value, int width, std::string_view batch)
{
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    appendField(into, std::string_view(digits, static_cast<std::size_t>(end - digits)), width, batch);
}

void appendNull(std::string& into, int width) { into.append(static_cast<std::size_t>(width), '*'); }

}  // namespace data::batch
