// Named parameters. The server only knows positional '?' markers, so a
// statement's ":NAME" markers are rewritten before it is prepared and their
// names kept in order. A colon inside a quoted literal, a quoted identifier
// or a comment is left alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace firebird {

struct ParsedSql {
    std::string text;                 // the statement with '?' in place of each ":NAME"
    std::vector<std::string> names;   // upper-cased names, one per '?', in order
};

ParsedSql parseNamedParameters(std::string_view sql);

// Joins a statement's lines as they are sent: each line followed by CR LF.
std::string joinLines(const std::vector<std::string>& lines);

std::string upperAscii(std::string_view text);

}  // namespace firebird
