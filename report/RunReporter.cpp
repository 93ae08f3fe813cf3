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
    // Because quietly is noexcept, an exception that got past the catch-all would end the program.
    // When fn throws, the rest of fn is skipped and whatever it had already set stays set.
    try {
        fn();
    } catch (...) {
    }
}

}  // namespace

// run and context are kept as references and read again by later calls, even from the destructor,
// so both must outlive the reporter.
RunReporter::RunReporter(update::UpdateRun& run, const update::Context& context, QString folder, QObject* parent)
    : QObject(parent), run_(run), context_(context), folder_(std::move(folder)),
      clock_([] { return QDateTime::currentDateTime(); })
{
    connect(&run, &update::UpdateRun::refused, this, &RunReporter::runRefused);
    connect(&run, &update::UpdateRun::started, this, &RunReporter::runStarted);
    // rowReached_ runs ahead of rowDone_ while a row is being worked on. runFailed compares the
    // two to tell a failure inside a row from one between rows.
    connect(&run, &update::UpdateRun::rowReached, this, [this](int row, const QString& barcode) {
        rowReached_ = row;
        barcode_ = barcode;
    });
    // Queues the write instead of passing it to the journal, which gets it in rowsCommitted.
    // rowDone_ does not move here: a product written does not yet mean that its row is done with.
    connect(&run, &update::UpdateRun::productWritten, this,
            [this](int, const data::PriceListRow& listRow, const data::LookupRow& product,
                   const pricing::PriceSet& prices) {
                const RunJournal::Write write = journalWrite(listRow, product, prices);
                Uncommitted& u = uncommitted_.emplace_back();
                u.barcode = write.row.barcode;
                u.description = write.row.description;
                u.classCode = write.classCode;
                // The write is copied with texts that still view the signal's arguments. They are
                // blanked right after, since those views must not be used once the slot has
                // returned.
                u.write = write;
                // The texts are given again from the strings kept.
                u.write.row = {};
                u.write.classCode = {};
                u.written = true;
            });
    // Queued in the same deque as the products written, so the journal later receives both kinds
    // in the order the run reported them.
    connect(&run, &update::UpdateRun::rowDone, this,
            [this](int row, update::RowOutcome outcome, const data::PriceListRow& listRow) {
                Uncommitted& u = uncommitted_.emplace_back();
                u.barcode = listRow.barcode;
                u.description = listRow.description;
                u.outcome = outcome;
                rowDone_ = row;
            });
    connect(&run, &update::UpdateRun::committed, this, &RunReporter::rowsCommitted);
    // The reason is only kept here. runFinished reads it, so it has to arrive before the finished
    // signal to be told in the log and the details.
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
        end(LogKind::RunEnded, QStringLiteral("interrompida antes da primeira linha"), QString());
}

QString RunReporter::defaultFolder()
{
    // Empty when the system names no data folder for the user.
#ifdef Q_OS_WIN
    // %LOCALAPPDATA%\precos, beside precos.ini, and not the roaming profile
    // that AppDataLocation names there: the journals belong to this PC.
    const QString local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty base has to stay empty: with the suffix added it would become "/precos", a folder
    // at the root of the drive.
    const QString data = local.isEmpty() ? QString() : local + QStringLiteral("/precos");
#else
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
#endif
    return data.isEmpty() ? QString() : data + QStringLiteral("/relatorios");
}

QString RunReporter::folderFor(const settings::AppSettings& settings)
{
    // An empty setting counts as not set. A folder that is set is taken as it stands, read as
    // UTF-8, with no subfolder added.
    if (!settings.reportsFolder.empty())
        return QString::fromStdString(settings.reportsFolder);
    return defaultFolder();
}

// With an empty folder_ this gives "/atualizacoes.log", a path at the root, which is why log()
// tests the folder before using it.
QString RunReporter::logPath() const { return RunLog::in(folder_).path(); }

// Takes the line by value so that it can fill in the time. A failure is not returned: it stays in
// logProblem_, where composeDetails picks it up, until the next run starts.
void RunReporter::log(LogLine line)
{
    if (folder_.isEmpty()) {
        logProblem_ = QStringLiteral("a pasta de dados do usuário não é conhecida");
        return;
    }
    quietly([&] {
        // Callers pass a null QDateTime to mean now. runStarted passes startedAt_ instead, so the
        // start line and the report's name carry the same time.
        if (!line.at.isValid())
            line.at = clock_();
        const QString problem = RunLog(logPath()).append(line);
        if (!problem.isEmpty())
            logProblem_ = problem;
    });
}

// Leaves the state of an open run alone, so it can be called in the middle of one; the message
// becomes the line's outcome.
void RunReporter::logLink(bool reconnected, const QString& message)
{
    LogLine line = LogLine::about(reconnected ? LogKind::Reconnected : LogKind::Disconnected, context_, QDateTime());
    line.outcome = message;
    log(line);
}

