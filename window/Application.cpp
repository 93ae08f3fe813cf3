// Application: exception barrier, default error handler and visual style.
#include "window/Application.h"

#include "session/ErrorText.h"
#include "window/MessageBoxes.h"
#include "firebird/Connection.h"

#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <QStyleFactory>
#include <QThread>

#include <cstdio>
#include <deque>

namespace {

// Reports waiting for their box. Boxes run a nested event loop; an error
// raised inside it joins the queue instead of stacking a second box.
std::deque<QString> pendingReports;
bool showingReports = false;
// Paint events being delivered: a box must not open in the middle of one.
int paintDepth = 0;

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // The resources live in a static library: without this the linker
    // drops them.
    Q_INIT_RESOURCE(resources);
    setDesktopFileName(QStringLiteral("precos"));
    // Names the user's data folder of the run reports whatever the
    // program file is called.
    setApplicationName(QStringLiteral("precos"));
    loadQtTranslations();
    // The price server's statements show the busy mouse pointer while they run.
    firebird::Connection::setBusyHook([](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
}

bool Application::loadQtTranslations()
{
    // Qt's own texts (a box's "Show Details...", a table's menus) in
    // Brazilian Portuguese, as every text of the program: from Qt's
    // translations folder (Debian: qt6-translations-l10n), or from
    // "translations" beside the program where a deployment put them.
    static QTranslator translator;
    const QString name = QStringLiteral("qtbase_pt_BR");
    if (!translator.load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        !translator.load(name, applicationDirPath() + QStringLiteral("/translations")))
        return false;
    return installTranslator(&translator);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    const bool painting = event->type() == QEvent::Paint;
    if (painting)
        ++paintDepth;
    bool result = true;
    try {
        result = QApplication::notify(receiver, event);
    } catch (...) {
        handleException(std::current_exception());
    }
    if (painting)
        --paintDepth;
    return result;
}

void Application::handleException(std::exception_ptr error) noexcept
{
    try {
        report(ErrorText::withClosingPeriod(ErrorText::innermostMessage(error)));
    } catch (...) {
        // Nothing is left to report with; the program goes on.
        std::fputs("precos: an error could not be reported\n", stderr);
    }
}

void Application::report(const QString& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return;
    }
    if (QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [text] { report(text); }, Qt::QueuedConnection);
        return;
    }
    pendingReports.push_back(text);
    if (showingReports)
        return;
    if (paintDepth > 0) {
        QMetaObject::invokeMethod(app, &Application::showPendingReports, Qt::QueuedConnection);
        return;
    }
    showPendingReports();
}

void Application::showPendingReports()
{
    if (showingReports)
        return;
    showingReports = true;
    try {
        while (!pendingReports.empty()) {
            const QString text = pendingReports.front();
            pendingReports.pop_front();
            MessageBoxes::showError(MessageBoxes::applicationTitle(), text);
        }
    } catch (...) {
        pendingReports.clear();
    }
    showingReports = false;
}

bool Application::applyStyle(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QString sheet = QString::fromUtf8(file.readAll());
    setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    setStyleSheet(sheet);
    return true;
}

QIcon Application::programIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/precos-%1.png").arg(size), QSize(size, size));
    return icon;
}
