// A whole installation for tests of the window and the program: the three
// databases built from schemas/, the pharmacy system's settings file pointing at
// the pharmacy database, and a precos.ini (mode 600) that PRECOS_CONFIG names;
// XDG_DATA_HOME names a folder of its own, where the run's reports go. The
// pharmacy database is reached as where [Pharmacy] Port is absent (see
// TestDatabase::pharmacyHost), unless usePharmacyPort() says otherwise.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "support/TestServer.h"

namespace testsupport {

class TestInstallation {
public:
    // `pharmacyData` and `priceListData` are scripts run on the new databases.
    explicit TestInstallation(const std::string& pharmacyData = {}, const std::string& priceListData = {});
    ~TestInstallation();
    TestInstallation(const TestInstallation&) = delete;
    TestInstallation& operator=(const TestInstallation&) = delete;

    // Writes precos.ini again with a key changed ("PriceServer", "Port",
    // "3999") or added; keys changed before stay changed.
    void setKey(const std::string& section, const std::string& key, const std::string& value);
    // Has the pharmacy database reached through [Pharmacy] Port, set to the
    // private server's port, with the server's plain address as Host.
    void usePharmacyPort();
    const std::string& configPath() const { return configPath_; }
    // The user's data folder while the installation lives.
    const std::string& dataHome() const { return dataHome_; }

    TestDatabase pharmacy{{"schemas/pharmacy-schema.sql"}, "pharmacy.fdb"};
    TestDatabase priceList{{"schemas/pricelist-schema.sql"}, "palvor.fdb"};
    TestDatabase downloads{{"schemas/downloads-schema.sql"}, "precos.fdb"};

private:
    void writeConfig();
    TempDir dir_;
    std::string configPath_;
    std::string iniPath_;
    std::map<std::pair<std::string, std::string>, std::string> overrides_;
    std::string dataHome_;
    std::optional<std::string> previousDataHome_;
};

}  // namespace testsupport