// A refused run leaves this single line: end() is not called, so there is no report, and the
// details and the journal keep what they held.
void RunReporter::runRefused(const QString& warning)
{
    LogLine line = LogLine::about(LogKind::Refused, context_, QDateTime());
    line.outcome = warning;
    // The gate refuses whatever the edition or the day of the row it found.
    if (const QString recorded = run_.recordedDownload(); !recorded.isEmpty())
        line.other << recorded;
    log(line);
}

void RunReporter::failedBeforeWalk(const QString& message)
{
    // open_ tells the two cases apart. After a start, end() writes the closing line and a report,
    // and clears open_ so that the destructor adds no second ending.
    if (open_) {
        // Started, and the list could not be opened: the run ends here.
        end(LogKind::FailedBeforeWalk, message, subject() + QStringLiteral(" parou antes da primeira linha."));
        return;
    }
    // What the show-time loading got to before the failure.
    LogLine line = LogLine::about(LogKind::FailedBeforeWalk, context_, QDateTime());
    // With neither a code nor a CNPJ the branch was not loaded yet, so the line names none.
    if (context_.branchCode == 0 && context_.branchCnpj.empty())
        line.branch.clear();
    // Asked of the run itself: dryRun_ is set in runStarted and would still describe the previous
    // run here.
    line.dryRun = run_.dryRun();
    line.outcome = message;
    log(line);
}

// Being static, it has neither context nor clock_: it takes the system time, and a problem with
// the file is dropped, as there are no details to tell it in.
void RunReporter::logFailureBeforeSession(const QString& message, bool dryRun, const QString& folder)
{
    if (folder.isEmpty())
        return;
    quietly([&] {
        LogLine line;
        line.at = QDateTime::currentDateTime();
        line.kind = LogKind::FailedBeforeWalk;
        line.dryRun = dryRun;
        line.outcome = message;
        RunLog::in(folder).append(line);
    });
}

void RunReporter::runStarted()
{
    // Before anything else: a run that ended unheard of gets its end.
    if (open_)
        end(LogKind::RunEnded, QStringLiteral("interrompida antes da primeira linha"), QString());
    // The reset has to follow the end() above, which still needs the earlier run's journal, start
    // time and dryRun_ to write its report.
    journal_.clear();
    uncommitted_.clear();
    rowCommitted_ = 0;
    open_ = true;
    dryRun_ = run_.dryRun();
    rowReached_ = 0;
    rowDone_ = 0;
    barcode_.clear();
    recordProblem_.clear();
    // Cleared before the start line is logged, so that a failure to write that line is still known
    // when the details are composed.
    logProblem_.clear();
    details_.clear();
    reportPath_.clear();
    // A clock that throws must not reach the run, which is emitting; startedAt_ then keeps its
    // earlier value.
    quietly([&] { startedAt_ = clock_(); });
    LogLine line = LogLine::about(LogKind::RunStarted, context_, startedAt_);
    line.dryRun = dryRun_;
    line.link = LogLine::linkText(context_);
    if (dryRun_)
        line.gate = gateText(run_.gateWarning());
    log(line);
}

// Having a value is what means refusal, even if the text is empty; no value means the gate would
// let an update pass.
QString RunReporter::gateText(const std::optional<QString>& warning)
{
    if (warning)
        return QStringLiteral("Uma atualização agora seria recusada: ") + *warning;
    return QStringLiteral("Uma atualização agora seria feita: nenhum download desta filial está registrado.");
}

// The journal must be filled before end(), which takes the summary's counts and the report from
// it.
void RunReporter::runWalkEnded()
{
    // Everything the run reported is committed by now.
    rowsCommitted(rowDone_);
    end(LogKind::RunEnded, QStringLiteral("concluída"), QString());
}

// Relies on runWalkEnded having come first: details_, summary_ and reportNote_ are those that
// end() left.
void RunReporter::runFinished()
{
    // The report and its line were written when the walk ended.
    if (dryRun_) {
        emit finishedReported(details_);
        return;
    }
    // The record's outcome, on a line of its own after the run's.
    if (recordProblem_.isEmpty()) {
        log(LogLine::about(LogKind::DownloadRecorded, context_, QDateTime()));
        emit finishedReported(details_);
        return;
    }
    LogLine line = LogLine::about(LogKind::DownloadNotRecorded, context_, QDateTime());
    line.outcome = recordProblem_;
    // Logged before the details are composed again, so that a failure to write this very line is
    // mentioned in them.
    log(line);
    // The box keeps its text: only the details and the log say it.
    composeDetails(QString(), QStringLiteral("O download não pôde ser registrado no servidor de preços, e a "
                                             "próxima atualização não será recusada: ") +
                                  recordProblem_ + QLatin1Char('.'));
    emit finishedReported(details_);
}

