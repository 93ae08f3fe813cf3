// The window's pharmacy connection lost after start-up (its link cut, as a
// restarted server or a dropped network does): found at the next press or
// grid use, made again once with the same settings, the class list read
// anew and the run going on; when it cannot be made again, the failure names
// the pharmacy database and its cause, and the log says so. The link runs
// through a relay of the test's own in front of the private server.
#include "session/PharmacyLink.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "session/Session.h"
#include "data/Connections.h"
#include "firebird/Error.h"
#include "productclasses/ClassList.h"
#include "report/RunReporter.h"
#include "settings/AppSettings.h"
#include "support/ProgramUnderTest.h"
#include "support/ListedTwice.h"
#include "support/PrivateServer.h"
#include "support/StallingRelay.h"
#include "support/TestInstallation.h"
#include "update/ShowTimeLoader.h"
#include "update/UpdateRun.h"

namespace {

using testsupport::StallingRelay;
using testsupport::TestInstallation;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class OpensTheList : public update::ShowTimeListener {
public:
    explicit OpensTheList(Session& session) : session_(session) {}
    void openClassList() override { session_.classList().open(); }
    void editionLoaded(const std::string&, const QDate&) override {}
    void rateLoaded(std::string_view) override {}

private:
    Session& session_;
};

// An installation whose pharmacy database is reached through `relay`, and
// the window's session on it, loaded as when the window is shown.
struct Window {
    explicit Window(TestInstallation& installation, const StallingRelay& relay)
    {
        installation.pharmacy.pharmacyHost();  // the server knows the name "3050:<path>"
        const std::string ini = dir.file("database.ini");
        std::ofstream(ini) << "[Banco]\nHost=inet://127.0.0.1:" << relay.port()
                           << "\nDatabase=" << installation.pharmacy.path() << "\n";
        installation.setKey("Pharmacy", "SettingsFile", ini);
        session = std::make_unique<Session>(settings::AppSettings::load());
        session->openPriceServer();
        OpensTheList listener(*session);
        session->loadAtShow(listener);
    }
    std::string log() const { return testsupport::fileBytes(session->reporter().logPath().toStdString()); }

    testsupport::TempDir dir;
    std::unique_ptr<Session> session;
};

TEST(PharmacyLink, ALostConnectionIsMadeAgainAndTheRunGoesOn)
{
    TestInstallation installation(testsupport::listedTwice::kPharmacy, testsupport::listedTwice::kPriceList);
    StallingRelay relay(testsupport::privateServer().port);
    Window window(installation, relay);
    const int classes = window.session->classList().rowCount();
    ASSERT_GT(classes, 0);

    // Standing: nothing to do, the grid keeps its rows.
    EXPECT_FALSE(PharmacyLink::restoreIfLost(*window.session));

    relay.cut();
    EXPECT_TRUE(PharmacyLink::restoreIfLost(*window.session));
    EXPECT_EQ(window.session->classList().rowCount(), classes);
    EXPECT_TRUE(contains(window.log(), "conexão com o banco de dados da farmácia refeita"));

    window.session->run().start();
    EXPECT_EQ(window.session->run().state(), update::UpdateRun::State::Finished);
    // As on a link never cut: 7 rows of the list written, 5 products.
    EXPECT_EQ(window.session->run().productsWritten(), 7);
}

TEST(PharmacyLink, AConnectionThatCannotBeMadeAgainIsNamedWithItsCause)
{
    TestInstallation installation(testsupport::listedTwice::kPharmacy, testsupport::listedTwice::kPriceList);
    auto relay = std::make_unique<StallingRelay>(testsupport::privateServer().port);
    Window window(installation, *relay);

    relay.reset();  // the link is cut and stays down: nothing listens any more
    try {
        PharmacyLink::restoreIfLost(*window.session);
        ADD_FAILURE() << "no failure";
    } catch (const firebird::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Não foi possível conectar ao banco de dados da farmácia (servidor ", 0), 0u)
            << e.what();
    }
    EXPECT_TRUE(contains(window.log(), "| sem conexão: Não foi possível conectar ao banco de dados da farmácia (servidor "))
        << window.log();

    // The next press: not connected, and why.
    try {
        window.session->run().start();
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_TRUE(contains(e.what(), "O banco de dados da farmácia não está conectado. Não foi possível conectar"))
            << e.what();
    }
}

}  // namespace
