// The real program ended by SIGTERM, SIGINT and SIGHUP, idle, during a run
// and after one, against real databases on the private server. Each must end
// it as a close of its window does: exit code 0, every attachment detached,
// and a run in progress stopped after its product in flight with its closing
// statements run and no download recorded.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "firebird/Connection.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"
#include "support/PrivateServer.h"
#include "support/StallingRelay.h"
#include "support/TestInstallation.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using testsupport::TestDatabase;
using testsupport::TestInstallation;

// Only against a program that hangs: no assertion here depends on speed.
constexpr auto kPatience = 180s;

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

// A list long enough that a signal sent once the first product is written
// arrives long before the last: every product is found and written. Cost
// 6.00 and sale 7.00 are written with the margin 16.67, which the closing
// statement recomputes as 16.66; each product's promotion at 3.50 gets the
// discount 50.00 from the closing statements once its price is written, and
// no discount while it has no unit sale price.
constexpr int kLongList = 20000;

std::string longPharmacy()
{
    return std::string(R"(
insert into filiais (fil_codigo, fil_situacao, fil_cnpj, fil_tipopreco, fil_uf) values (1, 1, '12.345.678/0001-95', 175, 'RJ');
insert into classes (cla_codigo, cla_descricao, cla_abastecerpreco) values ('GEN', 'GENÉRICOS', 1);
set term ^ ;
execute block as
declare i integer = 1;
begin
  while (i <= )") + std::to_string(kLongList) + R"() do begin
    insert into produtos (pro_codigo, cla_codigo) values (:i, 'GEN');
    insert into codbarras (bar_codigo, pro_codigo) values (lpad(cast(:i as varchar(13)), 13, '0'), :i);
    insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao) values (1, :i, 1);
    insert into prod_promocoes (pro_codigo, prm_valpromocao, prm_descontopromo) values (:i, 3.50, 99);
    i = i + 1;
  end
end^
set term ; ^
)";
}

std::string longPriceList()
{
    return std::string(R"(
set term ^ ;
execute block as
declare i integer = 1;
begin
  while (i <= )") + std::to_string(kLongList) + R"() do begin
    insert into precos_palvor (edicao, data_vig, codbar, qtd_frac, custo175, venda175)
      values (123, '2024-01-15', lpad(cast(:i as varchar(13)), 13, '0'), 1, 6, 7);
    i = i + 1;
  end
end^
set term ; ^
)";
}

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

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The real program on a test installation, headless, built with the tests'
// hooks (program/TestHooks.cpp): its boxes are written to a file, and with
// `pressUpdate` its update button is pressed as soon as the window is shown.
// `extraEnv` adds switches of those hooks ("PRECOS_TEST_CLOSE=1").
class Program {
public:
    Program(const TestInstallation& installation, bool pressUpdate, const std::vector<std::string>& extraEnv = {})
        : installation_(installation), boxes_(dir_.file("boxes.txt"))
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("PRECOS_TEST_", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
                env.push_back(entry);
        }
        env.push_back("PRECOS_CONFIG=" + installation.configPath());
        env.push_back("PRECOS_TEST_BOXES=" + boxes_);
        env.push_back("QT_QPA_PLATFORM=offscreen");
        if (pressUpdate)
            env.push_back("PRECOS_TEST_UPDATE=1");
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string binary = PRECOS_PROGRAM_UNDER_TEST;
        char* argv[] = {binary.data(), nullptr};
        if (posix_spawn(&pid_, binary.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
    }

    ~Program()
    {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }
    std::string boxes() const { return readFile(boxes_); }

    // True once `condition` holds; false when the program ended first or
    // kept it waiting beyond all patience.
    bool waitFor(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition())
                return true;
            if (ended())
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // The wait status once the program has ended; nothing when it kept running.
    std::optional<int> waitForEnd(std::chrono::seconds patience = kPatience)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        return status_;
    }

    // The attachments this process holds on one of its three databases.
    int attachmentsOn(const TestDatabase& database) const
    {
        return readInt(database, "select count(*) from mon$attachments where mon$remote_pid = " + std::to_string(pid_));
    }
    int attachments() const
    {
        return attachmentsOn(installation_.pharmacy) + attachmentsOn(installation_.priceList) +
            attachmentsOn(installation_.downloads);
    }

