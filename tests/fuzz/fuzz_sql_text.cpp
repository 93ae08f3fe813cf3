// Fuzz target for the rewriting of ":NAME" markers into '?' (firebird/SqlText).
//
// Besides running clean under AddressSanitizer and UBSan, every input must
// keep these properties:
//  - the rewritten text is the input with some ":NAME" runs replaced by '?',
//    one per name, in order, every other byte left as it was; each name is
//    the whole run of name characters after its colon, upper-cased;
//  - the '?' marks added are exactly as many as the names;
//  - rewriting the rewritten text changes nothing and finds no names, so
//    what reaches the server has no marker left;
//  - the input put inside a quoted literal, a quoted identifier, a line or
//    block comment or a q'..' literal is left alone, and a marker right
//    after that literal is still found: a literal ends where it should.
#include "firebird/SqlText.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool ok, const char* what, std::string_view sql)
{
    if (ok)
        return;
    std::fprintf(stderr, "sql_text: broken property: %s\ninput (%zu bytes): %.*s\n", what, sql.size(),
                 static_cast<int>(sql.size()), sql.data());
    std::abort();
}

// Names are ASCII letters, digits, '_' and '$', starting with a letter or '_'.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameStart(char c) { return isLetter(c) || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '$'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::size_t countOf(std::string_view text, char c)
{
    std::size_t n = 0;
    for (const char ch : text)
        n += ch == c;
    return n;
}

// Walks the input and the rewritten text side by side. A copied byte is the
// same in both; a marker is ':' against '?'. The two never meet at one
// place, so the walk has only one way through.
void checkOnlyMarkersReplaced(std::string_view sql, const firebird::ParsedSql& parsed)
{
    const std::string& out = parsed.text;
    std::size_t i = 0;
    std::size_t j = 0;
    std::size_t k = 0;
    while (i < sql.size() || j < out.size()) {
        check(i < sql.size() && j < out.size(), "input and rewritten text end together", sql);
        if (sql[i] == out[j]) {
            ++i;
            ++j;
            continue;
        }
        check(sql[i] == ':' && out[j] == '?', "only a colon becomes '?'", sql);
        check(k < parsed.names.size(), "one name per '?'", sql);
        const std::string& name = parsed.names[k++];
        check(!name.empty() && name.size() <= sql.size() - i - 1, "the name follows its colon", sql);
        check(isNameStart(sql[i + 1]), "a name starts with a letter or '_'", sql);
        for (std::size_t n = 0; n < name.size(); ++n)
            check(isNameChar(sql[i + 1 + n]) && upper(sql[i + 1 + n]) == name[n], "the name is the upper-cased run",
                  sql);
        const std::size_t after = i + 1 + name.size();
        check(after == sql.size() || !isNameChar(sql[after]), "the name takes the whole run", sql);
        i = after;
        ++j;
    }
    check(k == parsed.names.size(), "no name without its '?'", sql);
    check(countOf(out, '?') == countOf(sql, '?') + parsed.names.size(), "as many '?' added as names", sql);
}

// Doubles every `quote` so that the text stays inside one quoted run.
std::string doubled(std::string_view text, char quote)
{
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == quote)
            out += c;
    }
    return out;
}

// The text up to the first `end`, so that `text + end` ends there.
std::string_view upTo(std::string_view text, std::string_view end)
{
    return text.substr(0, text.find(end));
}

std::string withoutNewlines(std::string_view text)
{
    std::string out;
    for (const char c : text)
        if (c != '\n')
            out += c;
    return out;
}

void checkLeftAlone(const std::string& inside, std::string_view sql)
{
    const firebird::ParsedSql parsed = firebird::parseNamedParameters("select " + inside + " :p");
    check(parsed.text == "select " + inside + " ?", "a literal or comment is left alone", sql);
    check(parsed.names == std::vector<std::string>{"P"}, "a marker after a literal or comment is found", sql);
}

void checkInsideLiterals(std::string_view sql)
{
    checkLeftAlone("'" + doubled(sql, '\'') + "'", sql);
    checkLeftAlone("\"" + doubled(sql, '"') + "\"", sql);
    checkLeftAlone("--" + withoutNewlines(sql) + "\n", sql);
    checkLeftAlone("/*" + std::string(upTo(sql, "*/")) + "*/", sql);
    const char* const delimiters[][2] = {{"{", "}"}, {"(", ")"}, {"[", "]"}, {"<", ">"}, {"!", "!"}};
    for (const auto& d : delimiters) {
        const std::string close = std::string(d[1]) + "'";
        checkLeftAlone("q'" + std::string(d[0]) + std::string(upTo(sql, close)) + close, sql);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view sql(reinterpret_cast<const char*>(data), size);
    const firebird::ParsedSql parsed = firebird::parseNamedParameters(sql);
    checkOnlyMarkersReplaced(sql, parsed);

    const firebird::ParsedSql again = firebird::parseNamedParameters(parsed.text);
    check(again.text == parsed.text && again.names.empty(), "rewriting is done once for good", sql);

    checkInsideLiterals(sql);
    return 0;
}
