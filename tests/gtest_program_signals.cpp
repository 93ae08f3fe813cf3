// The real program ended by SIGTERM, SIGINT and SIGHUP, idle, during a run
// and after one, against real databases on the private server. Each must end
// it as a close of its window does: exit code 0, every attachment detached,
// and a run in progress stopped after its product in flight with its closing
// statements run and no download recorded.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "firebird/Connection.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"
#include "support/LongList.h"
#include "support/PrivateServer.h"
#include "support/ProgramUnderTest.h"
#include "support/StallingRelay.h"
#include "support/TestInstallation.h"

namespace {

namespace longList = testsupport::longList;
using namespace std::chrono_literals;
using testsupport::Display;
using testsupport::ProgramUnderTest;
using testsupport::TestDatabase;
using testsupport::TestInstallation;

const char* kPharmacy = R"(
insert into filiais (fil_codigo, fil_situacao, fil_cnpj, fil_tipopreco, fil_uf) values (1, 1, '12.345.678/0001-95', 175, 'RJ');
insert into classes (cla_codigo, cla_descricao, cla_abastecerpreco) values ('GEN', 'GENÉRICOS', 1);
insert into produtos (pro_codigo, cla_codigo) values (1, 'GEN');
insert into produtos (pro_codigo, cla_codigo) values (2, 'GEN');
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000011', 1);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000028', 2);
insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao) values (1, 1, 1);
insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao) values (1, 2, 1);
)";

const char* kPriceList = R"(
insert into precos_palvor (edicao, data_vig, codbar, qtd_frac, custo175, venda175) values (123, '2024-01-15', '7891000000011', 1, 6, 7);
insert into precos_palvor (edicao, data_vig, codbar, qtd_frac, custo175, venda175) values (123, '2024-01-15', '7891000000028', 1, 6, 7);
)";

struct Signal {
    int number;
    const char* name;
};
const Signal kSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

// One integer read from a database in a transaction of its own (the
// monitoring tables are a snapshot per transaction).
int readInt(const TestDatabase& database, const std::string& sql)
{
    firebird::Connection connection("check", database.settings());
    connection.open();
    firebird::Transaction transaction(connection, firebird::Isolation::ReadCommitted);
    firebird::Statement query(transaction);
    query.setSql(sql);
    query.open();
    const int value = query.field(0).asInt();
    query.close();
    transaction.commit();
    return value;
}

// The hooks' switch that presses the update button as soon as the window is
// shown, after `switches`, more of them ("PRECOS_TEST_CLOSE=1").
std::vector<std::string> pressingUpdate(std::vector<std::string> switches = {})
{
    switches.push_back("PRECOS_TEST_UPDATE=1");
    return switches;
}

// The attachments the program holds on one of its three databases.
int attachmentsOn(const ProgramUnderTest& program, const TestDatabase& database)
{
    return readInt(database, "select count(*) from mon$attachments where mon$remote_pid = " +
                                 std::to_string(program.pid()));
}

int attachments(const ProgramUnderTest& program, const TestInstallation& installation)
{
    return attachmentsOn(program, installation.pharmacy) + attachmentsOn(program, installation.priceList) +
        attachmentsOn(program, installation.downloads);
}

// The threads of the process that do not block all three signals: any such
// thread could be picked to run a handler for them.
std::vector<std::string> threadsTakingSignals(const ProgramUnderTest& program)
{
    std::vector<std::string> found;
    const std::string tasks = "/proc/" + std::to_string(program.pid()) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return {"no " + tasks};
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigBlk:", 0) != 0)
                continue;
            const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
            for (const Signal& s : kSignals)
                if (!(blocked & (1ULL << (s.number - 1))))
                    found.push_back(std::string(entry->d_name) + " takes " + s.name);
        }
    }
    closedir(dir);
    return found;
}

// Exit code 0 and not a single attachment left on the server.
void expectEndedInOrder(ProgramUnderTest& program, const TestInstallation& installation)
{
    EXPECT_EQ(program.waitForEnd(), "exit code 0") << program.err();
    EXPECT_EQ(attachments(program, installation), 0);
}

bool isPriceServerAndPharmacyAttached(const ProgramUnderTest& program, const TestInstallation& installation)
{
    return attachmentsOn(program, installation.pharmacy) == 1 && attachmentsOn(program, installation.priceList) == 1 &&
        attachmentsOn(program, installation.downloads) == 1;
}

}  // namespace

