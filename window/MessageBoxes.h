// MessageBoxes: the one place where the program shows message boxes, with a
// hook that lets tests read and answer every box instead of showing it.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

// What a box is about to show; a test hook receives it instead of the user.
struct BoxRequest {
    enum class Kind { Error, Warning, Information, Confirm, ApplicationError };

    Kind kind = Kind::Error;
    QString title;
    QString text;
    QString details;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    // What Enter presses on the box, and the answer of a box nobody sees.
    QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
};

class MessageBoxes {
public:
    using Hook = std::function<int(const BoxRequest&)>;

    // The title boxes carry by default, taken from the name the program was
    // started as (see ErrorText::applicationTitle).
    static QString applicationTitle();

    // Modal box with an error icon and one button (OK unless told).
    static void showError(const QString& title, const QString& text,
                          QMessageBox::StandardButton button = QMessageBox::Ok);
    // Modal box with a warning icon, one OK button and the application
    // title; details, when given, sit behind the box's "details" button.
    static void showWarning(const QString& text, const QString& details = {});
    // The same with an information icon: something done as asked.
    static void showInformation(const QString& text, const QString& details = {});
    // OK and Cancel; true for OK.
    static bool confirm(const QString& text);
    // A question with "Sim" and "Não", "Não" the default; true for "Sim".
    static bool ask(const QString& text);
    // The last-resort box: no owner window, blocks every window of the
    // program, titled "Application Error".
    static void showApplicationError(const QString& text);

    // While a hook is set no box is shown: the hook gets each request and
    // returns the button "pressed" (a QMessageBox::StandardButton), or
    // kShowTheBox to let this one be shown as without a hook.
    static void setHook(Hook hook);
    static constexpr int kShowTheBox = -1;

    // From here on nobody is there to answer (the program ends on a signal):
    // the boxes open now close, and every later one is written to standard
    // error and answered with its default button instead of being shown.
    // A box that closes so answers with its default button as well.
    static void stopWaitingForAnswers();

private:
    static int show(const BoxRequest& request);
};
