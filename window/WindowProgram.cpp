// The program with its window.
#include "window/WindowProgram.h"

#include "session/ErrorText.h"
#include "session/Session.h"
#include "session/SignalWatcher.h"
#include "settings/AppSettings.h"
#include "window/Application.h"
#include "window/MainWindow.h"
#include "window/MessageBoxes.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdlib>
#include <exception>
#include <memory>

int runWindowProgram(int argc, char** argv)
{
    Application app(argc, argv);

    // SIGTERM, SIGINT and SIGHUP end the program as a close of its window
    // does, without asking anything and without waiting for anyone to close
    // a box.
    std::unique_ptr<Session> session;
    std::unique_ptr<MainWindow> window;
    bool endRequested = false;
    // The window's thread may be waiting for a server that no longer answers.
    const std::unique_ptr<SignalWatcher> signalWatcher = SignalWatcher::givingUpServerCalls();
    QObject::connect(signalWatcher.get(), &SignalWatcher::received, &app, [&] {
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
