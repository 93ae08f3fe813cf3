// The update run, step by step.
#include "update/UpdateRun.h"

#include "db/Databases.h"
#include "update/Context.h"
#include "update/PriceArithmetic.h"
#include "update/RunView.h"

namespace update {
namespace {

const QString kCountText = QStringLiteral("Total de Registro Atualizados: ");
const QString kEndText = QStringLiteral("Fim, terminou...");
const QString kEndCaption = QStringLiteral("*** Atualização Terminou ***");
const QString kSuccess = QStringLiteral("Produtos Atualizados com sucesso!");
const QString kFailure = QStringLiteral("Perda total de conexão, tente novamente!");

db::Timestamp toTimestamp(const QDateTime& value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    return db::Timestamp{db::Date{d.year(), d.month(), d.day()},
                         db::Time{t.hour(), t.minute(), t.second(), t.msec() * 10}};
}

// Clears the flag however the click ends.
class ActiveScope {
public:
    explicit ActiveScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~ActiveScope() { flag_ = false; }
    ActiveScope(const ActiveScope&) = delete;
    ActiveScope& operator=(const ActiveScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

UpdateRun::UpdateRun(db::Databases& databases, Context& context, RunView& view)
    : priceList(databases.FDTransaction3), lookup(databases.IBTransaction1),
      writer(databases.IBTransaction1, databases.settings().digest), downloadLog(databases.FDTransaction2),
      databases_(databases), context_(context), view_(view), clock_([] { return QDateTime::currentDateTime(); })
{
}

void UpdateRun::BitBtn1Click()
{
    const ActiveScope active(active_);
    stopRequested_ = false;
    state_ = State::Checking;
    try {
        databases_.FD_Conexao_palvor.close();
        databases_.FD_Conexao_palvor.open();
        view_.reopenClassList();
        context_.Edicao = 0;
        context_.Edicao = priceList.highestEdition();
        if (const QString problem = refusal(); !problem.isEmpty()) {
            view_.showWarning(problem, QString());
            state_ = State::Ready;
            return;
        }
        if (!passesGate()) {
            state_ = State::Ready;
            return;
        }
    } catch (...) {
        // Nothing was disabled or written: the user may simply click again.
        state_ = State::Ready;
        throw;
    }

    // From here on the controls stay disabled for the life of the process:
    // a second run needs a new start of the tool.
    state_ = State::Running;
    view_.setButtonEnabled(false);
    view_.setGridEnabled(false);
    try {
        startWalk();
    } catch (...) {
        state_ = State::Stopped;
        throw;
    }

    count_ = 0;
    try {
        walk();
        if (stopRequested_) {
            priceList.closeWalk();
            lookup.close();
            state_ = State::Stopped;
            return;
        }
        finish();
    } catch (const std::exception& e) {
        state_ = State::Failed;
        view_.showWarning(kFailure, QString::fromUtf8(e.what()));
    } catch (...) {
        state_ = State::Failed;
        view_.showWarning(kFailure, QString());
    }
}

QString UpdateRun::refusal() const
{
    if (const std::string problem = databases_.settings().digestProblem(); !problem.empty())
        return QString::fromStdString(problem);
    if (const auto problem = priceTypeProblem(context_.FilialUf, context_.TipoPreco))
        return QString::fromStdString(*problem);
    return QString();
}

bool UpdateRun::passesGate()
{
    if (const auto warning = downloadLog.alreadyDownloaded(context_.FilialCnpj, format_)) {
        view_.showWarning(*warning, QString());
        return false;
    }
    return true;
}

void UpdateRun::startWalk()
{
    startTime_ = timeNow();
    view_.setLabelText(RunLabel::Label2, startTime_);
    view_.repaintLabel(RunLabel::Label2);
    priceList.openWalk();
    view_.setProgressMaximum(kProgressMaximum);
    view_.setProgressMinimum(0);
    view_.setProgressPosition(0);
    view_.setGaugeMaximum(view_.progressMaximum());
}

void UpdateRun::walk()
{
    // A stop is looked at only here, between rows: a product's two
    // statements always run together.
    while (!priceList.walkEof() && !stopRequested_) {
        writeRow();
        view_.processEvents();
        advanceProgress();
        priceList.nextRow();
    }
}

void UpdateRun::writeRow()
{
    const db::PriceListRow& row = priceList.row();
    lookup.close();
    const QString barcode = QString::fromStdString(row.CODBAR).left(13);
    view_.setLabelText(RunLabel::Label5, barcode);
    view_.repaintLabel(RunLabel::Label5);

    const auto product = lookup.find(barcode.toStdString());
    if (!product || !qualifies(row.QTD_FRAC, product->PRO_FRACAO))
        return;
    // Always found: a price type without columns was refused before the walk.
    const auto columns = chooseRateColumns(context_.FilialUf, context_.TipoPreco, product->CLA_CODIGO);
    if (!columns)
        return;
    // No price set when QTD_FRAC gives no unit price (0 or below): the
    // product is skipped and the walk goes on.
    const auto prices = computePriceSet(row.rateAsDouble(std::string(columns->cost)),
                                        row.rateAsDouble(std::string(columns->sale)), row.QTD_FRAC);
    if (!prices)
        return;
    writer.writeProduct(product->PRO_CODIGO, *prices, row.QTD_FRAC, row.DATA_VIG, context_.FilialCodigo,
                        toTimestamp(clock_()));
    ++count_;
    view_.setLabelText(RunLabel::Label1, kCountText + QString::number(count_));
    view_.repaintLabel(RunLabel::Label1);
}

void UpdateRun::advanceProgress()
{
    view_.setProgressPosition(view_.progressPosition() + 1);
    view_.repaintProgress();
    view_.setGaugeProgress(view_.progressPosition());
}

void UpdateRun::finish()
{
    writer.runClosingStatements(context_.FilialCodigo);
    endTime_ = timeNow();
    view_.setLabelText(RunLabel::Label3, endTime_);
    view_.setLabelText(RunLabel::Label5, kEndText);
    view_.setButtonCaption(kEndCaption + timeNow());
    priceList.closeWalk();

    db::DownloadRow row;
    row.CLI_CNPJ = context_.FilialCnpj;
    row.DOW_DATA = db::Timestamp{toTimestamp(clock_()).date, db::Time{}};
    row.DOW_HORA_INICIAL = startTime_.toStdString();
    row.DOW_HORA_FINAL = endTime_.toStdString();
    row.PRE_NUMERO = context_.Edicao;
    row.REVISTA = "PALVOR";
    downloadLog.AtualizadoDownloads(row);

    state_ = State::Finished;
    view_.showWarning(kSuccess, QString());
}

QString UpdateRun::timeNow() const { return format_.longTime(clock_().time()); }

}  // namespace update
