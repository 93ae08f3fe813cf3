// The fields of the batched blocks' packed parameters (data/BatchBlock.h):
// each value in a field of fixed width, right-aligned, blanks before it; or,
// for texts that may hold any character, one after another, each after its
// length.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "firebird/Charset.h"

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

// A text as a packed text parameter (octets) carries it: its length in bytes
// on the link in kPackedTextLengthWidth digits, "****" for a null, then those
// bytes. The parameter is bound as text: the link turns the program's UTF-8
// into the connection's character set, so a text's length is taken of what
// the link sends, and the text goes in as UTF-8 the link turns into exactly
// those bytes (a character WIN1252 lacks is sent as '?', as in any text
// parameter). The block reads it back with packedTextRead
// (data/BatchBlock.h).
inline constexpr int kPackedTextLengthWidth = 4;
// The most bytes a packed text parameter carries, and one text in it.
inline constexpr int kPackedTextBytes = 32765;
inline constexpr int kPackedTextMostBytes = 8191;
struct LinkText {
    std::string utf8;   // what to append
    int bytes = 0;      // what it takes on the link
};
// Fails, naming `batch`, on a text longer than kPackedTextMostBytes on the link.
LinkText onLink(const std::string& utf8, firebird::Charset charset, std::string_view batch);
// How many bytes of a packed text parameter `text` takes, with its length.
inline int packedBytes(const std::optional<LinkText>& text)
{
    return kPackedTextLengthWidth + (text ? text->bytes : 0);
}
void appendText(std::string& into, const std::optional<LinkText>& text, std::string_view batch);
// `count` texts (none null) packed for statements one after another: `send`
// gets each run of at most `most` of them whose packed bytes fit one
// parameter, from `first` on.
void packTexts(const std::string* texts, std::size_t count, firebird::Charset charset, int most,
               std::string_view batch,
               const std::function<void(std::size_t first, int count, const std::string& packed)>& send);

}  // namespace data::batch
