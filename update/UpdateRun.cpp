// The update run, step by step.
#include "update/UpdateRun.h"

#include <algorithm>
#include <chrono>
#include <vector>
#include <stdexcept>

#include "data/Connections.h"
#include "data/RunLock.h"
#include "update/FailureCause.h"
#include "update/OneRunAtATime.h"
#include "update/WriteJournal.h"
#include "update/Context.h"
#include "pricing/PriceArithmetic.h"
#include "update/PriceWriter.h"
#include "update/RowDecision.h"
#include "update/SimulatedWriter.h"

namespace update {
namespace {

firebird::Timestamp toTimestamp(const QDateTime& value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    return firebird::Timestamp{firebird::Date{d.year(), d.month(), d.day()},
                         firebird::Time{t.hour(), t.minute(), t.second(), t.msec() * 10}};
}

// Clears the flag however the start ends.
class ActiveScope {
public:
    explicit ActiveScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~ActiveScope() { flag_ = false; }
    ActiveScope(const ActiveScope&) = delete;
    ActiveScope& operator=(const ActiveScope&) = delete;

private:
    bool& flag_;
};

std::unique_ptr<RunWriter> writerFor(RunMode mode, data::Connections& connections, std::string digest)
{
    if (mode == RunMode::Update)
        return std::make_unique<PriceWriter>(connections.pharmacyTransaction, std::move(digest));
    // Nothing the dry run does can write, not even by mistake.
    if (!connections.pharmacyTransaction.readOnly())
        throw std::logic_error("a dry run needs a read-only pharmacy transaction");
    return std::make_unique<SimulatedWriter>();
}

}  // namespace

UpdateRun::UpdateRun(data::Connections& connections, Context& context, RunDigest digest,
                     std::function<void()> reopenClassList, RunMode mode, QObject* parent)
    : QObject(parent), connections_(connections), context_(context), digestProblem_(std::move(digest.problem)),
      reopenClassList_(std::move(reopenClassList)), priceList_(connections.priceListTransaction),
      lookup_(connections.pharmacyTransaction),
      unfound_(connections.pharmacyTransaction), mode_(mode), writer_(writerFor(mode, connections, std::move(digest.value))),
      downloadLog_(connections.downloadLogTransaction),
      clock_([] { return QDateTime::currentDateTime(); })
{
}

UpdateRun::~UpdateRun() = default;

void UpdateRun::start()
{
    const ActiveScope active(active_);
    // The run lock taken before the gate is released however start() returns.
    struct LockScope {
        std::unique_ptr<data::RunLock>& lock;
        ~LockScope() { lock.reset(); }
    } const lockScope{runLock_};
    stopRequested_ = false;
    state_ = State::Checking;
    refusal_ = Refusal::None;
    gateWarning_.reset();
    try {
        // The price list's link may have died while the window waited: it
        // is made again then. Its read-only transaction goes on into the
        // walk, and ends before anything can refuse the run.
        const data::PriceList::RunFacts facts =
            data::Connections::madeAgainIfDead(connections_.priceList, [&] { return priceList_.runFacts(); });
        context_.priceServerLinkEncrypted = facts.linkEncrypted;
        if (reopenClassList_)
            reopenClassList_();
        context_.edition = 0;
        if (facts.editionFailure)
            std::rethrow_exception(facts.editionFailure);
        context_.edition = facts.highestEdition;
        if (const QString problem = settingsProblem(); !problem.isEmpty()) {
            endPriceListReads();
            state_ = State::Ready;
            refusal_ = Refusal::Settings;
            emit refused(problem);
            return;
        }
        if (!takesRunLock()) {
            state_ = State::Ready;
            return;
        }
        if (!passesGate()) {
            state_ = State::Ready;
            return;
        }
    } catch (...) {
        // Nothing was disabled or written: the user may simply start again.
        endPriceListReads();
        state_ = State::Ready;
        throw;
    }

    state_ = State::Running;
    pending_.clear();
    productInWrite_.reset();
    rowsDone_ = 0;
    productsWritten_ = 0;
    writesRolledBack_ = false;
    startTime_ = timeNow();
    emit started(startTime_);
    try {
        priceList_.openWalk(pricing::usableRateColumnNames(context_.branchState, context_.priceType));
    } catch (...) {
        endTransactions();
        state_ = State::Stopped;
        throw;
    }

    bool walked = false;
    const auto failurePoint = [&] {
        if (priceList_.readFailed())
            return FailurePoint::ReadingList;
        return walked ? FailurePoint::AfterWalk : FailurePoint::AtRow;
    };
    try {
        walk();
        walked = true;
        // A stop asked for after the last row changes nothing: the run is whole.
        const bool stopped = stopRequested_ && rowsLeft();
        pending_.clear();
        endPriceListReads();
        if (stopped)
            finishStopped();
        else
            finish();
    } catch (const std::exception& e) {
        const FailurePoint where = failurePoint();
        if (endTransactions() && !writesRolledBack_)
            emit committed(rowsDone_);
        state_ = State::Failed;
        emit failed(withPlainCause(e, where, productInWrite_), where);
    } catch (...) {
        const FailurePoint where = failurePoint();
        if (endTransactions() && !writesRolledBack_)
            emit committed(rowsDone_);
        state_ = State::Failed;
        emit failed(QString(), where);
    }
}

void UpdateRun::endPriceListReads() noexcept
{
    try {
        priceList_.closeWalk();
        connections_.priceListTransaction.commit();
    } catch (...) {
        // Only reads were lost with the link; the next run reconnects.
    }
}

bool UpdateRun::endTransactions() noexcept
{
    endPriceListReads();
    // A hard commit makes durable what the walk wrote since its last commit
    // and ends the pharmacy transaction that has been open since the window
    // was shown, so that the server can collect the versions the run
    // replaced; a new one takes over at once.
    try {
        lookup_.close();
        // The writer's own commit first: what it wrote since the last one
        // is put in its journal before anything of it is made durable.
        writer_->commit();
        connections_.pharmacyTransaction.commit();
    } catch (...) {
        // The link to the pharmacy database is gone; the next statement says so.
        return false;
    }
    try {
        connections_.pharmacyTransaction.start();
    } catch (...) {
    }
    return true;
}

QString UpdateRun::settingsProblem() const
{
    if (!digestProblem_.empty())
        return QString::fromStdString(digestProblem_);
    // Without one, the price type, the CNPJ of the gate and the branch of
    // every price row would all be taken as 0 or empty.
    if (!context_.branchFound)
        return QStringLiteral("Nenhuma filial ativa no banco de dados da farmácia: nenhuma filial tem FIL_SITUACAO "
                              "igual a 1 na tabela FILIAIS. Nenhum preço foi atualizado.");
    if (const auto problem = pricing::priceTypeProblem(context_.branchState, context_.priceType))
        return QString::fromStdString(*problem) + QStringLiteral(" Nenhum preço foi atualizado.");
    // An empty list (one being reloaded, say) or one without edition numbers
    // would record edition 0, and the gate would then refuse the real
    // edition when it arrives.
    if (context_.edition <= 0)
        return QStringLiteral("A lista de preços do servidor não tem nenhuma edição publicada: está vazia, ou "
                              "nenhuma linha tem número de edição maior que 0. Nenhum preço foi atualizado; tente "
                              "novamente quando a lista estiver publicada.");
    return QString();
}

bool UpdateRun::takesRunLock()
{
    // A dry run writes nothing: it neither waits for nor holds back a run.
    if (mode_ == RunMode::DryRun)
        return true;
    QString warning;
    runLock_ = takeRunLock(connections_.pharmacy, context_.branchCode, warning);
    if (runLock_)
        return true;
    endPriceListReads();
    refusal_ = Refusal::AnotherRun;
    emit refused(warning);
    return false;
}

bool UpdateRun::passesGate()
{
    const auto warning = downloadLog_.alreadyDownloaded(context_.branchCnpj, format_);
    // A dry run only says what the gate answered, and goes on.
    if (mode_ == RunMode::DryRun) {
        gateWarning_ = warning;
        return true;
    }
    if (warning) {
        endPriceListReads();
        refusal_ = Refusal::AlreadyDownloaded;
        emit refused(*warning);
        return false;
    }
    return true;
}

void UpdateRun::setBatchRows(int largest, BatchGrowth growth)
{
    batchRows_ = std::clamp(largest, 1, kMaxBatchRows);
    growth_ = growth;
}

bool UpdateRun::rowsLeft() const { return !pending_.empty() || !priceList_.walkEof(); }

void UpdateRun::walk()
{
    if (batchRows_ <= 1) {
        // A stop is looked at only here, between rows: a product's two
        // statements always run together.
        while (!priceList_.walkEof() && !stopRequested_) {
            const RowOutcome outcome = writeRow();
            ++rowsDone_;
            emit rowDone(rowsDone_, outcome, priceList_.row());
            // Each statement committed itself.
            emit committed(rowsDone_);
            priceList_.nextRow();
        }
        return;
    }
    // In batches a stop is looked at between batches. The batch's size
    // follows how long the last one took with the pharmacy's server.
    int rows = growth_ == BatchGrowth::Fixed ? batchRows_ : 1;
    // The first batch is committed at once, as it is shown at once.
    bool firstBatch = true;
    while (!stopRequested_) {
        while (static_cast<int>(pending_.size()) < rows && !priceList_.walkEof()) {
            pending_.push_back(priceList_.row());
            priceList_.nextRow();
        }
        if (pending_.empty())
            break;
        const auto begun = std::chrono::steady_clock::now();
        const int walked = walkBatch(std::min(rows, static_cast<int>(pending_.size())));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        pending_.erase(pending_.begin(), pending_.begin() + walked);
        if (growth_ == BatchGrowth::Growing) {
            // A batch's time grows no faster than its rows: it grows as far
            // as the next should still take under 0.1 s, at most eightfold.
            if (seconds < 0.1)
                rows = std::min(rows * (seconds < 0.1 / 8 ? 8 : seconds < 0.1 / 4 ? 4 : 2), batchRows_);
            else if (seconds > 0.2)
                rows = std::max(rows / 2, 1);
        }
        if (firstBatch ||
            std::chrono::duration<double>(std::chrono::steady_clock::now() - lastCommit_).count() >= commitSeconds_)
            commitWalked();
        firstBatch = false;
    }
    // The walk's last rows, before the closing statements or the stop.
    commitWalked();
}

void UpdateRun::commitWalked()
{
    try {
        writer_->commit();
    } catch (const JournalError&) {
        // The writer rolled back what the walk wrote since the last commit:
        // those rows were counted, and are not in the database.
        writesRolledBack_ = true;
        throw;
    }
    lastCommit_ = std::chrono::steady_clock::now();
    emit committed(rowsDone_);
}

RowOutcome UpdateRun::whyUnfound(const std::string& barcode)
{
    return outcomeFor(unfound_.why({barcode}).front());
}

RowOutcome UpdateRun::writeRow()
{
    const data::PriceListRow& row = priceList_.row();
    lookup_.close();
    const QString barcode = lookedUpBarcode(row);
    emit rowReached(rowsDone_ + 1, barcode);
    // A blank barcode would be looked up as "" and find whatever product
    // has an empty one.
    if (isBlankBarcode(barcode))
        return RowOutcome::NoBarcode;

    auto product = lookup_.find(barcode.toStdString(), context_.branchCode);
    // What the run's own writes changed of the product, where they are not
    // in the database (a dry run).
    if (product)
        writer_->showWrites(*product, context_.branchCode);
    pricing::PriceSet prices;
    const RowOutcome outcome =
        decideRow(row, product, context_, prices, product ? RowOutcome::NotFound : whyUnfound(barcode.toStdString()));
    if (outcome != RowOutcome::Written)
        return outcome;
    productInWrite_ = product->productCode;
    writer_->writeProduct(product->productCode, prices, row.unitsPerPack, row.validFrom, context_.branchCode,
                         toTimestamp(clock_()));
    productInWrite_.reset();
    ++productsWritten_;
    emit productWritten(productsWritten_, row, *product, prices);
    return RowOutcome::Written;
}

int UpdateRun::walkBatch(int rows)
{
    // The barcodes to look up: the first 13 characters, blank ones never
    // (they would find whatever product has an empty barcode).
    std::vector<QString> barcodes(static_cast<std::size_t>(rows));
    std::vector<std::string> asked;
    for (int i = 0; i < rows; ++i) {
        const QString barcode = lookedUpBarcode(pending_[static_cast<std::size_t>(i)]);
        barcodes[static_cast<std::size_t>(i)] = barcode;
        if (!isBlankBarcode(barcode))
            asked.push_back(barcode.toStdString());
    }

    struct Walked {
        RowOutcome outcome = RowOutcome::NoBarcode;
        std::optional<data::LookupRow> product;
        pricing::PriceSet prices;
    };
    std::vector<Walked> walked;
    std::vector<ProductPrices> writes;
    int count = rows;
    try {
        // Why the barcodes not found were not comes in the same exchange.
        std::vector<data::Unfound> why;
        std::vector<std::optional<data::LookupRow>> found = lookup_.findEach(asked, context_.branchCode, &why);
        walked.reserve(static_cast<std::size_t>(rows));
        writes.reserve(static_cast<std::size_t>(rows));
        std::vector<std::int32_t> written;
        std::size_t next = 0;
        for (int i = 0; i < rows; ++i) {
            const data::PriceListRow& row = pending_[static_cast<std::size_t>(i)];
            Walked w;
            if (!isBlankBarcode(barcodes[static_cast<std::size_t>(i)])) {
                const std::size_t k = next++;
                w.product = std::move(found[k]);
                if (w.product)
                    writer_->showWrites(*w.product, context_.branchCode);
                w.outcome = decideRow(row, w.product, context_, w.prices,
                                      w.product ? RowOutcome::NotFound : outcomeFor(why[k]));
            }
            if (w.outcome == RowOutcome::Written) {
                // A product the batch writes already: its lookup must see
                // that write, so the row starts the next batch.
                const std::int32_t code = w.product->productCode;
                if (std::find(written.begin(), written.end(), code) != written.end()) {
                    count = i;
                    break;
                }
                written.push_back(code);
                writes.push_back(ProductPrices{code, w.prices, row.unitsPerPack, row.validFrom, row.barcode, row.description,
                                               w.product->classCode, {}});
                // No product is written twice in a batch: what the lookup
                // read is what the product holds when the batch writes it.
                writes.back().held = w.product->held;
            }
            walked.push_back(std::move(w));
        }
        if (!writes.empty())
            writer_->writeProducts(writes, context_.branchCode, toTimestamp(clock_()));
    } catch (...) {
        // Nothing of the failed statement was written (the batch's earlier
        // write statements were, and their products are written again over
        // themselves, the journal keeping what stood before the first
        // write): done again row by row, the failure (if it comes again)
        // comes at its row.
        return walkOneByOne(count);
    }

    for (int i = 0; i < count; ++i) {
        const data::PriceListRow& row = pending_[static_cast<std::size_t>(i)];
        const Walked& w = walked[static_cast<std::size_t>(i)];
        emit rowReached(rowsDone_ + 1, barcodes[static_cast<std::size_t>(i)]);
        if (w.outcome == RowOutcome::Written) {
            ++productsWritten_;
            emit productWritten(productsWritten_, row, *w.product, w.prices);
        }
        ++rowsDone_;
        emit rowDone(rowsDone_, w.outcome, row);
    }
    return count;
}

int UpdateRun::walkOneByOne(int rows)
{
    for (int i = 0; i < rows; ++i) {
        const data::PriceListRow& row = pending_[static_cast<std::size_t>(i)];
        const QString barcode = lookedUpBarcode(row);
        emit rowReached(rowsDone_ + 1, barcode);
        RowOutcome outcome = RowOutcome::NoBarcode;
        if (!isBlankBarcode(barcode)) {
            auto product = lookup_.find(barcode.toStdString(), context_.branchCode);
            if (product)
                writer_->showWrites(*product, context_.branchCode);
            pricing::PriceSet prices;
            outcome = decideRow(row, product, context_, prices,
                                product ? RowOutcome::NotFound : whyUnfound(barcode.toStdString()));
            if (outcome == RowOutcome::Written) {
                productInWrite_ = product->productCode;
                writer_->writeProducts({ProductPrices{product->productCode, prices, row.unitsPerPack, row.validFrom,
                                                     row.barcode, row.description, product->classCode, {}}},
                                      context_.branchCode, toTimestamp(clock_()));
                productInWrite_.reset();
                ++productsWritten_;
                emit productWritten(productsWritten_, row, *product, prices);
            }
        }
        ++rowsDone_;
        emit rowDone(rowsDone_, outcome, row);
        // Each row on its own, as row by row: the rows before a failing one
        // are committed.
        commitWalked();
        if (stopRequested_)
            return i + 1;
    }
    return rows;
}

void UpdateRun::finish()
{
    writer_->runClosingStatements(context_.branchCode);
    endTime_ = timeNow();
    emit walkEnded(endTime_);
    if (mode_ == RunMode::DryRun) {
        endTransactions();
        state_ = State::Finished;
        emit finished(productsWritten_);
        return;
    }

    data::DownloadRow row;
    row.cnpj = context_.branchCnpj;
    row.day = firebird::Timestamp{toTimestamp(clock_()).date, firebird::Time{}};
    row.startTime = startTime_.toStdString();
    row.endTime = endTime_.toStdString();
    row.edition = context_.edition;
    row.publication = "PALVOR";
    if (const QString problem = downloadLog_.record(row); !problem.isEmpty())
        emit downloadNotRecorded(problem);

    endTransactions();
    state_ = State::Finished;
    emit finished(productsWritten_);
}

void UpdateRun::finishStopped()
{
    // Margins and discounts follow the prices written so far; no download
    // is recorded, so the next run passes the gate and walks the whole list.
    writer_->runClosingStatements(context_.branchCode);
    endTransactions();
    state_ = State::Stopped;
    emit stopped();
}

QString UpdateRun::recordedDownload() const
{
    const auto& earlier = downloadLog_.earlier();
    return earlier ? DownloadLog::recordedText(*earlier, format_) : QString();
}

QString UpdateRun::timeNow() const { return format_.longTime(clock_().time()); }

}  // namespace update
