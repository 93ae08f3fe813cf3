// The account of the update runs: the report and the log.
#include "report/RunReporter.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "settings/AppSettings.h"
#include "update/Context.h"
#include "report/JournalEntry.h"
#include "report/PriceReport.h"
#include "report/RunLog.h"
#include "report/RunSummary.h"
#include "update/UpdateRun.h"

namespace report {

namespace {

// Whatever goes wrong with a file stays here: the run goes on.
template <class Fn>
void quietly(Fn&& fn) noexcept
{
    try {
        fn();
    } catch (...) {
    }
}

}  // namespace

RunReporter::RunReporter(update::UpdateRun& run, const update::Context& context, QString folder, QObject* parent)
    : QObject(parent), run_(run), context_(context), folder_(std::move(folder)),
      clock_([] { return QDateTime::currentDateTime(); })
{
    connect(&run, &update::UpdateRun::refused, this, &RunReporter::runRefused);
    connect(&run, &update::UpdateRun::started, this, &RunReporter::runStarted);
    connect(&run, &update::UpdateRun::rowReached, this, [this](int row, const QString& barcode) {
        rowReached_ = row;
        barcode_ = barcode;
    });
    connect(&run, &update::UpdateRun::productWritten, this,
            [this](int, const data::PriceListRow& listRow, const data::LookupRow& product,
                   const pricing::PriceSet& prices) {
                uncommitted_.push_back(Uncommitted{listRow, product, prices, update::RowOutcome::Written});
            });
    connect(&run, &update::UpdateRun::rowDone, this,
            [this](int row, update::RowOutcome outcome, const data::PriceListRow& listRow) {
                uncommitted_.push_back(Uncommitted{listRow, std::nullopt, {}, outcome});
                rowDone_ = row;
            });
    connect(&run, &update::UpdateRun::committed, this, &RunReporter::rowsCommitted);
    connect(&run, &update::UpdateRun::downloadNotRecorded, this, [this](const QString& why) { recordProblem_ = why; });
    connect(&run, &update::UpdateRun::walkEnded, this, &RunReporter::runWalkEnded);
    connect(&run, &update::UpdateRun::finished, this, &RunReporter::runFinished);
    connect(&run, &update::UpdateRun::failed, this, &RunReporter::runFailed);
    connect(&run, &update::UpdateRun::stopped, this, &RunReporter::runStopped);
}

RunReporter::~RunReporter()
{
    // A run that ended without saying how (its list could not be opened)
    // still gets its closing line.
    if (open_)
        end(QStringLiteral("interrompida antes da primeira linha"), QString());
}

QString RunReporter::defaultFolder()
{
    // Empty when the system names no data folder for the user.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/relatorios");
}

QString RunReporter::folderFor(const settings::AppSettings& settings)
{
    if (!settings.reportsFolder.empty())
        return QString::fromStdString(settings.reportsFolder);
    return defaultFolder();
}

QString RunReporter::logPath() const { return RunLog::in(folder_).path(); }

void RunReporter::log(const QStringList& fields, const QDateTime& at)
{
    if (folder_.isEmpty()) {
        logProblem_ = QStringLiteral("a pasta de dados do usuário não é conhecida");
        return;
    }
    quietly([&] {
        const QString problem = RunLog(logPath()).append(RunLog::line(at.isValid() ? at : clock_(), fields));
        if (!problem.isEmpty())
            logProblem_ = problem;
    });
}

void RunReporter::logLine(const QString& what)
{
    log({what, RunLog::editionText(context_), RunLog::branchText(context_)});
}

void RunReporter::runRefused(const QString& warning)
{
    QStringList fields{QStringLiteral("recusada: ") + warning, RunLog::editionText(context_), RunLog::branchText(context_)};
    // The gate refuses whatever the edition or the day of the row it found.
    if (const QString recorded = run_.recordedDownload(); !recorded.isEmpty())
        fields << recorded;
    log(fields);
}

namespace {
const QString kBeforeWalk = QStringLiteral("falhou antes da leitura da lista: ");
}

void RunReporter::failedBeforeWalk(const QString& message)
{
    if (open_) {
        // Started, and the list could not be opened: the run ends here.
        end(kBeforeWalk + message, subject() + QStringLiteral(" parou antes da primeira linha."));
        return;
    }
    QStringList fields{(run_.dryRun() ? QStringLiteral("simulação ") : QString()) + kBeforeWalk + message};
    // What the show-time loading got to before the failure.
    if (context_.edition > 0)
        fields << RunLog::editionText(context_);
    if (context_.branchCode != 0 || !context_.branchCnpj.empty())
        fields << RunLog::branchText(context_);
    log(fields);
}

void RunReporter::logFailureBeforeSession(const QString& message, bool dryRun, const QString& folder)
{
    if (folder.isEmpty())
        return;
    quietly([&] {
        RunLog::in(folder)
            .append(RunLog::line(QDateTime::currentDateTime(),
                                 {(dryRun ? QStringLiteral("simulação ") : QString()) + kBeforeWalk + message}));
    });
}

void RunReporter::runStarted()
{
    // Before anything else: a run that ended unheard of gets its end.
    if (open_)
        end(QStringLiteral("interrompida antes da primeira linha"), QString());
    journal_.clear();
    uncommitted_.clear();
    rowCommitted_ = 0;
    open_ = true;
    dryRun_ = run_.dryRun();
    rowReached_ = 0;
    rowDone_ = 0;
    barcode_.clear();
    recordProblem_.clear();
    logProblem_.clear();
    details_.clear();
    reportPath_.clear();
    quietly([&] { startedAt_ = clock_(); });
    if (dryRun_)
        log({QStringLiteral("simulação: início (nada será gravado)"), RunLog::editionText(context_),
             RunLog::branchText(context_), RunLog::linkText(context_), gateText(run_.gateWarning())},
            startedAt_);
    else
        log({QStringLiteral("início"), RunLog::editionText(context_), RunLog::branchText(context_),
             RunLog::linkText(context_)},
            startedAt_);
}

QString RunReporter::gateText(const std::optional<QString>& warning)
{
    if (warning)
        return QStringLiteral("Uma atualização agora seria recusada: ") + *warning;
    return QStringLiteral("Uma atualização agora seria feita: nenhum download desta filial está registrado.");
}

void RunReporter::runWalkEnded()
{
    // Everything the run reported is committed by now.
    rowsCommitted(rowDone_);
    end(QStringLiteral("concluída"), QString());
}

void RunReporter::runFinished()
{
    // The report and its line were written when the walk ended.
    if (dryRun_) {
        emit finishedReported(details_);
        return;
    }
    // The record's outcome, on a line of its own after the run's.
    if (recordProblem_.isEmpty()) {
        log({QStringLiteral("download registrado no servidor de preços"), RunLog::editionText(context_),
             RunLog::branchText(context_)});
        emit finishedReported(details_);
        return;
    }
    log({QStringLiteral("download não registrado: ") + recordProblem_, RunLog::editionText(context_),
         RunLog::branchText(context_)});
    // The box keeps its text: only the details and the log say it.
    composeDetails(QString(), QStringLiteral("O download não pôde ser registrado no servidor de preços, e a "
                                             "próxima atualização não será recusada: ") +
                                  recordProblem_ + QLatin1Char('.'));
    emit finishedReported(details_);
}

void RunReporter::rowsCommitted(int rows)
{
    for (const Uncommitted& u : uncommitted_) {
        if (u.product)
            journal_.productWritten(journalWrite(u.row, *u.product, u.prices));
        else
            journal_.rowDone(journalRow(u.row), u.outcome);
    }
    uncommitted_.clear();
    rowCommitted_ = rows;
}

void RunReporter::runFailed(const QString& cause, update::FailurePoint where)
{
    // `at` for the log ("falhou <at>: <cause>"), `lead` for the box.
    QString at;
    QString lead;
    if (where == update::FailurePoint::ReadingList) {
        if (rowDone_ > 0) {
            at = QStringLiteral("depois da linha ") + brazilianInteger(rowDone_) +
                 QStringLiteral(" (a lista de preços não pôde ser lida além dela)");
            lead = subject() + QStringLiteral(" parou depois da linha ") + brazilianInteger(rowDone_) +
                   QStringLiteral(": a lista de preços não pôde ser lida além dela.");
        } else {
            at = QStringLiteral("antes da primeira linha (a lista de preços não pôde ser lida)");
            lead = subject() + QStringLiteral(" parou antes da primeira linha: a lista de preços não pôde ser lida.");
        }
    } else {
        if (where == update::FailurePoint::AtRow && rowReached_ > rowDone_)
            at = QStringLiteral("na linha ") + brazilianInteger(rowReached_) + QStringLiteral(" (código de barras ") +
                 barcode_ + QLatin1Char(')');
        else if (rowDone_ > 0)
            at = QStringLiteral("depois da última linha (") + brazilianInteger(rowDone_) + QLatin1Char(')');
        else
            at = QStringLiteral("depois da lista, que estava vazia");
        lead = subject() + QStringLiteral(" parou ") + at + QLatin1Char('.');
    }
    // Rows reported after the last commit that the link took with it are
    // not in the database: the next run writes them.
    QString lost;
    if (!uncommitted_.empty()) {
        uncommitted_.clear();
        if (lastCommitUnknown_ && lastCommitUnknown_()) {
            // The commit was asked for and its answer never came: the next
            // start reads back what the database holds and completes the report.
            lost = QStringLiteral("O que foi lido depois da linha ") + brazilianInteger(rowCommitted_) +
                   QStringLiteral(" pode ou não ter sido gravado: a resposta do banco da farmácia à última "
                                  "gravação não chegou. O próximo início do programa confere no banco e completa "
                                  "este relatório.");
            at += QStringLiteral(" (gravado até a linha ") + brazilianInteger(rowCommitted_) +
                  QStringLiteral("; o resto a conferir)");
        } else {
            lost = QStringLiteral("O que foi lido depois da linha ") + brazilianInteger(rowCommitted_) +
                   QStringLiteral(" não chegou a ser gravado; a próxima atualização grava.");
            at += QStringLiteral(" (gravado até a linha ") + brazilianInteger(rowCommitted_) + QLatin1Char(')');
        }
    }
    end(QStringLiteral("falhou ") + at + QStringLiteral(": ") + cause, lead, lost);
    emit failedReported(cause, details_);
}

void RunReporter::runStopped()
{
    rowsCommitted(rowDone_);
    const QString where = QStringLiteral("depois da linha ") + brazilianInteger(rowDone_);
    end(QStringLiteral("interrompida ") + where,
        subject() + QStringLiteral(" foi interrompida ") + where + QLatin1Char('.'));
}

QString RunReporter::subject() const
{
    return dryRun_ ? QStringLiteral("A simulação") : QStringLiteral("A atualização");
}

QString RunReporter::newReportPath() const
{
    if (!dryRun_ && reportName_) {
        const QString named = reportName_();
        if (!named.isEmpty() && !QFile::exists(named))
            return named;
    }
    const QString stem = folder_ + (dryRun_ ? QStringLiteral("/simulacao-") : QStringLiteral("/atualizacao-")) +
                         startedAt_.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    // Two runs started within one second: "_02", "_03", … as their journals.
    QString path = stem + QStringLiteral(".csv");
    for (int n = 2; QFile::exists(path); ++n)
        path = stem + QStringLiteral("_%1").arg(n, 2, 10, QLatin1Char('0')) + QStringLiteral(".csv");
    return path;
}

void RunReporter::end(const QString& how, const QString& lead, const QString& note)
{
    open_ = false;
    // Called while the run emits: nothing may leave here.
    quietly([&] {
        const QString summary = summaryText(journal_.counts(), dryRun_ ? Mood::Simulated : Mood::Done);
        QString problem;
        QString path;
        if (folder_.isEmpty()) {
            problem = QStringLiteral("a pasta de dados do usuário não é conhecida");
        } else if (!QDir().mkpath(folder_)) {
            problem = QStringLiteral("a pasta ") + folder_ + QStringLiteral(" não pôde ser criada");
        } else {
            path = newReportPath();
            problem = PriceReport::write(journal_, path);
        }
        if (problem.isEmpty()) {
            reportPath_ = path;
            reportNote_ = QStringLiteral("Relatório: ") + QDir::toNativeSeparators(path);
            if (!dryRun_)
                emit reportWritten(path);
        } else {
            reportNote_ = QStringLiteral("O relatório não pôde ser gravado: ") + problem + QLatin1Char('.');
        }
        log({dryRun_ ? QStringLiteral("simulação ") + how : how, RunLog::editionText(context_),
             RunLog::branchText(context_), summary, reportNote_});
        summary_ = summary;
        composeDetails(lead, note);
    });
}

void RunReporter::composeDetails(const QString& lead, const QString& note)
{
    details_ = lead.isEmpty() ? summary_ : lead + QLatin1Char('\n') + summary_;
    if (!note.isEmpty())
        details_ += QStringLiteral("\n\n") + note;
    if (dryRun_)
        details_ = QStringLiteral("Simulação: nada foi gravado. ") + gateText(run_.gateWarning()) +
                   QLatin1Char('\n') + details_;
    details_ += QStringLiteral("\n\n") + reportNote_;
    if (!logProblem_.isEmpty())
        details_ += QStringLiteral("\nO registro das atualizações (") + QDir::toNativeSeparators(logPath()) +
                    QStringLiteral(") não pôde ser gravado: ") + logProblem_ + QLatin1Char('.');
}

}  // namespace report
