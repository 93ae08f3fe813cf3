// Placement: centring the main window on the whole desktop.
#include "window/Placement.h"

#include <algorithm>

namespace Placement {

namespace {

// Halves of sizes round toward minus infinity, also for odd negative sizes.
int halfDown(int value)
{
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

} // namespace

QPoint centredOnDesktop(const QRect& desktop, const QSize& frameSize)
{
    const int left = desktop.left() + halfDown(desktop.width()) - halfDown(frameSize.width());
    const int top = desktop.top() + halfDown(desktop.height()) - halfDown(frameSize.height());
    return {std::max(left, desktop.left()), std::max(top, desktop.top())};
}

} // namespace Placement
