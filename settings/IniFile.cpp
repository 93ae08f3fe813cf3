// IniFile: reading INI files the way the Windows profile reader does.
#include "settings/IniFile.h"

#include "firebird/Charset.h"

#include <QString>
#include <QStringDecoder>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace settings {
namespace {

QString fromWin1252(std::string_view bytes)
{
    return QString::fromStdString(firebird::win1252ToUtf8(bytes));
}

bool startsWith(std::string_view bytes, std::string_view prefix)
{
    return bytes.substr(0, prefix.size()) == prefix;
}

QString decodeWith(QStringDecoder::Encoding encoding, std::string_view bytes,
                   QStringDecoder::Flags flags = QStringDecoder::Flag::Default)
{
    QStringDecoder decoder(encoding, flags);
    return decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// Pharmacy systems write WIN1252; newer tools write UTF-8. A WIN1252 text
// with accents is practically never valid UTF-8, so validity decides.
QString decode(std::string_view bytes)
{
    if (startsWith(bytes, "\xEF\xBB\xBF"))
        return decodeWith(QStringDecoder::Utf8, bytes.substr(3));
    if (startsWith(bytes, "\xFF\xFE"))
        return decodeWith(QStringDecoder::Utf16LE, bytes.substr(2));
    if (startsWith(bytes, "\xFE\xFF"))
        return decodeWith(QStringDecoder::Utf16BE, bytes.substr(2));
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return utf8.hasError() ? fromWin1252(bytes) : text;
}

// The Windows reader treats these as white space around names and values;
// 0x1A is the old end-of-file mark some editors leave behind.
bool isBlank(QChar ch)
{
    const char16_t c = ch.unicode();
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x1A;
}

QStringView trimmed(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

std::string folded(QStringView name)
{
    return trimmed(name).toString().toCaseFolded().toStdString();
}

// Names asked for are decoded like the file: QString::fromStdString would
// drop a leading U+FEFF that a name read from inside the file keeps.
std::string folded(const std::string& name)
{
    return folded(decodeWith(QStringDecoder::Utf8, name, QStringDecoder::Flag::ConvertInitialBom));
}

// One pair of matching quotation marks around the value is dropped (the
// Windows reader takes single as well as double marks), then the value is
// cut to what the reader's buffer holds.
std::string valueText(QStringView raw)
{
    QStringView text = raw;
    if (text.size() > 1 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
        text = text.mid(1, text.size() - 2);
    if (text.size() > IniFile::kMaxValueLength) {
        text = text.left(IniFile::kMaxValueLength);
        // Windows would keep half of a surrogate pair; that is no text.
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text.toString().toStdString();
}

std::filesystem::path pathFromUtf8(const std::string& path)
{
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

} // namespace

IniFile IniFile::load(const std::string& path)
{
    return read(path).value_or(IniFile{});
}

std::optional<IniFile> IniFile::read(const std::string& path)
{
    const std::filesystem::path file = pathFromUtf8(path);
    std::error_code error;
    if (std::filesystem::is_directory(file, error))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return std::nullopt;
    return parse(bytes);
}

IniFile IniFile::parse(const std::string& bytes)
{
    IniFile ini;
    const QString text = decode(bytes);
    // Lines before the first header, and every line of a section whose name
    // came before, are out of reach: the Windows reader only ever searches
    // the first section of a name.
    Keys* section = nullptr;
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        line = trimmed(line);
        if (line.isEmpty() || line.front() == u';')
            continue;
        if (line.front() == u'[') {
            const qsizetype close = line.lastIndexOf(u']');
            if (close > 0) {
                const auto [entry, isNew] = ini.sections_.try_emplace(folded(line.mid(1, close - 1)));
                section = isNew ? &entry->second : nullptr;
                continue;
            }
            // Without its closing bracket the line is a key like any other.
        }
        if (section == nullptr)
            continue;
        // A line without '=' is a key with an empty value, as on Windows.
        const qsizetype equals = line.indexOf(u'=');
        const QStringView name = equals < 0 ? line : line.left(equals);
        const QStringView value = equals < 0 ? QStringView() : trimmed(line.mid(equals + 1));
        section->try_emplace(folded(name), valueText(value));
    }
    return ini;
}

std::string IniFile::value(const std::string& section, const std::string& key) const
{
    const auto found = sections_.find(folded(section));
    if (found == sections_.end())
        return {};
    const auto entry = found->second.find(folded(key));
    return entry == found->second.end() ? std::string() : entry->second;
}

bool IniFile::has(const std::string& section, const std::string& key) const
{
    const auto found = sections_.find(folded(section));
    return found != sections_.end() && found->second.contains(folded(key));
}

} // namespace settings
