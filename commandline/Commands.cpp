// The commands without a window.
#include "commandline/Commands.h"

#include "commandline/HeadlessRun.h"
#include "commandline/HeadlessUndo.h"
#include "commandline/InstallationCheck.h"
#include "report/RunLog.h"
#include "report/RunReporter.h"
#include "report/RunStatus.h"
#include "session/SignalWatcher.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#ifndef _WIN32
#include <csignal>
#include <unistd.h>
#endif

namespace commands {
namespace {

// Whether the progress goes to a terminal, which gets it on one line redrawn.
bool progressToTerminal()
{
    QCoreApplication::setApplicationName(QStringLiteral("precos"));
#ifdef _WIN32
    return false;
#else
    // A reader of the progress that goes away (precos --update 2>&1 | head)
    // must not kill the run between two products: its lines are lost instead.
    std::signal(SIGPIPE, SIG_IGN);
    return isatty(fileno(stderr)) == 1;
#endif
}

void printLines(std::FILE* stream, const QStringList& lines, const QString& prefix = QString())
{
    for (const QString& text : lines) {
        const QByteArray bytes = (prefix + text + QLatin1Char('\n')).toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    }
    std::fflush(stream);
}

// Runs `run` until it ends; SIGTERM, SIGINT and SIGHUP stop it as a close
// of the window does, and a server that no longer answers does not hold
// the stop up: ended so, the program still says which signal ended it.
template <typename Run>
int runStoppedBySignals(Run& run)
{
    const std::unique_ptr<SignalWatcher> signalWatcher = SignalWatcher::givingUpServerCalls();
    signalWatcher->exitWhenStuckWithSignalCode();
    QObject::connect(signalWatcher.get(), &SignalWatcher::received, &run, &Run::stop);
    return run.exec();
}

}  // namespace

int runWithoutWindow(int argc, char** argv, update::RunMode mode)
{
    QCoreApplication app(argc, argv);
    // Names the user's data folder of the run reports, as the window does.
    const bool terminal = progressToTerminal();
    HeadlessRun run(mode, stdout, stderr, terminal);
    return runStoppedBySignals(run);
}

int undoWithoutWindow(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool terminal = progressToTerminal();
    // Taking the last run back needs only the pharmacy database.
    HeadlessUndo run(stdout, stderr, terminal);
    return runStoppedBySignals(run);
}

int check(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("precos"));
    InstallationCheck check;
    const int code = check.exec();
    printLines(stdout, check.report());
    printLines(stderr, check.problems(), QStringLiteral("precos: "));
    return code;
}

int status(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("precos"));
    // The folder the settings name; settings that cannot be read leave the
    // default one, where the runs that could not read them wrote.
    QString folder = report::RunReporter::defaultFolder();
    try {
        folder = report::RunReporter::folderFor(settings::AppSettings::load());
    } catch (const std::exception& e) {
        printLines(stderr, {QStringLiteral("as configurações não puderam ser lidas; lido o registro da pasta "
                                           "padrão. ") + QString::fromUtf8(e.what())},
                   QStringLiteral("precos: "));
    }
    const QString log = report::RunLog::in(folder).path();
    const std::optional<report::LastRun> last = report::RunStatus::lastRunIn(log);
    printLines(stdout, report::RunStatus::describe(last, log));
    return report::RunStatus::exitCode(last);
}

}  // namespace commands
