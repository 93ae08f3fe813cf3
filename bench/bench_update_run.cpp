// Times the real update run of the library over databases made by
// `scripts/make-databases --bench`, and in the same process the floor: a
// bare client that does only the round trips the run cannot avoid and
// fetches only the columns the run reads (bench/BareFloor.h). Both are
// measured in two modes side by side: with the price server on loopback and
// through a proxy that adds a round trip and limits the bandwidth, as a
// pharmacy's internet link would (bench/LinkModes.h). For reference it also
// times, over a sample, the statements built and prepared anew for every
// product with their values spliced in.
//
//   bench_update_run --dir DIR [--passes N] [--literal-sample N] [--password P]
//                    [--modes both|loopback|remote] [--rtt-ms MS] [--mbit MBIT]
//
// Prints for each mode the run's time, the floor's time, their ratio, the
// bytes fetched from the price server per row, and the process's peak memory.
#include <sys/resource.h>

#include <QCoreApplication>
#include <algorithm>
#include <vector>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "LinkModes.h"
#include "data/ActiveBranch.h"
#include "data/Connections.h"
#include "data/PriceList.h"
#include "data/ProductLookup.h"
#include "data/Sql.h"
#include "db/Statement.h"
#include "support/PrivateServer.h"
#include "update/Context.h"
#include "update/PriceArithmetic.h"
#include "update/PriceWriter.h"
#include "update/UpdateRun.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The price server at `priceServerPort` of the private server's host: its own
// port, or a proxy's in front of it.
settings::AppSettings benchSettings(const std::string& dir, const std::string& password, int priceServerPort)
{
    settings::AppSettings s;
    s.host = testsupport::privateServer().host;
    s.port = priceServerPort;
    s.priceListDatabase = dir + "/palvor.fdb";
    s.downloadLogDatabase = dir + "/precos.fdb";
    s.priceListUser = s.downloadLogUser = s.pharmacyUser = "SYSDBA";
    s.priceListPassword = s.downloadLogPassword = s.pharmacyPassword = password;
    s.digest = "0123456789ABCDEF0123456789ABCDEF";
    return s;
}

update::Context loadContext(data::Connections& dbs)
{
    data::ActiveBranchQuery q(dbs.pharmacyTransaction);
    const data::Branch b = q.read();
    update::Context c;
    c.branchCnpj = b.FIL_CNPJ;
    c.priceType = b.FIL_TIPOPRECO;
    c.branchState = b.FIL_UF;
    c.branchCode = b.FIL_CODIGO;
    return c;
}

// Every pass rewrites the same rows. Commit-retaining keeps the oldest
// snapshot where it was, so the versions a pass leaves behind would slow the
// next pass down: each pass starts after a hard commit and a read of the
// written tables, which lets the server collect them.
void settle(data::Connections& dbs)
{
    dbs.pharmacyTransaction.commit();
    db::Statement scan(dbs.pharmacyTransaction, "settle");
    for (const char* table : {"PRODUTOS_PRECOS", "PRODUTOS", "CODBARRAS"}) {
        scan.setSql(std::string("select count(*) from ") + table);
        scan.open();
        scan.close();
    }
    dbs.pharmacyTransaction.commit();
}

// The mean time of `write` over the first `sample` products the lookup finds,
// the lookup itself not counted.
double perProduct(data::Connections& dbs, int sample,
                  const std::function<void(const data::PriceListRow&, const data::LookupRow&)>& write)
{
    data::PriceList list(dbs.priceListTransaction);
    data::ProductLookup lookup(dbs.pharmacyTransaction);
    int done = 0;
    double seconds = 0;
    for (list.openWalk({}); !list.walkEof() && done < sample; list.nextRow()) {
        const auto found = lookup.find(list.row().CODBAR.substr(0, 13));
        if (!found)
            continue;
        const auto start = Clock::now();
        write(list.row(), *found);
        seconds += secondsSince(start);
        ++done;
    }
    list.closeWalk();
    return done ? seconds / done : 0;
}

