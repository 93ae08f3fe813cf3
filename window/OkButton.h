// OkButton: a push button of the "OK" kind, showing a green check mark to the
// left of its caption (grey while the button is disabled).
#pragma once

#include <QIcon>
#include "window/EnterButton.h"

class OkButton : public EnterButton {
    Q_OBJECT

public:
    explicit OkButton(const QString& text, QWidget* parent = nullptr);

    // The check-mark glyph, drawn here so that it scales to any DPI.
    static QIcon checkMarkIcon();
};
