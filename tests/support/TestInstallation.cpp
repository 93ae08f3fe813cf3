// The settings files of a test installation.
#include "support/TestInstallation.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include "support/PrivateServer.h"

namespace testsupport {

// Sets up the files and environment variables through which the program finds its databases, and
// takes the variables back at the end. The three databases are members with initialisers, so they
// exist before the constructor body fills them and writes their paths out. Both settings paths
// must be set before writeConfig, which every later change goes through again. The environment
// belongs to the whole process, so the installation made last is the one the program sees.
TestInstallation::TestInstallation(const std::string& pharmacyData, const std::string& priceListData)
{
    if (!pharmacyData.empty())
        pharmacy.runScript(pharmacyData);
    if (!priceListData.empty())
        priceList.runScript(priceListData);
    chmod(dir_.path().c_str(), 0700);
    iniPath_ = dir_.file("database.ini");
    // pharmacyHost() also registers the file with the private server, which the name written here
    // depends on.
    std::ofstream(iniPath_) << "[Banco]\nHost=" << pharmacy.pharmacyHost() << "\nDatabase=" << pharmacy.path() << "\n";
    configPath_ = dir_.file("precos.ini");
    writeConfig();
    setenv("PRECOS_CONFIG", configPath_.c_str(), 1);
    // The run's reports and log land in the installation, not in the home
    // folder of whoever runs the tests.
    if (const char* previous = std::getenv("XDG_DATA_HOME"))
        previousDataHome_ = previous;
    dataHome_ = dir_.file("data");
    setenv("XDG_DATA_HOME", dataHome_.c_str(), 1);
}

TestInstallation::~TestInstallation()
{
    unsetenv("PRECOS_CONFIG");
    // A variable that was set but empty is put back empty; only one that was absent is removed.
    if (previousDataHome_)
        setenv("XDG_DATA_HOME", previousDataHome_->c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

void TestInstallation::setKey(const std::string& section, const std::string& key, const std::string& value)
{
    // Setting the same key again replaces its earlier value, and the whole file is then rebuilt
    // from the defaults and every override.
    overrides_[{section, key}] = value;
    writeConfig();
}

void TestInstallation::usePharmacyPort()
{
    // The constructor wrote the alias host here; with the port given in precos.ini, the plain
    // address takes its place.
    std::ofstream(iniPath_, std::ios::trunc) << "[Banco]\nHost=" << privateServer().host
                                             << "\nDatabase=" << pharmacy.path() << "\n";
    setKey("Pharmacy", "Port", std::to_string(privateServer().port));
}

void TestInstallation::writeConfig()
{
    const std::string password = sysdbaPassword();
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections = {
        {"PriceServer",
         {{"Host", privateServer().host},
          {"Port", std::to_string(privateServer().port)},
          {"PriceListDatabase", priceList.path()},
          {"PriceListUser", "SYSDBA"},
          {"PriceListPassword", password},
          {"DownloadLogDatabase", downloads.path()},
          {"DownloadLogUser", "SYSDBA"},
          {"DownloadLogPassword", password}}},
        {"Pharmacy",
         {{"SettingsFile", iniPath_},
          {"User", "SYSDBA"},
          {"Password", password},
          {"Charset", "WIN1252"},
          {"Digest", "0123456789ABCDEF0123456789ABCDEF"}}},
    };
    for (const auto& [where, value] : overrides_) {
        // A section the installation does not write ([Reports]) is added.
        if (std::none_of(sections.begin(), sections.end(), [&](const auto& s) { return s.first == where.first; }))
            sections.push_back({where.first, {}});
        for (auto& [section, keys] : sections) {
            if (section != where.first)
                continue;
            // A key the defaults hold is replaced where it stands, so it never appears twice:
            // [PriceServer] Port set to 3999 overwrites the private server's port. [Pharmacy] Port
            // is not among the defaults, so it is appended.
            const auto known = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == where.second; });
            if (known != keys.end())
                known->second = value;
            else
                keys.emplace_back(where.second, value);
        }
    }
    std::ofstream out(configPath_, std::ios::trunc);
    for (auto& [section, keys] : sections) {
        out << "[" << section << "]\n";
        for (auto& [key, value] : keys)
            out << key << "=" << value << "\n";
    }
    // Closing flushes the text, so a caller finds the file complete as soon as this returns.
    out.close();
    chmod(configPath_.c_str(), 0600);
}

}  // namespace testsupport
