// A server that stops answering without closing the link (a Wi-Fi that
// drops, a frozen server), played by a relay that stalls in front of the
// private server: every call that waits for it is given up once its
// connection's timeout has passed (the connect timeout for an attach, the
// answer timeout for any other call), instead of waiting for ever, and the
// update run fails as it does when the link is cut, saying why.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "data/Connections.h"
#include "firebird/Connection.h"
#include "firebird/Error.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"
#include "support/CommittedRows.h"
#include "support/PrivateServer.h"
#include "support/StallingRelay.h"
#include "support/TestServer.h"
#include "update/Context.h"
#include "update/UpdateRun.h"

using testsupport::StallingRelay;
using testsupport::TestDatabase;

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kTimeout{1500};

// A connection as the price server's are made (it re-attaches by itself
// after a lost link), reaching `database` through `relay`.
firebird::ConnectionSettings throughRelay(const TestDatabase& database, const StallingRelay& relay)
{
    firebird::ConnectionSettings s = database.settings();
    s.location = testsupport::privateServer().host + "/" + std::to_string(relay.port()) + ":" + database.path();
    s.autoReconnect = true;
    s.reconnectPauseMs = 100;
    s.connectTimeout = kTimeout;
    s.answerTimeout = kTimeout;
    s.description = "banco de teste";
    return s;
}

// More rows than the client fetches at once (1,000), so that reading them
// all needs the server again.
const char* kManyRows = "select a.rdb$type as n from rdb$types a cross join rdb$types b";

struct StalledCall {
    const char* name;
    // Runs up to the call that meets the stalled link; `stall` stalls it.
    std::function<void(firebird::Connection&, const std::function<void()>& stall)> reach;
    const char* message;
};

const StalledCall kStalledCalls[] = {
    {"attach",
     [](firebird::Connection& c, const auto& stall) {
         stall();
         c.open();
     },
     "Sem resposta do banco de teste em 1,5 segundos: a conexão não foi feita."},
    {"open a query",
     [](firebird::Connection& c, const auto& stall) {
         c.open();
         firebird::Transaction t(c, firebird::Isolation::ReadCommitted);
         firebird::Statement q(t, "query", "select 1 as n from rdb$database");
         q.prepare();
         stall();
         q.open();
     },
     "Sem resposta do banco de teste em 1,5 segundos: a conexão foi encerrada."},
    {"execute",
     [](firebird::Connection& c, const auto& stall) {
         c.open();
         firebird::Transaction t(c, firebird::Isolation::ReadCommitted);
         firebird::Statement block(t, "block", "execute block as begin end");
         block.prepare();
         stall();
         block.execute();
     },
     "Sem resposta do banco de teste em 1,5 segundos: a conexão foi encerrada."},
    {"commit",
     [](firebird::Connection& c, const auto& stall) {
         c.open();
         firebird::Transaction t(c, firebird::Isolation::ReadCommitted);
         t.start();
         stall();
         t.commit();
     },
     "Sem resposta do banco de teste em 1,5 segundos: a conexão foi encerrada."},
    {"fetch beyond the rows the client holds",
     [](firebird::Connection& c, const auto& stall) {
         c.open();
         firebird::Transaction t(c, firebird::Isolation::ReadCommitted);
         firebird::Statement q(t, "query", kManyRows);
         q.open();
         stall();
         while (!q.eof())
             q.next();
     },
     "Sem resposta do banco de teste em 1,5 segundos: a conexão foi encerrada."},
};

}  // namespace

TEST(StalledLink, CallWithoutAnAnswerIsGivenUpAndNotTriedAgain)
{
    TestDatabase database;
    for (const StalledCall& call : kStalledCalls) {
        SCOPED_TRACE(call.name);
        StallingRelay relay(testsupport::privateServer().port);
        firebird::Connection connection("test", throughRelay(database, relay));
        try {
            call.reach(connection, [&] { relay.stall(); });
            ADD_FAILURE() << "the call returned as if answered";
        } catch (const firebird::Error& e) {
            EXPECT_TRUE(e.noAnswer());
            EXPECT_TRUE(e.connectionLost());
            EXPECT_EQ(std::string(e.what()), call.message);
        }
    }
}

