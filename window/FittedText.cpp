// Captions that fit whatever fonts the machine has.
#include "window/FittedText.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QLabel>
#include <QVariant>

namespace {

// The pixel size a widget was first given, kept to start from at every text.
int basePixelsOf(QWidget* widget)
{
    const QVariant kept = widget->property("basePixels");
    if (kept.isValid())
        return kept.toInt();
    const int pixels = QFontInfo(widget->font()).pixelSize();
    widget->setProperty("basePixels", pixels);
    return pixels;
}

}  // namespace

void fitFont(QWidget* widget, const std::function<bool()>& fits)
{
    // Most texts fit at the size the control was given: its font is then
    // left alone (labels take a new text for every row painted).
    QFont font = widget->font();
    if (const int base = basePixelsOf(widget); font.pixelSize() != base) {
        font.setPixelSize(base);
        widget->setFont(font);
    }
    widget->ensurePolished();
    while (!fits() && font.pixelSize() > kSmallestCaptionPixels) {
        font.setPixelSize(font.pixelSize() - 1);
        widget->setFont(font);
    }
}

void setFittedCaption(QAbstractButton* button, const QString& caption)
{
    button->setText(caption);
    fitFont(button, [button] { return button->sizeHint().width() <= button->width(); });
}

void setFittedLabel(QLabel* label, const QString& text, int right)
{
    label->setText(text);
    fitFont(label, [label, right] { return label->x() + label->sizeHint().width() < right; });
    label->adjustSize();
}
