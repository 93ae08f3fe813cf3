// The three connections as the program makes them from its settings, against
// the private server: a login the server refuses says which of the three it
// was and where its user and password are set, and never shows a password.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "data/Connections.h"
#include "firebird/Error.h"
#include "support/TestServer.h"

using testsupport::TestDatabase;

namespace {

const char* kWrongPassword = "not-the-password-1234";

struct RefusedLogin {
    const char* connection;
    std::function<void(settings::AppSettings&)> spoil;
    std::function<void(data::Connections&, const TestDatabase& pharmacy)> open;
    // The message, with "{place}" where the database's server, port and file go.
    const char* said;
};

std::string replaced(std::string text, const std::string& marker, const std::string& by)
{
    if (const std::size_t at = text.find(marker); at != std::string::npos)
        text.replace(at, marker.size(), by);
    return text;
}

const RefusedLogin kRefusedLogins[] = {
    {"price list", [](settings::AppSettings& s) { s.priceListPassword = kWrongPassword; },
     [](data::Connections& c, const TestDatabase&) { c.openPriceServer(); },
     "Não foi possível conectar ao banco da lista de preços no servidor de preços{place}: "
     "Your user name and password are not defined. Ask your database administrator to set up a Firebird login.\n"
     "Confira o usuário e a senha: chaves [PriceServer] PriceListUser e PriceListPassword de /etc/teste/precos.ini."},
    {"download log", [](settings::AppSettings& s) { s.downloadLogUser = "NOBODY"; },
     [](data::Connections& c, const TestDatabase&) { c.openPriceServer(); },
     "Não foi possível conectar ao banco do registro de downloads no servidor de preços{place}: "
     "Your user name and password are not defined. Ask your database administrator to set up a Firebird login.\n"
     "Confira o usuário e a senha: chaves [PriceServer] DownloadLogUser e DownloadLogPassword de /etc/teste/precos.ini."},
    {"pharmacy", [](settings::AppSettings& s) { s.pharmacyPassword = kWrongPassword; },
     [](data::Connections& c, const TestDatabase& pharmacy) { c.connectPharmacy(pharmacy.pharmacyLocation()); },
     "Não foi possível conectar ao banco de dados da farmácia{place}: "
     "Your user name and password are not defined. Ask your database administrator to set up a Firebird login.\n"
     "Confira o usuário e a senha: chaves [Pharmacy] User e Password de /etc/teste/precos.ini."},
};

}  // namespace

TEST(Connections, RefusedLoginSaysWhichDatabaseAndWhereItsLoginIsSet)
{
    TestDatabase pharmacy;
    TestDatabase priceList;
    TestDatabase downloadLog;
    for (const RefusedLogin& login : kRefusedLogins) {
        SCOPED_TRACE(login.connection);
        settings::AppSettings settings = testsupport::localSettings(priceList.path(), downloadLog.path());
        settings.file = "/etc/teste/precos.ini";
        login.spoil(settings);
        data::Connections connections(settings);
        const std::string file = std::string(login.connection) == "price list"     ? settings.priceListDatabase
                               : std::string(login.connection) == "download log" ? settings.downloadLogDatabase
                                                                                 : pharmacy.path();
        const std::string place =
            " (" + data::Connections::placeText(settings.host, std::to_string(settings.port), file) + ")";
        try {
            login.open(connections, pharmacy);
            ADD_FAILURE() << "the server took the login";
        } catch (const firebird::Error& e) {
            const std::string text = e.what();
            EXPECT_EQ(text, replaced(login.said, "{place}", place));
            EXPECT_TRUE(e.loginRefused());
            EXPECT_EQ(text.find(kWrongPassword), std::string::npos);
            EXPECT_EQ(text.find(testsupport::sysdbaPassword()), std::string::npos);
        }
    }
}

