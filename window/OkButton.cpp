// OkButton: the OK button with its check-mark glyph.
#include "window/OkButton.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QPixmap drawCheckMark(int size, const QColor& fill, const QColor& edge)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);

    QPainterPath tick;
    tick.moveTo(2.5, 8.5);
    tick.lineTo(6.0, 12.0);
    tick.lineTo(13.5, 3.5);
    // A darker rim under the stroke keeps the mark visible on light and
    // dark button faces alike.
    painter.setPen(QPen(edge, 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
    painter.setPen(QPen(fill, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
    return pixmap;
}

} // namespace

OkButton::OkButton(const QString& text, QWidget* parent)
    : EnterButton(text, parent)
{
    setIcon(checkMarkIcon());
    setIconSize(QSize(16, 16));
}

QIcon OkButton::checkMarkIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48}) {
        icon.addPixmap(drawCheckMark(size, QColor(0x3c, 0xc1, 0x4a), QColor(0x0f, 0x5c, 0x1a)),
                       QIcon::Normal);
        icon.addPixmap(drawCheckMark(size, QColor(0xa0, 0xa0, 0xa0), QColor(0x5a, 0x5a, 0x5a)),
                       QIcon::Disabled);
    }
    return icon;
}
