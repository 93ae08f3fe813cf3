// IniFile: a read-only INI reader that follows the Windows profile reader's
// rules, because the pharmacy system writes its settings file for that reader
// (what the tool takes from that file: settings/PharmacyLocation.h).
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

namespace settings {

class IniFile {
public:
    // Longest value the tool reads: the Windows reader is given a buffer of
    // 2048 characters, one of which holds the terminating zero. Counted in
    // UTF-16 code units, as Windows counts them.
    static constexpr int kMaxValueLength = 2047;

    // A missing or unreadable file gives an empty IniFile: every value empty.
    static IniFile load(const std::string& path);
    // Like load, but tells a file that could not be read apart (nullopt).
    static std::optional<IniFile> read(const std::string& path);
    // The file's bytes as they are: UTF-8 (or UTF-16 with its byte-order
    // mark), otherwise taken as WIN1252.
    static IniFile parse(const std::string& bytes);

    // Section and key names match without regard to case. The value is
    // UTF-8 text, empty when the section or key is missing.
    std::string value(const std::string& section, const std::string& key) const;
    bool has(const std::string& section, const std::string& key) const;

private:
    using Keys = std::unordered_map<std::string, std::string>; // folded key -> value
    std::unordered_map<std::string, Keys> sections_;           // folded section -> keys
};

} // namespace settings
