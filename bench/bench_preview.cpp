// Times the dry run's preview ("Simular" in the window): from the moment the
// dry run ended, its journal whole, to the preview painted on the screen,
// and the memory the preview holds, at 20,000 and 100,000 rows (or the sizes
// given). The journal is fed as a dry run feeds it (report::RunJournal's
// productWritten and rowDone), with made-up products: most written (rises,
// falls, unchanged, first prices), the rest not found, failing the fraction
// test or passed over, as a price list has them. No server: what is timed
// is the preview's part, which the walk before it does not change.
//
//   bench_preview [--rows 20000,100000] [--passes N] [--screenshot FILE]
//
// Per size: the time to the preview painted (the rows copied out of the
// journal, the window built, shown and its table painted), the resident
// memory the preview added and the bytes its rows hold; then, on the open
// preview, the time of a sort by description and by change, of a text
// filter and of the percentage filter, each with the table painted again.
// Medians of the passes; each time is given as elapsed and, in brackets,
// as the process's CPU time, which a busy machine does not stretch as much.
// --screenshot saves the preview at the first size.
// Run it with QT_QPA_PLATFORM=offscreen, or under Xvfb for a screenshot.
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "window/Application.h"
#include "window/PreviewWindow.h"
#include "data/PriceListRow.h"
#include "data/ProductLookup.h"
#include "preview/PreviewFilter.h"
#include "preview/PreviewModel.h"
#include "report/JournalEntry.h"
#include "report/PriceReport.h"
#include "report/RunJournal.h"
#include "report/RunReporter.h"
#include "report/RunSummary.h"

namespace {

using Column = preview::Column;

// Resident memory of the process, in bytes.
long long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    long long resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The process's CPU time, in ms.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Elapsed and CPU milliseconds of one step.
struct Took {
    double elapsed = 0;
    double cpu = 0;
};

firebird::Decimal cents(std::int64_t value) { return firebird::Decimal{value, -2}; }

pricing::Money money(std::int64_t cents) { return pricing::Money{cents * 100}; }

// A deterministic price list of `rows` rows walked into a journal.
void feed(report::RunJournal& journal, int rows)
{
    static const char* const names[] = {"DIPIRONA SODICA", "AMOXICILINA", "LOSARTANA POTASSICA", "CAPTOPRIL",
                                        "ÁCIDO FÓLICO", "OMEPRAZOL", "SINVASTATINA", "PARACETAMOL",
                                        "IBUPROFENO", "LORATADINA", "METFORMINA", "ATENOLOL"};
    static const char* const forms[] = {"500MG 10 COMP", "50MG 30 COMP", "20MG 28 CAPS", "25MG 30 COMP",
                                        "5MG 20 COMP", "100ML XAROPE"};
    static const char* const classes[] = {"GEN", "ABC", "SIM", "PER", "ETC"};
    std::uint64_t state = 12345;
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33);
    };
    for (int i = 0; i < rows; ++i) {
        data::PriceListRow row;
        char barcode[16];
        std::snprintf(barcode, sizeof barcode, "789%010d", i);
        row.barcode = barcode;
        row.description = std::string(names[next() % 12]) + ' ' + forms[next() % 6];
        row.unitsPerPack = 1;
        const std::uint32_t kind = next() % 100;
        if (kind >= 80) {
            const update::RowOutcome outcome = kind < 95   ? update::RowOutcome::NotFound
                                               : kind < 98 ? update::RowOutcome::FailsFractionTest
                                                           : update::RowOutcome::NoSalePrice;
            journal.rowDone(report::journalRow(row), outcome);
            continue;
        }
        data::LookupRow product;
        product.productCode = i + 1;
        product.classCode = classes[next() % 5];
        const std::int64_t after = 200 + next() % 20000;
        if (kind >= 4) {
            // Before: a rise, a fall or the same price.
            const std::int64_t before = kind < 60 ? after * 100 / (101 + next() % 40)
                                       : kind < 75 ? after * (101 + next() % 40) / 100
                                                   : after;
            product.branchRow = data::BranchPriceRow{cents(before * 7 / 10), cents(before * 7 / 10), cents(before),
                                                     cents(before), 1};
        }
        pricing::PriceSet prices{money(after * 7 / 10), money(after * 7 / 10), money(after), money(after), 30.0};
        journal.productWritten(report::journalWrite(row, product, prices));
        journal.rowDone(report::journalRow(row), update::RowOutcome::Written);
    }
}

// Watches the table's viewport for its first paint.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Processes events until the viewport painted again.
void waitForPaint(PaintWatch& watch)
{
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The paint event is handled within the processing that delivered it.
    QCoreApplication::processEvents();
}

// The median pass by elapsed time, as "elapsed (cpu)".
std::string median(std::vector<Took> values)
{
    std::sort(values.begin(), values.end(), [](const Took& a, const Took& b) { return a.elapsed < b.elapsed; });
    const Took t = values.empty() ? Took{} : values[values.size() / 2];
    char text[48];
    std::snprintf(text, sizeof text, "%.0f (%.0f) ms", t.elapsed, t.cpu);
    return text;
}

