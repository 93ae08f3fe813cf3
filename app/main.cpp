// Program entry: --version and --help answered; --update and --dry-run
// handed to HeadlessRun under a QCoreApplication; otherwise the application
// object, visual style, the session with its price-server connections, the
// main window, the event loop.
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/ErrorText.h"
#include "app/HeadlessRun.h"
#include "app/InstallationCheck.h"
#include "app/HeadlessUndo.h"
#include "app/HomeFolder.h"
#include "app/MainWindow.h"
#include "app/MessageBoxes.h"
#include "app/OkButton.h"
#include "app/Session.h"
#include "app/SignalWatcher.h"
#include "firebird/ServerCall.h"
#include "report/RunLog.h"
#include "report/RunReporter.h"
#include "report/RunStatus.h"
#include "settings/AppSettings.h"
#include "update/UpdateRun.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#ifndef _WIN32
#include <csignal>
#include <unistd.h>
#endif

namespace {

// After a signal, a server call under way gets this long to answer before
// it is given up, and the program ends this much later still if even that
// did not end the wait (an attach cannot be given up).
constexpr std::chrono::milliseconds kEndingGrace{5000};
constexpr std::chrono::milliseconds kEndingMargin{3000};

// The update or its dry run without a window: Qt Core only, so that no
// window-system plugin is loaded and no display is needed.
int runWithoutWindow(int argc, char** argv, update::RunMode mode, bool undo = false)
{
    QCoreApplication app(argc, argv);
    // Names the user's data folder of the run reports, as Application does.
    QCoreApplication::setApplicationName(QStringLiteral("precos"));
#ifdef _WIN32
    const bool terminal = false;
#else
    const bool terminal = isatty(fileno(stderr)) == 1;
    // A reader of the progress that goes away (precos --update 2>&1 | head)
    // must not kill the run between two products: its lines are lost instead.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Taking the last run back needs only the pharmacy database.
    if (undo) {
        HeadlessUndo run(stdout, stderr, terminal);
        SignalWatcher signalWatcher([] { firebird::giveUpServerCallsAfter(kEndingGrace); },
                                    [] { return firebird::serverCallOverdue(kEndingMargin); });
        signalWatcher.exitWhenStuckWithSignalCode();
        QObject::connect(&signalWatcher, &SignalWatcher::received, &run, &HeadlessUndo::stop);
        return run.exec();
    }
    HeadlessRun run(mode, stdout, stderr, terminal);
    // As for the window: a server that no longer answers does not hold a
    // stop up; ended so, the program still says which signal ended it.
    SignalWatcher signalWatcher([] { firebird::giveUpServerCallsAfter(kEndingGrace); },
                                [] { return firebird::serverCallOverdue(kEndingMargin); });
    signalWatcher.exitWhenStuckWithSignalCode();
    QObject::connect(&signalWatcher, &SignalWatcher::received, &run, &HeadlessRun::stop);
    return run.exec();
}

void printLines(std::FILE* stream, const QStringList& lines, const QString& prefix = QString())
{
    for (const QString& text : lines) {
        const QByteArray bytes = (prefix + text + QLatin1Char('\n')).toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    }
    std::fflush(stream);
}

// precos --check: what was found to standard output, each problem to
// standard error.
int checkWithoutWindow(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("precos"));
    InstallationCheck check;
    const int code = check.exec();
    printLines(stdout, check.report());
    printLines(stderr, check.problems(), QStringLiteral("precos: "));
    return code;
}

// precos --status: the last update of this user's data folder, from its log.
int statusWithoutWindow(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("precos"));
    const QString folder = report::RunReporter::defaultFolder();
    const QString log = report::RunLog::in(folder).path();
    const std::optional<report::LastRun> last = report::RunStatus::lastRunIn(log);
    printLines(stdout, report::RunStatus::describe(last, log));
    return last && last->endedWell ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // --help already names the folders found under the home.
    HomeFolder::ensureHomeIsSet();
    if (const std::optional<int> answered = CommandLine::answer(argc, argv, PRECOS_VERSION))
        return *answered;
    // Before the application object starts any thread: see SignalWatcher.
    SignalWatcher::blockEndingSignals();
    // Without regional settings (no LANG: the C locale) dates and times are
    // shown as in Brazil, like every other text of the program, and not as
    // "1 Jun 2025".
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    switch (CommandLine::request(argc, argv)) {
    case CommandLine::Request::Update:
        return runWithoutWindow(argc, argv, update::RunMode::Update);
    case CommandLine::Request::DryRun:
        return runWithoutWindow(argc, argv, update::RunMode::DryRun);
    case CommandLine::Request::Check:
        return checkWithoutWindow(argc, argv);
    case CommandLine::Request::Status:
        return statusWithoutWindow(argc, argv);
    case CommandLine::Request::Undo:
        return runWithoutWindow(argc, argv, update::RunMode::Update, true);
    default:
        break;
    }
    Application app(argc, argv);

    // SIGTERM, SIGINT and SIGHUP end the program as a close of its window
    // does, without asking anything and without waiting for anyone to close
    // a box.
    std::unique_ptr<Session> session;
    std::unique_ptr<MainWindow> window;
    bool endRequested = false;
    // The window's thread may be waiting for a server that no longer answers.
    SignalWatcher signalWatcher([] { firebird::giveUpServerCallsAfter(kEndingGrace); },
                                [] { return firebird::serverCallOverdue(kEndingMargin); });
    QObject::connect(&signalWatcher, &SignalWatcher::received, &app, [&] {
        endRequested = true;
        MessageBoxes::stopWaitingForAnswers();
        if (window)
            window->closeWithoutAsking();
    });

    if (!app.applyStyle()) {
        MessageBoxes::showError(MessageBoxes::applicationTitle(),
                                QStringLiteral("Estilo visual \"Carbon\" não encontrado."),
                                QMessageBox::Close);
    }
    if (endRequested)
        return 0;
    Application::setWindowIcon(Application::programIcon());

    // Without its settings or the price server the program cannot work, so
    // it ends here.
    try {
        session = std::make_unique<Session>(settings::AppSettings::load());
        session->openPriceServer();
        window = std::make_unique<MainWindow>(session.get());
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const QString program = QCoreApplication::arguments().value(0);
        MessageBoxes::showApplicationError(
            ErrorText::lastResortText(ErrorText::innermostKind(error),
                                      ErrorText::moduleName(program),
                                      ErrorText::innermostMessage(error)));
        return 1;
    }

    window->show();

    // The demo without a display: a screenshot of the screen under Xvfb,
    // then the program ends as if the window had been closed.
    if (const char* shot = std::getenv("PRECOS_SCREENSHOT"); shot && *shot) {
        const QString path = QString::fromLocal8Bit(shot);
        QTimer::singleShot(3000, window.get(), [path, &window] {
            if (QScreen* screen = QGuiApplication::primaryScreen())
                screen->grabWindow(0).save(path);
            window->close();
        });
    }

    // A signal during the show-time loading has closed the window already;
    // the event loop would wait for it in vain.
    const int exitCode = window->isVisible() ? Application::exec() : 0;
    window.reset();
    session.reset();
    return exitCode;
}
