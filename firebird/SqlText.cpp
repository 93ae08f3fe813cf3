// Rewriting of ":NAME" markers into positional ones.
#include "firebird/SqlText.h"


namespace firebird {
namespace {

// Names are ASCII whatever the process's locale: a letter of a Latin-1 or
// WIN1252 locale is no part of a parameter's name.
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isNameStart(char c) { return isAsciiLetter(c) || c == '_'; }
bool isNameChar(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$'; }

// Copies a quoted run starting at sql[i] (the opening quote) up to and
// including its closing quote; a doubled quote inside stays part of the run.
std::size_t skipQuoted(std::string_view sql, std::size_t i, char quote, std::string& out)
{
    out += sql[i++];
    while (i < sql.size()) {
        out += sql[i];
        if (sql[i] == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                out += sql[i + 1];
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return i;
}

char closingOf(char open)
{
    switch (open) {
    case '(': return ')';
    case '[': return ']';
    case '{': return '}';
    case '<': return '>';
    default: return open;
    }
}

}  // namespace

std::string upperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

ParsedSql parseNamedParameters(std::string_view sql)
{
    ParsedSql result;
    std::string& out = result.text;
    out.reserve(sql.size());
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
        if ((c == 'q' || c == 'Q') && next == '\'' && i + 2 < sql.size() &&
            (i == 0 || !isNameChar(sql[i - 1]))) {
            // Alternative quoting q'{...}': ends at the closing delimiter and a quote.
            const char close = closingOf(sql[i + 2]);
            const std::size_t end = sql.find(std::string{close, '\''}, i + 3);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 2;
            out.append(sql.substr(i, stop - i));
            i = stop;
        } else if (c == '\'' || c == '"') {
            i = skipQuoted(sql, i, c, out);
        } else if (c == '-' && next == '-') {
            const std::size_t end = sql.find('\n', i);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end;
            out.append(sql.substr(i, stop - i));
            i = stop;
        } else if (c == '/' && next == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 2;
            out.append(sql.substr(i, stop - i));
            i = stop;
        } else if (c == ':' && next == ':') {
            out += "::";
            i += 2;
        } else if (c == ':' && isNameStart(next)) {
            std::size_t j = i + 1;
            while (j < sql.size() && isNameChar(sql[j]))
                ++j;
            result.names.push_back(upperAscii(sql.substr(i + 1, j - i - 1)));
            out += '?';
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return result;
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace firebird
