#include "ui/screen_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace ui {

namespace {

QScreen* ScreenOf(const QWidget& window) {
  if (QScreen* on = window.screen()) return on;
  return QGuiApplication::primaryScreen();
}

// The frame a window manager puts around the window; before it has framed it,
// a title bar and thin borders as window managers draw them.
QMargins FrameOf(const QWidget& window) {
  const QRect inner = window.geometry();
  const QRect outer = window.frameGeometry();
  const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                       outer.right() - inner.right(), outer.bottom() - inner.bottom());
  if (!frame.isNull()) return frame;
  const int border = 4;
  return QMargins(border, window.style()->pixelMetric(QStyle::PM_TitleBarHeight) + border, border,
                  border);
}

QSize RoomFor(const QRect& available, const QMargins& frame) {
  return QSize(std::max(1, available.width() - frame.left() - frame.right()),
               std::max(1, available.height() - frame.top() - frame.bottom()));
}

// Fits its window when the program shows it: after the window's own show
// event (ShowToParent comes once the window is sized and on the screen), so
// whatever that event sized or placed is fitted.
class TScreenFitter : public QObject {
 public:
  explicit TScreenFitter(QWidget& window) : QObject(&window), window_(&window) {
    setObjectName(kName);
    window.installEventFilter(this);
  }
  static constexpr const char* kName = "screen_fitter";

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::ShowToParent && window_->isWindow()) {
      FitIntoScreen(*window_);
      // A window manager frames the window once it is on the screen: fitted
      // again then with the frame it really has.
      QTimer::singleShot(300, this, [window = window_] {
        if (window && window->isVisible()) FitIntoScreen(*window);
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<QWidget> window_;
};

}  // namespace

QSize ScreenRoom(const QWidget& window) {
  const QScreen* on = ScreenOf(window);
  if (on == nullptr) return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  return RoomFor(on->availableGeometry(), FrameOf(window));
}

void FitIntoScreen(QWidget& window, bool centre) {
  const QScreen* on = ScreenOf(window);
  if (on == nullptr || !window.isWindow()) return;
  const QRect available = on->availableGeometry();
  const QMargins frame = FrameOf(window);
  const QSize room = RoomFor(available, frame);
  const QSize fitted = window.size().boundedTo(room);
  if (fitted != window.size()) {
    // Even a window whose contents want more gets no more than the screen has:
    // cut is better than out of reach.
    window.setMinimumSize(window.minimumSize().boundedTo(room));
    window.resize(fitted);
  }
  QRect outer(QPoint(0, 0), window.size().grownBy(frame));
  if (centre) {
    outer.moveCenter(available.center());
  } else {
    outer.moveTopLeft(window.frameGeometry().topLeft());
    outer.moveRight(std::min(outer.right(), available.right()));
    outer.moveBottom(std::min(outer.bottom(), available.bottom()));
    outer.moveLeft(std::max(outer.left(), available.left()));
    outer.moveTop(std::max(outer.top(), available.top()));
  }
  if (outer.topLeft() != window.frameGeometry().topLeft()) window.move(outer.topLeft());
}

void FitWhenShown(QWidget& window) {
  if (window.findChild<QObject*>(TScreenFitter::kName, Qt::FindDirectChildrenOnly)) return;
  new TScreenFitter(window);
}

}  // namespace ui
