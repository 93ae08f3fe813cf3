// Placement: where the main window opens on the desktop.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace Placement {

// Top-left corner of a window whose outer frame has frameSize, centred on
// desktop (the rectangle spanning every monitor): each half is rounded down
// on its own, and a corner left or above the desktop is pulled back onto it,
// so a window larger than the desktop opens at the desktop's top-left.
QPoint centredOnDesktop(const QRect& desktop, const QSize& frameSize);

} // namespace Placement
