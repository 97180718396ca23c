// Forms as Qt widgets. A widget only translates: timer events and close
// requests go to the form as plain events, and painting draws the form's
// pictures, labels and frames the way the Win32 backend paints them.
#include <QtGui/qguiapplication_platform.h>
#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimerEvent>
#include <algorithm>
#include <climits>
#include <cstdlib>

#include <xcb/xcb.h>

#include "assets/resources.h"
#include "platform/failure.h"
#include "platform/linux/live_handles.h"
#include "platform/linux/painted_alpha.h"
#include "platform/linux/qt_backend.h"
#include "platform/linux/trace.h"
#include "platform/win32_values.h"

namespace {

// Windows raises shorter intervals to USER_TIMER_MINIMUM.
constexpr std::uint32_t kTimerMinimumMs = 10;

linuxqt::LiveHandles<platform::NativeWindow>& Windows() {
  static linuxqt::LiveHandles<platform::NativeWindow> windows;
  return windows;
}

QColor ColorOf(std::uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

void DrawPicture(QPainter& painter, const platform::Drawable& d) {
  const QPixmap* pixmap = linuxqt::PixmapOf(d.picture);
  if (pixmap != nullptr) painter.drawPixmap(d.px.left, d.px.top, *pixmap);
}

void DrawLabel(QPainter& painter, const platform::Drawable& d) {
  QFont font(QString::fromLatin1(d.font != nullptr ? d.font : ""));
  font.setPixelSize(std::max(1, d.fontHeightPx));
  painter.setFont(font);
  painter.setPen(ColorOf(d.color));
  const QRect box(d.px.left, d.px.top, d.px.width, d.px.height);
  // DrawText clips to its box; the label has a transparent background.
  painter.save();
  painter.setClipRect(box);
  painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   linuxqt::ToQString(d.text));
  painter.restore();
}

void DrawFrame(QPainter& painter, const platform::Drawable& d) {
  // GDI's Rectangle with a 1-pixel pen covers left..right-1 and top..bottom-1.
  painter.setPen(QPen(ColorOf(d.color), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRect(d.px.left, d.px.top, d.px.width - 1, d.px.height - 1));
}

Qt::WindowFlags FlagsFor(const platform::WindowDesign& design) {
  if (design.border) return Qt::Window;
  // Borderless windows are notifications: above the others, no taskbar
  // entry, and never taking the keyboard from the user's window. They are
  // left out of the window manager's hands (override-redirect on X), so
  // that they stay where the form put them: a manager may otherwise place a
  // window as it likes (Sway centres floating windows below its bar).
  return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
         Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint;
}

xcb_connection_t* XConnection() {
  // Other platforms have no X connection (offscreen answers for X with none).
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

// Whether a compositing manager owns its selection on the program's screen.
bool CompositorSelectionOwned() {
  xcb_connection_t* connection = XConnection();
  if (connection == nullptr) return false;
  const char* display = std::getenv("DISPLAY");
  const std::string name =
      linuxqt::CompositorSelection(linuxqt::ScreenOfDisplay(display != nullptr ? display : ""));
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr);
  if (atom == nullptr) return false;
  xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
  const bool owned = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
  std::free(owner);
  std::free(atom);
  return owned;
}

// Whether a borderless window gets its alpha painted: asked when the window
// is made, since the alpha channel comes with the window's visual.
bool PaintsAlpha(const platform::WindowDesign& design) {
  if (design.border) return false;
  const std::string platform = QGuiApplication::platformName().toStdString();
  return linuxqt::AlphaComposited(platform, platform == "xcb" && CompositorSelectionOwned());
}

// The form's drawables, over the background already filled in.
void PaintForm(QPainter& painter, const platform::NativeWindow& window) {
  for (const platform::Drawable& d : window.host->NativeDrawables()) {
    switch (d.kind) {
      case platform::Drawable::Kind::Picture:
        DrawPicture(painter, d);
        break;
      case platform::Drawable::Kind::Text:
        DrawLabel(painter, d);
        break;
      case platform::Drawable::Kind::Frame:
        DrawFrame(painter, d);
        break;
    }
  }
}

}  // namespace

namespace linuxqt {

FormWidget::FormWidget(platform::NativeWindow* window, Qt::WindowFlags flags)
    : QWidget(nullptr, flags), window_(window) {}

void FormWidget::paintEvent(QPaintEvent*) {
  if (window_ == nullptr || window_->host == nullptr) return;
  QPainter painter(this);
  if (!window_->paintsAlpha) {
    PaintForm(painter, *window_);
    return;
  }
  // Drawn opaque first, then laid on the surface at the window's alpha, so
  // that the drawables do not show through one another.
  QImage picture(size(), QImage::Format_ARGB32_Premultiplied);
  picture.fill(palette().color(QPalette::Window));
  {
    QPainter opaque(&picture);
    PaintForm(opaque, *window_);
  }
  const bool layered = (window_->exStyle & w32::WS_EX_LAYERED) != 0;
  PaintAlpha(painter, picture, window_->region.get(), layered ? window_->alpha : 255);
}

void FormWidget::timerEvent(QTimerEvent* event) {
  if (window_ == nullptr) return;
  for (const auto& [formTimer, qtTimer] : window_->timers) {
    if (qtTimer != event->timerId()) continue;
    // The form may destroy this window inside the event: nothing after it.
    window_->host->NativeTimer(formTimer);
    return;
  }
}

void FormWidget::closeEvent(QCloseEvent* event) {
  // The form decides; it may unload, which destroys this window later.
  event->ignore();
  if (window_ != nullptr) window_->host->NativeClose(0);
}

platform::NativeWindow* LiveWindow(platform::Hwnd handle) {
  return Windows().Find(handle);
}

void ApplyOpacity(platform::NativeWindow& window) {
  if (window.paintsAlpha) {
    // Painted now rather than later, so each step of a fade shows.
    if (window.widget->isVisible()) window.widget->repaint();
  } else {
    const bool layered = (window.exStyle & w32::WS_EX_LAYERED) != 0;
    window.widget->setWindowOpacity(layered ? window.alpha / 255.0 : 1.0);
  }
  // Qt queues the change on its X connection and, with nothing else to
  // send, keeps it there: the fade would stall on the X server.
  if (xcb_connection_t* connection = XConnection()) xcb_flush(connection);
}

void ApplyRegion(platform::NativeWindow& window) {
  if (window.paintsAlpha) {
    if (window.widget->isVisible()) window.widget->update();
  } else if (window.region) {
    window.widget->setMask(*window.region);
  } else {
    window.widget->clearMask();
  }
}

std::string Describe(const platform::NativeWindow& window) {
  return "name=" + window.name + " hwnd=" + trace::Hex(&window);
}

void RaiseTaskbarCreated() {
  // Each looked up afresh: a handler may create or destroy windows.
  const std::vector<platform::NativeWindow*> windows = Windows().All();
  for (platform::NativeWindow* window : windows) {
    if (Windows().Find(window) != nullptr) window->host->NativeTaskbarCreated();
  }
}

}  // namespace linuxqt

namespace platform {

NativeWindow* CreateNativeWindow(const WindowDesign& design, WindowHost* host) {
  auto window = std::make_unique<NativeWindow>();
  window->name = design.name;
  window->host = host;
  window->style = design.border ? w32::WS_OVERLAPPEDWINDOW : w32::WS_POPUP;
  window->exStyle = design.showInTaskbar ? 0 : w32::WS_EX_TOOLWINDOW;
  auto* widget = new linuxqt::FormWidget(window.get(), FlagsFor(design));
  window->widget = widget;
  window->paintsAlpha = PaintsAlpha(design);
  widget->setAttribute(Qt::WA_ShowWithoutActivating);
  // An alpha channel (an ARGB visual on X), asked for before the native
  // window exists; its background is painted with the rest.
  if (window->paintsAlpha) widget->setAttribute(Qt::WA_TranslucentBackground);
  widget->setWindowTitle(linuxqt::ToQString(design.caption));
  // The program's icon for every window, as the Win32 window class has it.
  static void* const classIcon = LoadIconPicture(IDI_DORVO, 32, 32);
  if (const QIcon* icon = linuxqt::IconOf(classIcon)) widget->setWindowIcon(*icon);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, ColorOf(design.backColor));
  widget->setPalette(palette);
  widget->setAutoFillBackground(!window->paintsAlpha);
  widget->setFixedSize(design.width, design.height);
  if (design.centred) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
      delete widget;
      throw fw::PlatformFailure(std::string("The window ") + design.name + " could not be created");
    }
    const QRect area = screen->geometry();
    widget->move(area.left() + (area.width() - design.width) / 2,
                 area.top() + (area.height() - design.height) / 2);
  } else if (design.left >= 0) {
    widget->move(design.left, design.top);
  }
  Windows().Add(window.get());
  trace::Note("window created " + linuxqt::Describe(*window));
  return window.release();
}

