// The program as the tests start it: app/main.cpp itself, linked with this
// file, which sets two hooks up as the application object is made. The
// installed program has neither.
//   PRECOS_TEST_BOXES=<file>  every message box is appended to the file
//                             (title, tab, text) and answered with its
//                             default button (OK; "Não" for a question)
//                             instead of shown
//   PRECOS_TEST_QUESTIONS_OPEN with PRECOS_TEST_BOXES: a question ("Sim"/
//                             "Não") is recorded and then shown, waiting
//                             for an answer nobody gives
//   PRECOS_TEST_UPDATE        the update button is pressed as soon as the
//                             window is shown
//   PRECOS_TEST_CLOSE         the window is closed as its user would close
//                             it once the run is past its first row
//   PRECOS_TEST_LOCK_LEASE=<renew ms>,<expiry ms>
//                             the run lock's lease, shorter than a real one
#include "data/RunLock.h"
#include "window/MainWindow.h"
#include "window/MessageBoxes.h"

#include <QAbstractButton>
#include <QProgressBar>
#include <QStringList>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>

namespace {

// Presses the button a user would press, once the window is first shown.
class PressUpdateWhenShown : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<MainWindow*>(watched)) {
            if (auto* button = watched->findChild<QAbstractButton*>(QStringLiteral("updateButton")))
                QTimer::singleShot(0, button, &QAbstractButton::click);
            QCoreApplication::instance()->removeEventFilter(this);
        }
        return false;
    }
};

// Closes the window as its user would, once the run's progress first moves.
class CloseOnceTheRunMoves : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<MainWindow*>(watched)) {
            auto* window = static_cast<QWidget*>(watched);
            if (auto* bar = window->findChild<QProgressBar*>(QStringLiteral("progressBar"))) {
                connect(
                    bar, &QProgressBar::valueChanged, window,
                    [window](int value) {
                        if (value > 0)
                            QTimer::singleShot(0, window, &QWidget::close);
                    },
                    Qt::SingleShotConnection);
            }
            QCoreApplication::instance()->removeEventFilter(this);
        }
        return false;
    }
};

void setUpHooks()
{
    if (const QStringList lease = qEnvironmentVariable("PRECOS_TEST_LOCK_LEASE").split(QLatin1Char(','));
        lease.size() == 2)
        data::RunLock::setLease({std::chrono::milliseconds(lease[0].toLongLong()),
                                 std::chrono::milliseconds(lease[1].toLongLong())});
    if (const QString log = qEnvironmentVariable("PRECOS_TEST_BOXES"); !log.isEmpty()) {
        MessageBoxes::setHook([log](const BoxRequest& request) {
            QFile file(log);
            if (file.open(QIODevice::Append | QIODevice::Text))
                file.write((request.title + QLatin1Char('\t') + request.text + QLatin1Char('\n')).toUtf8());
            file.close();
            const bool question = request.buttons.testFlag(QMessageBox::Yes);
            if (question && qEnvironmentVariableIsSet("PRECOS_TEST_QUESTIONS_OPEN"))
                return MessageBoxes::kShowTheBox;
            return int(request.defaultButton);
        });
    }
    if (qEnvironmentVariableIsSet("PRECOS_TEST_CLOSE")) {
        QCoreApplication* app = QCoreApplication::instance();
        app->installEventFilter(new CloseOnceTheRunMoves(app));
    }
    if (qEnvironmentVariableIsSet("PRECOS_TEST_UPDATE")) {
        QCoreApplication* app = QCoreApplication::instance();
        app->installEventFilter(new PressUpdateWhenShown(app));
    }
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(setUpHooks)