    // The threads of the process that do not block all three signals: any
    // such thread could be picked to run a handler for them.
    std::vector<std::string> threadsTakingSignals() const
    {
        std::vector<std::string> found;
        const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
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

    void send(int signalNumber) const { kill(pid_, signalNumber); }

private:
    bool ended()
    {
        if (status_)
            return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = status;
        return status_.has_value();
    }

    const TestInstallation& installation_;
    testsupport::TempDir dir_;
    std::string boxes_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

std::string describe(const std::optional<int>& status)
{
    if (!status)
        return "still running";
    if (WIFEXITED(*status))
        return "exit code " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status))
        return std::string("killed by ") + strsignal(WTERMSIG(*status));
    return "wait status " + std::to_string(*status);
}

// Exit code 0 and not a single attachment left on the server.
void expectEndedInOrder(Program& program)
{
    const std::optional<int> status = program.waitForEnd();
    EXPECT_EQ(describe(status), "exit code 0");
    EXPECT_EQ(program.attachments(), 0);
}

bool isPriceServerAndPharmacyAttached(const Program& program, const TestInstallation& installation)
{
    return program.attachmentsOn(installation.pharmacy) == 1 && program.attachmentsOn(installation.priceList) == 1 &&
        program.attachmentsOn(installation.downloads) == 1;
}

}  // namespace

TEST(ProgramSignals, IdleProgramEndsWithCodeZeroAndDetaches)
{
    for (const Signal& s : kSignals) {
        SCOPED_TRACE(s.name);
        TestInstallation installation(kPharmacy, kPriceList);
        Program program(installation, false);
        ASSERT_TRUE(program.started());
        // The pharmacy is attached by the show-time loading, after the
        // price server: by then the client has installed its own handlers.
        ASSERT_TRUE(program.waitFor([&] { return isPriceServerAndPharmacyAttached(program, installation); }))
            << describe(program.waitForEnd());
        EXPECT_EQ(program.threadsTakingSignals(), std::vector<std::string>{});

        program.send(s.number);
        expectEndedInOrder(program);
        EXPECT_EQ(program.boxes(), "");
        EXPECT_EQ(readInt(installation.downloads, "select count(*) from downloads"), 0);
    }
}

TEST(ProgramSignals, RunStopsAfterTheProductInFlightRunsTheClosingStatementsAndRecordsNoDownload)
{
    for (const Signal& s : kSignals) {
        SCOPED_TRACE(s.name);
        TestInstallation installation(longPharmacy(), longPriceList());
        Program program(installation, true);
        ASSERT_TRUE(program.started());
        const auto written = [&] {
            return readInt(installation.pharmacy, "select count(*) from produtos where pro_abastecidopor = 'PALVOR'");
        };
        ASSERT_TRUE(program.waitFor([&] { return written() > 0; })) << describe(program.waitForEnd());
        EXPECT_EQ(program.threadsTakingSignals(), std::vector<std::string>{});

        program.send(s.number);
        expectEndedInOrder(program);
        // No question and no other box: a signal asks nothing.
        EXPECT_EQ(program.boxes(), "");

        // Whole products only, fewer than the list holds, every one with its
        // margin recomputed by the closing statements (16.66, not the 16.67
        // written) and its promotion discount computed; every other
        // promotion recomputed to none; no download.
        const int products = written();
        EXPECT_GE(products, 1);
        EXPECT_LT(products, kLongList);
        EXPECT_EQ(readInt(installation.pharmacy, "select count(*) from produtos_precos where md5 is not null"), products);
        EXPECT_EQ(readInt(installation.pharmacy,
                          "select count(*) from produtos_precos where md5 is not null and pro_margem = 16.66"),
                  products);
        EXPECT_EQ(readInt(installation.pharmacy, "select count(*) from prod_promocoes where prm_descontopromo = 50"),
                  products);
        EXPECT_EQ(readInt(installation.pharmacy, "select count(*) from prod_promocoes where prm_descontopromo is null"),
                  kLongList - products);
        EXPECT_EQ(readInt(installation.downloads, "select count(*) from downloads"), 0);
    }
}