TEST(ProgramSignals, IdleProgramEndsWithCodeZeroAndDetaches)
{
    for (const Signal& s : kSignals) {
        SCOPED_TRACE(s.name);
        TestInstallation installation(kPharmacy, kPriceList);
        ProgramUnderTest program(installation, {}, Display::Offscreen);
        ASSERT_TRUE(program.started());
        // The pharmacy is attached by the show-time loading, after the
        // price server: by then the client has installed its own handlers.
        ASSERT_TRUE(program.waitFor([&] { return isPriceServerAndPharmacyAttached(program, installation); }))
            << program.waitForEnd();
        EXPECT_EQ(threadsTakingSignals(program), std::vector<std::string>{});

        program.send(s.number);
        expectEndedInOrder(program, installation);
        EXPECT_EQ(program.boxes(), "");
        EXPECT_EQ(readInt(installation.downloads, "select count(*) from downloads"), 0);
    }
}

TEST(ProgramSignals, RunStopsAfterTheProductInFlightRunsTheClosingStatementsAndRecordsNoDownload)
{
    for (const Signal& s : kSignals) {
        SCOPED_TRACE(s.name);
        TestInstallation installation(longList::pharmacy(), longList::priceList());
        ProgramUnderTest program(installation, {}, Display::Offscreen, pressingUpdate());
        ASSERT_TRUE(program.started());
        const auto written = [&] {
            return readInt(installation.pharmacy, "select count(*) from produtos where pro_abastecidopor = 'PALVOR'");
        };
        ASSERT_TRUE(program.waitFor([&] { return written() > 0; })) << program.waitForEnd();
        EXPECT_EQ(threadsTakingSignals(program), std::vector<std::string>{});

        program.send(s.number);
        expectEndedInOrder(program, installation);
        // No question and no other box: a signal asks nothing.
        EXPECT_EQ(program.boxes(), "");

        // Whole products only, fewer than the list holds, every one with its
        // margin recomputed by the closing statements (16.66, not the 16.67
        // written) and its promotion discount computed; every other
        // promotion recomputed to none; no download.
        const int products = written();
        EXPECT_GE(products, 1);
        EXPECT_LT(products, longList::kProducts);
        EXPECT_EQ(readInt(installation.pharmacy, "select count(*) from produtos_precos where md5 is not null"), products);
        EXPECT_EQ(readInt(installation.pharmacy,
                          "select count(*) from produtos_precos where md5 is not null and pro_margem = 16.66"),
                  products);
        EXPECT_EQ(readInt(installation.pharmacy, "select count(*) from prod_promocoes where prm_descontopromo = 50"),
                  products);
        EXPECT_EQ(readInt(installation.pharmacy, "select count(*) from prod_promocoes where prm_descontopromo is null"),
                  longList::kProducts - products);
        EXPECT_EQ(readInt(installation.downloads, "select count(*) from downloads"), 0);
    }
}

// A run killed in the middle of the walk (a crash, a power cut of the
// program's machine) loses only what it had not committed: every product
// the pharmacy's database holds has its price row and its supplier mark
// together, no download is recorded, and the next run completes the list.
TEST(ProgramSignals, AKilledRunLeavesWholeProductsAndTheNextRunCompletesTheList)
{
    TestInstallation installation(testsupport::longList::pharmacy(), testsupport::longList::priceList());
    const auto marked = [&] {
        return readInt(installation.pharmacy, "select count(*) from produtos where pro_abastecidopor = 'PALVOR'");
    };
    const auto priced = [&] {
        return readInt(installation.pharmacy, "select count(*) from produtos_precos where md5 is not null");
    };
    {
        ProgramUnderTest program(installation, {}, Display::Offscreen, pressingUpdate());
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.waitFor([&] { return marked() > 0; })) << program.waitForEnd();
        program.send(SIGKILL);
        EXPECT_EQ(program.waitForEnd(), "killed by " + std::string(strsignal(SIGKILL)));
    }
    const int products = marked();
    EXPECT_GE(products, 1);
    EXPECT_LT(products, longList::kProducts);
    EXPECT_EQ(priced(), products);
    EXPECT_EQ(readInt(installation.pharmacy,
                      "select count(*) from produtos p join produtos_precos pp on pp.pro_codigo = p.pro_codigo "
                      "where p.pro_abastecidopor = 'PALVOR' and pp.md5 is not null"),
              products);
    EXPECT_EQ(readInt(installation.downloads, "select count(*) from downloads"), 0);

    const std::string success = "\tProdutos Atualizados com sucesso!\n";
    ProgramUnderTest again(installation, {}, Display::Offscreen, pressingUpdate());
    ASSERT_TRUE(again.started());
    ASSERT_TRUE(again.waitFor([&] { return again.boxes().find(success) != std::string::npos; }))
        << again.waitForEnd() << "\n" << again.boxes() << "\n"
        << testsupport::fileBytes(installation.dataHome() + "/precos/relatorios/atualizacoes.log");
    EXPECT_EQ(marked(), longList::kProducts);
    EXPECT_EQ(priced(), longList::kProducts);
    EXPECT_EQ(readInt(installation.downloads, "select count(*) from downloads"), 1);
    again.send(SIGTERM);
    expectEndedInOrder(again, installation);
}