// Replays the queue into the journal in the order reported, then empties it. What is in
// uncommitted_ at any moment is therefore what the run has reported since its last commit.
void RunReporter::rowsCommitted(int rows)
{
    for (const Uncommitted& u : uncommitted_) {
        // Row and write view the strings held in u, which live until the queue is cleared below.
        const RunJournal::Row row{u.barcode, u.description};
        if (u.written) {
            RunJournal::Write write = u.write;
            write.row = row;
            write.classCode = u.classCode;
            journal_.productWritten(write);
        } else {
            journal_.rowDone(row, u.outcome);
        }
    }
    uncommitted_.clear();
    rowCommitted_ = rows;
}

// Words the failure twice, for the log and for the box, then drops the rows not committed before
// end() writes the report, so that neither the report nor the summary counts them.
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
        else if (rowDone_ > 0 && where == update::FailurePoint::AfterWalk)
            at = QStringLiteral("depois da última linha (") + brazilianInteger(rowDone_) + QLatin1Char(')');
        else if (rowDone_ > 0)
            // Between rows: at a commit, say.
            at = QStringLiteral("depois da linha ") + brazilianInteger(rowDone_);
        else
            at = QStringLiteral("depois da lista, que estava vazia");
        // Built before the commit note is added to `at`: the box tells that part in its own
        // paragraph, through `lost`.
        lead = subject() + QStringLiteral(" parou ") + at + QLatin1Char('.');
    }
    // Rows reported after the last commit that the link took with it are
    // not in the database: the next run writes them.
    QString lost;
    if (!uncommitted_.empty()) {
        uncommitted_.clear();
        // The function is optional, and calling an empty std::function would throw into the run,
        // hence the test before the call.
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
    // end() composes details_, so it has to come before the signal that carries them.
    end(LogKind::RunEnded, QStringLiteral("falhou ") + at + QStringLiteral(": ") + cause, lead, lost);
    emit failedReported(cause, details_);
}

// Takes everything reported so far as committed, so the run must have made its last commit before
// it says it stopped. Neither finishedReported nor failedReported is emitted; the text is read
// from details().
void RunReporter::runStopped()
{
    rowsCommitted(rowDone_);
    const QString where = QStringLiteral("depois da linha ") + brazilianInteger(rowDone_);
    end(LogKind::RunEnded, QStringLiteral("interrompida ") + where,
        subject() + QStringLiteral(" foi interrompida ") + where + QLatin1Char('.'));
}

// Both names are feminine, so that sentences such as "foi interrompida" agree with either.
QString RunReporter::subject() const
{
    return dryRun_ ? QStringLiteral("A simulação") : QStringLiteral("A atualização");
}

QString RunReporter::newReportPath() const
{
    // A dry run does not ask for the given name. For an update, a name whose file already exists
    // is passed over, so that an earlier report is not written over, and the name comes from the
    // start time instead.
    if (!dryRun_ && reportName_) {
        const QString named = reportName_();
        if (!named.isEmpty() && !QFile::exists(named))
            return named;
    }
    const QString stem = folder_ + (dryRun_ ? QStringLiteral("/simulacao-") : QStringLiteral("/atualizacao-")) +
                         startedAt_.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    // Two runs started within one second: "_02", "_03", … as their journals.
    QString path = stem + QStringLiteral(".csv");
    // Tries "_02", "_03" and so on until a name is free. Two digits are the least width, not a
    // limit: after "_99" comes "_100".
    for (int n = 2; QFile::exists(path); ++n)
        path = stem + QStringLiteral("_%1").arg(n, 2, 10, QLatin1Char('0')) + QStringLiteral(".csv");
    return path;
}

void RunReporter::end(LogKind kind, const QString& how, const QString& lead, const QString& note)
{
    // Set before anything that can throw, so that a failure below cannot make the destructor or
    // the next start close the same run again.
    open_ = false;
    // Called while the run emits: nothing may leave here.
    quietly([&] {
        const QString summary = summaryText(journal_.counts(), dryRun_ ? Mood::Simulated : Mood::Done);
        QString problem;
        QString path;
        // Each step runs only if the one before it worked, and the first problem is the one told.
        // The log line below is tried in either case.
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
            // Slots connected directly run here, before the closing log line and before details_
            // is composed: they can use the path but not the details.
            if (!dryRun_)
                emit reportWritten(path);
        } else {
            reportNote_ = QStringLiteral("O relatório não pôde ser gravado: ") + problem + QLatin1Char('.');
        }
        LogLine line = LogLine::about(kind, context_, QDateTime());
        line.dryRun = dryRun_;
        line.outcome = how;
        line.summary = summary;
        line.report = reportNote_;
        // Comes before composeDetails, which reads logProblem_ to say that the log could not be
        // written.
        log(line);
        // Kept, like reportNote_, because runFinished may compose the details a second time after
        // the download record failed.
        summary_ = summary;
        composeDetails(lead, note);
    });
}

void RunReporter::composeDetails(const QString& lead, const QString& note)
{
    // Starts from nothing at each call, so a second call replaces the text. The order is lead,
    // summary, note, report and log problem, with the simulation notice put in front for a dry
    // run.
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