struct Pass {
    Took toPainted;
    Took copy;  // of which the rows copied out of the journal
    long long resident = 0;
    std::size_t rowBytes = 0;
    Took sortByDescription, sortByChange, textFilter, percentFilter;
};

// Times one change of the open preview, with the table painted again.
template <class Change>
Took timed(QTableView* table, PaintWatch& watch, Change&& change)
{
    watch.painted = false;
    QElapsedTimer clock;
    clock.start();
    const double cpu = cpuMs();
    change();
    table->viewport()->update();
    waitForPaint(watch);
    return {clock.nsecsElapsed() / 1e6, cpuMs() - cpu};
}

Pass onePass(const report::RunJournal& journal, const QString& screenshot)
{
    Pass pass;
    const long long residentBefore = residentBytes();
    QElapsedTimer clock;
    clock.start();
    const double cpu = cpuMs();
    // What the window does when the dry run's reporter says it finished.
    PreviewWindow::Content content{preview::PreviewRows::fromJournal(journal),
                                   report::summaryText(journal.counts(), report::Mood::Simulated),
                                   report::RunReporter::gateText(std::nullopt), QStringLiteral("/home/farmacia/.local/share/precos/relatorios/simulacao-2025-06-02-071502.csv"),
                                   QStringLiteral("Relatório: /home/farmacia/.local/share/precos/relatorios/simulacao-2025-06-02-071502.csv")};
    pass.copy = {clock.nsecsElapsed() / 1e6, cpuMs() - cpu};
    pass.rowBytes = content.rows.bytes();
    auto* window = new PreviewWindow(std::move(content));
    auto* table = window->findChild<QTableView*>(QStringLiteral("previewTable"));
    PaintWatch watch;
    table->viewport()->installEventFilter(&watch);
    window->show();
    waitForPaint(watch);
    pass.toPainted = {clock.nsecsElapsed() / 1e6, cpuMs() - cpu};
    pass.resident = residentBytes() - residentBefore;
    if (!screenshot.isEmpty())
        window->grab().save(screenshot);

    QHeaderView* titles = table->horizontalHeader();
    preview::PreviewFilter& filter = window->filter();
    pass.sortByDescription = timed(table, watch, [&] { titles->setSortIndicator(Column::Description, Qt::AscendingOrder); });
    pass.sortByChange = timed(table, watch, [&] { titles->setSortIndicator(Column::SaleChangePercent, Qt::DescendingOrder); });
    pass.textFilter = timed(table, watch, [&] { filter.setText(QStringLiteral("losartana")); });
    timed(table, watch, [&] { filter.setText(QString()); });
    pass.percentFilter = timed(table, watch, [&] { filter.setMinimumChange(1000); });
    delete window;
    QCoreApplication::processEvents();
    return pass;
}

std::vector<int> sizesFrom(const std::string& list)
{
    std::vector<int> sizes;
    std::size_t at = 0;
    while (at <= list.size()) {
        const std::size_t comma = list.find(',', at);
        sizes.push_back(std::atoi(list.substr(at, comma - at).c_str()));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return sizes;
}

}  // namespace

int main(int argc, char** argv)
{
    Application app(argc, argv);
    app.applyStyle();
    std::vector<int> sizes{20000, 100000};
    int passes = 5;
    QString screenshot;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rows")
            sizes = sizesFrom(argv[i + 1]);
        else if (option == "--passes")
            passes = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--screenshot")
            screenshot = QString::fromLocal8Bit(argv[i + 1]);
        else {
            std::fprintf(stderr, "bench_preview: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    std::printf("%8s %17s %17s %9s %9s %17s %17s %17s %17s\n", "rows", "to painted", "rows copy", "resident",
                "row bytes", "sort by name", "sort by change", "text filter", "percent filter");
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        report::RunJournal journal;
        feed(journal, sizes[s]);
        std::vector<Took> painted, copy, byName, byChange, text, percent;
        long long resident = 0;
        std::size_t rowBytes = 0;
        for (int p = 0; p < passes; ++p) {
            const Pass pass = onePass(journal, s == 0 && p == 0 ? screenshot : QString());
            painted.push_back(pass.toPainted);
            copy.push_back(pass.copy);
            byName.push_back(pass.sortByDescription);
            byChange.push_back(pass.sortByChange);
            text.push_back(pass.textFilter);
            percent.push_back(pass.percentFilter);
            if (p == 0) {
                resident = pass.resident;
                rowBytes = pass.rowBytes;
            }
        }
        std::printf("%8d %17s %17s %6.1f MB %6.1f MB %17s %17s %17s %17s\n", sizes[s], median(painted).c_str(),
                    median(copy).c_str(), resident / 1e6, rowBytes / 1e6, median(byName).c_str(),
                    median(byChange).c_str(), median(text).c_str(), median(percent).c_str());
    }
    return 0;
}
