// Gauge: painting and range keeping of the percentage gauge.
#include "window/Gauge.h"

#include <QPainter>

#include <algorithm>

Gauge::Gauge(QWidget* parent)
    : QWidget(parent)
{
    // Painted entirely by paintEvent; nothing below shows through.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int Gauge::percentDone() const
{
    if (maxValue_ == minValue_)
        return 0;
    // 64 bits: a range spanning most of int would overflow the product.
    return static_cast<int>(static_cast<qint64>(progress_ - static_cast<qint64>(minValue_)) * 100
                            / (static_cast<qint64>(maxValue_) - minValue_));
}

void Gauge::setMinValue(int value)
{
    change(value, std::max(maxValue_, value), progress_);
}

void Gauge::setMaxValue(int value)
{
    change(std::min(minValue_, value), value, progress_);
}

void Gauge::setProgress(int value)
{
    change(minValue_, maxValue_, value);
}

void Gauge::change(int minValue, int maxValue, int progress)
{
    const int before = percentDone();
    minValue_ = minValue;
    maxValue_ = maxValue;
    progress_ = std::clamp(progress, minValue_, maxValue_);
    if (percentDone() != before)
        repaint();
}

QSize Gauge::sizeHint() const
{
    return {100, 36};
}

void Gauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect frame = rect();
    const QRect inside = frame.adjusted(1, 1, -1, -1);
    const QRect filled(inside.left(), inside.top(), inside.width() * percentDone() / 100,
                       inside.height());
    const QRect empty(filled.right() + 1, inside.top(), inside.width() - filled.width(),
                      inside.height());

    painter.fillRect(frame, Qt::black); // the single-line border
    painter.fillRect(empty, Qt::white);
    painter.fillRect(filled, Qt::black);

    // The text inverts where the fill lies under it, so it reads over both.
    const QString text = QString::number(percentDone()) + u'%';
    painter.setFont(font());
    painter.setClipRect(empty);
    painter.setPen(Qt::black);
    painter.drawText(inside, Qt::AlignCenter, text);
    painter.setClipRect(filled);
    painter.setPen(Qt::white);
    painter.drawText(inside, Qt::AlignCenter, text);
}
