// Captions that fit whatever fonts the machine has. The form was drawn for
// one machine's fonts (its sizes are the system's); where another machine's
// fonts are wider, a caption's font shrinks a pixel at a time, from the size
// the control was given, until the caption fits, and grows back for a
// shorter one.
#pragma once

#include <functional>

#include <QString>

class QAbstractButton;
class QLabel;
class QWidget;

// The smallest a caption shrinks to before it is left to be cut.
inline constexpr int kSmallestCaptionPixels = 8;

// Sets `widget`'s font to the pixel size it was first given, then shrinks it
// until `fits` holds.
void fitFont(QWidget* widget, const std::function<bool()>& fits);

// A button's caption, its glyph and padding included, no wider than the button.
void setFittedCaption(QAbstractButton* button, const QString& caption);

// A label's text, grown to its size, ending before `right` (the window's width).
void setFittedLabel(QLabel* label, const QString& text, int right);
