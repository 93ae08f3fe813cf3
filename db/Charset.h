// Conversion between the program's UTF-8 texts and the single-byte character
// set that the pharmacy system writes (WIN1252). WIN1252 is not Latin-1:
// 0x80..0x9F hold letters and signs such as € and Š.
#pragma once

#include <string>
#include <string_view>

namespace db {

std::string utf8ToWin1252(std::string_view utf8);   // unmappable characters become '?'
std::string win1252ToUtf8(std::string_view bytes);
bool isValidUtf8(std::string_view text);

// Converts between UTF-8 and a connection character set by name: "WIN1252"
// converts, "UTF8"/"UNICODE_FSS" and "NONE" pass bytes as they are.
std::string toConnectionCharset(std::string_view utf8, const std::string& charset);
std::string fromConnectionCharset(std::string_view bytes, const std::string& charset);

}  // namespace db
