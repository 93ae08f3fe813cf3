// AppSettings: reading and checking precos.ini.
#include "settings/AppSettings.h"

#include "settings/IniFile.h"
#include "firebird/Charset.h"

#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace settings {
namespace {

const char* const kServer = "PriceServer";
const char* const kPharmacy = "Pharmacy";

std::filesystem::path pathFromUtf8(const std::string& path)
{
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string invalid(const std::string& file, const std::string& problem)
{
    return "Configuração inválida em " + file + ": " + problem;
}

// A key that is missing or empty keeps the default already in place.
void take(const IniFile& ini, const char* section, const char* key, std::string& field, AppSettings& settings)
{
    std::string text = ini.value(section, key);
    if (!text.empty())
        field = std::move(text);
    else
        settings.defaulted.insert(std::string("[") + section + "] " + key);
}

// `key` names the port's key in messages: "[PriceServer] Port".
int parsePort(const std::string& text, const std::string& file, const std::string& key)
{
    int port = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, port);
    if (error != std::errc() || stop != end || port < 1 || port > 65535)
        throw SettingsError(invalid(file, "a chave " + key + " deve ser um número de porta (1 a 65535), e não \"" + text + "\"."));
    return port;
}

// The client's word for a wire-encryption level, whatever the case it was
// written in; nothing for any other word.
std::optional<std::string> wireCryptLevel(const std::string& text)
{
    for (const char* level : {"Enabled", "Required", "Disabled"}) {
        const std::string name = level;
        if (text.size() == name.size() && std::equal(text.begin(), text.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return name;
    }
    return std::nullopt;
}

std::string missingFileMessage(const std::string& path)
{
    return "Arquivo de configuração não encontrado: " + path
         + ". Crie-o com a seção [PriceServer] e nela a chave Host (endereço do servidor de preços)"
           " e as senhas PriceListPassword e DownloadLogPassword, e com a seção [Pharmacy] e nela a"
           " chave Password (senha do banco da farmácia) e a chave Digest; as demais chaves têm valores"
           " prontos. Outro caminho pode ser dado na variável de ambiente PRECOS_CONFIG.";
}

// Like ssh with a private key: a password in a file that others may read is
// no longer a secret, so it is refused rather than used.
void refuseOpenPasswords(const std::string& path, const AppSettings& settings)
{
#ifndef _WIN32
    if (settings.priceListPassword.empty() && settings.downloadLogPassword.empty() && settings.pharmacyPassword.empty())
        return;
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::perms perms = fs::status(pathFromUtf8(path), error).permissions();
    if (error || (perms & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none)
        return;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(perms & fs::perms::mask));
    throw SettingsError("O arquivo de configuração " + path + " guarda senhas e está aberto a outros usuários (permissões "
                        + mode + "). As senhas não foram usadas. Deixe-o só para o seu dono com: chmod 600 " + path);
#else
    (void)path;
    (void)settings;
#endif
}

} // namespace

std::string AppSettings::defaultPath()
{
    const QString overridden = qEnvironmentVariable("PRECOS_CONFIG");
    if (!overridden.isEmpty())
        return overridden.toStdString();
    return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/precos/precos.ini").toStdString();
}

std::string AppSettings::defaultPharmacySettingsFile()
{
#ifdef _WIN32
    return "C:\\CORVENTA\\database.ini";
#else
    return "/etc/corventa/database.ini";
#endif
}

AppSettings AppSettings::load()
{
    return load(defaultPath());
}

AppSettings AppSettings::load(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::exists(pathFromUtf8(path), error))
        throw SettingsError(missingFileMessage(path));
    const std::optional<IniFile> ini = IniFile::read(path);
    if (!ini)
        throw SettingsError("Não foi possível ler o arquivo de configuração " + path + ".");

    AppSettings settings;
    settings.file = path;
    take(*ini, kServer, "Host", settings.host, settings);
    take(*ini, kServer, "PriceListDatabase", settings.priceListDatabase, settings);
    take(*ini, kServer, "PriceListUser", settings.priceListUser, settings);
    take(*ini, kServer, "PriceListPassword", settings.priceListPassword, settings);
    take(*ini, kServer, "DownloadLogDatabase", settings.downloadLogDatabase, settings);
    take(*ini, kServer, "DownloadLogUser", settings.downloadLogUser, settings);
    take(*ini, kServer, "DownloadLogPassword", settings.downloadLogPassword, settings);
    take(*ini, kServer, "WireCrypt", settings.wireCrypt, settings);
    take(*ini, kPharmacy, "SettingsFile", settings.pharmacySettingsFile, settings);
    take(*ini, kPharmacy, "User", settings.pharmacyUser, settings);
    take(*ini, kPharmacy, "Password", settings.pharmacyPassword, settings);
    take(*ini, kPharmacy, "Charset", settings.charset, settings);
    take(*ini, kPharmacy, "Digest", settings.digest, settings);
    take(*ini, "Reports", "Folder", settings.reportsFolder, settings);

    refuseOpenPasswords(path, settings);

    if (settings.host.empty())
        throw SettingsError(invalid(path, "falta a chave [PriceServer] Host (endereço do servidor de preços)."));
    if (const std::string port = ini->value(kServer, "Port"); !port.empty())
        settings.port = parsePort(port, path, "[PriceServer] Port");
    else
        settings.defaulted.insert("[PriceServer] Port");
    if (const std::string port = ini->value(kPharmacy, "Port"); !port.empty())
        settings.pharmacyPort = parsePort(port, path, "[Pharmacy] Port");
    else
        settings.defaulted.insert("[Pharmacy] Port");
    // Only the character sets whose texts the program converts: under any
    // other, accented class names would show wrongly or fail to load.
    if (!firebird::findCharset(settings.charset))
        throw SettingsError(invalid(path, "a chave [Pharmacy] Charset deve ser WIN1252 ou UTF8 (em maiúsculas ou"
                                          " minúsculas), e não \"" + settings.charset + "\"."));
    if (!settings.wireCrypt.empty()) {
        const std::optional<std::string> level = wireCryptLevel(settings.wireCrypt);
        if (!level)
            throw SettingsError(invalid(path, "a chave [PriceServer] WireCrypt deve ser Enabled, Required ou Disabled"
                                              " (em maiúsculas ou minúsculas), e não \"" + settings.wireCrypt + "\"."));
        settings.wireCrypt = *level;
    }
    return settings;
}

std::string AppSettings::keyText(const std::string& key) const
{
    return isDefault(key) ? "padrão; chave " + key + " ausente" : "chave " + key;
}

std::string AppSettings::priceListLocation() const
{
    return host + "/" + std::to_string(port) + ":" + priceListDatabase;
}

std::string AppSettings::downloadLogLocation() const
{
    return host + "/" + std::to_string(port) + ":" + downloadLogDatabase;
}

std::string AppSettings::digestProblem() const
{
    if (digest.empty())
        return "Configuração incompleta em " + file
             + ": falta a chave [Pharmacy] Digest (32 dígitos hexadecimais maiúsculos, 0-9 e A-F).";
    if (!isValidDigest(digest))
        return invalid(file, "a chave [Pharmacy] Digest deve ter exatamente 32 dígitos hexadecimais maiúsculos (0-9 e A-F).");
    return {};
}

void AppSettings::requireValidDigest() const
{
    if (std::string problem = digestProblem(); !problem.empty())
        throw SettingsError(problem);
}

bool isValidDigest(const std::string& digest)
{
    return digest.size() == 32 && std::all_of(digest.begin(), digest.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    });
}

} // namespace settings
