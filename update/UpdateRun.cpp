// The update run, step by step.
#include "update/UpdateRun.h"

#include <algorithm>
#include <stdexcept>

#include "data/Connections.h"
#include "update/Context.h"
#include "pricing/PriceArithmetic.h"
#include "update/PriceWriter.h"
#include "update/SimulatedWriter.h"

namespace update {
namespace {

db::Timestamp toTimestamp(const QDateTime& value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    return db::Timestamp{db::Date{d.year(), d.month(), d.day()},
                         db::Time{t.hour(), t.minute(), t.second(), t.msec() * 10}};
}

bool isBlank(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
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

std::unique_ptr<RunWriter> writerFor(RunMode mode, data::Connections& connections)
{
    if (mode == RunMode::Update)
        return std::make_unique<PriceWriter>(connections.pharmacyTransaction, connections.settings().digest);
    // Nothing the dry run does can write, not even by mistake.
    if (!connections.pharmacyTransaction.readOnly())
        throw std::logic_error("a dry run needs a read-only pharmacy transaction");
    return std::make_unique<SimulatedWriter>();
}

}  // namespace

UpdateRun::UpdateRun(data::Connections& connections, Context& context, std::function<void()> reopenClassList,
                     RunMode mode, QObject* parent)
    : QObject(parent), connections_(connections), context_(context), reopenClassList_(std::move(reopenClassList)),
      priceList_(connections.priceListTransaction), lookup_(connections.pharmacyTransaction), mode_(mode),
      writer_(writerFor(mode, connections)), downloadLog_(connections.downloadLogTransaction),
      clock_([] { return QDateTime::currentDateTime(); })
{
}

UpdateRun::~UpdateRun() = default;

void UpdateRun::start()
{
    const ActiveScope active(active_);
    stopRequested_ = false;
    state_ = State::Checking;
    refusal_ = Refusal::None;
    gateWarning_.reset();
    try {
        connections_.priceList.close();
        connections_.priceList.open();
        context_.priceServerLinkEncrypted = connections_.priceServerLinkEncrypted();
        if (reopenClassList_)
            reopenClassList_();
        context_.edition = 0;
        context_.edition = priceList_.highestEdition();
        endPriceListReads();
        if (const QString problem = settingsProblem(); !problem.isEmpty()) {
            state_ = State::Ready;
            refusal_ = Refusal::Settings;
            emit refused(problem);
            return;
        }
        if (!passesGate()) {
            state_ = State::Ready;
            return;
        }
    } catch (...) {
        // Nothing was disabled or written: the user may simply start again.
        state_ = State::Ready;
        throw;
    }

    state_ = State::Running;
    rowsDone_ = 0;
    productsWritten_ = 0;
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
        const bool stopped = stopRequested_ && !priceList_.walkEof();
        endPriceListReads();
        if (stopped)
            finishStopped();
        else
            finish();
    } catch (const std::exception& e) {
        const FailurePoint where = failurePoint();
        endTransactions();
        state_ = State::Failed;
        emit failed(QString::fromUtf8(e.what()), where);
    } catch (...) {
        const FailurePoint where = failurePoint();
        endTransactions();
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

void UpdateRun::endTransactions() noexcept
{
    endPriceListReads();
    // Every statement of the run is committed already (commit-retaining);
    // a hard commit ends the pharmacy transaction that has been open since
    // the window was shown, so that the server can collect the versions the
    // run replaced, and a new one takes over at once.
    try {
        lookup_.close();
        connections_.pharmacyTransaction.commit();
        connections_.pharmacyTransaction.start();
    } catch (...) {
        // The link to the pharmacy database is gone; the next statement says so.
    }
}

QString UpdateRun::settingsProblem() const
{
    if (const std::string problem = connections_.settings().digestProblem(); !problem.empty())
        return QString::fromStdString(problem);
    if (const auto problem = pricing::priceTypeProblem(context_.branchState, context_.priceType))
        return QString::fromStdString(*problem);
    // An empty list (one being reloaded, say) or one without edition numbers
    // would record edition 0, and the gate would then refuse the real
    // edition when it arrives.
    if (context_.edition <= 0)
        return QStringLiteral("A lista de preços do servidor não tem nenhuma edição publicada: está vazia, ou "
                              "nenhuma linha tem número de edição maior que 0. Nenhum preço foi atualizado; tente "
                              "novamente quando a lista estiver publicada.");
    return QString();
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
        refusal_ = Refusal::AlreadyDownloaded;
        emit refused(*warning);
        return false;
    }
    return true;
}

void UpdateRun::walk()
{
    // A stop is looked at only here, between rows: a product's two
    // statements always run together.
    while (!priceList_.walkEof() && !stopRequested_) {
        const RowOutcome outcome = writeRow();
        ++rowsDone_;
        emit rowDone(rowsDone_, outcome, priceList_.row());
        priceList_.nextRow();
    }
}

RowOutcome UpdateRun::writeRow()
{
    const data::PriceListRow& row = priceList_.row();
    lookup_.close();
    const QString barcode = QString::fromStdString(row.barcode).left(13);
    emit rowReached(rowsDone_ + 1, barcode);
    // A blank barcode would be looked up as "" and find whatever product
    // has an empty one.
    if (isBlank(barcode))
        return RowOutcome::NoBarcode;

    auto product = lookup_.find(barcode.toStdString(), context_.branchCode);
    if (!product)
        return RowOutcome::NotFound;
    // What the run's own writes changed of the product, where they are not
    // in the database (a dry run).
    writer_->showWrites(*product, context_.branchCode);
    if (!pricing::qualifies(row.unitsPerPack, product->unitsPerPack))
        return RowOutcome::FailsFractionTest;
    // Always found: a price type without columns was refused before the walk.
    const auto columns = pricing::chooseRateColumns(context_.branchState, context_.priceType, product->classCode);
    if (!columns)
        return RowOutcome::NoRateColumns;
    const pricing::RowPrices prices = pricing::pricesForRow(
        pricing::RowRates{row.rateIfSet(std::string(columns->cost)), row.rateIfSet(std::string(columns->sale))}, row.unitsPerPack);
    if (!prices.prices)
        return passedOverFor(*prices.problem);
    writer_->writeProduct(product->productCode, *prices.prices, row.unitsPerPack, row.validFrom, context_.branchCode,
                         toTimestamp(clock_()));
    ++productsWritten_;
    emit productWritten(productsWritten_, row, *product, *prices.prices);
    return RowOutcome::Written;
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
    row.day = db::Timestamp{toTimestamp(clock_()).date, db::Time{}};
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

QString UpdateRun::timeNow() const { return format_.longTime(clock_().time()); }

}  // namespace update