TEST(ProgramSignals, ProgramAfterARunEndsWithCodeZeroAndDetaches)
{
    const std::string success = "\tProdutos Atualizados com sucesso!\n";
    for (const Signal& s : kSignals) {
        SCOPED_TRACE(s.name);
        TestInstallation installation(kPharmacy, kPriceList);
        ProgramUnderTest program(installation, {}, Display::Offscreen, pressingUpdate());
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.waitFor([&] { return program.boxes().find(success) != std::string::npos; }))
            << program.waitForEnd() << "\n" << program.boxes();
        EXPECT_EQ(readInt(installation.downloads, "select count(*) from downloads"), 1);
        EXPECT_EQ(threadsTakingSignals(program), std::vector<std::string>{});

        program.send(s.number);
        expectEndedInOrder(program, installation);
        const std::string boxes = program.boxes();
        EXPECT_EQ(boxes.substr(boxes.find('\t')), success);
    }
}

// The user closed the window during the walk and the stop question is open
// (nobody answers it) when the signal comes: the question closes and the run
// stops as it would after a "Sim", not going on to the end as after a "Não".
TEST(ProgramSignals, SignalWhileTheStopQuestionIsOpenStopsTheRun)
{
    const std::string question = "A atualização dos preços ainda não terminou. Deseja interrompê-la?";
    for (const Signal& s : kSignals) {
        SCOPED_TRACE(s.name);
        TestInstallation installation(longList::pharmacy(), longList::priceList());
        ProgramUnderTest program(installation, {}, Display::Offscreen,
                                 pressingUpdate({"PRECOS_TEST_CLOSE=1", "PRECOS_TEST_QUESTIONS_OPEN=1"}));
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.waitFor([&] { return program.boxes().find(question) != std::string::npos; }))
            << program.waitForEnd() << "\n" << program.boxes();

        program.send(s.number);
        expectEndedInOrder(program, installation);
        // The question and nothing after it.
        const std::string boxes = program.boxes();
        EXPECT_EQ(boxes.find('\t'), boxes.rfind('\t')) << boxes;

        const int products =
            readInt(installation.pharmacy, "select count(*) from produtos where pro_abastecidopor = 'PALVOR'");
        EXPECT_GE(products, 1);
        EXPECT_LT(products, longList::kProducts);
        EXPECT_EQ(readInt(installation.pharmacy,
                          "select count(*) from produtos_precos where md5 is not null and pro_margem = 16.66"),
                  products);
        EXPECT_EQ(readInt(installation.downloads, "select count(*) from downloads"), 0);
    }
}

// The price server stops answering in the middle of the walk without closing
// the link. A signal still ends the program while the link stays stalled: the
// call waiting for the server is given up a few seconds later. The prices
// committed before stay; no download is recorded.
TEST(ProgramSignals, SignalEndsTheProgramWhileThePriceServerDoesNotAnswer)
{
    // Far less than the minute a call may wait without an answer, far more
    // than the few seconds a signal gives it.
    constexpr auto kWhileStalled = std::chrono::seconds(30);
    for (const Signal& s : kSignals) {
        SCOPED_TRACE(s.name);
        TestInstallation installation(longList::pharmacy(), longList::priceList());
        testsupport::StallingRelay relay(testsupport::privateServer().port);
        installation.setKey("PriceServer", "Host", "127.0.0.1");
        installation.setKey("PriceServer", "Port", std::to_string(relay.port()));
        ProgramUnderTest program(installation, {}, Display::Offscreen, pressingUpdate());
        ASSERT_TRUE(program.started());
        const auto written = [&] {
            return readInt(installation.pharmacy, "select count(*) from produtos where pro_abastecidopor = 'PALVOR'");
        };
        ASSERT_TRUE(program.waitFor([&] { return written() > 0; })) << program.waitForEnd();
        relay.stall();
        // The walk uses up the rows it holds, asks for more and waits.
        ASSERT_TRUE(program.waitFor([&] { return relay.clientWaiting(); })) << program.waitForEnd();
        int before = written();
        ASSERT_TRUE(program.waitFor([&] {
            std::this_thread::sleep_for(500ms);
            return std::exchange(before, written()) == before;
        })) << program.waitForEnd();

        program.send(s.number);
        EXPECT_EQ(program.waitForEnd(kWhileStalled), "exit code 0");
        // The product in flight may still be written from the rows the client holds.
        EXPECT_GE(written(), before);
        EXPECT_LT(written(), longList::kProducts);
        EXPECT_EQ(readInt(installation.downloads, "select count(*) from downloads"), 0);
    }
}
