// HeadlessRun: the run without the window, step by step.
#include "commandline/HeadlessRun.h"

#include "session/ErrorText.h"
#include "session/LateReports.h"
#include "commandline/RunProgress.h"
#include "session/Session.h"
#include "session/WindowTexts.h"
#include "productclasses/ClassList.h"
#include "data/Connections.h"
#include "report/RunReporter.h"
#include "settings/AppSettings.h"
#include "update/DownloadLog.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

namespace {

// What the window's closing box says first.
const QString kSuccess = QStringLiteral("Produtos Atualizados com sucesso!");
const QString kFailure = QStringLiteral("Perda total de conexão, tente novamente!");

}  // namespace

HeadlessRun::HeadlessRun(update::RunMode mode, std::FILE* out, std::FILE* err, bool errIsTerminal, QObject* parent)
    : QObject(parent), mode_(mode), out_(out), err_(err),
      progress_(std::make_unique<RunProgress>(
          [this](const std::string& text) {
              const QByteArray line = errLines_(QString::fromStdString(text));
              std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), err_);
              std::fflush(err_);
          },
          errIsTerminal,
          mode == update::RunMode::DryRun ? std::string("simulação") : std::string("atualização")))
{
}

HeadlessRun::~HeadlessRun()
{
    // The session closes its connections in order.
    session_.reset();
}

void HeadlessRun::stop(int signalNumber)
{
    if (signal_ == 0)
        signal_ = signalNumber;
    if (session_ && session_->run().active())
        session_->run().requestStop();
}

void HeadlessRun::print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes =
        (stream == out_ ? outLines_ : errLines_)(text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n'));
    errno = 0;
    const bool written = std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream) ==
                         static_cast<std::size_t>(bytes.size());
    if ((std::fflush(stream) != 0 || !written) && stream == out_ && outError_ == 0)
        outError_ = errno != 0 ? errno : EIO;
}

void HeadlessRun::printError(std::exception_ptr error)
{
    // The messages name the file and the key, as the window's boxes do;
    // none carries a password.
    print(err_, QStringLiteral("precos: ") + ErrorText::withClosingPeriod(ErrorText::innermostMessage(error)));
}

void HeadlessRun::logFailureBeforeWalk(std::exception_ptr error)
{
    const QString message = ErrorText::withClosingPeriod(ErrorText::innermostMessage(error));
    if (session_)
        session_->reporter().failedBeforeWalk(message);
    else
        report::RunReporter::logFailureBeforeSession(message, mode_ == update::RunMode::DryRun);
}

void HeadlessRun::processEvents()
{
    // The signals arrive as events (SignalWatcher).
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void HeadlessRun::openClassList()
{
    // The run reads the classes' flags itself; the list is opened as the
    // window opens it, so that the run reopens it the same way.
    session_->classList().open();
}

void HeadlessRun::editionLoaded(const std::string& edition, const QDate& validFrom)
{
    print(err_, QStringLiteral("precos: ") + editionTitle(edition, validFrom));
}

int HeadlessRun::exec()
{
    const int code = [this] {
        try {
            session_ = std::make_unique<Session>(settings::AppSettings::load(), mode_);
            session_->openPriceServer();
            session_->loadAtShow(*this);
        } catch (...) {
            printError(std::current_exception());
            logFailureBeforeWalk(std::current_exception());
            return int(ProblemBeforeWalk);
        }
        // A signal during the loading: nothing is started.
        processEvents();
        if (signal_ != 0)
            return int(ProblemBeforeWalk);
        if (mode_ == update::RunMode::Update)
            printLateReports();
        return runAndReport();
    }();
    // A signal that ended a wait for a server gave up its call, and the run
    // or the loading failed for it: the program still ended by the signal.
    // Only a run that finished keeps its code.
    processEvents();
    const int ended = signal_ != 0 && code != Done ? kSignalBase + signal_ : code;
    // The summary is the run's account for cron's mail or a log: lost, the
    // exit code says so (a run that did not finish keeps its own).
    if (outError_ == 0)
        return ended;
    print(err_, QStringLiteral("precos: o resumo não pôde ser escrito na saída padrão (%1).")
                    .arg(QString::fromLocal8Bit(std::strerror(outError_))));
    return ended == Done ? int(SummaryNotWritten) : ended;
}

void HeadlessRun::printLateReports()
{
    for (const undo::LateReport& late :
         LateReports::complete(session_->connections(), session_->context(), session_->reporter().folder()))
        if (late.problem.isEmpty())
            print(out_, late.text());
        else
            print(err_, QStringLiteral("precos: ") + late.text());
}

int HeadlessRun::runAndReport()
{
    update::UpdateRun& run = session_->run();
    const report::RunReporter& reporter = session_->reporter();
    // Only for the progress: a list that cannot be counted is walked all the same.
    const std::optional<int> total = session_->connections().countPriceListRows();

    QObject::connect(&run, &update::UpdateRun::refused, this, [this, &run](const QString& warning) {
        print(err_, QStringLiteral("precos: ") + warning);
        // Which download refused it, whatever its edition or day.
        if (const QString recorded = run.recordedDownload(); !recorded.isEmpty()) {
            print(err_, QStringLiteral("precos: ") + recorded + QLatin1Char('.'));
            print(err_, QStringLiteral("precos: ") + update::DownloadLog::whatToDo(session_->context().branchCnpj));
        }
    });
    QObject::connect(&run, &update::UpdateRun::started, this, [this, total] {
        progress_->started(total);
        processEvents();
    });
    QObject::connect(&run, &update::UpdateRun::rowDone, this, [this, &run](int row) {
        progress_->row(row, run.productsWritten());
        if (eventPace_.due())
            processEvents();
    });
    QString cause;
    QObject::connect(&reporter, &report::RunReporter::failedReported, this,
                     [&cause](const QString& failure) { cause = failure; });

    try {
        run.start();
    } catch (...) {
        progress_->ended();
        printError(std::current_exception());
        logFailureBeforeWalk(std::current_exception());
        return ProblemBeforeWalk;
    }
    progress_->ended();

    switch (run.state()) {
    case update::UpdateRun::State::Finished:
        // A signal after the last row changed nothing: the run is whole.
        print(out_, run.dryRun() ? reporter.details() : kSuccess + QLatin1Char('\n') + reporter.details());
        return Done;
    case update::UpdateRun::State::Failed:
        print(err_, QStringLiteral("precos: ") + kFailure +
                        (cause.isEmpty() ? QString() : QLatin1Char('\n') + ErrorText::withClosingPeriod(cause)));
        print(out_, reporter.details());
        return FailedDuringWalk;
    case update::UpdateRun::State::Stopped:
        // Only a signal stops a run without the window (exec() says which).
        print(out_, reporter.details());
        return ProblemBeforeWalk;
    case update::UpdateRun::State::Ready:
    case update::UpdateRun::State::Checking:
    case update::UpdateRun::State::Running:
        break;
    }
    switch (run.refusal()) {
    case update::UpdateRun::Refusal::AlreadyDownloaded:
        return AlreadyDownloaded;
    case update::UpdateRun::Refusal::AnotherRun:
        return AnotherRunUnderWay;
    case update::UpdateRun::Refusal::None:
    case update::UpdateRun::Refusal::Settings:
        break;
    }
    return ProblemBeforeWalk;
}
