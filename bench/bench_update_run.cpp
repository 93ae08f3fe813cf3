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
//                    [--report off] [--batch-rows N]
//   bench_update_run --dir DIR --pharmacy-links loopback,lan,wifi
//                    [--ways batched,rows,floor,server] [--passes N] [--row-passes N]
//                    [--row-links loopback,lan,wifi] [--report off] [--batch-rows N]
//                    [--journal on|off|alternate] [--undo on]
//
// With --pharmacy-links it measures the pharmacy's side instead
// (bench/PharmacyLinks.h): the price server reached directly, the pharmacy's
// server on loopback or behind relays at 127.0.0.2:3050 (LAN) and
// 127.0.0.3:3050 (Wi-Fi), the run in batches, the run row by row and the
// bare floor side by side. The run walks in batches of --batch-rows (the
// program's 512 unless told; 1 is row by row).
//
// The run keeps its journal and writes its report and log into DIR/relatorios
// as the program does, unless --report off. The floor fetches what the run
// fetches for the report too (the description, the active branch's price
// row), so the ratio holds the report's cost; since that is a few per cent at
// most, which a shared machine's noise hides in the run's time, the bench
// also takes it apart: the lookup with and without the branch's row in turns
// on every row, the journal per row and the report file.
//
// Prints for each mode the run's time, the floor's time, their ratio, the
// bytes fetched from the price server per row, and the process's peak memory.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <vector>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "LinkModes.h"
#include "PharmacyLinks.h"
#include "Timing.h"
#include "data/ActiveBranch.h"
#include "data/Connections.h"
#include "data/PriceList.h"
#include "data/ProductLookup.h"
#include "data/Sql.h"
#include "firebird/Statement.h"
#include "support/PrivateServer.h"
#include "update/Context.h"
#include "update/EventPace.h"
#include "pricing/PriceArithmetic.h"
#include "report/PriceReport.h"
#include "update/PriceWriter.h"
#include "report/JournalEntry.h"
#include "report/RunJournal.h"
#include "report/RunReporter.h"
#include "undo/JournalIndex.h"
#include "undo/JournalWriter.h"
#include "undo/UndoRun.h"
#include "update/UpdateRun.h"

namespace {

using bench::Clock;
using bench::median;
using bench::secondsSince;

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
    c.branchCnpj = b.cnpj;
    c.priceType = b.priceType;
    c.branchState = b.state;
    c.branchCode = b.code;
    return c;
}

