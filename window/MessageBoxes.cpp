// MessageBoxes: showing boxes, or handing them to the test hook.
#include "window/MessageBoxes.h"

#include "session/ErrorText.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QAbstractButton>
#include <QPushButton>
#include <QFontMetrics>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

MessageBoxes::Hook& hook()
{
    static MessageBoxes::Hook instance;
    return instance;
}

// The boxes on screen, each with the flag that says it was closed for want
// of anyone to answer it.
struct OpenBox {
    QPointer<QMessageBox> box;
    bool* closedUnanswered;
};

std::vector<OpenBox>& openBoxes()
{
    static std::vector<OpenBox> instance;
    return instance;
}

bool nobodyToAnswer = false;

// Qt sizes the details button for one of its two captions in fonts of its
// own choosing: with wider fonts "Mostrar detalhes..." is cut at both ends.
// Its contents are made as wide as the wider caption, in its font; through
// a style sheet of its own, since the program's sets every box button's
// minimum width again whenever the button is polished.
void widenDetailsButton(QMessageBox& box)
{
    // The button joins the box's buttons only when the box is shown; it is
    // the box's child from setDetailedText on, showing the first caption.
    const QString shown = QCoreApplication::translate("QMessageBox", "Show Details...");
    for (QPushButton* button : box.findChildren<QPushButton*>()) {
        if (button->text() != shown)
            continue;
        button->ensurePolished();
        const QFontMetrics metrics(button->font());
        int widest = 0;
        for (const char* caption : {"Show Details...", "Hide Details..."})
            widest = std::max(widest, metrics.size(Qt::TextShowMnemonic,
                                                   QCoreApplication::translate("QMessageBox", caption)).width());
        button->setStyleSheet(QStringLiteral("min-width: %1px;").arg(widest));
    }
}

QMessageBox::Icon iconFor(BoxRequest::Kind kind)
{
    switch (kind) {
    case BoxRequest::Kind::Error:
    case BoxRequest::Kind::ApplicationError:
        return QMessageBox::Critical;
    case BoxRequest::Kind::Warning:
        return QMessageBox::Warning;
    case BoxRequest::Kind::Information:
        return QMessageBox::Information;
    case BoxRequest::Kind::Confirm:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QString MessageBoxes::applicationTitle()
{
    const QStringList arguments = QCoreApplication::arguments();
    return ErrorText::applicationTitle(arguments.isEmpty() ? QString() : arguments.first());
}

void MessageBoxes::showError(const QString& title, const QString& text,
                             QMessageBox::StandardButton button)
{
    show({BoxRequest::Kind::Error, title, text, {}, button});
}

void MessageBoxes::showWarning(const QString& text, const QString& details)
{
    show({BoxRequest::Kind::Warning, applicationTitle(), text, details, QMessageBox::Ok});
}

void MessageBoxes::showInformation(const QString& text, const QString& details)
{
    show({BoxRequest::Kind::Information, applicationTitle(), text, details, QMessageBox::Ok});
}

bool MessageBoxes::confirm(const QString& text)
{
    return show({BoxRequest::Kind::Confirm, applicationTitle(), text, {},
                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok})
        == QMessageBox::Ok;
}

bool MessageBoxes::ask(const QString& text)
{
    return show({BoxRequest::Kind::Confirm, applicationTitle(), text, {},
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No})
        == QMessageBox::Yes;
}

void MessageBoxes::showApplicationError(const QString& text)
{
    show({BoxRequest::Kind::ApplicationError, QStringLiteral("Application Error"), text, {},
          QMessageBox::Ok});
}

void MessageBoxes::setHook(Hook newHook)
{
    hook() = std::move(newHook);
}

void MessageBoxes::stopWaitingForAnswers()
{
    nobodyToAnswer = true;
    for (const OpenBox& open : openBoxes()) {
        if (open.box) {
            *open.closedUnanswered = true;
            open.box->reject();
        }
    }
}

int MessageBoxes::show(const BoxRequest& request)
{
    if (hook()) {
        if (const int answer = hook()(request); answer != kShowTheBox)
            return answer;
    }

    if (nobodyToAnswer) {
        std::fprintf(stderr, "precos: %s: %s\n", request.title.toLocal8Bit().constData(),
                     request.text.toLocal8Bit().constData());
        return request.defaultButton;
    }

    // The last-resort box has no window to belong to; the others sit over
    // the window the user is working in.
    QWidget* owner = request.kind == BoxRequest::Kind::ApplicationError
        ? nullptr
        : QApplication::activeWindow();
    QMessageBox box(iconFor(request.kind), request.title, request.text, request.buttons, owner);
    box.setWindowModality(Qt::ApplicationModal);
    if (!request.details.isEmpty()) {
        box.setDetailedText(request.details);
        widenDetailsButton(box);
    }
    if (request.buttons.testFlag(request.defaultButton))
        box.setDefaultButton(request.defaultButton);
    // Qt's own button texts are English without its translations.
    if (QAbstractButton* yes = box.button(QMessageBox::Yes))
        yes->setText(QStringLiteral("Sim"));
    if (QAbstractButton* no = box.button(QMessageBox::No))
        no->setText(QStringLiteral("Não"));

    bool closedUnanswered = false;
    openBoxes().push_back({&box, &closedUnanswered});
    const int answer = box.exec();
    auto& open = openBoxes();
    open.erase(std::remove_if(open.begin(), open.end(), [&](const OpenBox& o) { return o.box == &box; }),
               open.end());
    return closedUnanswered ? request.defaultButton : answer;
}
