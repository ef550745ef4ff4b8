// Windows within the screen they open on: at a large scale (150 % of 1280 x
// 1024 leaves 853 x 683) a window laid out for a small one would stick out,
// its buttons out of reach.
#pragma once

#include <QSize>

class QWidget;

namespace ui {

// The size a top-level window may have on its screen: the screen's available
// area less the window's frame.
QSize ScreenRoom(const QWidget& window);

// The window, frame included, no larger than its screen's available area and
// within it: moved in only as far as it sticks out, or centred.
void FitIntoScreen(QWidget& window, bool centre = false);

// The window fitted each time the program shows it, once its own show has
// sized it, and again when a window manager has framed it. Once per window.
void FitWhenShown(QWidget& window);

}  // namespace ui
