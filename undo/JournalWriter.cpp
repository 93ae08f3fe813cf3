// Keeping the journal: read, append, sync.
#include "undo/JournalWriter.h"

#include <chrono>
#include <cmath>

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include "data/DatabaseIdentity.h"

#include "report/FileWrite.h"
#include "update/Context.h"

namespace undo {
namespace {

std::int64_t hundredths(const pricing::Money& m) { return data::toHundredths(firebird::Decimal{m.count, -4}); }

// Adds the time from its making to its end to `seconds`.
class Stopwatch {
public:
    explicit Stopwatch(double& seconds) : seconds_(seconds), start_(std::chrono::steady_clock::now()) {}
    ~Stopwatch() { seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }
    Stopwatch(const Stopwatch&) = delete;
    Stopwatch& operator=(const Stopwatch&) = delete;

private:
    double& seconds_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

JournalWriter::JournalWriter(firebird::Transaction& tr, const update::Context& context, std::function<QString()> path,
                             std::function<QDateTime()> startedAt)
    : transaction_(tr), states_(tr), context_(context), pathFor_(std::move(path)), startedAt_(std::move(startedAt))
{
}

JournalWriter::~JournalWriter() = default;

void JournalWriter::newRun()
{
    file_.reset();
    path_.clear();
    pending_.clear();
    pendingWrites_ = 0;
    lastWriteCount_ = 0;
    pendingItems_ = 0;
    lastItemCount_ = 0;
    saves_ = 0;
    inDoubt_ = false;
    cost_ = Cost{};
}

void JournalWriter::fail(const QString& why) const
{
    throw update::JournalError(
        (QStringLiteral("O registro para desfazer a atualização (") + QDir::toNativeSeparators(path_) +
         QStringLiteral(") não pôde ser gravado: ") + why +
         QStringLiteral(". A atualização parou antes de gravar os preços deste lote: ela só grava o que pode "
                        "desfazer."))
            .toStdString());
}

void JournalWriter::open()
{
    const QString named = pathFor_();
    path_ = named;
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("a pasta ") + QDir::toNativeSeparators(folder) + QStringLiteral(" não pôde ser criada"));
    // Two runs can start within one second (a run killed and started again):
    // the later takes "_02", "_03", … before the extension, which sort after
    // the plain name, so that the newest journal still comes first by name.
    auto file = std::make_unique<QFile>(path_);
    for (int n = 2; !file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered); ++n) {
        if (!QFileInfo::exists(path_) || n > 99)
            fail(file->errorString());
        const qsizetype dot = named.lastIndexOf(QLatin1Char('.'));
        path_ = named.left(dot) + QStringLiteral("_%1").arg(n, 2, 10, QLatin1Char('0')) + named.mid(dot);
        file = std::make_unique<QFile>(path_);
    }
    JournalHeader h;
    h.version = format::kVersion;
    h.startedAt = startedAt_();
    h.runId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    try {
        const data::DatabaseIdentity identity = data::readDatabaseIdentity(transaction_);
        h.databaseFile = QString::fromStdString(identity.file);
        h.databaseCreated = QString::fromStdString(identity.created);
    } catch (const std::exception& e) {
        file->close();
        file->remove();
        fail(QStringLiteral("o banco da farmácia não disse qual é (") + QString::fromUtf8(e.what()) +
             QLatin1Char(')'));
    }
    h.edition = context_.edition;
    h.branchCode = context_.branchCode;
    h.branchCnpj = QString::fromStdString(context_.branchCnpj);
    h.pharmacyHost = QString::fromStdString(context_.pharmacyHost);
    h.pharmacyDatabase = QString::fromStdString(context_.pharmacyDatabase);
    const QByteArray bytes = format::header(h);
    QString problem = report::writeAll(*file, bytes.constData(), bytes.size());
    if (problem.isEmpty())
        problem = report::syncToDisk(*file);
    if (!problem.isEmpty()) {
        // No header, no journal: nothing is left that looks like one.
        file->close();
        file->remove();
        fail(problem);
    }
    goodSize_ = bytes.size();
    file_ = std::move(file);
}

ProductHeld JournalWriter::written(const update::ProductPrices& p, const firebird::Timestamp& now,
                                   const std::string& digest)
{
    using M = data::StoredPriceRow;
    data::StoredPriceRow r;
    r.money[M::Cost] = hundredths(p.prices.packCost);
    r.money[M::UnitCost] = hundredths(p.prices.fractionCost);
    r.money[M::Sale] = hundredths(p.prices.packSale);
    r.money[M::UnitSale] = hundredths(p.prices.fractionSale);
    for (M::Money zero : {M::ChangePercent, M::Ipi, M::FciaPop, M::CostBefore, M::SaleBefore, M::Wholesale})
        r.money[zero] = 0;
    r.money[M::OldValue] = 10000;
    // Recomputed by the closing statements, never compared; kept for the record.
    if (std::isfinite(p.prices.margin) && std::fabs(p.prices.margin) < 9.0e15)
        r.money[M::Margin] = std::llround(p.prices.margin * 100.0);
    r.fraction = p.unitsPerPack;
    r.changedAt = now;
    r.digest = digest;
    ProductHeld held;
    held.priceRow = r;
    held.mark = data::SupplierMark{std::string("PALVOR"), p.validFrom};
    return held;
}

void JournalWriter::aboutToWrite(const std::vector<update::ProductPrices>& products, std::int32_t branchCode,
                                 const firebird::Timestamp& now, const std::string& digest)
{
    if (!file_)
        open();
    // What the batch's lookup read of each product is what it holds now;
    // the others are read here, in one exchange.
    std::vector<std::int32_t> codes;
    for (const update::ProductPrices& p : products)
        if (!p.held)
            codes.push_back(p.productCode);
    const std::vector<data::ProductState> read = [&] {
        const Stopwatch watch(cost_.reading);
        return codes.empty() ? std::vector<data::ProductState>() : states_.read(codes, branchCode);
    }();
    std::vector<const data::ProductState*> states;
    states.reserve(products.size());
    std::size_t nextRead = 0;
    for (const update::ProductPrices& p : products)
        states.push_back(p.held ? &*p.held : &read[nextRead++]);
    const Stopwatch watch(cost_.encoding);
    lastWriteStart_ = pending_.size();
    lastWriteCount_ = pendingWrites_;
    lastItemCount_ = pendingItems_;
    for (std::size_t i = 0; i < products.size(); ++i) {
        JournalEntry e;
        e.productCode = products[i].productCode;
        e.before.priceRow = states[i]->priceRow;
        e.before.mark = states[i]->mark;
        e.after = written(products[i], now, digest);
        e.barcode = products[i].barcode;
        e.description = products[i].description;
        e.classCode = products[i].classCode;
        format::appendEntry(pending_, e);
    }
    pendingWrites_ += static_cast<int>(products.size());
    pendingItems_ += static_cast<int>(products.size());
}

void JournalWriter::rowNotWritten(const JournalRowNotWritten& row)
{
    pending_ += format::rowNotWritten(row);
    ++pendingItems_;
}

void JournalWriter::save()
{
    // Rows not written before the run's first write wait for the file.
    if (pending_.isEmpty() || (!file_ && pendingWrites_ == 0))
        return;
    if (!file_)
        fail(QStringLiteral("o arquivo não está aberto"));
    ++cost_.saves;
    // The mark goes first: what follows it is this save's, the one a lost
    // commit answer leaves in doubt.
    // The seal goes last: a save without it was cut on its way to the
    // disk, and its commit never went to the server.
    QByteArray bytes = format::saveMark(saves_ + 1);
    bytes.reserve(bytes.size() + pending_.size() + 64);
    bytes += pending_;
    bytes += format::seal(bytes, pendingItems_ + 1);
    QString problem = [&] {
        const Stopwatch watch(cost_.writing);
        return report::writeAll(*file_, bytes.constData(), bytes.size());
    }();
    if (problem.isEmpty()) {
        const Stopwatch watch(cost_.syncing);
        problem = report::syncToDisk(*file_);
    }
    if (!problem.isEmpty()) {
        // What was appended of it would be a cut item, which no reader
        // takes; cut off, the file is as it was.
        file_->resize(goodSize_);
        fail(problem);
    }
    goodSize_ += bytes.size();
    ++saves_;
    if (pendingWrites_ > 0)
        inDoubt_ = true;
    // Emptied, its room kept for the next second's entries.
    pending_.resize(0);
    pendingWrites_ = 0;
    pendingItems_ = 0;
}

QString JournalWriter::close(const QString& reportPath)
{
    // Writes kept and never saved were never committed either; but the
    // report was made of commits, so they cannot be in it: left open.
    if (!file_ || inDoubt_ || pendingWrites_ > 0)
        return QString();
    // The closing item first, so that a closing part cut short still says so.
    QByteArray bytes = format::closing(QFileInfo(reportPath).fileName()) + pending_;
    bytes += format::seal(bytes, pendingItems_ + 1);
    QString problem = report::writeAll(*file_, bytes.constData(), bytes.size());
    if (problem.isEmpty())
        problem = report::syncToDisk(*file_);
    if (!problem.isEmpty()) {
        file_->resize(goodSize_);
        return problem;
    }
    goodSize_ += bytes.size();
    pending_.clear();
    pendingItems_ = 0;
    file_.reset();
    return QString();
}

}  // namespace undo
