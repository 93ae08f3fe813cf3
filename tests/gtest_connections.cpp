// The three connections as the program makes them from its settings, against
// the private server: a login the server refuses says which of the three it
// was and where its user and password are set, and never shows a password.
#include <gtest/gtest.h>

#include <functional>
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
    const char* said;
};

const RefusedLogin kRefusedLogins[] = {
    {"price list", [](settings::AppSettings& s) { s.priceListPassword = kWrongPassword; },
     [](data::Connections& c, const TestDatabase&) { c.openPriceServer(); },
     "Não foi possível conectar ao banco da lista de preços no servidor de preços: "
     "Your user name and password are not defined. Ask your database administrator to set up a Firebird login.\n"
     "Confira o usuário e a senha: chaves [PriceServer] PriceListUser e PriceListPassword de /etc/teste/precos.ini."},
    {"download log", [](settings::AppSettings& s) { s.downloadLogUser = "NOBODY"; },
     [](data::Connections& c, const TestDatabase&) { c.openPriceServer(); },
     "Não foi possível conectar ao banco do registro de downloads no servidor de preços: "
     "Your user name and password are not defined. Ask your database administrator to set up a Firebird login.\n"
     "Confira o usuário e a senha: chaves [PriceServer] DownloadLogUser e DownloadLogPassword de /etc/teste/precos.ini."},
    {"pharmacy", [](settings::AppSettings& s) { s.pharmacyPassword = kWrongPassword; },
     [](data::Connections& c, const TestDatabase& pharmacy) { c.connectPharmacy(pharmacy.location()); },
     "Não foi possível conectar ao banco de dados da farmácia: "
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
        try {
            login.open(connections, pharmacy);
            ADD_FAILURE() << "the server took the login";
        } catch (const firebird::Error& e) {
            const std::string text = e.what();
            EXPECT_EQ(text, login.said);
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
    const std::string location = priceList.location() + ".missing";
    std::string attachFailure;
    try {
        connections.connectPharmacy(location);
        ADD_FAILURE() << "a missing database was opened";
    } catch (const firebird::Error& e) {
        attachFailure = e.what();
    }
    EXPECT_EQ(attachFailure.rfind("Não foi possível conectar ao banco de dados da farmácia: I/O error", 0), 0u)
        << attachFailure;
    try {
        connections.pharmacyTransaction.start();
        ADD_FAILURE() << "a transaction started without its database";
    } catch (const firebird::Error& e) {
        EXPECT_EQ(std::string(e.what()), "O banco de dados da farmácia não está conectado. " + attachFailure);
    }
}