// A database that cannot be reached is named the same way, with the client's
// own message, and a statement that needs it afterwards says it is not
// connected and why, in the user's words rather than the statement's name.
TEST(Connections, PharmacyThatCouldNotBeReachedIsNamedWhenAStatementNeedsIt)
{
    TestDatabase priceList;
    TestDatabase downloadLog;
    settings::AppSettings settings = testsupport::localSettings(priceList.path(), downloadLog.path());
    settings.file = "/etc/teste/precos.ini";
    data::Connections connections(settings);
    settings::PharmacyLocation location = priceList.pharmacyLocation();
    location.database += ".missing";
    std::string attachFailure;
    try {
        connections.connectPharmacy(location);
        ADD_FAILURE() << "a missing database was opened";
    } catch (const firebird::Error& e) {
        attachFailure = e.what();
    }
    EXPECT_EQ(attachFailure.rfind("Não foi possível conectar ao banco de dados da farmácia (servidor " + location.host +
                                      ", porta " + std::to_string(location.port) + ", arquivo " + location.database +
                                      "): I/O error",
                                  0),
              0u)
        << attachFailure;
    try {
        connections.pharmacyTransaction.start();
        ADD_FAILURE() << "a transaction started without its database";
    } catch (const firebird::Error& e) {
        EXPECT_EQ(std::string(e.what()), "O banco de dados da farmácia não está conectado. " + attachFailure);
    }
}

// A database that is not where the settings say (a wrong port, a file the
// server does not have) is named with the server, port and file tried and
// the keys that hold them; the server's own message stays. The pharmacy's
// port is the one of its location, the default one as well as another.
TEST(Connections, UnreachableDatabaseSaysWhereItWasLookedForAndWhichKeysSayIt)
{
    TestDatabase pharmacy;
    TestDatabase priceList;
    TestDatabase downloadLog;
    const std::string missing = pharmacy.path() + ".missing";
    struct Case {
        const char* name;
        std::function<void(settings::AppSettings&)> spoil;
        std::optional<settings::PharmacyLocation> pharmacy;   // nothing: the price server's side
        std::string said;     // the message starts so
        std::string keys;     // and ends so
        const char* server;   // and holds the server's words
    };
    settings::AppSettings good = testsupport::localSettings(priceList.path(), downloadLog.path());
    const std::string host = good.host;
    const std::string port = std::to_string(good.port);
    const std::string pharmacyKeys = "\nConfira o endereço: chaves [Banco] Host e Database de /etc/teste/database.ini "
                                     "e chave [Pharmacy] Port de /etc/teste/precos.ini.";
    const Case cases[] = {
        {"price server on another port", [](settings::AppSettings& s) { s.port = 3999; }, std::nullopt,
         "Não foi possível conectar ao banco da lista de preços no servidor de preços (servidor " + host +
             ", porta 3999, arquivo " + priceList.path() + "): ",
         "\nConfira o endereço: chaves [PriceServer] Host, Port e PriceListDatabase de /etc/teste/precos.ini.",
         "Unable to complete network request"},
        {"download log file missing", [&](settings::AppSettings& s) { s.downloadLogDatabase = missing; }, std::nullopt,
         "Não foi possível conectar ao banco do registro de downloads no servidor de preços (servidor " + host +
             ", porta " + port + ", arquivo " + missing + "): ",
         "\nConfira o endereço: chaves [PriceServer] Host, Port e DownloadLogDatabase de /etc/teste/precos.ini.",
         "I/O error"},
        {"pharmacy file missing, default port", {},
         settings::PharmacyLocation{pharmacy.pharmacyHost(), settings::PharmacyLocation::kDefaultPort, missing},
         "Não foi possível conectar ao banco de dados da farmácia (servidor " + pharmacy.pharmacyHost() +
             ", porta 3050, arquivo " + missing + "): ",
         pharmacyKeys, "unavailable database"},
        {"pharmacy on another port", {}, settings::PharmacyLocation{host, 3999, pharmacy.path()},
         "Não foi possível conectar ao banco de dados da farmácia (servidor " + host + ", porta 3999, arquivo " +
             pharmacy.path() + "): ",
         pharmacyKeys, "Unable to complete network request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings::AppSettings settings = good;
        settings.file = "/etc/teste/precos.ini";
        settings.pharmacySettingsFile = "/etc/teste/database.ini";
        if (c.spoil)
            c.spoil(settings);
        data::Connections connections(settings);
        try {
            if (c.pharmacy)
                connections.connectPharmacy(*c.pharmacy);
            else
                connections.openPriceServer();
            ADD_FAILURE() << "connected";
        } catch (const firebird::Error& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.rfind(c.said, 0), 0u) << text;
            EXPECT_TRUE(text.size() >= c.keys.size() && text.compare(text.size() - c.keys.size(), c.keys.size(), c.keys) == 0)
                << text;
            EXPECT_NE(text.find(c.server), std::string::npos) << text;
            EXPECT_EQ(text.find(testsupport::sysdbaPassword()), std::string::npos);
        }
    }
}
