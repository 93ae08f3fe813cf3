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

LinkText onLink(const std::string& utf8, firebird::Charset charset, std::string_view batch)
{
    LinkText text;
    if (firebird::isAscii(utf8)) {
        text = {utf8, static_cast<int>(utf8.size())};
    } else {
        // What the link sends, read back: the same bytes once sent again.
        const std::string sent = firebird::toConnectionCharset(utf8, charset);
        text = {firebird::fromConnectionCharset(sent, charset), static_cast<int>(sent.size())};
    }
    if (text.bytes > kPackedTextMostBytes)
        throw std::invalid_argument("texto longo demais para o lote de " + std::string(batch) + ": " +
                                    utf8.substr(0, 40) + "...");
    return text;
}

void appendText(std::string& into, const std::optional<LinkText>& text, std::string_view batch)
{
    if (!text) {
        appendNull(into, kPackedTextLengthWidth);
        return;
    }
    appendInteger(into, text->bytes, kPackedTextLengthWidth, batch);
    into += text->utf8;
}

void packTexts(const std::string* texts, std::size_t count, firebird::Charset charset, int most,
               std::string_view batch,
               const std::function<void(std::size_t first, int count, const std::string& packed)>& send)
{
    std::string packed;
    std::size_t first = 0;
    int inPacked = 0;
    int bytes = 0;   // on the link
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<LinkText> text = onLink(texts[i], charset, batch);
        if (inPacked == most || bytes + packedBytes(text) > kPackedTextBytes) {
            send(first, inPacked, packed);
            packed.clear();
            first = i;
            inPacked = 0;
            bytes = 0;
        }
        appendText(packed, text, batch);
        bytes += packedBytes(text);
        ++inPacked;
    }
    if (inPacked > 0)
        send(first, inPacked, packed);
}

}  // namespace data::batch