void DestroyNativeWindow(NativeWindow* window) {
  Windows().Remove(window);
  trace::Note("window destroyed " + linuxqt::Describe(*window));
  linuxqt::RemoveTrayIconsOf(window);
  linuxqt::FormWidget* widget = window->widget;
  for (const auto& timer : window->timers) widget->killTimer(timer.second);
  widget->Detach();
  widget->hide();
  // The window may be destroyed inside one of its own events.
  widget->deleteLater();
  delete window;  // with it the region it owned
}

Hwnd HandleOf(const NativeWindow* window) {
  return const_cast<NativeWindow*>(window);
}

void SetNativeVisible(NativeWindow* window, bool visible) {
  QWidget* widget = window->widget;
  if (!visible) {
    widget->hide();
    window->style &= ~w32::WS_VISIBLE;
    trace::Note("window hidden " + linuxqt::Describe(*window));
    return;
  }
  linuxqt::ApplyOpacity(*window);
  widget->show();
  window->style |= w32::WS_VISIBLE;
  if (!trace::Enabled()) return;
  const bool layered = (window->exStyle & w32::WS_EX_LAYERED) != 0;
  std::string mask = "none";
  if (window->region) {
    const QRect box = window->region->boundingRect();
    mask = std::to_string(box.left()) + "," + std::to_string(box.top()) + "," +
           std::to_string(box.left() + box.width()) + "," +
           std::to_string(box.top() + box.height());
  }
  const QRect frame = widget->geometry();
  trace::Note("window shown " + linuxqt::Describe(*window) +
              " xid=" + trace::Hex(reinterpret_cast<void*>(widget->winId())) +
              " x=" + std::to_string(frame.x()) + " y=" + std::to_string(frame.y()) + " width=" +
              std::to_string(frame.width()) + " height=" + std::to_string(frame.height()) +
              " alpha=" + std::to_string(layered ? window->alpha : 255) + " mask=" + mask +
              " painted=" + (window->paintsAlpha ? "1" : "0"));
}

