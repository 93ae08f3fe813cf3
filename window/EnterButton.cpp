// EnterButton: Return and Enter press it.
#include "window/EnterButton.h"

#include <QKeyEvent>

// Turns a plain Return or Enter into a click and leaves other keys to QPushButton.
EnterButton::EnterButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void EnterButton::keyPressEvent(QKeyEvent* event)
{
    const bool enterKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter carries KeypadModifier, so that bit is masked out; Ctrl+Return still falls
    // through.
    if (enterKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