// A run killed in the middle of the walk (a crash, a power cut of the
// program's machine) loses only what it had not committed: every product
// the pharmacy's database holds has its price row and its supplier mark
// together, no download is recorded, and the next run completes the list.
TEST(ProgramSignals, AKilledRunLeavesWholeProductsAndTheNextRunCompletesTheList)
{
    TestInstallation installation(longPharmacy(), longPriceList());
    const auto marked = [&] {
        return readInt(installation.pharmacy, "select count(*) from produtos where pro_abastecidopor = 'PALVOR'");
    };
    const auto priced = [&] {
        return readInt(installation.pharmacy, "select count(*) from produtos_precos where md5 is not null");
    };
    {
        Program program(installation, true);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.waitFor([&] { return marked() > 0; })) << describe(program.waitForEnd());
        program.send(SIGKILL);
        EXPECT_EQ(describe(program.waitForEnd()), "killed by " + std::string(strsignal(SIGKILL)));
    }
    const int products = marked();
    EXPECT_GE(products, 1);
    EXPECT_LT(products, kLongList);
    EXPECT_EQ(priced(), products);
    EXPECT_EQ(readInt(installation.pharmacy,
                      "select count(*) from produtos p join produtos_precos pp on pp.pro_codigo = p.pro_codigo "
                      "where p.pro_abastecidopor = 'PALVOR' and pp.md5 is not null"),
              products);
    EXPECT_EQ(readInt(installation.downloads, "select count(*) from downloads"), 0);

    const std::string success = "\tProdutos Atualizados com sucesso!\n";
    Program again(installation, true);
    ASSERT_TRUE(again.started());
    ASSERT_TRUE(again.waitFor([&] { return again.boxes().find(success) != std::string::npos; }))
        << describe(again.waitForEnd()) << "\n" << again.boxes();
    EXPECT_EQ(marked(), kLongList);
    EXPECT_EQ(priced(), kLongList);
    EXPECT_EQ(readInt(installation.downloads, "select count(*) from downloads"), 1);
    again.send(SIGTERM);
    expectEndedInOrder(again);
}

TEST(ProgramSignals, ProgramAfterARunEndsWithCodeZeroAndDetaches)
{
    const std::string success = "\tProdutos Atualizados com sucesso!\n";
    for (const Signal& s : kSignals) {
        SCOPED_TRACE(s.name);
        TestInstallation installation(kPharmacy, kPriceList);
        Program program(installation, true);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.waitFor([&] { return program.boxes().find(success) != std::string::npos; }))
            << describe(program.waitForEnd()) << "\n" << program.boxes();
        EXPECT_EQ(readInt(installation.downloads, "select count(*) from downloads"), 1);
        EXPECT_EQ(program.threadsTakingSignals(), std::vector<std::string>{});

        program.send(s.number);
        expectEndedInOrder(program);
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
        TestInstallation installation(longPharmacy(), longPriceList());
        Program program(installation, true, {"PRECOS_TEST_CLOSE=1", "PRECOS_TEST_QUESTIONS_OPEN=1"});
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.waitFor([&] { return program.boxes().find(question) != std::string::npos; }))
            << describe(program.waitForEnd()) << "\n" << program.boxes();

        program.send(s.number);
        expectEndedInOrder(program);
        // The question and nothing after it.
        const std::string boxes = program.boxes();
        EXPECT_EQ(boxes.find('\t'), boxes.rfind('\t')) << boxes;

        const int products =
            readInt(installation.pharmacy, "select count(*) from produtos where pro_abastecidopor = 'PALVOR'");
        EXPECT_GE(products, 1);
        EXPECT_LT(products, kLongList);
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
        TestInstallation installation(longPharmacy(), longPriceList());
        testsupport::StallingRelay relay(testsupport::privateServer().port);
        installation.setKey("PriceServer", "Host", "127.0.0.1");
        installation.setKey("PriceServer", "Port", std::to_string(relay.port()));
        Program program(installation, true);
        ASSERT_TRUE(program.started());
        const auto written = [&] {
            return readInt(installation.pharmacy, "select count(*) from produtos where pro_abastecidopor = 'PALVOR'");
        };
        ASSERT_TRUE(program.waitFor([&] { return written() > 0; })) << describe(program.waitForEnd());
        relay.stall();
        // The walk uses up the rows it holds, asks for more and waits.
        ASSERT_TRUE(program.waitFor([&] { return relay.clientWaiting(); })) << describe(program.waitForEnd());
        int before = written();
        ASSERT_TRUE(program.waitFor([&] {
            std::this_thread::sleep_for(500ms);
            return std::exchange(before, written()) == before;
        })) << describe(program.waitForEnd());

        program.send(s.number);
        EXPECT_EQ(describe(program.waitForEnd(kWhileStalled)), "exit code 0");
        // The product in flight may still be written from the rows the client holds.
        EXPECT_GE(written(), before);
        EXPECT_LT(written(), kLongList);
        EXPECT_EQ(readInt(installation.downloads, "select count(*) from downloads"), 0);
    }
}
