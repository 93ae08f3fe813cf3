// EnterButton: a push button that Return and Enter press while it has the
// focus, as Space does, also outside a dialog (QPushButton passes them on to
// the window, whose Return presses the update button).
#pragma once

#include <QPushButton>

class EnterButton : public QPushButton {
    Q_OBJECT

public:
    explicit EnterButton(const QString& text, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
