// Application: the program's QApplication. Keeps every exception from leaving
// an event handler into Qt and reports it through one default error handler.
#pragma once

#include <QApplication>
#include <QIcon>
#include <QString>

#include <exception>

class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The default error handler: a modal error box titled with the
    // application title, carrying the innermost error's message. Safe to
    // call from anywhere; never throws.
    static void handleException(std::exception_ptr error) noexcept;

    // Runs action and hands whatever it throws to handleException; for code
    // that Qt calls directly (slots, event overrides), so that no exception
    // crosses Qt's own frames.
    template <typename Action>
    static void guarded(Action&& action) noexcept
    {
        try {
            action();
        } catch (...) {
            handleException(std::current_exception());
        }
    }

    // Applies the visual style "Carbon" (a style sheet over Fusion, held in
    // the resources) to the whole program. False, with the look untouched,
    // when the sheet cannot be read.
    bool applyStyle(const QString& resource = QStringLiteral(":/style/carbon.qss"));

    // Loads Qt's own translations into Brazilian Portuguese; false when they
    // are not installed (Qt's texts then stay in English).
    static bool loadQtTranslations();

    // The program's icon in all its sizes.
    static QIcon programIcon();

private:
    static void report(const QString& text);
    static void showPendingReports();
};
