// Taking a run back, batch by batch.
#include "undo/UndoRun.h"

#include "undo/JournalCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <chrono>

#include "data/PharmacyWrites.h"
#include "data/ProductRestore.h"
#include "data/ProductState.h"
#include "data/RunLock.h"
#include "firebird/Transaction.h"
#include "report/RunLog.h"
#include "report/RunSummary.h"
#include "update/UpdateRun.h"

namespace undo {
namespace {

// The undone run's start, as the log, the details and the boxes name it.
QString startedText(const JournalHeader& header)
{
    return header.startedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

enum class Part { Before, After, Other };

bool sameRow(const std::optional<data::StoredPriceRow>& a, const std::optional<data::StoredPriceRow>& b)
{
    return a.has_value() == b.has_value() && (!a || a->sameButMargin(*b));
}

Part rowPart(const std::optional<data::StoredPriceRow>& now, const JournalProduct& p)
{
    if (sameRow(now, p.before.priceRow))
        return Part::Before;
    for (const ProductHeld& after : p.afters)
        if (sameRow(now, after.priceRow))
            return Part::After;
    return Part::Other;
}

Part markPart(const data::SupplierMark& now, const JournalProduct& p)
{
    if (now == p.before.mark)
        return Part::Before;
    for (const ProductHeld& after : p.afters)
        if (now == after.mark)
            return Part::After;
    return Part::Other;
}

std::optional<format::Journal> readJournal(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    auto journal = format::read(file.readAll());
    if (!journal || !journal->damage.isEmpty())
        return std::nullopt;
    return journal;
}

}  // namespace

UndoRun::UndoRun(firebird::Transaction& tr, const update::Context& context, QString folder, QObject* parent)
    : QObject(parent), transaction_(tr), context_(context), folder_(std::move(folder)),
      clock_([] { return QDateTime::currentDateTime(); })
{
}

UndoRun::~UndoRun() = default;

std::optional<JournalFile> UndoRun::candidate() const
{
    return JournalIndex::newestToTakeBack(folder_, PharmacyKey::of(transaction_, context_));
}

std::optional<int> UndoRun::productCount(const QString& journalPath)
{
    const auto journal = readJournal(journalPath);
    if (!journal)
        return std::nullopt;
    return static_cast<int>(journal->products.size());
}

namespace {

// What a journal file is when it is read: a run that wrote to it, or a
// report completed from it, since, changes its size or its time.
struct Seen {
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const Seen&) const = default;
};

Seen seenOf(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? Seen{info.size(), info.lastModified()} : Seen{};
}

}  // namespace

void UndoRun::start()
{
    stopRequested_ = false;
    lines_.clear();
    done_ = restored_ = already_ = kept_ = 0;
    details_.clear();
    reportPath_.clear();
    releaseLock();
    CheckedJournal checked;
    // The journal is read and checked without the lock; every outcome is
    // then settled under it: the lock is taken, and the journal read again
    // when anything said otherwise or it changed in between (at most once:
    // the second reading is under the lock). So an undo beside a run is
    // refused for that run (not for its journal half written), and what is
    // restored is what the journal holds while no run can write.
    enum class Lock { Held, Again, Refused };
    const auto takeLock = [this]() -> Lock {
        if (lock_ || !lockTaker_)
            return Lock::Held;
        QString warning;
        try {
            lock_ = lockTaker_(warning);
        } catch (const std::exception& e) {
            refuse(QString::fromUtf8(e.what()));
            return Lock::Refused;
        }
        if (!lock_) {
            state_ = State::AnotherRunUnderWay;
            details_ = warning;
            emit failed(warning);
            return Lock::Refused;
        }
        // Under the lock no run writes: what a run committed before is seen
        // by a transaction started now.
        hardCommit();
        return Lock::Again;
    };
    for (;;) {
        const bool locked = lock_ || !lockTaker_;
        const auto found = candidate();
        QString problem;
        if (!found) {
            if (!locked) {
                if (takeLock() == Lock::Refused)
                    return;
                continue;
            }
            releaseLock();
            state_ = State::NothingToTakeBack;
            details_ = QStringLiteral("Nenhuma atualização desta filial e deste banco de dados para desfazer.");
            return;
        }
        journal_ = *found;
        context_.edition = journal_.header.edition;
        const Seen seen = seenOf(journal_.path);
        problem = journal_.problem;
        if (problem.isEmpty()) {
            try {
                checked = readChecked(transaction_, journal_.path, PharmacyKey::of(transaction_, context_),
                                      format::Reading::Products);
                if (!checked.journal)
                    problem = checked.problem;
            } catch (const std::exception& e) {
                if (!locked) {
                    if (takeLock() == Lock::Refused)
                        return;
                    continue;
                }
                releaseLock();
                state_ = State::Failed;
                const QString why = QString::fromUtf8(e.what());
                end(QStringLiteral("falhou: ") + why);
                emit failed(why);
                return;
            }
        }
        // What the undo writes when it ends (its report, its line, the journal
        // marked as taken back) must fit before anything is restored: restored
        // without them, the same run would be offered again with no word of it.
        if (problem.isEmpty())
            problem = roomProblem();
        if (!problem.isEmpty() && locked) {
            refuse(problem);
            return;
        }
        if (locked)
            break;
        if (takeLock() == Lock::Refused)
            return;
        if (!problem.isEmpty())
            continue;
        const auto again = candidate();
        if (again && again->path == journal_.path && seenOf(journal_.path) == seen)
            break;
    }
    const auto& journal = checked.journal;
    // A line before the first restore: an undo killed half way leaves it
    // without its end, and the log says so. It is also the proof that the
    // folder takes what the undo writes.
    report::LogLine startLine = report::LogLine::about(report::LogKind::UndoStarted, context_, clock_());
    startLine.runStartedAt = startedText(journal_.header);
    if (const QString problem = report::RunLog::in(folder_).append(startLine); !problem.isEmpty()) {
        refuse(QStringLiteral("O registro das atualizações na pasta ") + QDir::toNativeSeparators(folder_) +
               QStringLiteral(" não pôde ser gravado (") + problem +
               QStringLiteral("); nada foi desfeito. Libere espaço no disco ou dê a este usuário o direito de "
                              "gravar nessa pasta (chave [Reports] Folder), e desfaça de novo."));
        return;
    }
    state_ = State::Running;
    emit started(static_cast<int>(journal->products.size()), journal_.header);
    try {
        walk(journal->products);
        runClosingStatements();
    } catch (const std::exception& e) {
        hardCommit();
        releaseLock();
        state_ = State::Failed;
        const QString why = QString::fromUtf8(e.what());
        end(QStringLiteral("falhou depois do produto ") + report::brazilianInteger(done_) + QStringLiteral(": ") +
            why);
        emit failed(why);
        return;
    }
    hardCommit();
    if (stopRequested_ && done_ < static_cast<int>(journal->products.size())) {
        releaseLock();
        state_ = State::Stopped;
        end(QStringLiteral("interrompido depois do produto ") + report::brazilianInteger(done_));
        emit stopped();
        return;
    }
    state_ = State::Finished;
    // Marked under the lock, a rename: no other undo then finds the same run
    // to take back.
    const QString problem = JournalIndex::markTakenBack(journal_.path);
    releaseLock();
    end(problem.isEmpty() ? QStringLiteral("concluído")
                          : QStringLiteral("concluído, mas o registro não pôde ser marcado como desfeito: ") + problem);
    emit finished();
}

void UndoRun::releaseLock() noexcept { lock_.reset(); }

void UndoRun::walk(const std::vector<JournalProduct>& products)
{
    const int total = static_cast<int>(products.size());
    lines_.reserve(lines_.size() + products.size());
    data::ProductStateQuery query(transaction_, data::ProductStateQuery::Names::With);
    // Only for products whose journal has no barcode (version 1).
    std::optional<data::ProductStateQuery> withBarcodes;
    data::ProductRestore restore(transaction_);
    // Committed after the first batch, then about once a second, as the
    // run's writes are, and by the closing statements' first commit: a
    // commit writes its pages to disk, tens of milliseconds with Forced
    // Writes on. What a kill leaves uncommitted the next undo restores.
    auto lastCommit = std::chrono::steady_clock::now();
    bool firstBatch = true;
    while (done_ < total) {
        const int count = std::min(batchProducts_, total - done_);
        const JournalProduct* batch = products.data() + done_;
        const bool barcodesKept =
            std::all_of(batch, batch + count, [](const JournalProduct& p) { return !p.barcode.empty(); });
        if (!barcodesKept && !withBarcodes)
            withBarcodes.emplace(transaction_, data::ProductStateQuery::Names::WithBarcode);
        restoreBatch(barcodesKept ? query : *withBarcodes, restore, batch, count);
        if (firstBatch || std::chrono::duration<double>(std::chrono::steady_clock::now() - lastCommit).count() >=
                              update::UpdateRun::kCommitSeconds) {
            transaction_.commitRetaining();
            lastCommit = std::chrono::steady_clock::now();
            firstBatch = false;
        }
        done_ += count;
        emit progress(done_, total);
        if (stopRequested_)
            return;
    }
}

void UndoRun::restoreBatch(data::ProductStateQuery& query, data::ProductRestore& restore,
                           const JournalProduct* products, int count)
{
    std::vector<std::int32_t> codes;
    for (int i = 0; i < count; ++i)
        codes.push_back(products[i].productCode);
    std::vector<data::ProductState> states = query.read(codes, journal_.header.branchCode);
    // What is put back goes in one exchange for the batch (every 64 products).
    std::vector<data::ProductRestore::Restore> restores;
    for (int i = 0; i < count; ++i) {
        const JournalProduct& p = products[i];
        data::ProductState& now = states[static_cast<std::size_t>(i)];
        const Part row = rowPart(now.priceRow, p);
        const Part mark = markPart(now.mark, p);
        std::optional<data::StoredPriceRow> left = now.priceRow;
        UndoLine line{std::move(now), std::move(left), UndoOutcome::ChangedSince};
        // The report's barcode: the one the run found the product by, which the
        // journal keeps; else (version 1) one read from CODBARRAS. A product
        // gone from PRODUTOS keeps the journal's description and class.
        if (!p.barcode.empty())
            line.now.barcode = p.barcode;
        if (!line.now.found) {
            line.now.description = p.description;
            line.now.classCode = p.classCode;
        }
        if (row == Part::Other || mark == Part::Other) {
            ++kept_;
        } else if (row == Part::Before && mark == Part::Before) {
            line.outcome = UndoOutcome::AlreadyRestored;
            ++already_;
        } else {
            data::ProductRestore::Restore r;
            r.productCode = p.productCode;
            if (row == Part::After) {
                r.row = p.before.priceRow ? data::ProductRestore::Restore::Row::PutBack
                                          : data::ProductRestore::Restore::Row::Delete;
                if (p.before.priceRow)
                    r.priceRow = *p.before.priceRow;
            }
            r.putBackMark = mark == Part::After;
            r.mark = p.before.mark;
            restores.push_back(std::move(r));
            line.left = p.before.priceRow;
            line.outcome = p.before.priceRow || row == Part::Before ? UndoOutcome::Restored : UndoOutcome::RowDeleted;
            ++restored_;
        }
        lines_.push_back(std::move(line));
    }
    restore.restore(journal_.header.branchCode, restores);
}

void UndoRun::runClosingStatements()
{
    data::PharmacyWrites writes(transaction_);
    writes.recomputeMargins();
    transaction_.commitRetaining();
    writes.recomputePromotionDiscounts(journal_.header.branchCode);
    transaction_.commitRetaining();
    writes.recomputeQuantityDiscounts(journal_.header.branchCode);
    transaction_.commitRetaining();
}

void UndoRun::hardCommit() noexcept
{
    try {
        transaction_.commit();
        transaction_.start();
    } catch (...) {
        // The link is gone; the next statement says so.
    }
}

QString UndoRun::roomProblem() const
{
    // The undo's report is about the size of the journal; twice it, and a
    // megabyte for the rest.
    const qint64 needed = 2 * QFileInfo(journal_.path).size() + 1024 * 1024;
    const QStorageInfo disk(folder_);
    if (!disk.isValid() || disk.bytesAvailable() >= needed)
        return QString();
    return QStringLiteral("O disco da pasta ") + QDir::toNativeSeparators(folder_) + QStringLiteral(" tem só ") +
           report::brazilianInteger(disk.bytesAvailable() / 1024) + QStringLiteral(" KB livres, e o relatório do que "
                                                                                   "for desfeito precisa de uns ") +
           report::brazilianInteger(needed / 1024) +
           QStringLiteral(" KB; nada foi desfeito. Libere espaço no disco e desfaça de novo.");
}

void UndoRun::refuse(const QString& why)
{
    releaseLock();
    state_ = State::Refused;
    report::LogLine line = report::LogLine::about(report::LogKind::Undo, context_, clock_());
    line.outcome = QStringLiteral("recusado: ") + why;
    if (journal_.header.startedAt.isValid())
        line.runStartedAt = startedText(journal_.header);
    report::RunLog::in(folder_).append(line);
    details_ = QStringLiteral("Desfazer recusado. ") + why;
    emit failed(why);
}

void UndoRun::end(const QString& how)
{
    report::LogLine line = report::LogLine::about(report::LogKind::Undo, context_, clock_());
    line.setUndoCounts(restored_, already_, kept_);
    const QString summary = line.summary;
    const QDateTime now = line.at;
    QString reportNote;
    if (!lines_.empty() || state_ != State::Failed) {
        // Two undos within one second: "_02", "_03", … as the runs' reports.
        const QString stem = folder_ + QStringLiteral("/desfazer-") + now.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
        QString path = stem + QStringLiteral(".csv");
        for (int n = 2; QFile::exists(path); ++n)
            path = stem + QStringLiteral("_%1").arg(n, 2, 10, QLatin1Char('0')) + QStringLiteral(".csv");
        const QString problem = QDir().mkpath(folder_) ? writeUndoReport(lines_, path)
                                                       : QStringLiteral("a pasta não pôde ser criada");
        if (problem.isEmpty()) {
            reportPath_ = path;
            reportNote = QStringLiteral("Relatório: ") + QDir::toNativeSeparators(path);
        } else {
            reportNote = QStringLiteral("O relatório não pôde ser gravado: ") + problem + QLatin1Char('.');
        }
    }
    line.outcome = how;
    line.runStartedAt = startedText(journal_.header);
    const QString run = QStringLiteral("atualização de ") + line.runStartedAt;
    line.report = reportNote;
    report::RunLog::in(folder_).append(line);
    details_ = QStringLiteral("Desfazer a ") + run + QStringLiteral(" (edição ") +
               QString::number(journal_.header.edition) + QStringLiteral("): ") + how + QStringLiteral(".\n") +
               summary;
    if (!reportNote.isEmpty())
        details_ += QStringLiteral("\n\n") + reportNote;
}

}  // namespace undo
