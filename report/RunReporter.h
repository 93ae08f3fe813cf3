// Keeps the account of every update run and, when the run ends (finished,
// failed or stopped), writes its price-change report and adds its lines to
// the log of the runs, both in one folder: by default "relatorios" in the
// user's application data folder. It also words what the closing box shows
// as details: the summary and where the report is, and says them with its
// own signals once the files are written, so that whoever shows them needs
// no word from the run.
//
// A dry run's report is named "simulacao-..." instead of "atualizacao-...",
// with the same columns; its log lines and details say that nothing was
// written and what the download gate answered.
//
// The journal follows the run's commits: the rows the run reports are held
// until it says they are committed, so that the report and the summary of a
// run whose last commit was lost with the link name only what the pharmacy's
// database holds.
//
// A file that cannot be written never reaches the run: the details say why
// instead of naming the report. Nothing here writes to a database.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QString>

#include "data/PriceListRow.h"
#include "data/ProductLookup.h"
#include "report/LogLine.h"
#include "report/RunJournal.h"

namespace settings {
struct AppSettings;
}
namespace update {
struct Context;
class UpdateRun;
enum class FailurePoint;
}  // namespace update

namespace report {


class RunReporter : public QObject {
    Q_OBJECT

public:
    // Follows the signals of `run`, which knows nothing of it.
    RunReporter(update::UpdateRun& run, const update::Context& context, QString folder = defaultFolder(),
                QObject* parent = nullptr);
    ~RunReporter() override;

    // The application data folder's "relatorios"; empty when the system
    // names no data folder (the details then say the report is missing).
    static QString defaultFolder();
    // The folder `settings` name ([Reports] Folder), else defaultFolder().
    static QString folderFor(const settings::AppSettings& settings);
    void setFolder(QString folder) { folder_ = std::move(folder); }
    const QString& folder() const { return folder_; }
    QString logPath() const;
    // When the run being reported (or the last one) started: it names the report.
    const QDateTime& startedAt() const { return startedAt_; }

    // The current local date and time; tests put a fixed clock here.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    // Where the report of the run being reported goes, when it has a name of
    // its own already (beside its undo journal, whose name it takes); empty:
    // named here, by the run's start.
    void setReportName(std::function<QString()> reportPath) { reportName_ = std::move(reportPath); }
    // Whether the last commit of a failed run may have happened though its
    // answer never came (its undo journal says so); unset: it did not.
    void setLastCommitUnknown(std::function<bool()> unknown) { lastCommitUnknown_ = std::move(unknown); }

    // The run could not get to its walk: precos.ini, the pharmacy system's
    // settings file, a connection or a read before the gate failed, or the
    // price list could not be opened. `message` says which database and
    // which key; the log gets "falhou antes da leitura da lista: " and it,
    // so that every run leaves its line.
    void failedBeforeWalk(const QString& message);
    // The same before there is a session to report it (precos.ini could not
    // be read): the line holds only the time and the message.
    static void logFailureBeforeSession(const QString& message, bool dryRun, const QString& folder = defaultFolder());

    // What a dry run's gate answered, in a sentence: "Uma atualização agora
    // seria recusada: …" or that it would pass.
    static QString gateText(const std::optional<QString>& warning);

    // Once the run ended: how it ended when it did not finish, the summary
    // and the report's path (or why there is none).
    const QString& details() const { return details_; }
    // The report of the last run that ended; empty when it could not be written.
    const QString& reportPath() const { return reportPath_; }
    // What the last run did with each row, as its report has it; it stays
    // until the next run starts.
    const RunJournal& journal() const { return journal_; }

    // A line of the program's own in the log, outside any run: the pharmacy
    // connection made again, or lost with `message`; the edition and the
    // branch follow.
    void logLink(bool reconnected, const QString& message = QString());

signals:
    // The run finished, or failed with `cause` (the run's own words, may be
    // empty), and its report and log are written: `details` is details().
    void finishedReported(const QString& details);
    void failedReported(const QString& cause, const QString& details);
    // The report of a run that wrote (not a dry run) is written, at `path`,
    // with every row the run committed.
    void reportWritten(const QString& path);

private:
    void runRefused(const QString& warning);
    void runStarted();
    // The walk and the closing statements are committed: the report and the
    // log's closing line are written now, before the download record, which
    // may wait long on the price server; its outcome follows in the log.
    void runWalkEnded();
    void runFinished();
    void runFailed(const QString& cause, update::FailurePoint where);
    void runStopped();
    // Rows 1 to `rows` are committed: what they did goes to the journal.
    void rowsCommitted(int rows);
    // Writes the report and the log's closing line; `how` says how the run
    // ended (for the log, a line of `kind`), `lead` the same for the box
    // (empty when it finished), `note` what else the box's details say after
    // the summary.
    void end(LogKind kind, const QString& how, const QString& lead, const QString& note = QString());
    // details() of the run's summary and report note, after `lead` (how it
    // ended, empty when it finished), with `note` after the summary.
    void composeDetails(const QString& lead, const QString& note);
    // A line in the log, at its time or else now.
    void log(LogLine line);
    QString newReportPath() const;
    // "A atualização", or "A simulação" for a dry run: what the box's lead names.
    QString subject() const;

    const update::UpdateRun& run_;
    const update::Context& context_;
    QString folder_;
    std::function<QDateTime()> clock_;
    std::function<QString()> reportName_;
    std::function<bool()> lastCommitUnknown_;
    RunJournal journal_;
    // What the run reported after its last commit, in its order: a product
    // written, or a row done with. Only what the journal takes is kept, its
    // texts owned (the journal's plain values only view them): a second's
    // worth of rows is some 15,000 on a fast link, and the whole records
    // (the list's row with its rates, what the product held) were copied at
    // over a kilobyte each. In a deque, so that none is moved as it grows.
    struct Uncommitted {
        std::string barcode;
        std::string description;
        std::string classCode;
        RunJournal::Write write;   // without its texts, which are the strings above
        bool written = false;      // a product written, else a row done with
        update::RowOutcome outcome = update::RowOutcome::Written;
    };
    std::deque<Uncommitted> uncommitted_;
    int rowCommitted_ = 0;
    QDateTime startedAt_;
    bool open_ = false;
    bool dryRun_ = false;  // the run being reported
    int rowReached_ = 0;
    int rowDone_ = 0;
    QString barcode_;  // of the last row reached
    QString recordProblem_;  // why the download was not recorded; empty when it was
    QString logProblem_;
    QString details_;
    QString summary_;     // of the last run that ended
    QString reportNote_;  // where its report is, or why there is none
    QString reportPath_;
};

}  // namespace report
