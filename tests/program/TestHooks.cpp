// The program as the tests start it: app/main.cpp itself, linked with this
// file, which sets two hooks up as the application object is made. The
// installed program has neither.
//   PRECOS_TEST_BOXES=<file>  every message box is appended to the file
//                             (title, tab, text) and answered with its
//                             default button (OK; "Não" for a question)
//                             instead of shown
//   PRECOS_TEST_UPDATE        the update button is pressed as soon as the
//                             window is shown
#include "app/MainWindow.h"
#include "app/MessageBoxes.h"

#include <QAbstractButton>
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

void setUpHooks()
{
    if (const QString log = qEnvironmentVariable("PRECOS_TEST_BOXES"); !log.isEmpty()) {
        MessageBoxes::setHook([log](const BoxRequest& request) {
            QFile file(log);
            if (file.open(QIODevice::Append | QIODevice::Text))
                file.write((request.title + QLatin1Char('\t') + request.text + QLatin1Char('\n')).toUtf8());
            return int(request.defaultButton);
        });
    }
    if (qEnvironmentVariableIsSet("PRECOS_TEST_UPDATE")) {
        QCoreApplication* app = QCoreApplication::instance();
        app->installEventFilter(new PressUpdateWhenShown(app));
    }
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(setUpHooks)
