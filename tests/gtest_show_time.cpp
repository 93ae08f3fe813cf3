// Show-time loading against real databases.
#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "session/Session.h"
#include "session/WindowTexts.h"
#include "data/Connections.h"
#include "firebird/Error.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"
#include "settings/AppSettings.h"
#include "settings/PharmacyLocation.h"
#include "support/PrivateServer.h"
#include "support/TestInstallation.h"
#include "support/TestServer.h"
#include "update/Context.h"
#include "update/ShowTimeLoader.h"

using testsupport::TestDatabase;

namespace {

// Keeps the last title and offer made, as the window makes them, of what
// the loading handed over, starting from the window's design texts.
struct FakeView : update::ShowTimeListener {
    std::vector<std::string> calls;
    std::string caption = "Preços PALVOR";
    std::string button = "ATUALIZAR PALVOR  - 17% ICMS";
    void openClassList() override { calls.push_back("openClassList"); }
    void editionLoaded(const std::string& edition, const QDate& validFrom) override
    {
        caption = editionTitle(edition, validFrom).toStdString();
    }
    void rateLoaded(std::string_view rateLabel) override { button = updateButtonCaption(rateLabel).toStdString(); }
};

class ShowTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        iniPath = settingsDir.file("database.ini");
        writeIni("[Banco]\r\nHost = " + pharmacy.pharmacyHost() + " \r\nDatabase=" + pharmacy.path() + "\r\n");
        settings = testsupport::localSettings(priceList.path(), priceList.path());
        settings.pharmacySettingsFile = iniPath;
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    void writeIni(const std::string& text) { std::ofstream(iniPath, std::ios::binary) << text; }
    // The session's part: the pharmacy system's settings file read and
    // checked, then the loading.
    void run()
    {
        connections = std::make_unique<data::Connections>(settings);
        connections->openPriceServer();
        update::loadAtShow(*connections, context, settings::requirePharmacyLocation(settings), view);
    }
    void branch(int tipo, const char* uf, int situacao = 1)
    {
        pharmacy.runScript("insert into filiais (fil_codigo, fil_situacao, fil_cnpj, fil_tipopreco, fil_uf) values (7, " +
                           std::to_string(situacao) + ", '12.345.678/0001-95', " + std::to_string(tipo) + ", '" + uf +
                           "');");
    }

    TestDatabase pharmacy{{"schemas/pharmacy-schema.sql"}, "pharmacy.fdb"};
    TestDatabase priceList{{"schemas/pricelist-schema.sql"}, "palvor.fdb"};
    testsupport::TempDir settingsDir;
    std::string iniPath;
    settings::AppSettings settings;
    std::unique_ptr<data::Connections> connections;
    update::Context context;
    FakeView view;
};

}  // namespace

TEST_F(ShowTime, LoadsEditionBranchAndCaptions)
{
    priceList.runScript("insert into precos_palvor (edicao, data_vig) values (123, '2024-01-15');"
                        "insert into precos_palvor (edicao, data_vig) values (124, '2023-12-01');");
    branch(175, "RJ");
    run();
    EXPECT_EQ(context.pharmacyHost, pharmacy.pharmacyHost());
    EXPECT_EQ(context.pharmacyDatabase, pharmacy.path());
    EXPECT_EQ(view.calls, std::vector<std::string>{"openClassList"});
    EXPECT_EQ(view.caption, "Preços -> Edição Nº: 123 Data: 15/01/2024");
    EXPECT_EQ(context.edition, 123);
    EXPECT_EQ(context.branchCnpj, "12.345.678/0001-95");
    EXPECT_EQ(context.priceType, 175);
    EXPECT_EQ(context.branchState, "RJ");
    EXPECT_EQ(context.branchCode, 7);
    EXPECT_EQ(view.button, "ATUALIZAR PREÇOS  - 17.5% ICMS");
}

