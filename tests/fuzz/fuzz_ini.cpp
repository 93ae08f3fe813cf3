// Fuzz target for the INI reader (settings/IniFile).
//
// Besides running clean under AddressSanitizer and UBSan, every input must
// keep these properties:
//  - any bytes read as a file: every value asked for is UTF-8 text of at
//    most 2047 UTF-16 code units, and a key that is not there reads empty;
//  - the same text saved as UTF-8 with or without its byte-order mark, as
//    UTF-16 (either byte order, with its mark), as WIN1252 where it fits,
//    or with CR LF line ends reads the same, key by key;
//  - a key written then read back: the input's first three lines give a
//    section, a key and a value, written as the first section of a file
//    (the value in quotes) ahead of the rest of the input; reading that
//    file gives the value back (cut to 2047 code units), whatever follows,
//    in the file's reading (UTF-8, or WIN1252 when it is no UTF-8).
// Keys are asked for by the names the file itself holds (what stands in
// brackets, and before '='), and by the two the program reads.
#include "firebird/Charset.h"
#include "settings/IniFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::string_view current; // the fuzzer's input, for the report

void check(bool ok, const char* what)
{
    if (ok)
        return;
    std::fprintf(stderr, "ini: broken property: %s\ninput (%zu bytes)\n", what, current.size());
    std::abort();
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool hasByteOrderMark(std::string_view bytes)
{
    return startsWith(bytes, "\xEF\xBB\xBF") || startsWith(bytes, "\xFF\xFE") || startsWith(bytes, "\xFE\xFF");
}

// Whether the reader takes these bytes (without a mark) as UTF-8.
bool isUtf8(std::string_view bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder works when its result becomes a QString, not before.
    const QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

// UTF-16 code units of valid UTF-8 text: one per sequence, two for those of four bytes.
std::size_t utf16Length(std::string_view utf8)
{
    std::size_t n = 0;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        n += (b & 0xC0) != 0x80;
        n += b >= 0xF0;
    }
    return n;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == 0x1A; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return out;
        start = end + 1;
    }
}

void addOnce(std::vector<std::string>& names, std::string_view name)
{
    if (names.size() >= 6)
        return;
    for (const std::string& known : names)
        if (known == name)
            return;
    names.emplace_back(name);
}

struct Names {
    std::vector<std::string> sections{"Banco"};
    std::vector<std::string> keys{"Host", "Database"};
};

// Section and key names as a simple reading of the UTF-8 text finds them.
Names namesIn(std::string_view text)
{
    Names names;
    for (const std::string_view raw : lines(text)) {
        const std::string_view line = trimmed(raw);
        const std::size_t close = line.rfind(']');
        if (!line.empty() && line.front() == '[' && close != std::string_view::npos && close > 0)
            addOnce(names.sections, line.substr(1, close - 1));
        else
            addOnce(names.keys, line.substr(0, line.find('=')));
    }
    return names;
}

using Reading = std::vector<std::pair<bool, std::string>>; // has, value; for each section and key

Reading readAll(const std::string& bytes, const Names& names)
{
    const settings::IniFile ini = settings::IniFile::parse(bytes);
    Reading reading;
    for (const std::string& section : names.sections)
        for (const std::string& key : names.keys) {
            const bool has = ini.has(section, key);
            std::string value = ini.value(section, key);
            check(isUtf8(value), "a value is UTF-8 text");
            check(utf16Length(value) <= static_cast<std::size_t>(settings::IniFile::kMaxValueLength),
                  "a value fits the reader's buffer");
            check(has || value.empty(), "a missing key reads empty");
            reading.emplace_back(has, std::move(value));
        }
    return reading;
}

std::string utf16(const QString& text, bool littleEndian)
{
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        const char lo = static_cast<char>(u & 0xFF);
        const char hi = static_cast<char>(u >> 8);
        out += littleEndian ? lo : hi;
        out += littleEndian ? hi : lo;
    }
    return out;
}

std::string withCrLf(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The file's text as UTF-8, only to find the names in it.
std::string asUtf8(const std::string& bytes)
{
    const auto decoded = [&](QStringDecoder::Encoding encoding) {
        QStringDecoder decoder(encoding);
        const QString text = decoder(QByteArrayView(bytes.data() + 2, static_cast<qsizetype>(bytes.size()) - 2));
        return text.toStdString();
    };
    if (startsWith(bytes, "\xFF\xFE"))
        return decoded(QStringDecoder::Utf16LE);
    if (startsWith(bytes, "\xFE\xFF"))
        return decoded(QStringDecoder::Utf16BE);
    return isUtf8(bytes) ? bytes : firebird::win1252ToUtf8(bytes);
}

// Any bytes; and when they are UTF-8 text, the same text in every encoding
// the reader knows.
void checkFile(const std::string& bytes)
{
    if (!isUtf8(bytes) || hasByteOrderMark(bytes)) {
        readAll(bytes, namesIn(asUtf8(bytes)));
        return;
    }
    const Names names = namesIn(bytes);
    const Reading expected = readAll(bytes, names);

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    std::vector<std::pair<const char*, std::string>> variants = {
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + bytes},
        {"UTF-16LE with its mark", utf16(text, true)},
        {"UTF-16BE with its mark", utf16(text, false)},
        {"CR LF line ends", withCrLf(bytes)},
    };
    const std::string win1252 = firebird::utf8ToWin1252(bytes);
    if (firebird::win1252ToUtf8(win1252) == bytes && !isUtf8(win1252) && !hasByteOrderMark(win1252))
        variants.emplace_back("WIN1252", win1252);
    for (const auto& [name, variant] : variants)
        check(readAll(variant, names) == expected, name);
}

// "[S]", "K="V"" ahead of the rest: V comes back under S and K.
void checkRoundTrip(std::string_view input)
{
    const std::vector<std::string_view> parts = lines(input);
    const std::string section(parts.size() > 0 ? parts[0] : "");
    std::string key;
    for (const char c : parts.size() > 1 ? parts[1] : "")
        if (c != '=')
            key += c;
    // A key line must not read as a comment or a header.
    if (!trimmed(key).empty() && (trimmed(key).front() == ';' || trimmed(key).front() == '['))
        key.insert(0, "k");
    const std::string value(parts.size() > 2 ? parts[2] : "");
    std::string rest;
    for (std::size_t i = 3; i < parts.size(); ++i)
        rest.append(parts[i]).append("\n");

    const std::string file = "[" + section + "]\r\n" + key + "=\"" + value + "\"\r\n" + rest;
    const bool utf8 = isUtf8(file);
    const auto reading = [utf8](const std::string& bytes) { return utf8 ? bytes : firebird::win1252ToUtf8(bytes); };
    const std::string written = reading(value);

    const settings::IniFile ini = settings::IniFile::parse(file);
    check(ini.has(reading(section), reading(key)), "a key written is there");
    const std::string read = ini.value(reading(section), reading(key));
    const std::size_t limit = static_cast<std::size_t>(settings::IniFile::kMaxValueLength);
    if (utf16Length(written) <= limit) {
        check(read == written, "a value written reads back");
    } else {
        // Cut after 2047 code units, or 2046 when the 2047th would be half a pair.
        check(startsWith(written, read), "a long value reads back cut");
        const std::size_t units = utf16Length(read);
        check(units == limit || (units == limit - 1 && static_cast<unsigned char>(written[read.size()]) >= 0xF0),
              "a long value is cut at the reader's buffer");
    }
    checkFile(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    current = bytes;
    checkFile(bytes);
    checkRoundTrip(bytes);
    return 0;
}