// The statements of each product built as text with the values spliced in
// and prepared anew.
double literalPerProduct(data::Connections& dbs, const update::Context& ctx, int sample)
{
    db::Statement runner(dbs.pharmacyTransaction, "naive write");
    return perProduct(dbs, sample, [&](const data::PriceListRow& row, const data::LookupRow& found) {
        const std::string pro = std::to_string(found.PRO_CODIGO);
        runner.setSql(
            " UPDATE OR INSERT INTO PRODUTOS_PRECOS (FIL_CODIGO, PRO_CODIGO, PRO_CUSTO, PRO_CUSTOFRACAO, PRO_VENDA, "
            "PRO_VENDAFRACAO, PRO_FRACAO, PRO_PORCALTERACAO, \r\n PRO_IPI, PRO_MARGEM, ULTIMA_ALTERACAO, MD5, "
            "PRO_PRECO_FCIAPOP, PRO_CUSTO_ANTERIOR, PRO_VENDA_ANTERIOR, PRO_VALOR_OLD, PRO_VENDAATACADO, "
            "PRO_PRECOIFOOD,\r\nPRO_PRECOIFOODPROMOCAO ) VALUES (" + std::to_string(ctx.branchCode) + ", " + pro +
            ", 12.34, 12.34, 16.04, 16.04, " + std::to_string(row.QTD_FRAC) +
            ", 0, 0, 30, current_timestamp, '" + dbs.settings().digest + "', 0, 0, 0, 100, 0, NULL, NULL)\r\n");
        runner.execute();
        dbs.pharmacyTransaction.commitRetaining();
        runner.setSql("update PRODUTOS set PRO_ABASTECIDOPOR = 'PALVOR', pro_vigencia = '2026/01/01'   where pro_codigo = " +
                      pro + "\r\n");
        runner.execute();
        dbs.pharmacyTransaction.commitRetaining();
    });
}

// The same writes over the same products through statements prepared once.
double preparedPerProduct(data::Connections& dbs, const update::Context& ctx, int sample)
{
    update::PriceWriter writer(dbs.pharmacyTransaction, dbs.settings().digest);
    const update::PriceSet prices = *update::computePriceSet(12.34, 16.04, 1);
    const db::Timestamp now{db::Date{2026, 1, 1}, db::Time{12, 0, 0, 0}};
    return perProduct(dbs, sample, [&](const data::PriceListRow& row, const data::LookupRow& found) {
        writer.writeProduct(found.PRO_CODIGO, prices, row.QTD_FRAC, row.DATA_VIG, ctx.branchCode, now);
    });
}