TEST_F(ShowTime, UnknownPriceTypeNoBranchEmptyListAndNullDate)
{
    struct Case {
        int tipo;
        int situacao;
        const char* priceRow;   // nullptr: empty price list
        const char* caption;
        const char* button;
    };
    const Case cases[] = {
        {16, 1, nullptr, "Preços PALVOR", "ATUALIZAR PALVOR  - 17% ICMS"},
        {0, 1, "(5, null)", "Preços -> Edição Nº: 5 Data: ", "ATUALIZAR PALVOR  - 17% ICMS"},
        {22, 0, "(5, '2024-02-29')", "Preços -> Edição Nº: 5 Data: 29/02/2024", "ATUALIZAR PALVOR  - 17% ICMS"},
        {22, 1, "(null, '2024-02-29')", "Preços -> Edição Nº:  Data: 29/02/2024", "ATUALIZAR PREÇOS  - 22% ICMS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        pharmacy.runScript("delete from filiais;");
        priceList.runScript("delete from precos_palvor;");
        branch(c.tipo, "SP", c.situacao);
        if (c.priceRow)
            priceList.runScript(std::string("insert into precos_palvor (edicao, data_vig) values ") + c.priceRow + ";");
        view = FakeView{};
        context = update::Context{};
        run();
        EXPECT_EQ(view.caption, c.caption);
        EXPECT_EQ(view.button, c.button);
        if (c.situacao == 0) {
            EXPECT_EQ(context.branchCnpj, "");
            EXPECT_EQ(context.branchState, "");
            EXPECT_EQ(context.priceType, 0);
            EXPECT_EQ(context.branchCode, 0);
        }
        connections.reset();
    }
}

// A settings file that is missing, or without Host or Database, stops the
// session's loading before any attach with a message that names the file
// and the key.
TEST_F(ShowTime, IncompleteSettingsFileNamesTheFileAndTheKey)
{
    struct Case {
        const char* why;
        std::optional<std::string> ini;   // nullopt: no file
        std::vector<std::string> mentions;
    };
    const std::string host = testsupport::privateServer().pharmacyHost();
    const Case cases[] = {
        {"no file", std::nullopt, {"não encontrado", "[Banco]", "Host", "Database"}},
        {"empty file", "", {"falta a chave Host na seção [Banco]"}},
        {"no section Banco", "[Outro]\nHost=" + host + "\nDatabase=x\n", {"falta a chave Host"}},
        {"no Database", "[Banco]\nHost=" + host + "\n", {"falta a chave Database na seção [Banco]"}},
        {"no Host", "[Banco]\nDatabase=" + pharmacy.path() + "\n", {"falta a chave Host"}},
        {"Host empty", "[Banco]\nHost=  \nDatabase=" + pharmacy.path() + "\n", {"a chave Host da seção [Banco] está vazia"}},
        {"Database empty", "[Banco]\nHost=" + host + "\nDatabase=\n", {"a chave Database da seção [Banco] está vazia"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.ini)
            writeIni(*c.ini);
        else
            std::remove(iniPath.c_str());
        view = FakeView{};
        Session session(settings);
        session.openPriceServer();
        try {
            session.loadAtShow(view);
            ADD_FAILURE() << "loaded";
        } catch (const settings::SettingsError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(iniPath), std::string::npos) << message;
            for (const auto& text : c.mentions)
                EXPECT_NE(message.find(text), std::string::npos) << message;
        }
        const data::Connections& connections = session.connections();
        EXPECT_FALSE(connections.pharmacy.connected());
        EXPECT_EQ(connections.pharmacy.settings().location, "");
        EXPECT_TRUE(view.calls.empty());
        EXPECT_EQ(view.caption, "Preços PALVOR");
        EXPECT_EQ(view.button, "ATUALIZAR PALVOR  - 17% ICMS");
        EXPECT_TRUE(connections.priceList.connected());
    }
}

// With both keys the attach itself tells what is wrong.
TEST_F(ShowTime, UnreachablePharmacyStopsAtTheConnection)
{
    const std::string host = testsupport::privateServer().pharmacyHost();
    writeIni("[banco]\nhost=" + host + "\ndatabase=/nonexistent/x.fdb\n");
    EXPECT_THROW(run(), firebird::Error);
    EXPECT_EQ(connections->pharmacy.settings().location, host + "/3050:/nonexistent/x.fdb");
    EXPECT_TRUE(view.calls.empty());
    EXPECT_EQ(view.caption, "Preços PALVOR");
    EXPECT_EQ(view.button, "ATUALIZAR PALVOR  - 17% ICMS");
    EXPECT_TRUE(connections->priceList.connected());
}

// The price list is read at show time in a transaction that ends with the
// reading: nothing stays open on the price server while the window waits.
TEST_F(ShowTime, NoPriceListTransactionStaysOpen)
{
    priceList.runScript("insert into precos_palvor (edicao, data_vig) values (123, '2024-01-15');");
    branch(17, "RJ");
    run();
    EXPECT_EQ(context.edition, 123);
    firebird::Connection monitor("monitor", priceList.settings());
    monitor.open();
    firebird::Transaction tr(monitor, firebird::Isolation::ReadCommitted);
    firebird::Statement q(tr);
    q.setSql("select count(*) from mon$transactions t join mon$attachments a on a.mon$attachment_id = t.mon$attachment_id "
             "where a.mon$system_flag = 0 and a.mon$attachment_id <> current_connection");
    q.open();
    EXPECT_EQ(q.field(0).asInt(), 0);
    q.close();
    EXPECT_FALSE(connections->priceListTransaction.active());
}

// [Pharmacy] Port of precos.ini gives the pharmacy connection its port. Set
// to the private server's own, the session reaches the database by the
// server's plain address and the file's own path (no name mapped on the
// server for it) and loads the branch; set to a port no server listens on,
// the failure says that port and names the key beside Host and Database.
TEST(PharmacyPort, TheSessionConnectsOnThePortOfTheSetting)
{
    testsupport::TestInstallation installation;
    TestDatabase pharmacy{{"schemas/pharmacy-schema.sql"}, "pharmacy.fdb"};
    pharmacy.runScript("insert into filiais (fil_codigo, fil_situacao, fil_cnpj, fil_tipopreco, fil_uf) values (7, 1, "
                       "'12.345.678/0001-95', 175, 'RJ');");
    const testsupport::PrivateServer& server = testsupport::privateServer();
    testsupport::TempDir dir;
    const std::string ini = dir.file("database.ini");
    std::ofstream(ini) << "[Banco]\nHost=" << server.host << "\nDatabase=" << pharmacy.path() << "\n";
    installation.setKey("Pharmacy", "SettingsFile", ini);
    struct Case {
        const char* name;
        int port;
        bool reached;
    };
    const Case cases[] = {{"the private server's port", server.port, true}, {"no server there", 3999, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installation.setKey("Pharmacy", "Port", std::to_string(c.port));
        FakeView view;
        Session session(settings::AppSettings::load());
        session.openPriceServer();
        const std::string location = server.host + "/" + std::to_string(c.port) + ":" + pharmacy.path();
        try {
            session.loadAtShow(view);
            EXPECT_TRUE(c.reached) << "connected on a port where no server listens";
            EXPECT_EQ(session.context().branchCode, 7);
            EXPECT_EQ(view.button, "ATUALIZAR PREÇOS  - 17.5% ICMS");
        } catch (const firebird::Error& e) {
            EXPECT_FALSE(c.reached) << e.what();
            const std::string text = e.what();
            const std::string start = "Não foi possível conectar ao banco de dados da farmácia (servidor " +
                                      server.host + ", porta " + std::to_string(c.port) + ", arquivo " +
                                      pharmacy.path() + ").\nO servidor " + server.host + " não atendeu na porta " +
                                      std::to_string(c.port) + ": ";
            EXPECT_EQ(text.rfind(start, 0), 0u) << text;
            const std::string keys = "confira o endereço e a porta: chave [Banco] Host de " + ini +
                                     " e chave [Pharmacy] Port de " + installation.configPath() +
                                     ".\nMensagem do Firebird: ";
            EXPECT_NE(text.find(keys), std::string::npos) << text;
        }
        EXPECT_EQ(session.connections().pharmacy.settings().location, location);
        EXPECT_EQ(session.connections().pharmacy.connected(), c.reached);
    }
}