namespace {

constexpr int kRows = 3000;

// `kRows` products of a class flagged for price supply, each listed once.
std::string pharmacyData()
{
    return R"(
insert into filiais (fil_codigo, fil_situacao, fil_cnpj, fil_tipopreco, fil_uf) values (1, 1, '12.345.678/0001-95', 175, 'RJ');
insert into classes (cla_codigo, cla_descricao, cla_abastecerpreco) values ('GEN', 'GENÉRICOS', 1);
set term ^ ;
execute block as
declare i integer = 1;
begin
  while (i <= )" + std::to_string(kRows) + R"() do begin
    insert into produtos (pro_codigo, cla_codigo) values (:i, 'GEN');
    insert into codbarras (bar_codigo, pro_codigo) values (lpad(cast(:i as varchar(13)), 13, '0'), :i);
    insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao) values (1, :i, 1);
    i = i + 1;
  end
end^
set term ; ^
)";
}

std::string priceListData()
{
    return R"(
set term ^ ;
execute block as
declare i integer = 1;
begin
  while (i <= )" + std::to_string(kRows) + R"() do begin
    insert into precos_palvor (edicao, data_vig, codbar, qtd_frac, custo175, venda175)
      values (123, '2024-01-15', lpad(cast(:i as varchar(13)), 13, '0'), 1, 6, 7);
    i = i + 1;
  end
end^
set term ; ^
)";
}

}  // namespace

// The price server stops answering after the first row: the walk goes on
// with the rows the client holds, then waits for the next ones until the
// answer timeout, and the run fails with the usual failure, its cause the missing
// answer. What was written stays; no download is recorded.
TEST(StalledLink, RunFailsWhenThePriceServerStopsAnswering)
{
    TestDatabase pharmacy{{"schemas/pharmacy-schema.sql"}};
    TestDatabase priceList{{"schemas/pricelist-schema.sql"}};
    TestDatabase downloadLog{{"schemas/downloads-schema.sql"}};
    pharmacy.runScript(pharmacyData());
    priceList.runScript(priceListData());
    StallingRelay relay(testsupport::privateServer().port);

    settings::AppSettings settings = testsupport::localSettings(priceList.path(), downloadLog.path());
    settings.port = relay.port();
    settings.digest = "0123456789ABCDEF0123456789ABCDEF";
    data::Connections connections(settings);
    connections.setAnswerTimeout(kTimeout);
    connections.openPriceServer();
    connections.connectPharmacy(pharmacy.location());
    update::Context context;
    context.priceType = 175;
    context.branchState = "RJ";
    context.branchCode = 1;
    context.branchCnpj = "12.345.678/0001-95";
    update::UpdateRun run(connections, context);
    run.setClock([] { return QDateTime(QDate(2024, 1, 15), QTime(10, 32, 15)); });
    QObject::connect(&run, &update::UpdateRun::rowDone, [&](int row) {
        if (row == 1)
            relay.stall();
    });
    QString failure;
    QObject::connect(&run, &update::UpdateRun::failed, [&](const QString& details) { failure = details; });

    run.start();

    EXPECT_EQ(run.state(), update::UpdateRun::State::Failed);
    EXPECT_EQ(failure.toStdString(),
              "Sem resposta do banco da lista de preços no servidor de preços em 1,5 segundos: a conexão foi encerrada.");
    const int written =
        testsupport::committedCount(pharmacy, "select count(*) from produtos where pro_abastecidopor = 'PALVOR'");
    EXPECT_EQ(written, run.productsWritten());
    EXPECT_GE(written, 1);
    EXPECT_LT(written, kRows);
    EXPECT_EQ(testsupport::committedCount(downloadLog, "select count(*) from downloads"), 0);
}