long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::string dir;
    std::string password;
    int literalSample = 500;
    bench::ModeOptions modes;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--dir")
            dir = argv[i + 1];
        else if (arg == "--password")
            password = argv[i + 1];
        else if (arg == "--literal-sample")
            literalSample = std::atoi(argv[i + 1]);
        else if (arg == "--passes")
            modes.passes = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--modes") {
            const std::string which = argv[i + 1];
            modes.loopback = which != "remote";
            modes.remote = which != "loopback";
        } else if (arg == "--rtt-ms")
            modes.shape.roundTripMs = std::max(0.0, std::atof(argv[i + 1]));
        else if (arg == "--mbit")
            modes.shape.megabitsPerSecond = std::max(0.0, std::atof(argv[i + 1]));
    }
    if (dir.empty()) {
        std::fprintf(stderr, "usage: bench_update_run --dir DIR [--passes N] [--literal-sample N]\n"
                             "       [--modes both|loopback|remote] [--rtt-ms MS] [--mbit MBIT]\n"
                             "DIR holds the databases of `scripts/make-databases --dir DIR --bench`\n");
        return 2;
    }
    try {
        // The private server of the build tree, as the databases' maker uses.
        const testsupport::PrivateServer& server = testsupport::privateServer();
        if (password.empty())
            password = server.password;
        const std::string pharmacyLocation = server.address() + ":" + dir + "/pharmacy.fdb";
        data::Connections dbs(benchSettings(dir, password, server.port));
        dbs.openPriceServer();
        dbs.connectPharmacy(pharmacyLocation);
        update::Context ctx = loadContext(dbs);
        // The rate columns the run's walk reads for this branch.
        const std::vector<std::string> runRates = update::usableRateColumnNames(ctx.branchState, ctx.priceType);

        // The run against the price server at a given port: on loopback the
        // databases above, through the link's proxy a second set of
        // connections whose price-server side goes through it.
        std::map<int, std::unique_ptr<data::Connections>> throughPort;
        const auto databasesFor = [&](int port) -> data::Connections& {
            if (port == dbs.settings().port)
                return dbs;
            auto& slot = throughPort[port];
            if (!slot) {
                slot = std::make_unique<data::Connections>(benchSettings(dir, password, port));
                slot->openPriceServer();
                slot->connectPharmacy(pharmacyLocation);
            }
            return *slot;
        };
        bench::ProgramHooks program;
        program.prepareRun = [&](int port) {
            // The download log would stop a second run of the same client.
            data::Connections& d = databasesFor(port);
            db::Statement wipe(d.downloadLogTransaction, "wipe");
            wipe.setSql("delete from DOWNLOADS");
            wipe.execute();
            d.downloadLogTransaction.commit();
        };
        program.run = [&](int port) {
            // Nothing is painted, but events are processed after every row
            // as the window does.
            update::UpdateRun run(databasesFor(port), ctx);
            QObject::connect(&run, &update::UpdateRun::rowDone, [] { QCoreApplication::processEvents(); });
            QObject::connect(&run, &update::UpdateRun::refused, [](const QString& text) {
                std::fprintf(stderr, "run: %s\n", text.toStdString().c_str());
            });
            QObject::connect(&run, &update::UpdateRun::failed, [](const QString& details) {
                std::fprintf(stderr, "run failed: %s\n", details.toStdString().c_str());
            });
            run.start();
            if (run.state() != update::UpdateRun::State::Finished)
                throw std::runtime_error("the run did not finish");
            return run.productsWritten();
        };
        program.walk = [&](int port) {
            data::PriceList list(databasesFor(port).priceListTransaction);
            int rows = 0;
            for (list.openWalk(runRates); !list.walkEof(); list.nextRow())
                ++rows;
            list.closeWalk();
            return rows;
        };
        program.settle = [&] {
            for (auto& [port, d] : throughPort)
                d->pharmacyTransaction.commit();
            settle(dbs);
        };
        program.closeLinks = [&] { throughPort.clear(); };
        bench::BareFloorSettings bare;
        bare.pharmacyLocation = pharmacyLocation;
        bare.user = dbs.settings().pharmacyUser;
        bare.password = password;
        bare.charset = dbs.settings().charset;
        bare.digest = dbs.settings().digest;
        bare.filialCodigo = ctx.branchCode;
        bare.filialUf = ctx.branchState;
        bare.tipoPreco = ctx.priceType;
        modes.serverHost = server.host;
        modes.serverPort = server.port;
        modes.priceListPath = dbs.settings().priceListDatabase;
        modes.runWalkSql = data::sql::priceListWalkText(runRates);
        const bench::ModeReport report = bench::measureModes(modes, bare, program);

        settle(dbs);
        // The closing statements alone: the run has them, the floor has none.
        update::PriceWriter closing(dbs.pharmacyTransaction, dbs.settings().digest);
        const auto closingStart = Clock::now();
        closing.runClosingStatements(ctx.branchCode);
        const double closingSeconds = secondsSince(closingStart);
        settle(dbs);
        const double literal = literalSample > 0 ? literalPerProduct(dbs, ctx, literalSample) : 0;
        settle(dbs);
        const double prepared = literalSample > 0 ? preparedPerProduct(dbs, ctx, literalSample) : 0;

        bench::printModes(report, stdout);
        std::printf("\n");
        std::printf("closing statements  %.2f s\n", closingSeconds);
        if (literal > 0)
            std::printf("writes per product  %.3f ms built and prepared anew, %.3f ms prepared once (over %d products)\n",
                        literal * 1000, prepared * 1000, literalSample);
        std::printf("peak memory         %ld MB\n", peakMegabytes());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
