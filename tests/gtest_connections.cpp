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

// Distinctive enough that finding it anywhere in a message can only mean the password was shown.
const char* kWrongPassword = "not-the-password-1234";

// One login the server turns down: `spoil` damages a single setting before the connections are
// made, `open` makes the attempt, and `said` is the whole message expected.
struct RefusedLogin {
    const char* connection;
    std::function<void(settings::AppSettings&)> spoil;
    // The price list and the download log are opened by the same call, so only the message can
    // tell which of the two was refused.
    std::function<void(data::Connections&, const TestDatabase& pharmacy)> open;
    // The message, with "{place}" where the database's server, port and file go.
    const char* said;
};

// Replaces the first occurrence only and returns the text unchanged when the marker is absent;
// each template holds each of its markers once.
std::string replaced(std::string text, const std::string& marker, const std::string& by)
{
    if (const std::size_t at = text.find(marker); at != std::string::npos)
        text.replace(at, marker.size(), by);
    return text;
}

// Every row leaves the other two logins good. The download log's row spoils the user instead of
// the password, and the server answers both mistakes with the same words, so the advice names both
// keys.
const RefusedLogin kRefusedLogins[] = {
    {"price list", [](settings::AppSettings& s) { s.priceListPassword = kWrongPassword; },
     [](data::Connections& c, const TestDatabase&) { c.openPriceServer(); },
     "Não foi possível conectar ao banco da lista de preços no servidor de preços{place}.\n"
     "O servidor recusou o usuário e a senha. Confira o usuário e a senha: chaves [PriceServer] PriceListUser e "
     "PriceListPassword de /etc/teste/precos.ini.\n{client}"},
    {"download log", [](settings::AppSettings& s) { s.downloadLogUser = "NOBODY"; },
     [](data::Connections& c, const TestDatabase&) { c.openPriceServer(); },
     "Não foi possível conectar ao banco do registro de downloads no servidor de preços{place}.\n"
     "O servidor recusou o usuário e a senha. Confira o usuário e a senha: chaves [PriceServer] DownloadLogUser e "
     "DownloadLogPassword de /etc/teste/precos.ini.\n{client}"},
    {"pharmacy", [](settings::AppSettings& s) { s.pharmacyPassword = kWrongPassword; },
     [](data::Connections& c, const TestDatabase& pharmacy) { c.connectPharmacy(pharmacy.pharmacyLocation()); },
     "Não foi possível conectar ao banco de dados da farmácia{place}.\n"
     "O servidor recusou o usuário e a senha. Confira o usuário e a senha: chaves [Pharmacy] User e Password de "
     "/etc/teste/precos.ini.\n{client}"},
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
        // The messages quote this path as the place where the keys are set, so the expected texts
        // can hold it word for word.
        settings.file = "/etc/teste/precos.ini";
        // Must come before the connections are made from these settings.
        login.spoil(settings);
        data::Connections connections(settings);
        // The place in the message names the file of the database that was refused, so it follows
        // the row: one of the two price server files, or else the pharmacy's.
        const std::string file = std::string(login.connection) == "price list"     ? settings.priceListDatabase
                               : std::string(login.connection) == "download log" ? settings.downloadLogDatabase
                                                                                 : pharmacy.path();
        // Built with the program's own helper, so this test checks that the place is given and
        // where it stands; its wording is spelled out in the tests below.
        const std::string place =
            " (" + data::Connections::placeText(settings.host, std::to_string(settings.port), file) + ")";
        try {
            login.open(connections, pharmacy);
            // Records the failure without leaving the loop, so the remaining logins are still
            // tried.
            ADD_FAILURE() << "the server took the login";
        } catch (const firebird::Error& e) {
            const std::string text = e.what();
            // Compared whole, not by its start, so anything added to the message, such as a login
            // detail, would fail here.
            EXPECT_EQ(text, replaced(replaced(login.said, "{place}", place), "{client}",
                                     "Mensagem do Firebird: Your user name and password are not defined. Ask your "
                                     "database administrator to set up a Firebird login."));
            // The error also carries the refusal as a flag, so callers need not search the text
            // for it.
            EXPECT_TRUE(e.loginRefused());
            EXPECT_EQ(text.find(kWrongPassword), std::string::npos);
            // The server's real password must stay out too: with one login spoiled, the others
            // still use good ones.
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
    // Server and port stay right and only the file is wrong, so the failure comes from the
    // server's answer and not from the network.
    location.database += ".missing";
    // Kept because the second half expects this very text again.
    std::string attachFailure;
    try {
        connections.connectPharmacy(location);
        ADD_FAILURE() << "a missing database was opened";
    } catch (const firebird::Error& e) {
        attachFailure = e.what();
    }
    // rfind from position 0 tests for a start. The message goes on with the keys to check, which
    // this test leaves to the table of the next one.
    EXPECT_EQ(attachFailure.rfind("Não foi possível conectar ao banco de dados da farmácia (servidor " + location.host +
                                      ", porta " + std::to_string(location.port) + ", arquivo " + location.database +
                                      ").\nO servidor " + location.host + " não encontrou o arquivo " +
                                      location.database + ", ou não pôde abri-lo.",
                                  0),
              0u)
        << attachFailure;
    EXPECT_NE(attachFailure.find("\nMensagem do Firebird: I/O error"), std::string::npos) << attachFailure;
    try {
        // The failed attempt has to be remembered by the connections: starting the transaction
        // gives one fixed sentence followed by the whole earlier message, so the user still learns
        // the cause.
        connections.pharmacyTransaction.start();
        ADD_FAILURE() << "a transaction started without its database";
    } catch (const firebird::Error& e) {
        EXPECT_EQ(std::string(e.what()), "O banco de dados da farmácia não está conectado. " + attachFailure);
    }
}

// A database that cannot be reached says first, in Portuguese, what the
// failure means and what to do, with the keys that hold what to change;
// the client's own text follows as a detail. Each kind of failure a
// technician meets is a row: a server that does not answer, a name the
// network does not know, a file the server cannot open, a path left empty,
// a host written with its port, and a path taken from the defaults.
TEST(Connections, UnreachableDatabaseSaysWhatToDoBeforeTheClientsWords)
{
    TestDatabase pharmacy;
    TestDatabase priceList;
    TestDatabase downloadLog;
    // Lies beside a real database, so the folder exists and only the file does not.
    const std::string missing = pharmacy.path() + ".missing";
    // One way of not reaching a database, with the message it must give line by line: what failed,
    // what to do, then the client's words.
    struct Case {
        const char* name;
        std::function<void(settings::AppSettings&)> spoil;
        // Also picks the call: a location goes to connectPharmacy, none to openPriceServer.
        std::optional<settings::PharmacyLocation> pharmacy;   // nothing: the price server's side
        std::string said;     // the first line
        std::string advice;   // the second line
        const char* server;   // the client's words, in the third
    };
    // Stays unspoiled; each case works on a copy, so no case inherits the damage of another.
    settings::AppSettings good = testsupport::localSettings(priceList.path(), downloadLog.path());
    const std::string host = good.host;
    const std::string port = std::to_string(good.port);
    const std::string priceListSaid = "Não foi possível conectar ao banco da lista de preços no servidor de preços (servidor ";
    const std::string ini = "/etc/teste/precos.ini";
    // Shared by the price server and pharmacy rows with a wrong port, which differ only in the
    // keys that follow. The pharmacy's are in two files: its host in database.ini, its port in the
    // program's own.
    const std::string serverDown = ": ele pode estar desligado, com o Firebird parado, ou a rede pode estar fora do "
                                   "ar. Se o servidor e a rede estão no ar, confira o endereço e a porta: ";
    // With a wrong port or host neither price server database can be reached, and the message
    // names the price list. The download log is named only in the row where the price list opens
    // and its own file is missing.
    const Case cases[] = {
        {"price server on another port", [](settings::AppSettings& s) { s.port = 3999; }, std::nullopt,
         priceListSaid + host + ", porta 3999, arquivo " + priceList.path() + ").",
         "O servidor " + host + " não atendeu na porta 3999" + serverDown + "chaves [PriceServer] Host e Port de " + ini +
             ".",
         "Unable to complete network request"},
        {"price server's name unknown", [](settings::AppSettings& s) { s.host = "servidor-que-nao-existe.invalid"; },
         std::nullopt, priceListSaid + "servidor-que-nao-existe.invalid, porta " + port + ", arquivo " + priceList.path() + ").",
         "O nome do servidor, servidor-que-nao-existe.invalid, não foi encontrado na rede. Confira o endereço: chaves "
         "[PriceServer] Host e Port de " + ini + ".",
         "servidor-que-nao-existe.invalid"},
        {"price server's host written with its port",
         [&](settings::AppSettings& s) { s.host = host + ":" + port; }, std::nullopt,
         priceListSaid + host + ":" + port + ", porta " + port + ", arquivo " + priceList.path() + ").",
         "O endereço do servidor, " + host + ":" + port +
             ", traz uma porta junto do nome: escreva só o nome ou o endereço do servidor, e a porta na chave da "
             "porta: chaves [PriceServer] Host e Port de " + ini + ".",
         ""},
        {"download log file missing", [&](settings::AppSettings& s) { s.downloadLogDatabase = missing; }, std::nullopt,
         "Não foi possível conectar ao banco do registro de downloads no servidor de preços (servidor " + host +
             ", porta " + port + ", arquivo " + missing + ").",
         "O servidor " + host + " não encontrou o arquivo " + missing +
             ", ou não pôde abri-lo. Confira o caminho do arquivo, como o servidor o vê: chave [PriceServer] "
             "DownloadLogDatabase de " + ini + ".",
         "I/O error"},
        {"price list's path left to its default",
         [](settings::AppSettings& s) {
             // Taken from fresh settings, so the path is the program's real default and not a copy
             // kept here.
             s.priceListDatabase = settings::AppSettings().priceListDatabase;
             // Marks the key as absent from the settings file. That is what adds the closing
             // "(ausente: vale o padrão ...)", telling the technician that the path was never
             // written there.
             s.defaulted.insert("[PriceServer] PriceListDatabase");
         },
         std::nullopt, priceListSaid + host + ", porta " + port + ", arquivo d:\\precos\\palvor.fdb).",
         // A Windows path on a server that is not: the server gives no file a name.
         "O servidor " + host + " não deu acesso ao banco d:\\precos\\palvor.fdb: o caminho não leva a um banco que "
             "ele abra. Confira o caminho do arquivo, como o servidor o vê: chave [PriceServer] PriceListDatabase de " + ini +
             " (ausente: vale o padrão d:\\precos\\palvor.fdb).",
         ""},
        {"pharmacy file missing, default port", {},
         settings::PharmacyLocation{pharmacy.pharmacyHost(), settings::PharmacyLocation::kDefaultPort, missing},
         "Não foi possível conectar ao banco de dados da farmácia (servidor " + pharmacy.pharmacyHost() +
             ", porta 3050, arquivo " + missing + ").",
         "O servidor " + pharmacy.pharmacyHost() + " não deu acesso ao banco " + missing +
             ": o caminho não leva a um banco que ele abra. Confira o caminho do arquivo, como o servidor o vê: chave "
             "[Banco] Database de /etc/teste/database.ini.",
         "unavailable database"},
        {"pharmacy on another port", {}, settings::PharmacyLocation{host, 3999, pharmacy.path()},
         "Não foi possível conectar ao banco de dados da farmácia (servidor " + host + ", porta 3999, arquivo " +
             pharmacy.path() + ").",
         "O servidor " + host + " não atendeu na porta 3999" + serverDown + "chave [Banco] Host de "
             "/etc/teste/database.ini e chave [Pharmacy] Port de " + ini + ".",
         "Unable to complete network request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings::AppSettings settings = good;
        settings.file = "/etc/teste/precos.ini";
        settings.pharmacySettingsFile = "/etc/teste/database.ini";
        // The pharmacy rows have nothing to spoil, and calling an empty std::function would throw
        // std::bad_function_call.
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
            // The order is part of what is checked: the failure, the advice, and only then the
            // client's text, after its label.
            const std::string start = c.said + "\n" + c.advice + "\nMensagem do Firebird: ";
            EXPECT_EQ(text.substr(0, start.size()), start);
            // The search starts after the expected lines. The unknown server name, for one,
            // already stands in the first line, and finding it there would prove nothing about the
            // client's words.
            EXPECT_NE(text.find(c.server, start.size()), std::string::npos) << text;
            EXPECT_EQ(text.find(testsupport::sysdbaPassword()), std::string::npos);
        }
    }
}