// Every pass rewrites the same rows. Commit-retaining keeps the oldest
// snapshot where it was, so the versions a pass leaves behind would slow the
// next pass down: each pass starts after a hard commit and a read of the
// written tables, which lets the server collect them.
void settleServer(data::Connections& dbs)
{
    dbs.pharmacyTransaction.commit();
    firebird::Statement scan(dbs.pharmacyTransaction, "settle");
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
        const auto found = lookup.find(list.row().barcode.substr(0, 13), 0);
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
    firebird::Statement runner(dbs.pharmacyTransaction, "naive write");
    return perProduct(dbs, sample, [&](const data::PriceListRow& row, const data::LookupRow& found) {
        const std::string pro = std::to_string(found.productCode);
        runner.setSql(
            " UPDATE OR INSERT INTO PRODUTOS_PRECOS (FIL_CODIGO, PRO_CODIGO, PRO_CUSTO, PRO_CUSTOFRACAO, PRO_VENDA, "
            "PRO_VENDAFRACAO, PRO_FRACAO, PRO_PORCALTERACAO, \r\n PRO_IPI, PRO_MARGEM, ULTIMA_ALTERACAO, MD5, "
            "PRO_PRECO_FCIAPOP, PRO_CUSTO_ANTERIOR, PRO_VENDA_ANTERIOR, PRO_VALOR_OLD, PRO_VENDAATACADO, "
            "PRO_PRECOIFOOD,\r\nPRO_PRECOIFOODPROMOCAO ) VALUES (" + std::to_string(ctx.branchCode) + ", " + pro +
            ", 12.34, 12.34, 16.04, 16.04, " + std::to_string(row.unitsPerPack) +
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
    const pricing::PriceSet prices = *pricing::computePriceSet(12.34, 16.04, 1);
    const firebird::Timestamp now{firebird::Date{2026, 1, 1}, firebird::Time{12, 0, 0, 0}};
    return perProduct(dbs, sample, [&](const data::PriceListRow& row, const data::LookupRow& found) {
        writer.writeProduct(found.productCode, prices, row.unitsPerPack, row.validFrom, ctx.branchCode, now);
    });
}

// The run's lookup without the active branch's price row, which only the
// report needs.
class LookupWithoutBranchRow {
public:
    explicit LookupWithoutBranchRow(firebird::Transaction& tr)
        : query_(tr, "lookup without the branch's row",
                 "select cb.PRO_CODIGO, pr.PRO_FRACAO, p.CLA_CODIGO\r\n"
                 "from CODBARRAS  cb\r\n"
                 "inner join PRODUTOS_PRECOS pr on pr.PRO_CODIGO = cb.PRO_CODIGO\r\n"
                 "inner join PRODUTOS p on p.PRO_CODIGO = pr.PRO_CODIGO\r\n"
                 "left join CLASSES c on c.CLA_CODIGO = p.CLA_CODIGO\r\n"
                 "where cb.BAR_CODIGO = :BAR_CODIGO and c.CLA_ABASTECERPRECO = 1\r\n"
                 "\r\n"
                 "order by cb.PRO_CODIGO\r\n")
    {
    }
    void find(const std::string& barcode)
    {
        query_.close();
        query_.setText("BAR_CODIGO", barcode);
        query_.open();
        if (!query_.eof()) {
            (void)query_.field(0).asInt();
            (void)query_.field(1).asInt();
            (void)query_.field(2).asText();
        }
    }

private:
    firebird::Statement query_;
};

// What the report adds to a run, measured apart from the run so that the
// machine's noise does not drown it: the lookup with the branch's price row
// against the one without, taken in turns on every row of the list (so both
// see the same load), and the journal and the report file themselves.
struct ReportCost {
    double lookupWith = 0;        // median seconds per lookup
    double lookupWithout = 0;
    double lookupDifference = 0;  // median of the two's difference on one row
    double journal = 0;           // seconds of processor time per row fed
    double file = 0;              // seconds of processor time for the report file of the whole list
    long fileBytes = 0;
};

ReportCost reportCost(data::Connections& dbs, const update::Context& ctx, const std::vector<std::string>& rates,
                      const std::string& dir)
{
    ReportCost cost;
    data::PriceList list(dbs.priceListTransaction);
    data::ProductLookup with(dbs.pharmacyTransaction);
    LookupWithoutBranchRow without(dbs.pharmacyTransaction);
    report::RunJournal journal;
    const pricing::PriceSet prices = *pricing::computePriceSet(12.34, 16.04, 1);
    std::vector<double> withTimes;
    std::vector<double> withoutTimes;
    std::vector<double> differences;
    int rows = 0;
    for (list.openWalk(rates); !list.walkEof(); list.nextRow()) {
        const std::string barcode = list.row().barcode.substr(0, 13);
        std::optional<data::LookupRow> found;
        // Alternate which goes first, so neither always finds the pages warm.
        double seconds[2] = {0, 0};  // with, without
        for (int turn = 0; turn < 2; ++turn) {
            const bool withFirst = (rows % 2 == 0) == (turn == 0);
            const auto start = Clock::now();
            if (withFirst)
                found = with.find(barcode, ctx.branchCode);
            else
                without.find(barcode);
            seconds[withFirst ? 0 : 1] = secondsSince(start);
        }
        withTimes.push_back(seconds[0]);
        withoutTimes.push_back(seconds[1]);
        differences.push_back(seconds[0] - seconds[1]);
        const double start = bench::threadCpuSeconds();
        if (found)
            journal.productWritten(report::journalWrite(list.row(), *found, prices));
        journal.rowDone(report::journalRow(list.row()), found ? update::RowOutcome::Written : update::RowOutcome::NotFound);
        cost.journal += bench::threadCpuSeconds() - start;
        ++rows;
    }
    list.closeWalk();
    const QString path = QString::fromStdString(dir + "/report-cost.csv");
    QFile::remove(path);
    const double start = bench::threadCpuSeconds();
    const QString problem = report::PriceReport::write(journal, path);
    cost.file = bench::threadCpuSeconds() - start;
    if (!problem.isEmpty())
        throw std::runtime_error("report: " + problem.toStdString());
    cost.fileBytes = static_cast<long>(QFileInfo(path).size());
    QFile::remove(path);
    if (rows) {
        // Medians: a pause of the machine in one lookup says nothing of it.
        cost.lookupWith = median(withTimes);
        cost.lookupWithout = median(withoutTimes);
        cost.lookupDifference = median(differences);
        cost.journal /= rows;
    }
    return cost;
}

// One update run as the program does it, with no window: events processed
// after a row done at most every 20 ms; the report and the log in DIR/relatorios unless `report`
// is off. Throws when the run did not finish.
update::UpdateRun::BatchGrowth batchGrowth = update::UpdateRun::BatchGrowth::Growing;

// The undo journal (--journal): "on" as the program keeps it, "off" without
// one, "alternate" on and off in turns from one run to the next, so that the
// two are measured side by side on a busy machine. Every run's time and, with
// the journal, its bytes per product are kept for the summary at the end.
std::string journalMode = "on";
struct JournalSample {
    bool on = false;
    double seconds = 0;
    int products = 0;
    long bytes = 0;
    undo::JournalWriter::Cost cost;
};
std::vector<JournalSample> journalSamples;
int journalRuns = 0;
// --undo on: every run with the journal is taken back at once (undo/UndoRun.h),
// timed, so that the next pass meets the database as the first did.
bool undoToo = false;
struct UndoSample {
    double seconds = 0;
    int restored = 0;
    double runSeconds = 0;  // the run it took back, whole
};
std::vector<UndoSample> undoSamples;

bench::RunResult runOnce(data::Connections& dbs, update::Context& ctx, bool report, const std::string& dir,
                         int batchRows)
{
    update::UpdateRun run(dbs, ctx, {dbs.settings().digest, {}});
    run.setBatchRows(batchRows, batchGrowth);
    std::optional<report::RunReporter> reporter;
    if (report)
        reporter.emplace(run, ctx, QString::fromStdString(dir + "/relatorios"));
    const bool journalOn = journalMode == "on" || (journalMode == "alternate" && journalRuns % 2 == 0);
    ++journalRuns;
    // Named as the program names a journal, so that an undo finds it.
    const QString journalPath = QString::fromStdString(dir + "/relatorios/atualizacao-bench.diario");
    QFile::remove(journalPath);
    undo::JournalWriter journal(dbs.pharmacyTransaction, ctx, [&] { return journalPath; },
                                [] { return QDateTime::currentDateTime(); });
    if (journalOn)
        run.setJournal(&journal);
    const Clock::time_point runStart = Clock::now();
    // The walk's part: from the start of the walk to the last row done.
    Clock::time_point walkStart = Clock::now();
    Clock::time_point lastRow = walkStart;
    QObject::connect(&run, &update::UpdateRun::started, [&] { walkStart = lastRow = Clock::now(); });
    // As the program without the window lets them in.
    update::EventPace eventPace;
    QObject::connect(&run, &update::UpdateRun::rowDone, [&] {
        if (eventPace.due())
            QCoreApplication::processEvents();
        lastRow = Clock::now();
    });
    QObject::connect(&run, &update::UpdateRun::refused, [](const QString& text) {
        std::fprintf(stderr, "run: %s\n", text.toStdString().c_str());
    });
    QObject::connect(&run, &update::UpdateRun::failed, [](const QString& details) {
        std::fprintf(stderr, "run failed: %s\n", details.toStdString().c_str());
    });
    run.start();
    if (run.state() != update::UpdateRun::State::Finished)
        throw std::runtime_error("the run did not finish");
    if (reporter && reporter->reportPath().isEmpty())
        throw std::runtime_error("no report: " + reporter->details().toStdString());
    JournalSample sample{journalOn, std::chrono::duration<double>(Clock::now() - runStart).count(),
                         run.productsWritten(), journalOn ? static_cast<long>(QFileInfo(journalPath).size()) : 0,
                         journal.cost()};
    journalSamples.push_back(sample);
    if (undoToo && journalOn) {
        undo::UndoRun undoRun(dbs.pharmacyTransaction, ctx, QString::fromStdString(dir + "/relatorios"));
        const Clock::time_point undoStart = Clock::now();
        undoRun.start();
        if (undoRun.state() != undo::UndoRun::State::Finished)
            throw std::runtime_error("the undo did not finish: " + undoRun.details().toStdString());
        undoSamples.push_back(
            UndoSample{std::chrono::duration<double>(Clock::now() - undoStart).count(), undoRun.restored(),
                       sample.seconds});
        QFile::remove(undo::JournalIndex::takenBackPath(journalPath));
    }
    QFile::remove(journalPath);
    return bench::RunResult{run.productsWritten(), run.rowsDone(),
                            std::chrono::duration<double>(lastRow - walkStart).count()};
}

// The whole runs with and without the undo journal: medians and every run,
// the journal's bytes per product written.
void printJournalSamples()
{
    std::printf("\nundo journal        %s\n", journalMode.c_str());
    for (bool on : {false, true}) {
        std::vector<double> times;
        std::string all;
        double bytesPerProduct = 0;
        for (const JournalSample& s : journalSamples)
            if (s.on == on) {
                times.push_back(s.seconds);
                all += " " + std::to_string(s.seconds).substr(0, 5);
                if (s.products > 0)
                    bytesPerProduct = static_cast<double>(s.bytes) / s.products;
            }
        if (times.empty())
            continue;
        std::printf("  %-9s whole run median %.2f s (%s )%s\n", on ? "journal" : "none", median(times), all.c_str(),
                    on ? (", " + std::to_string(static_cast<int>(bytesPerProduct + 0.5)) + " bytes a product").c_str()
                       : "");
    }
    for (const JournalSample& s : journalSamples)
        if (s.on)
            std::printf("  journal's own time in a run: reading before %.2f s, encoding %.2f s, appending %.2f s, "
                        "fsync %.2f s, %d commits\n",
                        s.cost.reading, s.cost.encoding, s.cost.writing, s.cost.syncing, s.cost.saves);
    if (undoSamples.empty())
        return;
    std::vector<double> times;
    std::string all;
    for (const UndoSample& u : undoSamples) {
        times.push_back(u.seconds);
        all += " " + std::to_string(u.seconds).substr(0, 5);
    }
    std::printf("  undo of each run   median %.2f s (%s ), %d products restored each\n", median(times), all.c_str(),
                undoSamples.front().restored);
    // Each undo beside the run it took back: the ratio is what matters.
    for (const UndoSample& u : undoSamples)
        std::printf("  run %.2f s, its undo %.2f s: undo/run %.2f\n", u.runSeconds, u.seconds,
                    u.runSeconds > 0 ? u.seconds / u.runSeconds : 0.0);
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
    bool report = true;
    int batchRows = update::UpdateRun::kBatchRows;
    std::string pharmacyLinkNames;
    std::string ways = "batched,rows,floor";
    int rowPasses = 1;
    std::string rowLinks;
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
        else if (arg == "--journal")
            journalMode = argv[i + 1];
        else if (arg == "--undo")
            undoToo = std::string(argv[i + 1]) == "on";
        else if (arg == "--report")
            report = std::string(argv[i + 1]) != "off";
        else if (arg == "--batch-rows")
            batchRows = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--pharmacy-links")
            pharmacyLinkNames = argv[i + 1];
        else if (arg == "--ways")
            ways = argv[i + 1];
        else if (arg == "--batch-growth")
            batchGrowth = std::string(argv[i + 1]) == "fixed" ? update::UpdateRun::BatchGrowth::Fixed
                                                                : update::UpdateRun::BatchGrowth::Growing;
        else if (arg == "--row-passes")
            rowPasses = std::max(0, std::atoi(argv[i + 1]));
        else if (arg == "--row-links")
            rowLinks = argv[i + 1];
    }
    if (dir.empty()) {
        std::fprintf(stderr, "usage: bench_update_run --dir DIR [--passes N] [--literal-sample N]\n"
                             "       [--modes both|loopback|remote] [--rtt-ms MS] [--mbit MBIT] [--report off]\n"
                             "       [--batch-rows N]\n"
                             "   or: bench_update_run --dir DIR --pharmacy-links loopback,lan,wifi\n"
                             "       [--ways batched,rows,floor,server] [--passes N] [--row-passes N]\n"
                             "       [--row-links loopback,lan,wifi] [--report off] [--batch-rows N]\n"
                             "DIR holds the databases of `scripts/make-databases --dir DIR --bench`\n");
        return 2;
    }
    try {
        // The private server of the build tree, as the databases' maker uses.
        const testsupport::PrivateServer& server = testsupport::privateServer();
        if (password.empty())
            password = server.password;
        const settings::PharmacyLocation pharmacyLocation{server.host, server.port, dir + "/pharmacy.fdb"};
        data::Connections dbs(benchSettings(dir, password, server.port));
        dbs.openPriceServer();
        dbs.connectPharmacy(pharmacyLocation);
        update::Context ctx = loadContext(dbs);
        // The rate columns the run's walk reads for this branch.
        const std::vector<std::string> runRates = pricing::usableRateColumnNames(ctx.branchState, ctx.priceType);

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
            firebird::Statement wipe(d.downloadLogTransaction, "wipe");
            wipe.setSql("delete from DOWNLOADS");
            wipe.execute();
            d.downloadLogTransaction.commit();
        };
        program.run = [&](int port) { return runOnce(databasesFor(port), ctx, report, dir, batchRows); };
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
            settleServer(dbs);
        };
        program.closeLinks = [&] { throughPort.clear(); };
        bench::BareFloorSettings bare;
        bare.pharmacyLocation = pharmacyLocation.connectionString();
        bare.user = dbs.settings().pharmacyUser;
        bare.password = password;
        bare.charset = dbs.settings().charset;
        bare.digest = dbs.settings().digest;
        bare.filialCodigo = ctx.branchCode;
        bare.rateColumns = runRates;
        if (!pharmacyLinkNames.empty()) {
            // The pharmacy's side: one set of connections per pharmacy
            // location, the price server reached directly by all.
            std::map<std::string, std::unique_ptr<data::Connections>> byPharmacy;
            const auto connectionsFor = [&](const settings::PharmacyLocation& location) -> data::Connections& {
                auto& slot = byPharmacy[location.connectionString()];
                if (!slot) {
                    slot = std::make_unique<data::Connections>(benchSettings(dir, password, server.port));
                    slot->openPriceServer();
                    slot->connectPharmacy(location);
                }
                return *slot;
            };
            bench::PharmacyProgram pharmacy;
            pharmacy.batchRows = batchRows;
            pharmacy.prepareRun = [&](const settings::PharmacyLocation& location) {
                data::Connections& d = connectionsFor(location);
                firebird::Statement wipe(d.downloadLogTransaction, "wipe");
                wipe.setSql("delete from DOWNLOADS");
                wipe.execute();
                d.downloadLogTransaction.commit();
            };
            pharmacy.run = [&](const settings::PharmacyLocation& location, int rows) {
                return runOnce(connectionsFor(location), ctx, report, dir, rows);
            };
            pharmacy.settle = [&] {
                for (auto& [location, d] : byPharmacy)
                    d->pharmacyTransaction.commit();
                settleServer(dbs);
            };
            pharmacy.closeLinks = [&] { byPharmacy.clear(); };
            bench::PharmacyOptions options;
            options.passes = modes.passes;
            options.links = bench::pharmacyLinks(pharmacyLinkNames);
            options.rowPasses = rowPasses;
            for (const bench::PharmacyLink& l : bench::pharmacyLinks(rowLinks))
                options.rowLinks.push_back(l.key);
            options.batched = ways.find("batched") != std::string::npos;
            options.rows = ways.find("rows") != std::string::npos;
            options.floor = ways.find("floor") != std::string::npos;
            options.server = ways.find("server") != std::string::npos;
            options.serverHost = server.host;
            options.serverPort = server.port;
            options.pharmacyPath = dir + "/pharmacy.fdb";
            bare.priceListLocation = server.address() + ":" + dbs.settings().priceListDatabase;
            const bench::PharmacyReport measured = bench::measurePharmacyLinks(options, bare, pharmacy);
            const long runsPeak = peakMegabytes();
            bench::printPharmacyLinks(measured, stdout);
            std::printf("\nreport              %s\n", report ? ("on, in " + dir + "/relatorios").c_str() : "off");
            std::printf("batch rows          %d\n", batchRows);
            std::printf("peak memory         %ld MB\n", runsPeak);
            printJournalSamples();
            return 0;
        }
        modes.serverHost = server.host;
        modes.serverPort = server.port;
        modes.priceListPath = dbs.settings().priceListDatabase;
        modes.runWalkSql = data::sql::priceListWalkText(runRates);
        const bench::ModeReport measured = bench::measureModes(modes, bare, program);
        // The runs' and the floors' own peak, before the bench's further steps.
        const long runsPeak = peakMegabytes();

        settleServer(dbs);
        // The closing statements alone: the run has them, the floor has none.
        update::PriceWriter closing(dbs.pharmacyTransaction, dbs.settings().digest);
        const auto closingStart = Clock::now();
        closing.runClosingStatements(ctx.branchCode);
        const double closingSeconds = secondsSince(closingStart);
        settleServer(dbs);
        const double literal = literalSample > 0 ? literalPerProduct(dbs, ctx, literalSample) : 0;
        settleServer(dbs);
        const double prepared = literalSample > 0 ? preparedPerProduct(dbs, ctx, literalSample) : 0;
        settleServer(dbs);
        const ReportCost added = reportCost(dbs, ctx, runRates, dir);

        bench::printModes(measured, stdout);
        std::printf("\n");
        std::printf("report              %s\n", report ? ("on, in " + dir + "/relatorios").c_str() : "off");
        std::printf("closing statements  %.2f s\n", closingSeconds);
        if (literal > 0)
            std::printf("writes per product  %.3f ms built and prepared anew, %.3f ms prepared once (over %d products)\n",
                        literal * 1000, prepared * 1000, literalSample);
        std::printf("report's cost       lookup (medians) %.1f us with the branch's row, %.1f us without, "
                    "%+.1f us on one row; journal %.2f us per row and file %.0f ms (%ld KB), processor time\n",
                    added.lookupWith * 1e6, added.lookupWithout * 1e6, added.lookupDifference * 1e6,
                    added.journal * 1e6, added.file * 1000, added.fileBytes / 1024);
        std::printf("peak memory         %ld MB through the runs and floors, %ld MB at the end\n", runsPeak,
                    peakMegabytes());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
