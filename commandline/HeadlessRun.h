// HeadlessRun: the update (precos --update) and its dry run (precos
// --dry-run) without the window, for a timer, cron or a session over ssh.
// It puts the session together as main() does for the window, loads what
// the window loads when shown, and starts the same run as the update button:
// same gate, same walk, same writes (none in a dry run), same report and
// log. No question is ever asked, and nothing needs a display: main() makes
// a QCoreApplication for it, no window-system plugin is loaded.
//
// Standard error gets the progress (RunProgress) and what went wrong;
// standard output the summary and the report's path. The exit code says how
// it ended (ExitCode; 128 plus the signal's number after a stop).
//
// A stop (SIGTERM, SIGINT, SIGHUP, handed to stop() by main's SignalWatcher)
// ends the run as a close of the window does: after the product in flight,
// with the closing statements, without a download record. Events are
// processed after every row, so the stop is heard there. A run that did not
// finish after a signal (stopped, or failed because the signal gave up a
// call the server did not answer) exits with 128 plus its number.
#pragma once

#include <QObject>

#include "commandline/StampedLines.h"
#include <QString>

#include <cstdio>
#include <memory>

#include "update/EventPace.h"
#include "update/ShowTimeLoader.h"
#include "update/UpdateRun.h"

class RunProgress;
class Session;

class HeadlessRun : public QObject, private update::ShowTimeListener {
    Q_OBJECT

public:
    enum ExitCode {
        Done = 0,               // finished (a dry run: whatever the gate said)
        FailedDuringWalk = 1,   // a failure from the first row on
        AlreadyDownloaded = 2,  // refused by the download gate (the update only)
        ProblemBeforeWalk = 3,  // the settings, the pharmacy's data or a connection, before the first row
        AnotherRunUnderWay = 5, // another update of this pharmacy database and branch holds the run lock
        SummaryNotWritten = 74, // the run finished, but its summary could not be written to standard output
    };
    static constexpr int kSignalBase = 128;  // + the signal's number, after a stop

    // `out` and `err` stand for standard output and error; `errIsTerminal`
    // chooses the progress bar over the plain lines.
    HeadlessRun(update::RunMode mode, std::FILE* out, std::FILE* err, bool errIsTerminal, QObject* parent = nullptr);
    ~HeadlessRun() override;

    // Everything, from reading precos.ini to the summary; the exit code.
    int exec();

public slots:
    // A signal arrived: a run in progress stops after its product in flight;
    // before the run, nothing more is started. The first signal decides the
    // exit code.
    void stop(int signalNumber);

private:
    // update::ShowTimeListener
    void openClassList() override;
    void editionLoaded(const std::string& edition, const QDate& validFrom) override;
    void rateLoaded(std::string_view) override {}

    // The reports of earlier runs that ended without theirs, written now
    // and said in the summary.
    void printLateReports();
    int runAndReport();
    void processEvents();
    // A failed write to `out_` is remembered: the summary was lost.
    void print(std::FILE* stream, const QString& text);
    void printError(std::exception_ptr error);
    // Every run leaves its line in the log, also one that never got to its walk.
    void logFailureBeforeWalk(std::exception_ptr error);

    update::RunMode mode_;
    std::FILE* out_;
    std::FILE* err_;
    // The date and time before every line, into a file.
    StampedLines outLines_{out_};
    StampedLines errLines_{err_};
    std::unique_ptr<RunProgress> progress_;
    update::EventPace eventPace_;
    std::unique_ptr<Session> session_;
    int signal_ = 0;
    int outError_ = 0;  // errno of the first write to `out_` that failed
};