void StartNativeTimer(NativeWindow* window, std::uintptr_t timerId, std::uint32_t intervalMs) {
  const std::uint32_t interval =
      std::min<std::uint32_t>(std::max(intervalMs, kTimerMinimumMs), INT_MAX);
  // Setting a running timer again restarts its countdown, as SetTimer does.
  auto running = window->timers.find(timerId);
  if (running != window->timers.end()) window->widget->killTimer(running->second);
  // Precise: a coarse timer may tick 5 % late (2100 ms for 2000 ms), where
  // Windows is late by a clock tick at most; a precise 10 ms key poll
  // measured no dearer than a coarse one.
  window->timers[timerId] =
      window->widget->startTimer(static_cast<int>(interval), Qt::PreciseTimer);
  trace::Note("timer start window=" + window->name +
              " id=" + trace::Hex(reinterpret_cast<void*>(timerId)) +
              " interval=" + std::to_string(interval) + " asked=" + std::to_string(intervalMs));
}

void StopNativeTimer(NativeWindow* window, std::uintptr_t timerId) {
  auto running = window->timers.find(timerId);
  if (running == window->timers.end()) return;
  window->widget->killTimer(running->second);
  window->timers.erase(running);
  trace::Note("timer stop window=" + window->name +
              " id=" + trace::Hex(reinterpret_cast<void*>(timerId)));
}

}  // namespace platform
