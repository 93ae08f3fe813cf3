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
#include "db/ActiveBranch.h"
#include "db/Databases.h"
#include "db/PriceList.h"
#include "db/ProductLookup.h"
#include "db/Statement.h"
#include "update/Context.h"
#include "update/PriceArithmetic.h"
#include "update/PriceWriter.h"
#include "update/RunView.h"
#include "update/UpdateRun.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The window's part in the run: nothing is painted, but events are processed
// after every row as the window does.
class HeadlessView : public update::RunView {
public:
    int rows = 0;
    void setButtonCaption(const QString&) override {}
    void setButtonEnabled(bool) override {}
    void setGridEnabled(bool) override {}
    void reopenClassList() override {}
    void setLabelText(update::RunLabel, const QString&) override {}
    void repaintLabel(update::RunLabel) override {}
    int progressMaximum() const override { return maximum_; }
    int progressPosition() const override { return position_; }
    void setProgressMinimum(int) override {}
    void setProgressMaximum(int value) override { maximum_ = value; }
    void setProgressPosition(int value) override { position_ = std::min(value, maximum_); }
    void repaintProgress() override {}
    void setGaugeMaximum(int) override {}
    void setGaugeProgress(int) override {}
    void processEvents() override
    {
        ++rows;
        QCoreApplication::processEvents();
    }
    void showWarning(const QString& text, const QString& details) override
    {
        std::fprintf(stderr, "run: %s %s\n", text.toStdString().c_str(), details.toStdString().c_str());
    }

private:
    int maximum_ = 100;
    int position_ = 0;
};

std::string sysdbaPassword()
{
    if (const char* env = std::getenv("ISC_PASSWORD"); env && *env)
        return env;
    std::ifstream in("/etc/firebird/3.0/SYSDBA.password");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("ISC_PASSWORD=", 0) == 0) {
            std::string v = line.substr(13);
            if (v.size() >= 2 && v.front() == '"')
                v = v.substr(1, v.size() - 2);
            return v;
        }
    return {};
}

db::AppSettings benchSettings(const std::string& dir, const std::string& password, int priceServerPort = 3050)
{
    db::AppSettings s;
    s.host = "127.0.0.1";
    s.port = priceServerPort;
    s.priceListDatabase = dir + "/palvor.fdb";
    s.downloadLogDatabase = dir + "/precos.fdb";
    s.priceListUser = s.downloadLogUser = s.pharmacyUser = "SYSDBA";
    s.priceListPassword = s.downloadLogPassword = s.pharmacyPassword = password;
    s.digest = "0123456789ABCDEF0123456789ABCDEF";
    return s;
}

update::Context loadContext(db::Databases& dbs)
{
    db::ActiveBranchQuery q(dbs.IBTransaction1);
    const db::Branch b = q.read();
    update::Context c;
    c.FilialCnpj = b.FIL_CNPJ;
    c.TipoPreco = b.FIL_TIPOPRECO;
    c.FilialUf = b.FIL_UF;
    c.FilialCodigo = b.FIL_CODIGO;
    return c;
}

// Every pass rewrites the same rows. Commit-retaining keeps the oldest
// snapshot where it was, so the versions a pass leaves behind would slow the
// next pass down: each pass starts after a hard commit and a read of the
// written tables, which lets the server collect them.
void settle(db::Databases& dbs)
{
    dbs.IBTransaction1.commit();
    db::Statement scan(dbs.IBTransaction1, "settle");
    for (const char* table : {"PRODUTOS_PRECOS", "PRODUTOS", "CODBARRAS"}) {
        scan.setSql(std::string("select count(*) from ") + table);
        scan.open();
        scan.close();
    }
    dbs.IBTransaction1.commit();
}

