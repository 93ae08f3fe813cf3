// The connection character sets the layer converts, and the conversions
// between them and the program's UTF-8 texts. WIN1252 is what the pharmacy
// system writes; it is not Latin-1: 0x80..0x9F hold letters and signs such
// as € and Š. A connection in any other character set would show accented
// text wrongly, or fail on a character its set lacks, so there is none.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace firebird {

enum class Charset { Win1252, Utf8 };

// The character set a name stands for, without regard to case ("win1252",
// "UTF8", "utf-8"); empty for a set the layer does not convert.
std::optional<Charset> findCharset(std::string_view name);
// The name sent to the server ("WIN1252", "UTF8").
std::string_view charsetName(Charset charset);
// The names findCharset accepts, for messages: "WIN1252, UTF8".
std::string_view acceptedCharsets();

std::string utf8ToWin1252(std::string_view utf8);   // unmappable characters become '?'
std::string win1252ToUtf8(std::string_view bytes);

// Whether `text` is plain US-ASCII: the same bytes in UTF-8 and WIN1252
// (codes, digits, most barcodes, the packed values of the batched blocks).
bool isAscii(std::string_view text);

// Between UTF-8 and a connection's character set.
std::string toConnectionCharset(std::string_view utf8, Charset charset);
std::string fromConnectionCharset(std::string_view bytes, Charset charset);

}  // namespace firebird