// The mean time of `write` over the first `sample` products the lookup finds,
// the lookup itself not counted.
double perProduct(db::Databases& dbs, int sample,
                  const std::function<void(const db::PriceListRow&, const db::LookupRow&)>& write)
{
    db::PriceList list(dbs.FDTransaction3);
    db::ProductLookup lookup(dbs.IBTransaction1);
    int done = 0;
    double seconds = 0;
    for (list.openWalk(); !list.walkEof() && done < sample; list.nextRow()) {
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
double literalPerProduct(db::Databases& dbs, const update::Context& ctx, int sample)
{
    db::Statement runner(dbs.IBTransaction1, "QRY_update");
    return perProduct(dbs, sample, [&](const db::PriceListRow& row, const db::LookupRow& found) {
        const std::string pro = std::to_string(found.PRO_CODIGO);
        runner.setSql(
            " UPDATE OR INSERT INTO PRODUTOS_PRECOS (FIL_CODIGO, PRO_CODIGO, PRO_CUSTO, PRO_CUSTOFRACAO, PRO_VENDA, "
            "PRO_VENDAFRACAO, PRO_FRACAO, PRO_PORCALTERACAO, \r\n PRO_IPI, PRO_MARGEM, ULTIMA_ALTERACAO, MD5, "
            "PRO_PRECO_FCIAPOP, PRO_CUSTO_ANTERIOR, PRO_VENDA_ANTERIOR, PRO_VALOR_OLD, PRO_VENDAATACADO, "
            "PRO_PRECOIFOOD,\r\nPRO_PRECOIFOODPROMOCAO ) VALUES (" + std::to_string(ctx.FilialCodigo) + ", " + pro +
            ", 12.34, 12.34, 16.04, 16.04, " + std::to_string(row.QTD_FRAC) +
            ", 0, 0, 30, current_timestamp, '" + dbs.settings().digest + "', 0, 0, 0, 100, 0, NULL, NULL)\r\n");
        runner.execute();
        dbs.IBTransaction1.commitRetaining();
        runner.setSql("update PRODUTOS set PRO_ABASTECIDOPOR = 'PALVOR', pro_vigencia = '2026/01/01'   where pro_codigo = " +
                      pro + "\r\n");
        runner.execute();
        dbs.IBTransaction1.commitRetaining();
    });
}

// The same writes over the same products through statements prepared once.
double preparedPerProduct(db::Databases& dbs, const update::Context& ctx, int sample)
{
    update::PriceWriter writer(dbs.IBTransaction1, dbs.settings().digest);
    const update::PriceSet prices = *update::computePriceSet(12.34, 16.04, 1);
    const db::Timestamp now{db::Date{2026, 1, 1}, db::Time{12, 0, 0, 0}};
    return perProduct(dbs, sample, [&](const db::PriceListRow& row, const db::LookupRow& found) {
        writer.writeProduct(found.PRO_CODIGO, prices, row.QTD_FRAC, row.DATA_VIG, ctx.FilialCodigo, now);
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
    std::string password = sysdbaPassword();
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
        db::Databases dbs(benchSettings(dir, password));
        dbs.openPriceServer();
        dbs.connectPharmacy("127.0.0.1/3050:" + dir + "/pharmacy.fdb");
        update::Context ctx = loadContext(dbs);

        // The run against the price server at a given port: on loopback the
        // databases above, through the link's proxy a second set of
        // connections whose price-server side goes through it.
        std::map<int, std::unique_ptr<db::Databases>> throughPort;
        const auto databasesFor = [&](int port) -> db::Databases& {
            if (port == dbs.settings().port)
                return dbs;
            auto& slot = throughPort[port];
            if (!slot) {
                slot = std::make_unique<db::Databases>(benchSettings(dir, password, port));
                slot->openPriceServer();
                slot->connectPharmacy("127.0.0.1/3050:" + dir + "/pharmacy.fdb");
            }
            return *slot;
        };
        bench::ProgramHooks program;
        program.prepareRun = [&](int port) {
            // The download log would stop a second run of the same client.
            db::Databases& d = databasesFor(port);
            db::Statement wipe(d.FDTransaction2, "wipe");
            wipe.setSql("delete from DOWNLOADS");
            wipe.execute();
            d.FDTransaction2.commit();
        };
        program.run = [&](int port) {
            HeadlessView view;
            update::UpdateRun run(databasesFor(port), ctx, view);
            run.BitBtn1Click();
            if (run.state() != update::UpdateRun::State::Finished)
                throw std::runtime_error("the run did not finish");
            return run.count();
        };
        program.walk = [&](int port) {
            db::PriceList list(databasesFor(port).FDTransaction3);
            int rows = 0;
            for (list.openWalk(); !list.walkEof(); list.nextRow())
                ++rows;
            list.closeWalk();
            return rows;
        };
        program.settle = [&] {
            for (auto& [port, d] : throughPort)
                d->IBTransaction1.commit();
            settle(dbs);
        };
        program.closeLinks = [&] { throughPort.clear(); };
        bench::BareFloorSettings bare;
        bare.pharmacyLocation = "127.0.0.1/3050:" + dir + "/pharmacy.fdb";
        bare.user = dbs.settings().pharmacyUser;
        bare.password = password;
        bare.charset = dbs.settings().charset;
        bare.digest = dbs.settings().digest;
        bare.filialCodigo = ctx.FilialCodigo;
        bare.filialUf = ctx.FilialUf;
        bare.tipoPreco = ctx.TipoPreco;
        modes.priceListPath = dbs.settings().priceListDatabase;
        const bench::ModeReport report = bench::measureModes(modes, bare, program);

        settle(dbs);
        // The closing statements alone: the run has them, the floor has none.
        update::PriceWriter closing(dbs.IBTransaction1, dbs.settings().digest);
        const auto closingStart = Clock::now();
        closing.runClosingStatements(ctx.FilialCodigo);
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
